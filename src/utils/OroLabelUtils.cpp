#include "utils/OroLabelUtils.h"

namespace {
constexpr const char* kDefaultFont = "fonts/redocn.ttf";
}  // namespace

stage::Label* OroLabelUtils::createLabelWithFontSizeAndColor(std::string text, float fontSize,
                                                             const stage::Color4B& color, std::string fontFile) {
    if (fontFile.empty()) fontFile = kDefaultFont;
    stage::Label* label = stage::Label::createWithTTF(text, fontFile, fontSize);
    if (label == nullptr) return nullptr;
    label->setAlignment(stage::TextHAlignment::Left, stage::TextVAlignment::Top);
    label->setTextColor(color);
    return label;
}

stage::Label* OroLabelUtils::createLabelWithSizeColorAndOutline(std::string text, float fontSize,
                                                                const stage::Color4B& color, int outlineSize,
                                                                const stage::Color4B& outlineColor,
                                                                std::string fontFile) {
    stage::Label* label = createLabelWithFontSizeAndColor(std::move(text), fontSize, color, std::move(fontFile));
    if (label != nullptr && outlineSize > 0) label->enableOutline(outlineColor, outlineSize);
    return label;
}
