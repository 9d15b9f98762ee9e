// TrueType fonts opened from resource files, shared per file, size and outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "stage/base/value.h"

namespace stage {

/// One face of a font file at one size, optionally stroked with an outline. Sizes are pixels (one pixel is
/// one design unit: text renders at design size). Made by FontCache; shared by the labels that use it.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Distance from one line's top to the next line's top.
    int lineSkip() const;
    /// Height of one rendered line without the outline.
    int lineHeight() const;
    /// Outline width in pixels (0: plain). An outlined line is 2 x outline wider and higher than the plain one.
    int outline() const { return outline_; }
    /// Whether the face has a glyph for `codePoint`.
    bool hasGlyph(uint32_t codePoint) const;
    /// Width of one line of UTF-8 text (no '\n'), outline included; 0 for empty text.
    int measure(std::string_view utf8) const;
    /// Adds the coverage (0..255) of one line drawn with its top-left corner at (x, y) to an 8-bit mask of
    /// `maskWidth` x `maskHeight` (rows top to bottom), keeping the larger value where glyphs overlap; clipped.
    void renderCoverage(std::string_view utf8, int x, int y, uint8_t* mask, int maskWidth, int maskHeight) const;

private:
    friend class FontCache;
    struct Handle;
    Font(std::unique_ptr<Handle> handle, int outline);

    std::unique_ptr<Handle> handle_;
    int outline_ = 0;
};

/// The process-wide cache of fonts. A file is read once through FileUtils and its bytes kept in memory while any
/// face of it is open. "file.ttc#2" names face 2 of a font collection.
class FontCache {
public:
    static FontCache* getInstance();

    /// The font of `file` at `size` design units (kept to a quarter of a unit) with an outline of `outline`
    /// pixels (0: none); null when the file cannot be read or is not a font, which logs one line naming the
    /// file (once, until clear()). Held by the cache and by whoever keeps the pointer.
    std::shared_ptr<Font> get(const std::string& file, float size, int outline = 0);
    /// Drops the cache's fonts and file bytes (fonts still held elsewhere stay usable) and forgets failures.
    void clear();
    /// Fonts held by the cache.
    std::size_t size() const { return fonts_.size(); }

    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

private:
    /// A font file's bytes and the face to open from them.
    struct FontFile {
        std::shared_ptr<const ValueData> bytes;
        int face = 0;
    };

    FontCache();
    /// Null bytes, with `error` set, when the file cannot be read.
    FontFile readFile(const std::string& file, std::string& error);

    bool ready_ = false;
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<Font>> fonts_;
    std::map<std::string, FontFile> files_;
    std::set<std::string> reportedBroken_;
};

}  // namespace stage
