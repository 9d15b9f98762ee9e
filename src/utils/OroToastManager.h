// Puts toasts on the running scene, from ready text or from a text key.
#pragma once

#include <string>

#include "stage/base/geometry.h"

class OroToastManager {
public:
    /// Local z-order of toasts on the running scene: above the modal panels (900).
    static constexpr int kToastZOrder = 999;

    /// Shows `text` for `duration` seconds centred on the window (and on the window it becomes when it changes).
    /// Without a running scene nothing is shown.
    static void showToast(std::string text, float duration = 4.0f);
    /// The same centred on `position` (design units of the window).
    static void showToast(std::string text, const stage::Vec2& position, float duration = 4.0f);
    /// Shows the display text of `key` (the empty text for an unknown key) centred on the window.
    static void showToastWithPlist(std::string key, float duration = 4.0f);
    static void showToastWithPlist(std::string key, const stage::Vec2& position, float duration = 4.0f);
};
