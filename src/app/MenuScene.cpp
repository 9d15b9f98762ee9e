/*
 * Builds the menu scene with its music and hides the banner on entry.
 */
#include "app/MenuScene.h"

#include "screens/MenuLayer.h"
#include "stage/scene/sprite_frame_cache.h"

MenuScene* MenuScene::create() { return stage::create<MenuScene>(); }

MenuScene::MenuScene() {
    bgm = "sounds/ludo.mp3";
    // Loaded in the constructor so the frames are cached before init() creates the MenuLayer.
    stage::SpriteFrameCache* frames = stage::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("res/ludo.plist");
    frames->addSpriteFramesWithFile("res/game.plist");
}

bool MenuScene::init() { return BaseScene::init() && addScreen(MenuLayer::create()); }

void MenuScene::onEnter() {
    BaseScene::onEnter();
    showBanner(false);
}
