// The splash: an age rating and the healthy-play notice, shown for 3.5 s at launch when the host asks for it,
// then replaced by the menu. It has no back-key or touch handling, so the game ignores both while it shows.
#pragma once

#include "stage/scene/scene.h"

namespace stage {
class Label;
class Sprite;
}  // namespace stage

/// The age-rating picture; its texture is dropped when the splash goes.
extern const char* const img_game_age;
/// The font of the notice texts.
extern const char* const splash_font;

class SplashScene : public stage::Scene {
public:
    /// Autoreleased; null when its creation step fails.
    static SplashScene* create();
    /// White background, the age picture with the host's age text (or "8+") and its caption, title and notice,
    /// laid out by layout().
    bool init() override;
    /// Places the age picture at (0.8 W, 0.8 H), the title at (0.5 W, 0.725 H) and the notice at (0.5 W, 0.45 H)
    /// of the visible window (the font sizes follow its width, which the design keeps).
    void layout();
    /// The white background follows the window (a colour layer), then layout().
    void onVisibleSizeChanged() override;
    /// Starts the 3.5 s wait, after which showEndCallback runs.
    void onEnter() override;
    /// Replaces the running scene with a new MenuScene.
    void showEndCallback();
    /// Drops the age picture's texture from the texture cache.
    ~SplashScene() override;

private:
    stage::Sprite* agePicture = nullptr;  // children of the scene
    stage::Label* title = nullptr;
    stage::Label* notice = nullptr;
};
