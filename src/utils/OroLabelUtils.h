// Text labels in the game's font and look.
#pragma once

#include <string>

#include "stage/base/color.h"
#include "stage/scene/label.h"

class OroLabelUtils {
public:
    /// A TrueType label of `text` at `fontSize` design units in `color` (alpha included), lines aligned left and
    /// top, without a size limit. An empty `fontFile` means "fonts/redocn.ttf". Autoreleased; never null (a font
    /// that cannot be read gives an empty label).
    static stage::Label* createLabelWithFontSizeAndColor(std::string text, float fontSize, const stage::Color4B& color,
                                                         std::string fontFile);
    /// The same, outlined by `outlineSize` pixels in `outlineColor` when `outlineSize` > 0.
    static stage::Label* createLabelWithSizeColorAndOutline(std::string text, float fontSize,
                                                            const stage::Color4B& color, int outlineSize,
                                                            const stage::Color4B& outlineColor, std::string fontFile);
};
