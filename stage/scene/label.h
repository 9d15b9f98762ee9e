// A text label: TrueType text rendered into a picture and drawn as one quad, from a page shared with other labels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/render/texture.h"
#include "stage/scene/node.h"

namespace stage {

class AtlasSlot;
class Font;
class Texture;

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

/// UTF-8 text in one font, size and colour, with an optional outline; "\n" breaks lines and a maximum line width
/// wraps them (Chinese text between characters). Anchor (0.5, 0.5). The content size follows the text from the
/// font's metrics: the widest line by the number of lines times the line skip, plus the outline on every side.
/// Changes re-measure at once (so the content size is always current) and render once, before the next draw.
/// Text renders at design size: one texture pixel per design unit. The picture goes on a texture page shared by labels
/// (so that labels batch with one another); one too large for a page, or when the pages are full, has a texture of its
/// own. The node's colour and opacity tint the whole
/// label over the text colour. A font file that cannot be read logs one line naming it (once per file) and leaves a
/// label of size 0 that draws nothing, whatever text it is given.
/// The picture is never larger than a texture may be (Texture::maxSide() a side, Texture::kPixelBudget pixels):
/// lines wider than that are cut and end in an ellipsis, lines below it are dropped and the last line shown ends
/// in an ellipsis, and text past the first MiB is not looked at; the first cut logs one line per label.
class Label : public Node {
public:
    /// A label of `text` in `fontFile` (a resource name; "name.ttc#2" picks face 2 of a collection) at
    /// `fontSize` design units. `dimensions` is the box the text is laid out in; 0 in a direction means no limit
    /// (the label fits its text). Lines align left and the block at the top of the box. Autoreleased; never
    /// null (a font that cannot be read leaves an empty label).
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = Size(0, 0));
    /// The creation step of an empty label without a font (it draws nothing and logs nothing).
    bool init() override;
    bool init(const std::string& text, const std::string& fontFile, float fontSize, Size dimensions);
    ~Label() override;

    void setString(const std::string& text);
    /// The text as set, also when the font could not be read.
    const std::string& getString() const { return text_; }

    /// Colour of the glyphs, alpha included (straight); white by default.
    void setTextColor(Color4B color);
    Color4B getTextColor() const { return textColor_; }
    /// A stroke of `size` pixels around the glyphs in `color`, under the text; 0 or less removes it.
    void enableOutline(Color4B color, int size);
    void disableOutline() { enableOutline(outlineColor_, 0); }
    int getOutlineSize() const { return outlineSize_; }
    Color4B getOutlineColor() const { return outlineColor_; }

    /// Wraps lines wider than `width` design units (0: no limit); the label stays as wide as its widest line.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    /// The box: a width > 0 wraps lines at it and fixes the label's width, a height > 0 fixes its height (text
    /// beyond it is cut off); 0 lets that side follow the text.
    void setDimensions(float width, float height);
    Size getDimensions() const { return dimensions_; }
    /// Where lines sit across the label's width, and the block of lines in its height.
    void setAlignment(TextHAlignment horizontal, TextVAlignment vertical = TextVAlignment::Top);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    const std::string& getFontFile() const { return fontFile_; }
    float getFontSize() const { return fontSize_; }
    /// False when the font file could not be read.
    bool hasFont() const { return font_ != nullptr; }
    /// Lines after breaking and wrapping (0 for empty text).
    std::size_t getLineCount() const { return lines_.size(); }
    /// The text of each line after breaking and wrapping.
    std::vector<std::string> getLines() const;
    /// The texture the label draws from (a shared page, or its own), brought up to date first; null while the
    /// label is empty.
    Texture* getTexture();
    /// Where the label's picture lies in getTexture(), in pixels (all of it for a texture of its own).
    PixelRect getTextureRect();

    void draw(Renderer& renderer, const AffineTransform& worldTransform) override;

    Label();

private:
    struct Line {
        std::string text;
        int width = 0;
    };

    void layout();
    void renderIfNeeded();
    void rasterize();
    void composite();

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 0;
    std::shared_ptr<Font> font_;
    std::shared_ptr<Font> outlineFont_;
    Color4B textColor_ = Color4B::white();
    Color4B outlineColor_ = Color4B::black();
    int outlineSize_ = 0;
    float maxLineWidth_ = 0;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;

    std::vector<Line> lines_;
    int pixelsWide_ = 0;
    int pixelsHigh_ = 0;
    // Coverage of the glyphs and of their outline, kept so that a colour change only re-composites.
    std::vector<uint8_t> textMask_;
    std::vector<uint8_t> outlineMask_;
    bool masksDirty_ = false;
    bool pixelsDirty_ = false;
    bool reportedCut_ = false;
    Holder<Texture> texture_;          // a texture of its own, when the picture has no slot
    std::unique_ptr<AtlasSlot> slot_;  // its place on a shared page
};

}  // namespace stage
