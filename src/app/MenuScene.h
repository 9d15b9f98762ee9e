// The menu scene: the menu screen, and the sprite sheets every later screen draws from.
#pragma once

#include "app/BaseScene.h"

class MenuScene : public BaseScene {
public:
    /// A menu scene holding a MenuLayer; autoreleased, null when its creation step fails.
    static MenuScene* create();
    /// Loads "res/ludo.plist" and "res/game.plist" into the sprite-frame cache (the frames stay for the process).
    MenuScene();
    /// The plain scene's step, then a MenuLayer as the first child; fails when the layer cannot be made.
    bool init() override;
    /// The music, then the banner hidden when the host shows banners and the screen can hold one.
    void onEnter() override;
};
