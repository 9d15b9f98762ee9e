#include "app/BaseScene.h"

#include "data/OroSoundEngine.h"

void BaseScene::onEnter() {
    stage::Scene::onEnter();
    OroSoundEngine* sound = OroSoundEngine::getInstance();
    sound->playBgm(bgm, bgmLoop);
    sound->setBgmVolume(bgmVolume);
}

void BaseScene::onExit() { stage::Scene::onExit(); }
