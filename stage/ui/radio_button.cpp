/*
 * Handles taps on two-state buttons and keeps the buttons of a group exclusive. A button follows
 * its own touch in touching_ and on a tap either selects itself or hands the choice to its group.
 * The group's select updates the states first and sends events afterwards, so handlers start from
 * the finished selection. The group holds its buttons, while a button points back with a plain
 * pointer that the group's destructor clears.
 */
#include "stage/ui/radio_button.h"

#include <algorithm>

#include "stage/event/event_dispatcher.h"
#include "stage/event/touch.h"
#include "stage/scene/sprite.h"

namespace stage {

RadioButton* RadioButton::create(const std::string& backgroundFrame, const std::string& selectedFrame) {
    return stage::create<RadioButton>(backgroundFrame, selectedFrame);
}

bool RadioButton::init(const std::string& backgroundFrame, const std::string& selectedFrame) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    background_ = Sprite::createWithSpriteFrameName(backgroundFrame);
    check_ = Sprite::createWithSpriteFrameName(selectedFrame);
    // Both sprites are needed: the size comes from one, and setSelected uses the other without a
    // test.
    if (!background_ || !check_) return false;
    const Size size = background_->getContentSize();
    setContentSize(size);
    background_->setPosition(size.width / 2, size.height / 2);
    check_->setPosition(size.width / 2, size.height / 2);
    addChild(background_);
    // Added after the background, so it is drawn over it.
    addChild(check_);
    setSelected(false);
    return true;
}

void RadioButton::onEnter() {
    Node::onEnter();
    addTouchListener(this,
                     {.began =
                          [this](Touch* t, Event*) {
                              // A false result leaves the touch unclaimed.
                              touching_ = enabled_ && isVisible() && hits(t);
                              return touching_;
                          },
                      .moved =
                          [this](Touch* t, Event*) {
                              // Leaving the button ends the press for good; sliding back on does
                              // not restore it.
                              if (touching_ && !hits(t)) touching_ = false;
                          },
                      .ended =
                          [this](Touch* t, Event*) {
                              const bool tapped = touching_ && hits(t);
                              // Cleared before onTapped, whose handlers may remove the button or
                              // act on it.
                              touching_ = false;
                              if (tapped) onTapped();
                          },
                      .cancelled = [this](Touch*, Event*) { touching_ = false; }},
                     true);
}

void RadioButton::onExit() {
    removeListenersOf(this);
    touching_ = false;
    Node::onExit();
}

bool RadioButton::hits(const Touch* touch) const {
    const Vec2 p = convertTouchToNodeSpace(touch);
    return Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p);
}

// Changes this button alone. The group is not told and its other buttons keep their state, so a
// grouped button is normally switched through the group.
void RadioButton::setSelected(bool selected) {
    selected_ = selected;
    check_->setVisible(selected);
}

void RadioButton::notify(EventType type) {
    if (!callback_) return;
    // The handler may drop the last reference to the button or replace the callback, so both are
    // kept until it returns.
    Holder<RadioButton> keep(this);
    Callback callback = callback_;
    callback(this, type);
}

void RadioButton::onTapped() {
    if (selected_) return;  // tapping the selected button again changes nothing
    // In a group, select changes the states and sends the events. A button without a group stays
    // selected until code clears it.
    if (group_) {
        group_->select(this, true);
    } else {
        setSelected(true);
        notify(EventType::Selected);
    }
}

// ---- RadioButtonGroup ----

RadioButtonGroup* RadioButtonGroup::create() { return stage::create<RadioButtonGroup>(); }

bool RadioButtonGroup::init() { return Node::init(); }

RadioButtonGroup::~RadioButtonGroup() {
    // Buttons may outlive the group through their own parents. With the pointer cleared, a later
    // tap selects just the button and does not reach a destroyed group.
    for (auto& b : buttons_) b->group_ = nullptr;
}

void RadioButtonGroup::addRadioButton(RadioButton* button) {
    // Adding a button twice would list it twice and shift the indices after it.
    if (button == nullptr || button->group_ == this) return;
    button->group_ = this;
    buttons_.emplace_back(button);
    if (buttons_.size() == 1) {
        button->setSelected(true);
    } else {
        // A button selected before it was added loses its mark, so the earlier choice stands. No
        // event is sent.
        button->setSelected(false);
    }
}

RadioButton* RadioButtonGroup::getRadioButtonByIndex(int index) const {
    if (index < 0 || index >= getNumberOfRadioButtons()) return nullptr;
    return buttons_[static_cast<std::size_t>(index)].get();
}

int RadioButtonGroup::getSelectedButtonIndex() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isSelected()) return static_cast<int>(i);
    }
    // Reached for an empty group, or after setSelected(false) was called on the selected button.
    return -1;
}

void RadioButtonGroup::setSelectedButtonWithoutEvent(RadioButton* button) { select(button, false); }

// An index out of range becomes null, which select does not find in the list and so ignores.
void RadioButtonGroup::setSelectedButtonWithoutEvent(int index) { select(getRadioButtonByIndex(index), false); }

void RadioButtonGroup::select(RadioButton* button, bool sendEvents) {
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    // The search comes first, so a null or foreign button is never dereferenced.
    if (it == buttons_.end() || button->isSelected()) return;
    // Taken before the handlers run, since they may change the list.
    const int index = static_cast<int>(it - buttons_.begin());
    std::vector<Holder<RadioButton>> deselected;
    for (auto& b : buttons_) {
        if (b.get() != button && b->isSelected()) {
            b->setSelected(false);
            deselected.push_back(b);
        }
    }
    // If A is selected among A, B and C and C is tapped, A is cleared and C set before any event.
    // Then C hears Selected, A hears Unselected, and the group's callback gets C with index 2.
    button->setSelected(true);
    if (!sendEvents) return;
    // Handlers may change the group or remove its buttons: keep everyone alive and work from copies.
    Holder<RadioButtonGroup> keepGroup(this);
    Holder<RadioButton> chosen(button);
    button->notify(RadioButton::EventType::Selected);
    for (auto& b : deselected) b->notify(RadioButton::EventType::Unselected);
    if (callback_) {
        // Copied because the handler may replace the group's callback while it runs.
        Callback callback = callback_;
        callback(button, index);
    }
}

}  // namespace stage
