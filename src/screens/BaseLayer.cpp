/*
 * Routes a released Back key to a single receiver and places the screens' background picture.
 * onEnter registers a keyboard listener tied to the layer and onExit drops it. When the key
 * arrives, an open panel takes it before onLayerKeyBack can.
 */
#include "screens/BaseLayer.h"

#include "screens/BasePanel.h"
#include "screens/OroKeyBackListener.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/sprite.h"

BaseLayer* BaseLayer::create() { return stage::create<BaseLayer>(); }

void BaseLayer::onEnter() {
    stage::Layer::onEnter();
    // Tested at entry only, so a subclass sets the flag before the layer enters.
    if (!listensBackKey) return;
    auto* listener = stage::EventListenerKeyboard::create();
    listener->onKeyReleased = [this](stage::KeyCode code, stage::Event* event) { onKeyReleasedHandle(code, event); };
    stage::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);
}

void BaseLayer::onExit() {
    stage::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    stage::Layer::onExit();
}

void BaseLayer::onKeyReleasedHandle(stage::KeyCode code, stage::Event*) {
    if (code != stage::KeyCode::Back) return;
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    // Panels lie on the running scene itself; the one added first is found first.
    stage::Node* panel = scene ? scene->getChildByTag(PANEL_TAG) : nullptr;
    if (panel != nullptr) {
        // A tagged child that is no OroKeyBackListener still uses up the key: the screen beneath
        // must not react.
        if (auto* listener = dynamic_cast<OroKeyBackListener*>(panel)) listener->onKeyBackHandle();
        return;
    }
    onLayerKeyBack();
}

stage::Sprite* BaseLayer::createBackground() {
    stage::Sprite* background = stage::Sprite::create("imgs/game_bg.png");
    placeBackground(background);
    return background;
}

void BaseLayer::placeBackground(stage::Sprite* background) {
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    const float W = window.width;
    const float H = window.height;
    const stage::Size picture = background->getContentSize();
    // The size tests keep the divisions from a zero divisor. Example: a 1080x1920 picture in a
    // 1080x2400 window gives 1.25 > 1, so it scales by 1.25 and overhangs 135 on each side.
    const bool taller = picture.width > 0 && picture.height > 0 && H / picture.height > W / picture.width;
    background->setScale(taller ? H / picture.height : 1.0f);
    background->setPosition(0.5f * W, 0.5f * H);
}
