#include "stage/scene/label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>

#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/render/texture_atlas.h"
#include "stage/scene/font_cache.h"
#include "stage/scene/font_layout.h"

namespace stage {

namespace {
constexpr int kMaxOutline = 64;
// A label never lays out more text than this: a picture within the pixel budget could not show more at any
// readable size (16 M pixels hold about a million glyphs of four by four).
constexpr std::size_t kMaxLaidOutBytes = std::size_t{1} << 20;

int toPixels(float designUnits) { return static_cast<int>(std::ceil(designUnits - 1e-3f)); }

/// a x b / 255, rounded, for a and b in 0..255.
unsigned mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// One frame's composited pixels live only until the texture has copied them; labels share the buffer.
std::vector<uint8_t>& compositeBuffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
}
}  // namespace

Label::Label() = default;

Label::~Label() = default;

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize, Size dimensions) {
    return stage::create<Label>(text, fontFile, fontSize, dimensions);
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Label::init(const std::string& text, const std::string& fontFile, float fontSize, Size dimensions) {
    if (!init()) return false;
    text_ = text;
    fontFile_ = fontFile;
    fontSize_ = fontSize;
    dimensions_ = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    if (fontSize > 0) {
        font_ = FontCache::getInstance()->get(fontFile, fontSize);  // a file it cannot read, it logs
    } else {
        log("Label: font size %.2f for \"%s\" is not positive", static_cast<double>(fontSize), fontFile.c_str());
    }
    layout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    layout();
}

void Label::setTextColor(Color4B color) {
    if (color == textColor_) return;
    textColor_ = color;
    pixelsDirty_ = true;
}

void Label::enableOutline(Color4B color, int size) {
    size = std::clamp(size, 0, kMaxOutline);
    const bool resized = size != outlineSize_;
    if (!resized && color == outlineColor_) return;
    outlineColor_ = color;
    outlineSize_ = size;
    pixelsDirty_ = true;
    if (!resized) return;
    outlineFont_ = (font_ && size > 0) ? FontCache::getInstance()->get(fontFile_, fontSize_, size) : nullptr;
    layout();
}

void Label::setMaxLineWidth(float width) {
    width = std::max(0.0f, width);
    if (width == maxLineWidth_) return;
    maxLineWidth_ = width;
    layout();
}

void Label::setDimensions(float width, float height) {
    const Size dimensions(std::max(0.0f, width), std::max(0.0f, height));
    if (dimensions == dimensions_) return;
    dimensions_ = dimensions;
    layout();
}

void Label::setAlignment(TextHAlignment horizontal, TextVAlignment vertical) {
    if (horizontal == hAlign_ && vertical == vAlign_) return;
    hAlign_ = horizontal;
    vAlign_ = vertical;
    masksDirty_ = true;
}

std::vector<std::string> Label::getLines() const {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const Line& line : lines_) texts.push_back(line.text);
    return texts;
}

Texture* Label::getTexture() {
    renderIfNeeded();
    return slot_ ? slot_->texture() : texture_.get();
}

PixelRect Label::getTextureRect() {
    renderIfNeeded();
    if (slot_) return slot_->rect();
    return texture_ ? PixelRect{0, 0, pixelsWide_, pixelsHigh_} : PixelRect{};
}

void Label::layout() {
    lines_.clear();
    masksDirty_ = true;
    if (!font_) {
        setContentSize(Size());
        return;
    }
    const int outline = outlineFont_ ? outlineSize_ : 0;
    const int skip = std::max(1, font_->lineSkip());
    // The picture may be no larger than a texture: lines no wider, and no more of them, than fit.
    const int maxSide = Texture::maxSide();
    const int widthBound = std::max(1, maxSide - 2 * outline);
    const auto side = static_cast<float>(maxSide);
    const Size box(std::min(dimensions_.width, side), std::min(dimensions_.height, side));
    float wrap = box.width;
    if (maxLineWidth_ > 0 && (wrap <= 0 || maxLineWidth_ < wrap)) wrap = maxLineWidth_;
    // The outline takes its share of the box on both sides of every line.
    const int wrapPixels = wrap > 0 ? std::clamp(static_cast<int>(std::floor(wrap)) - 2 * outline, 1, widthBound) : 0;
    const int lineBound = wrapPixels > 0 ? wrapPixels : widthBound;
    const Font& font = *font_;
    const TextMeasure measure = [&font](std::string_view piece) { return font.measure(piece); };

    // More than a picture of kPixelBudget could show at any readable size is never looked at.
    std::string_view text = text_;
    bool cut = false;
    if (text.size() > kMaxLaidOutBytes) {
        std::size_t end = kMaxLaidOutBytes;
        while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        cut = true;
    }
    const auto heightBound = static_cast<std::size_t>(std::max(1, (maxSide - 2 * outline) / skip));
    std::vector<TextLineRange> ranges = breakTextLines(text, wrapPixels, measure, heightBound + 1);
    if (ranges.size() > heightBound) {
        ranges.resize(heightBound);
        cut = true;
    }
    const std::string ellipsis = font.hasGlyph(0x2026) ? "\u2026" : "...";
    const int ellipsisWidth = font.measure(ellipsis);
    // A line cut short ends in an ellipsis, within `bound`.
    auto shorten = [&](Line& line, int bound) {
        const std::size_t keep = fittingPrefix(line.text, std::max(0, bound - ellipsisWidth), measure);
        line.text.resize(keep);
        line.text += ellipsis;
        line.width = font.measure(line.text);
    };
    int widest = 0;
    for (const TextLineRange& range : ranges) {
        Line line{std::string(text.substr(range.begin, range.end - range.begin)), 0};
        // Only the texture cuts lines: a wrapped line wider than its box is a single character, shown whole.
        if (fittingPrefix(line.text, widthBound, measure) < line.text.size()) {
            shorten(line, widthBound);
            cut = true;
        } else {
            line.width = font.measure(line.text);
        }
        widest = std::max(widest, line.width);
        lines_.push_back(std::move(line));
    }
    // Within the pixel budget too: a wide picture holds fewer lines.
    const int pictureWide = box.width > 0 ? toPixels(box.width) : widest + 2 * outline;
    if (pictureWide > 0 && !lines_.empty()) {
        const auto rowsBound = static_cast<std::size_t>(Texture::kPixelBudget / static_cast<std::size_t>(pictureWide));
        const auto linesBound = static_cast<std::size_t>(
            std::max(1, (static_cast<int>(std::min<std::size_t>(rowsBound, INT32_MAX)) - 2 * outline) / skip));
        if (lines_.size() > linesBound) {
            lines_.resize(linesBound);
            cut = true;
        }
    }
    // Lines dropped below the last one shown: it says so with an ellipsis (unless a cut already put one there).
    const bool dropped = cut && !lines_.empty() && !std::string_view(lines_.back().text).ends_with(ellipsis);
    if (dropped) {
        Line& last = lines_.back();
        if (last.width + ellipsisWidth <= lineBound) {
            last.text += ellipsis;
            last.width = font.measure(last.text);
        } else {
            shorten(last, lineBound);
        }
    }
    // Once per label, and once for labels that show the same text (a button's normal and pressed looks).
    static std::set<std::size_t> reportedTexts;
    if (cut && !reportedCut_ && reportedTexts.insert(std::hash<std::string>{}(text_)).second) {
        reportedCut_ = true;
        std::size_t shown = std::min<std::size_t>(text.size(), 24);
        while (shown > 0 && shown < text.size() && (static_cast<uint8_t>(text[shown]) & 0xC0) == 0x80) --shown;
        log("Label: text of %zu bytes (\"%.*s...\") is larger than a picture may be (%d a side, %zu pixels); "
            "it is cut to %zu line(s)",
            text_.size(), static_cast<int>(shown), text.data(), maxSide, Texture::kPixelBudget, lines_.size());
    }
    widest = 0;
    for (const Line& line : lines_) widest = std::max(widest, line.width);
    const float textWidth = widest > 0 ? static_cast<float>(widest + 2 * outline) : 0.0f;
    const float textHeight =
        lines_.empty() ? 0.0f : static_cast<float>(static_cast<int>(lines_.size()) * skip + 2 * outline);
    setContentSize(
        Size(dimensions_.width > 0 ? box.width : textWidth, dimensions_.height > 0 ? box.height : textHeight));
}

void Label::renderIfNeeded() {
    if (masksDirty_) {
        rasterize();
        masksDirty_ = false;
        pixelsDirty_ = true;
    }
    if (pixelsDirty_) {
        composite();
        pixelsDirty_ = false;
    }
}

void Label::rasterize() {
    const Size size = getContentSize();
    // Layout kept the text within a texture; this keeps a box set from outside there too.
    const int maxSide = Texture::maxSide();
    pixelsWide_ = lines_.empty() ? 0 : std::min(toPixels(size.width), maxSide);
    pixelsHigh_ = lines_.empty() ? 0 : std::min(toPixels(size.height), maxSide);
    if (pixelsWide_ > 0) {
        pixelsHigh_ = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(pixelsHigh_), Texture::kPixelBudget / pixelsWide_));
    }
    const std::size_t count = static_cast<std::size_t>(pixelsWide_) * static_cast<std::size_t>(pixelsHigh_);
    textMask_.assign(count, 0);
    outlineMask_.assign(outlineFont_ ? count : 0, 0);
    if (count == 0) return;

    const int outline = outlineFont_ ? outlineSize_ : 0;
    const int skip = font_->lineSkip();
    const int blockHeight = static_cast<int>(lines_.size()) * skip + 2 * outline;
    int top = 0;
    if (vAlign_ == TextVAlignment::Center) top = (pixelsHigh_ - blockHeight) / 2;
    if (vAlign_ == TextVAlignment::Bottom) top = pixelsHigh_ - blockHeight;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const int boxWidth = line.width + 2 * outline;
        int left = 0;
        if (hAlign_ == TextHAlignment::Center) left = (pixelsWide_ - boxWidth) / 2;
        if (hAlign_ == TextHAlignment::Right) left = pixelsWide_ - boxWidth;
        const int y = top + static_cast<int>(i) * skip;
        // The stroke is rendered on its own and the plain glyphs laid over it, shifted by the stroke's width,
        // which is where the stroke's rendering puts the glyphs' outlines.
        if (outlineFont_) {
            outlineFont_->renderCoverage(line.text, left, y, outlineMask_.data(), pixelsWide_, pixelsHigh_);
        }
        font_->renderCoverage(line.text, left + outline, y + outline, textMask_.data(), pixelsWide_, pixelsHigh_);
    }
}

void Label::composite() {
    const std::size_t count = textMask_.size();
    if (count == 0) {
        texture_.reset();
        slot_.reset();
        return;
    }
    std::vector<uint8_t>& rgba = compositeBuffer();
    rgba.resize(count * 4);
    const Color4B text = textColor_;
    if (outlineMask_.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            uint8_t* p = &rgba[i * 4];
            p[0] = text.r;
            p[1] = text.g;
            p[2] = text.b;
            p[3] = static_cast<uint8_t>(mul255(textMask_[i], text.a));
        }
    } else {
        // The text over its outline, both in straight alpha. Only edge pixels mix the two colours.
        const Color4B stroke = outlineColor_;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned top = mul255(textMask_[i], text.a);
            const unsigned under = mul255(mul255(outlineMask_[i], stroke.a), 255 - top);
            const unsigned alpha = top + under;
            uint8_t* p = &rgba[i * 4];
            if (alpha == 0) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            if (under == 0 || top == 0) {
                const Color4B& only = under == 0 ? text : stroke;
                p[0] = only.r;
                p[1] = only.g;
                p[2] = only.b;
            } else {
                p[0] = static_cast<uint8_t>((text.r * top + stroke.r * under + alpha / 2) / alpha);
                p[1] = static_cast<uint8_t>((text.g * top + stroke.g * under + alpha / 2) / alpha);
                p[2] = static_cast<uint8_t>((text.b * top + stroke.b * under + alpha / 2) / alpha);
            }
            p[3] = static_cast<uint8_t>(alpha);
        }
    }
    // A new size needs a new place. The old one is given back only after: a page of this one label alone would
    // otherwise be freed and made again at every change.
    if (!slot_ || slot_->rect().width != pixelsWide_ || slot_->rect().height != pixelsHigh_) {
        std::unique_ptr<AtlasSlot> old = std::move(slot_);
        slot_ = TextureAtlas::forLabels().place(pixelsWide_, pixelsHigh_);
    }
    if (slot_) {
        texture_.reset();
        slot_->write(rgba.data());
    } else if (texture_) {
        texture_->updatePixels(rgba.data(), pixelsWide_, pixelsHigh_);
    } else {
        texture_.reset(Texture::createWithPixels(rgba.data(), pixelsWide_, pixelsHigh_));
    }
}

void Label::draw(Renderer& renderer, const AffineTransform& worldTransform) {
    renderIfNeeded();
    Texture* texture = slot_ ? slot_->texture() : texture_.get();
    if (texture == nullptr) return;
    // The picture hangs from the top of the content box, which may be a fraction of a pixel smaller.
    const float height = static_cast<float>(pixelsHigh_);
    const Rect area(0, getContentSize().height - height, static_cast<float>(pixelsWide_), height);
    const Rect uv = slot_ ? slot_->uv() : Rect(0, 0, 1, 1);
    renderer.drawQuad(texture, QuadVertices::rect(area, uv), worldTransform,
                      Color4B(getDisplayedColor(), getDisplayedOpacity()), BlendFunc::premultiplied());
}

}  // namespace stage
