// The game's own button styles: caption buttons, icon buttons, the sound toggle and the on/off switch. None of
// them is ever null: a missing frame leaves an empty picture.
#pragma once

#include <string>

#include "stage/base/color.h"
#include "stage/ui/menu.h"

class GameLogic {
public:
    /// A caption (0.4 x the picture's height, outline 2) on `bgFrame`; pressed, `lightFrame` lies over it.
    /// An empty `text` gives no caption. Autoreleased; never null.
    static stage::MenuItemSprite* createLabelLightBtn(std::string bgFrame, std::string lightFrame, std::string text,
                                                      const stage::Color4B& textColor,
                                                      const stage::Color4B& outlineColor);
    /// An icon scaled to half the picture's height on `bgFrame`, `lightFrame` over it when pressed, and an
    /// optional caption hanging centred below the button that stays put while it is pressed.
    static stage::MenuItemSprite* createIconLightBtn(std::string bgFrame, std::string lightFrame, std::string iconFrame,
                                                     std::string text);
    /// A toggle of two icon buttons: index 0 from `iconOn` and `textOn`, index 1 from `iconOff` and `textOff`.
    static stage::MenuItemToggle* createSoundBtn(std::string bgFrame, std::string lightFrame, std::string iconOn,
                                                 std::string iconOff, std::string textOn, std::string textOff);
    /// An on/off switch: index 0 off (grey track, knob left), index 1 on (green track, knob right).
    static stage::MenuItemToggle* createSwitchBtn();
};
