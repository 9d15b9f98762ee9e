#include "screens/BaseLayer.h"

#include "screens/BasePanel.h"
#include "screens/OroKeyBackListener.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"

BaseLayer* BaseLayer::create() { return stage::create<BaseLayer>(); }

void BaseLayer::onEnter() {
    stage::Layer::onEnter();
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
        if (auto* listener = dynamic_cast<OroKeyBackListener*>(panel)) listener->onKeyBackHandle();
        return;
    }
    onLayerKeyBack();
}
