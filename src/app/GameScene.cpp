#include "app/GameScene.h"

#include "platform/PlatformHandler.h"
#include "screens/GameLayer.h"

GameScene* GameScene::create() { return stage::create<GameScene>(); }

GameScene::GameScene() { bgm = "sounds/ludo.mp3"; }

bool GameScene::init() {
    if (!BaseScene::init()) return false;
    GameLayer* layer = GameLayer::create();
    if (layer == nullptr) return false;
    addChild(layer);
    return true;
}

void GameScene::onEnter() {
    BaseScene::onEnter();
    // The game layer has already raised the board to leave the banner its room.
    if (PlatformHandler::isShowBanner() && PlatformHandler::isCanHoldBanner()) {
        PlatformHandler::setBannerAdVisible(true);
    }
}
