// Picture buttons with a pressed look, built from sprite frames. Never null: a missing frame leaves an empty
// picture.
#pragma once

#include <string>

#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/ui/menu.h"

class OroButtonUtils {
public:
    /// Pressed look: the normal picture with `flashFrame` laid over its centre. An empty `disabledFrame` gives no
    /// disabled picture. Autoreleased; the caller sets the handler and adds it to a menu.
    static stage::MenuItemSprite* createFlashBtn(std::string normalFrame, std::string flashFrame,
                                                 std::string disabledFrame);
    /// Pressed look: the normal picture shrunk to 90 %, centred in the item.
    static stage::MenuItemSprite* createScaleBtn(std::string normalFrame, std::string disabledFrame);
    /// A scale button with a caption at `labelPos` (fractions of the item's size) that does not shrink when the
    /// button is pressed; an empty `text` gives no caption.
    static stage::MenuItemSprite* createScaleBtnWithLabel(std::string normalFrame, std::string text, float fontSize,
                                                          const stage::Color4B& color, int outlineSize,
                                                          const stage::Color4B& outlineColor,
                                                          const stage::Vec2& labelPos);
};
