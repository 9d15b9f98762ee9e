// Shared texture pages that many small pictures (the labels' rendered texts) are packed into, so that they draw
// from one texture and batch. Private to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/render/texture.h"

namespace stage {

/// Places rectangles in a fixed area and takes them back: rows ("shelves") as tall as what they hold, filled left
/// to right. Space given back merges with its free neighbours in the row; an empty row merges with the empty rows
/// beside it and can be split again for lower rectangles, so the area is reused as pictures come and go.
class ShelfPacker {
public:
    ShelfPacker(int width, int height);

    /// A free place of `width` x `height`; none when they are not positive or no place is left.
    std::optional<PixelRect> allocate(int width, int height);
    /// Gives back a rectangle allocate() returned (and not given back yet).
    void release(const PixelRect& rect);
    /// Nothing allocated.
    bool empty() const { return allocated_ == 0; }
    std::size_t allocatedCount() const { return allocated_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Span {
        int x;
        int width;
    };
    struct Shelf {
        int y;
        int height;
        std::vector<Span> free;  // by x, never touching
        std::size_t used = 0;
    };

    std::optional<PixelRect> takeFrom(std::size_t shelf, int width, int height);
    void mergeEmptyShelvesAround(std::size_t shelf);

    int width_;
    int height_;
    std::vector<Shelf> shelves_;  // by y, from 0 to top_ without gaps
    int top_ = 0;                 // the area below top_ has no shelf yet
    std::size_t allocated_ = 0;
};

class TextureAtlas;

/// One picture's place in a page: the page stays alive while its slot does, and the space is given back when the
/// slot goes (the page itself then too, if that left it empty).
class AtlasSlot {
public:
    ~AtlasSlot();
    AtlasSlot(const AtlasSlot&) = delete;
    AtlasSlot& operator=(const AtlasSlot&) = delete;

    /// The page's texture.
    Texture* texture() const;
    /// Where the picture lies in it, in pixels (inside the border that repeats its edge pixels).
    PixelRect rect() const { return rect_; }
    /// The same as texture coordinates (0..1, top-left origin).
    Rect uv() const;
    /// Writes the picture: straight RGBA8, rect().width x rect().height, rows top to bottom. Its border copies the
    /// edge pixels, so that filtering at the picture's edges sees what a texture of its own would clamp to.
    void write(const uint8_t* rgba);

private:
    friend class TextureAtlas;
    struct Page;
    AtlasSlot(std::shared_ptr<Page> page, PixelRect rect) : page_(std::move(page)), rect_(rect) {}

    std::shared_ptr<Page> page_;
    PixelRect rect_;  // the picture, without its border
};

/// Pages of one side (square, at most the renderer's largest texture), made as pictures need them, at most
/// `maxPages` of them; a page is freed as soon as it holds nothing. A picture that would take more than a quarter of
/// a page (1 / kMaxShareDivisor), or one that fits no page when every page is taken, gets no slot: its owner keeps a
/// texture of its own. Larger pictures would leave room for few others: they gain little by sharing.
class TextureAtlas {
public:
    TextureAtlas(int pageSide, std::size_t maxPages);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    /// The labels' pages: 512 pixels a side (1 MB; less when the renderer's largest texture is smaller), at most 4:
    /// one holds the texts of any screen of the game but the splash's notice and the tutorial's tips.
    static TextureAtlas& forLabels();

    /// A place for a picture of `width` x `height` pixels; null when it is not to be packed (see above).
    std::unique_ptr<AtlasSlot> place(int width, int height);
    /// Forgets every page: pictures placed after this go on new pages; slots still alive keep theirs.
    void clear();

    std::size_t pageCount() const { return pages_.size(); }
    int pageSide() const { return pageSide_; }
    std::size_t maxPages() const { return maxPages_; }
    /// One picture, with its border, takes at most 1 / kMaxShareDivisor of a page's area.
    static constexpr int kMaxShareDivisor = 4;

private:
    friend class AtlasSlot;
    void dropIfEmpty(AtlasSlot::Page* page);

    int pageSide_;
    std::size_t maxPages_;
    std::vector<std::shared_ptr<AtlasSlot::Page>> pages_;
};

}  // namespace stage
