// The module's application object: the engine asks it for the surface attributes, tells it when launching has
// finished, and when the application goes to the background and comes back.
#pragma once

#include "stage/app/application.h"

class LudoApplication : public stage::Application {
public:
    /// The design resolution every screen is laid out in (design units; the width is fixed, the height follows
    /// the window's shape). Hosts that open the window themselves use it too.
    static constexpr float DESIGN_WIDTH = 750;
    static constexpr float DESIGN_HEIGHT = 1334;
    /// The shortest visible area the screens are laid out for (3 : 4): a wider window shows the game at this
    /// height, centred between bars.
    static constexpr float DESIGN_MIN_HEIGHT = 1000;

    LudoApplication() = default;
    ~LudoApplication() override = default;

    /// RGBA 8 8 8 8, depth 24, stencil 8, no multisampling, handed to the view class.
    void initSurfaceAttributes() override;
    /// Opens the view when the host has none, fixes the design resolution (and its least height) and 50 frames per
    /// second,
    /// then runs the splash or the menu scene, as the host decides. Always true.
    bool onLaunchFinished() override;
    /// Stores a game in progress, stops the drawing loop, then pauses every playing sound.
    void onEnterBackground() override;
    /// Restarts the drawing loop, then resumes the sounds paused on the way out.
    void onEnterForeground() override;
};
