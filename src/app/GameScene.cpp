/*
 * Builds the game scene around one GameLayer, for a local game or the shared room session, and
 * passes store requests down to it.
 */
#include "app/GameScene.h"

#include "net/RoomSession.h"
#include "screens/GameLayer.h"

GameScene* GameScene::create() { return stage::create<GameScene>(); }

GameScene* GameScene::createInRoom() {
    // Runs BaseScene::init directly, because GameScene::init would add an ordinary GameLayer as
    // well.
    return stage::createWith<GameScene>([](GameScene& scene) {
        return scene.BaseScene::init() && scene.addScreen(GameLayer::createInRoom(LudoNet::RoomSession::getInstance()));
    });
}

GameScene::GameScene() { bgm = "sounds/ludo.mp3"; }

bool GameScene::init() { return BaseScene::init() && addScreen(GameLayer::create()); }

void GameScene::storeGame() {
    for (stage::Node* child : getChildren()) {
        if (auto* layer = dynamic_cast<GameLayer*>(child)) layer->storeGame();
    }
}

void GameScene::onEnter() {
    BaseScene::onEnter();
    // The game layer has already raised the board to leave the banner its room.
    showBanner(true);
}
