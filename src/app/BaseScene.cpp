/*
 * Starts a scene's music on entry and offers derived scenes helpers for attaching their layer and
 * switching the banner.
 */
#include "app/BaseScene.h"

#include "data/OroSoundEngine.h"
#include "platform/PlatformHandler.h"

void BaseScene::onEnter() {
    stage::Scene::onEnter();
    OroSoundEngine* sound = OroSoundEngine::getInstance();
    sound->playBgm(bgm, bgmLoop);
    sound->setBgmVolume(bgmVolume);
}

void BaseScene::onExit() { stage::Scene::onExit(); }

bool BaseScene::addScreen(stage::Node* layer) {
    // Returning false lets a derived init() fail when its layer is null.
    if (layer == nullptr) return false;
    addChild(layer);
    return true;
}

void BaseScene::showBanner(bool shown) {
    if (PlatformHandler::isShowBanner() && PlatformHandler::isCanHoldBanner()) {
        PlatformHandler::setBannerAdVisible(shown);
    }
}
