/*
 * Turns touches into taps on nodes of the scene. A menu claims a touch that begins on one of its
 * direct children, holds that item in active_ until the touch ends or is cancelled, and drives it
 * through selected, unselected and activate. Picture items answer by switching pictures and
 * toggles by swapping sub-items, and both reach their handler through runCallback. While active_
 * is set the menu refuses further touches, so two fingers cannot press two of its items.
 */
#include "stage/ui/menu.h"

#include "stage/event/event_dispatcher.h"
#include "stage/event/touch.h"

namespace stage {

namespace {
/// Visible only when every ancestor is: a hidden panel's buttons must not take touches.
bool visibleInTree(const Node* node) {
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

// The test is made in the item's own space, so its position, scale and rotation need no handling
// here.
bool contains(const Node* item, const Touch* touch) {
    const Vec2 p = item->convertTouchToNodeSpace(touch);
    const Size s = item->getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}
}  // namespace

// ---- MenuItem ----

bool MenuItem::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void MenuItem::activate() {
    if (enabled_) runCallback();
}

void MenuItem::runCallback() {
    if (!callback_) return;
    Holder<MenuItem> keep(this);  // the handler may remove the item (or its whole scene)
    // The copy keeps the running function alive if the handler calls setCallback on this item.
    Callback callback = callback_;
    callback(this);
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* pressed, Node* disabled, Callback callback) {
    return stage::create<MenuItemSprite>(normal, pressed, disabled, std::move(callback));
}

bool MenuItemSprite::init(Node* normal, Node* pressed, Node* disabled, Callback callback) {
    // The null test has to come before the size of normal is read below.
    if (!MenuItem::init() || normal == nullptr) return false;
    setCallback(std::move(callback));
    normal_ = normal;
    pressed_ = pressed;
    disabled_ = disabled;
    for (Node* image : {normal_, pressed_, disabled_}) {
        if (image == nullptr) continue;
        image->setAnchorPoint(Vec2(0, 0));
        image->setPosition(0, 0);
        addChild(image);
    }
    // The touch area follows the normal picture alone; a larger pressed picture does not widen it.
    setContentSize(normal->getContentSize());
    // Hides the pictures that do not apply to the initial state; until this call none has been
    // hidden.
    updateImages();
    return true;
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImages();
}

void MenuItemSprite::updateImages() {
    // Without a pressed or disabled picture the normal one stands in.
    Node* shown = normal_;
    // Disabled wins over pressed, so an item disabled while held changes to its disabled picture
    // at once.
    if (!isEnabled()) {
        if (disabled_) shown = disabled_;
    } else if (isSelected() && pressed_) {
        shown = pressed_;
    }
    for (Node* image : {normal_, pressed_, disabled_}) {
        if (image) image->setVisible(image == shown);
    }
}

// ---- MenuItemToggle ----

MenuItemToggle* MenuItemToggle::create(MenuItem* first, Callback callback) {
    return stage::create<MenuItemToggle>(first, std::move(callback));
}

bool MenuItemToggle::init(MenuItem* first, Callback callback) {
    if (!MenuItem::init() || first == nullptr) return false;
    setCallback(std::move(callback));
    // The sub-item must be in the list first: setSelectedIndex ignores index 0 while items_ is
    // empty.
    addSubItem(first);
    setSelectedIndex(0);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item) {
    if (item == nullptr) return;
    items_.push_back(item);
    // Keeps the sub-item alive while it is detached, when the toggle is not its parent.
    held_.emplace_back(item);
}

void MenuItemToggle::setSelectedIndex(unsigned index) {
    if (index >= items_.size()) return;
    // This must run before index_ changes, because getSelectedItem reads it. The parent test
    // covers the first call from init, when the sub-item is not attached yet.
    if (MenuItem* old = getSelectedItem(); old && old->getParent() == this) old->removeFromParentAndCleanup(false);
    index_ = index;
    MenuItem* item = items_[index_];
    addChild(item);
    // The sub-item fills the toggle: its lower left corner at ours.
    item->setPosition(item->getContentSize().width / 2, item->getContentSize().height / 2);
    // The touch area follows the sub-item shown. A 40 by 20 sub-item is placed at (20, 10) and
    // makes the toggle 40 by 20.
    setContentSize(item->getContentSize());
}

void MenuItemToggle::activate() {
    if (!isEnabled()) return;
    // With three sub-items, index 2 goes to 3 % 3 = 0. The handler runs afterwards and so reads
    // the new index; the sub-item's own handler is not run.
    if (!items_.empty()) setSelectedIndex((index_ + 1) % static_cast<unsigned>(items_.size()));
    runCallback();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    // The sub-item draws the press look, so the state is passed on to it.
    if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    for (MenuItem* item : items_) item->setEnabled(enabled);
}

// ---- Menu ----

Menu* Menu::create() { return stage::create<Menu>(); }

bool Menu::init() { return Node::init(); }

void Menu::onEnter() {
    Node::onEnter();
    addTouchListener(
        this,
        touchHandlersOf(this, &Menu::onTouchBegan, &Menu::onTouchMoved, &Menu::onTouchEnded, &Menu::onTouchCancelled),
        true);
}

void Menu::onExit() {
    removeListenersOf(this);
    // Releases a held item, so that it does not stay pressed and active_ does not block touches
    // after the menu is entered again. The handler ignores its argument, hence the null.
    onTouchCancelled(nullptr);
    Node::onExit();
}

MenuItem* Menu::itemAt(const Touch* touch) const {
    // The item drawn last is on top: search from the end of the draw order.
    const auto& items = getChildren();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // Children that are not menu items are passed over and do not block items beneath them.
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isEnabled() && visibleInTree(item) && contains(item, touch)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    if (!enabled_ || active_ || !visibleInTree(this)) return false;
    // itemAt relies on the children being in draw order, so pending order changes are applied
    // first.
    sortAllChildren();
    MenuItem* item = itemAt(touch);
    if (item == nullptr) return false;
    active_.reset(item);
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!active_) return;
    // Sliding off the item only drops the press look. The touch stays claimed, and sliding back on
    // presses the item again.
    const bool on = contains(active_.get(), touch);
    if (on && !active_->isSelected()) active_->selected();
    if (!on && active_->isSelected()) active_->unselected();
}

void Menu::onTouchEnded(Touch* touch) {
    // Emptying active_ before any handler runs means that a handler which takes the menu off the
    // scene finds nothing left to cancel in onExit. The local holder keeps the item alive until
    // the end.
    Holder<MenuItem> item = std::move(active_);
    if (!item) return;
    // Must be read before unselected clears the flag. The position is tested again because the
    // touch may end somewhere no move was reported.
    const bool on = item->isSelected() && contains(item.get(), touch);
    // Releasing comes before activating, so a toggle resets the sub-item that was pressed and not
    // the one it advances to.
    item->unselected();
    if (on) item->activate();
}

void Menu::onTouchCancelled(Touch*) {
    Holder<MenuItem> item = std::move(active_);
    if (item) item->unselected();
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    const auto& items = getChildren();
    // Starting at minus one padding leaves gaps only between items. Three items 100 wide with
    // padding 10 give -10 + 3 * 110 = 320, so x starts at -160 and the centres fall at -110, 0 and
    // 110.
    float width = -padding;
    for (const Node* item : items) width += item->getContentSize().width * item->getScaleX() + padding;
    float x = -width / 2;
    for (Node* item : items) {
        const float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

}  // namespace stage
