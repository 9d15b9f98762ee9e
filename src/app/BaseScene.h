// The common base of the menu and game scenes: starts the scene's background music when the scene enters.
#pragma once

#include <string>

#include "stage/scene/scene.h"

class BaseScene : public stage::Scene {
public:
    /// The plain node's entry, then OroSoundEngine::playBgm(bgm, bgmLoop) and setBgmVolume(bgmVolume). The music
    /// asked for by the scene before keeps playing when it is the same file.
    void onEnter() override;
    /// The plain node's exit; the music is left playing.
    void onExit() override;

    /// The file of the scene's background music; empty for none.
    std::string getBgm() const { return bgm; }
    bool isBgmLoop() const { return bgmLoop; }

protected:
    /// Adds the screen's layer as the scene's child; false when it could not be made (null).
    bool addScreen(stage::Node* layer);
    /// Shows or hides the host's banner, where the host shows one and the screen can hold it.
    static void showBanner(bool shown);

    std::string bgm;
    bool bgmLoop = true;
    float bgmVolume = 1.0f;  // 0..1, set once the music has been asked for
};
