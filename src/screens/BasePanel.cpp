/*
 * Builds modal panels and runs them from pop-in to removal. A concrete panel runs init, then one
 * of the box builders, which stores the box in panelBody; layout, showPanel and removePanel all
 * work through that pointer. showPanel hangs the panel on the running scene, where its tag lets
 * the back key find it. removePanel shrinks the box, then runs the remove callback and detaches
 * the panel from its parent.
 */
#include "screens/BasePanel.h"

#include <cassert>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/TextPlate.h"

namespace {
constexpr stage::Color4B kBackdrop{0, 0, 0, 180};
constexpr float kPopSeconds = 0.15f;
constexpr float kPopSmall = 0.1f;
constexpr stage::Color4B kPromptButtonOutline{138, 204, 0, 255};
constexpr float kPromptButtonGap = 0.08f;  // of the box's width
}  // namespace

BasePanel* BasePanel::create() { return stage::create<BasePanel>(); }

bool BasePanel::init() {
    if (!Node::init()) return false;
    // Covers the visible window, and follows it.
    stage::ColorLayer* backdrop = stage::ColorLayer::create(kBackdrop);
    assert(backdrop != nullptr && "a colour layer is never null");
    backdrop->setPosition(0, 0);
    addChild(backdrop, 0);
    setTag(PANEL_TAG);
    return true;
}

void BasePanel::onEnter() {
    Node::onEnter();
    auto* listener = stage::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The panel's own controls are its children, asked before it; whatever they leave stops here.
    listener->onTouchBegan = [](stage::Touch*, stage::Event*) { return true; };
    stage::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);
}

void BasePanel::onExit() {
    stage::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    Node::onExit();
}

void BasePanel::layout() {
    // Also reached by a window change on a bare panel, which has no box to place.
    if (panelBody == nullptr) return;
    // The middle of what the device leaves clear: the window's middle on a screen without insets.
    const stage::Rect safe = stage::Director::getInstance()->getView() != nullptr
                                 ? stage::Director::getInstance()->getView()->getSafeArea()
                                 : stage::Rect(stage::Vec2(), stage::Director::getInstance()->getVisibleSize());
    // The origin counts as well as the size: a safe area at (0, 34) of 390x766 puts the box at
    // (195, 417).
    panelBody->setPosition(safe.origin.x + safe.size.width / 2, safe.origin.y + safe.size.height / 2);
}

void BasePanel::onVisibleSizeChanged() { layout(); }

void BasePanel::onKeyBackHandle() { removePanel(); }

void BasePanel::showPanel() {
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    if (scene == nullptr) return;
    scene->addChild(this, PANEL_Z_ORDER);
    // Without a body the backdrop still appears, but removePanel then does nothing, so such a
    // panel has to be detached by other means.
    if (panelBody != nullptr) {
        panelBody->setScale(kPopSmall);
        panelBody->runAction(stage::ScaleTo::create(kPopSeconds, 1.0f));
    }
}

void BasePanel::removePanel() {
    if (panelBody == nullptr || removing) return;
    // Set before the action starts and never cleared, so repeated presses cannot start a second
    // pop-out or run the callback twice. A panel object therefore pops out only once.
    removing = true;
    panelBody->runAction(stage::Sequence::create({
        stage::ScaleTo::create(kPopSeconds, kPopSmall),
        stage::CallFunc::create([this] {
            // Leaving the parent may release the panel: keep it until this callback returns.
            stage::Holder<BasePanel> keep(this);
            // Runs while the panel still has its parent. The local copy keeps the function alive
            // if the callback calls setRemoveCallback, which would otherwise destroy it in
            // mid-call.
            if (removeCallback) {
                const std::function<void()> callback = removeCallback;
                callback();
            }
            removeFromParentAndCleanup(true);
        }),
    }));
}

stage::Menu* BasePanel::buildTallBox(const char* titleKey) {
    stage::Sprite* body = stage::Sprite::create("imgs/setting_bg.png");
    addChild(body);
    // Stored before layout(), which returns at once while panelBody is null.
    panelBody = body;
    layout();
    // Everything inside is placed by fractions of the body's own size, so window changes move only
    // the body. With a width of 600 the title's size is 54 and its centre lies at x = 300.
    const float W = body->getContentSize().width;
    const float H = body->getContentSize().height;

    stage::Sprite* inner = stage::Sprite::create("imgs/setting_inner_bg.png");
    inner->setPosition(0.5f * W, 0.525f * H);
    body->addChild(inner, 0, "inner");

    constexpr stage::Color4B kTitleOutline{0, 192, 255, 255};
    stage::Label* title =
        OroLabelUtils::createLabelWithSizeColorAndOutline(OroTextManager::getInstance()->getStringByName(titleKey),
                                                          0.09f * W, stage::Color4B::white(), 4, kTitleOutline, "");
    title->setPosition(0.5f * W, 0.915f * H);
    TextPlate::addUnder(body, title, TextPlate::kTitleBlue, TextPlate::kTitleOpacity);

    stage::Menu* menu = stage::Menu::create();
    // At the body's origin, so callers place menu items directly in the box's coordinates.
    menu->setPosition(0, 0);
    body->addChild(menu);
    return menu;
}

stage::Sprite* BasePanel::buildPromptBox() {
    stage::Sprite* body = stage::Sprite::create("imgs/prompt_bg.png");
    addChild(body);
    panelBody = body;
    layout();
    const stage::Size box = body->getContentSize();

    stage::Sprite* inner = stage::Sprite::create("imgs/prompt_inner_bg.png");
    inner->setPosition(0.5f * box.width, 0.6f * box.height);
    body->addChild(inner);
    return body;
}

bool BasePanel::addPromptButtons(float y, const std::vector<PromptButton>& buttons) {
    // Size and parent both come from panelBody, so buildPromptBox must run first, as in
    // ConfirmPanel::initPanel.
    const stage::Size box = panelBody->getContentSize();
    stage::Menu* menu = stage::Menu::create();
    menu->setPosition(0.5f * box.width, y * box.height);
    panelBody->addChild(menu);
    for (const PromptButton& b : buttons) {
        stage::MenuItemSprite* item = GameLogic::createLabelLightBtn(
            "btn_prompt.png", "btn_prompt_light.png", OroTextManager::getInstance()->getStringByName(b.textKey),
            stage::Color4B::white(), kPromptButtonOutline);
        assert(item != nullptr && "a button with a caption is never null");
        item->setCallback(b.handler);
        menu->addChild(item);
    }
    // Comes after the loop because the row is spaced from the items already in the menu. A box 600
    // wide gives gaps of 48.
    menu->alignItemsHorizontallyWithPadding(kPromptButtonGap * box.width);
    return true;
}
