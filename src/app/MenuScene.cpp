#include "app/MenuScene.h"

#include "platform/PlatformHandler.h"
#include "screens/MenuLayer.h"
#include "stage/scene/sprite_frame_cache.h"

MenuScene* MenuScene::create() { return stage::create<MenuScene>(); }

MenuScene::MenuScene() {
    bgm = "sounds/ludo.mp3";
    stage::SpriteFrameCache* frames = stage::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("res/ludo.plist");
    frames->addSpriteFramesWithFile("res/game.plist");
}

bool MenuScene::init() {
    if (!BaseScene::init()) return false;
    MenuLayer* layer = MenuLayer::create();
    if (layer == nullptr) return false;
    addChild(layer);
    return true;
}

void MenuScene::onEnter() {
    BaseScene::onEnter();
    if (PlatformHandler::isShowBanner() && PlatformHandler::isCanHoldBanner()) {
        PlatformHandler::setBannerAdVisible(false);
    }
}
