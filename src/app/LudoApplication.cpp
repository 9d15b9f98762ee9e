#include "app/LudoApplication.h"

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "app/SplashScene.h"
#include "net/RoomSession.h"
#include "platform/PlatformHandler.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/system/audio_engine.h"

void LudoApplication::initSurfaceAttributes() {
    stage::SurfaceAttributes attributes;
    attributes.red = 8;
    attributes.green = 8;
    attributes.blue = 8;
    attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
    attributes.multisampling = 0;
    stage::View::setSurfaceAttributes(attributes);
}

bool LudoApplication::onLaunchFinished() {
    stage::Director* director = stage::Director::getInstance();
    // A host with a window of its own has given the director its view already; keep it.
    if (director->getView() == nullptr) {
        director->setView(stage::View::create("ludo-vexal", stage::Rect(0, 0, DESIGN_WIDTH, DESIGN_HEIGHT), 1.0f));
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(0.02);
    director->getView()->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT, stage::ResolutionPolicy::FixedWidth);
    director->getView()->setMinDesignHeight(DESIGN_MIN_HEIGHT);

    stage::Scene* first = nullptr;
    if (PlatformHandler::isShowSplashScene()) {
        first = SplashScene::create();
    } else {
        first = MenuScene::create();
    }
    // A room's connection and timers run whatever the screen shows.
    director->getScheduler().schedule([](float dt) { LudoNet::RoomSession::getInstance()->update(dt); }, nullptr, 0,
                                      "LudoNet.RoomSession");
    // A scene whose creation failed is null: the director logs it and runs nothing.
    director->runWithScene(first);
    return true;
}

void LudoApplication::onEnterBackground() {
    // A phone may end an application in the background without a word: the game is stored on the way out.
    if (auto* game = dynamic_cast<GameScene*>(stage::Director::getInstance()->getRunningScene())) game->storeGame();
    stage::Director::getInstance()->stopAnimation();
    stage::AudioEngine::pauseAll();
}

void LudoApplication::onEnterForeground() {
    stage::Director::getInstance()->startAnimation();
    stage::AudioEngine::resumeAll();
}
