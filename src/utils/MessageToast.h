// A short message: white text on a black box that removes itself after its time.
#pragma once

#include <string>

#include "stage/scene/node.h"

/// Centred on its position. Lines wider than 0.6 x the window wrap; the box is 1.2 x the label in both
/// directions. Starts its time when it enters the running scene.
class MessageToast : public stage::Node {
public:
    bool init() override;
    void onEnter() override;

    /// Builds the label and the box for `text` and sets the time on screen (seconds). Call once, before placing.
    void setData(std::string text, float duration);
    float getDuration() const { return duration; }
    /// Places the toast at the visible window's centre, where it stays when the window changes.
    void centreOnWindow();
    /// A toast centred on the window is centred again.
    void onVisibleSizeChanged() override;

    MessageToast() = default;

private:
    float duration = 4.0f;
    bool centred = false;
};
