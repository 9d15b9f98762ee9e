/*
 * Creates labels in two layers: the plain creator settles font, alignment and colour, and the
 * outlined one calls it and adds only the outline. A change to the common look therefore belongs
 * in the plain creator.
 */
#include "utils/OroLabelUtils.h"

#include <cassert>

namespace {
constexpr const char* kDefaultFont = "fonts/redocn.ttf";
}  // namespace

stage::Label* OroLabelUtils::createLabelWithFontSizeAndColor(std::string text, float fontSize,
                                                             const stage::Color4B& color, std::string fontFile) {
    // The default is filled in here for both creators, since the outlined one forwards its font
    // name unchanged.
    if (fontFile.empty()) fontFile = kDefaultFont;
    stage::Label* label = stage::Label::createWithTTF(text, fontFile, fontSize);
    assert(label != nullptr && "a font that cannot be read leaves an empty label, never null");
    label->setAlignment(stage::TextHAlignment::Left, stage::TextVAlignment::Top);
    label->setTextColor(color);
    return label;
}

stage::Label* OroLabelUtils::createLabelWithSizeColorAndOutline(std::string text, float fontSize,
                                                                const stage::Color4B& color, int outlineSize,
                                                                const stage::Color4B& outlineColor,
                                                                std::string fontFile) {
    stage::Label* label = createLabelWithFontSizeAndColor(std::move(text), fontSize, color, std::move(fontFile));
    // A size of zero or less skips the outline and leaves the plain label.
    if (outlineSize > 0) label->enableOutline(outlineColor, outlineSize);
    return label;
}
