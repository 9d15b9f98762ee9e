#include "stage/render/texture_atlas.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace stage {

namespace {
// Rows are made a little taller than asked, so that texts of nearly one height share them.
constexpr int kShelfStep = 4;
// A row more than this much taller than a picture is only used when nothing else is left.
int acceptableWaste(int height) { return std::max(kShelfStep, height / 2); }
// Each picture keeps a border of one pixel that repeats its edges: linear filtering reads one texel beyond them.
constexpr int kBorder = 1;
}  // namespace

// ---- ShelfPacker ----

ShelfPacker::ShelfPacker(int width, int height) : width_(std::max(0, width)), height_(std::max(0, height)) {}

std::optional<PixelRect> ShelfPacker::allocate(int width, int height) {
    if (width <= 0 || height <= 0 || width > width_ || height > height_) return std::nullopt;
    // The best row: the least height wasted among those with room; a row of good fit before a new row, a new
    // row before a poor fit.
    std::size_t best = shelves_.size();
    int bestWaste = 0;
    for (std::size_t i = 0; i < shelves_.size(); ++i) {
        const Shelf& shelf = shelves_[i];
        if (shelf.height < height) continue;
        const bool fits =
            std::any_of(shelf.free.begin(), shelf.free.end(), [width](const Span& s) { return s.width >= width; });
        if (!fits) continue;
        // An empty row is cut to the height asked: it wastes nothing.
        const int waste = shelf.used == 0 ? 0 : shelf.height - height;
        if (best == shelves_.size() || waste < bestWaste) {
            best = i;
            bestWaste = waste;
        }
    }
    if (best < shelves_.size() && bestWaste <= acceptableWaste(height)) return takeFrom(best, width, height);
    const int rowHeight = std::min(height_ - top_, (height + kShelfStep - 1) / kShelfStep * kShelfStep);
    if (rowHeight >= height) {
        shelves_.push_back(Shelf{top_, rowHeight, {Span{0, width_}}, 0});
        top_ += rowHeight;
        return takeFrom(shelves_.size() - 1, width, height);
    }
    if (best < shelves_.size()) return takeFrom(best, width, height);
    return std::nullopt;
}

std::optional<PixelRect> ShelfPacker::takeFrom(std::size_t index, int width, int height) {
    Shelf* shelf = &shelves_[index];
    if (shelf->used == 0) {
        // Cut an empty row down to the height asked (in steps), leaving the rest as an empty row of its own.
        const int keep = std::min(shelf->height, (height + kShelfStep - 1) / kShelfStep * kShelfStep);
        if (keep < shelf->height) {
            const Shelf rest{shelf->y + keep, shelf->height - keep, {Span{0, width_}}, 0};
            shelf->height = keep;
            shelves_.insert(shelves_.begin() + static_cast<std::ptrdiff_t>(index) + 1, rest);
            shelf = &shelves_[index];
        }
    }
    // The narrowest span that takes it: wide spans stay for wide pictures.
    auto span = shelf->free.end();
    for (auto it = shelf->free.begin(); it != shelf->free.end(); ++it) {
        if (it->width >= width && (span == shelf->free.end() || it->width < span->width)) span = it;
    }
    assert(span != shelf->free.end() && "takeFrom: the row was chosen for having room");
    const PixelRect rect{span->x, shelf->y, width, height};
    span->x += width;
    span->width -= width;
    if (span->width == 0) shelf->free.erase(span);
    ++shelf->used;
    ++allocated_;
    return rect;
}

void ShelfPacker::release(const PixelRect& rect) {
    auto shelfIt =
        std::lower_bound(shelves_.begin(), shelves_.end(), rect.y, [](const Shelf& s, int y) { return s.y < y; });
    assert(shelfIt != shelves_.end() && shelfIt->y == rect.y && shelfIt->used > 0 &&
           "release: the rectangle was not allocated here");
    if (shelfIt == shelves_.end() || shelfIt->y != rect.y || shelfIt->used == 0) return;
    Shelf& shelf = *shelfIt;
    auto next =
        std::lower_bound(shelf.free.begin(), shelf.free.end(), rect.x, [](const Span& s, int x) { return s.x < x; });
    auto at = shelf.free.insert(next, Span{rect.x, rect.width});
    // Merge with the free span after it, then with the one before.
    if (auto after = at + 1; after != shelf.free.end() && at->x + at->width == after->x) {
        at->width += after->width;
        shelf.free.erase(after);
    }
    if (at != shelf.free.begin()) {
        auto before = at - 1;
        if (before->x + before->width == at->x) {
            before->width += at->width;
            shelf.free.erase(at);
        }
    }
    --shelf.used;
    --allocated_;
    if (shelf.used == 0) {
        assert(shelf.free.size() == 1 && shelf.free.front().width == width_ && "an empty row is all free");
        mergeEmptyShelvesAround(static_cast<std::size_t>(shelfIt - shelves_.begin()));
    }
}

void ShelfPacker::mergeEmptyShelvesAround(std::size_t index) {
    auto isEmpty = [this](std::size_t i) { return i < shelves_.size() && shelves_[i].used == 0; };
    while (isEmpty(index + 1)) {
        shelves_[index].height += shelves_[index + 1].height;
        shelves_.erase(shelves_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
    while (index > 0 && isEmpty(index - 1)) {
        shelves_[index - 1].height += shelves_[index].height;
        shelves_.erase(shelves_.begin() + static_cast<std::ptrdiff_t>(index));
        --index;
    }
    // An empty last row goes back to the unused area, where any height may start a row.
    if (index == shelves_.size() - 1) {
        top_ = shelves_[index].y;
        shelves_.pop_back();
    }
}

// ---- AtlasSlot ----

struct AtlasSlot::Page {
    Holder<Texture> texture;
    ShelfPacker packer;
    TextureAtlas* atlas;  // null once the atlas has forgotten the page

    Page(Texture* t, int side, TextureAtlas* owner) : texture(t), packer(side, side), atlas(owner) {}
};

AtlasSlot::~AtlasSlot() {
    const PixelRect padded{rect_.x - kBorder, rect_.y - kBorder, rect_.width + 2 * kBorder, rect_.height + 2 * kBorder};
    page_->packer.release(padded);
    if (page_->atlas != nullptr) page_->atlas->dropIfEmpty(page_.get());
}

Texture* AtlasSlot::texture() const { return page_->texture.get(); }

Rect AtlasSlot::uv() const {
    const auto side = static_cast<float>(page_->packer.width());
    return Rect(static_cast<float>(rect_.x) / side, static_cast<float>(rect_.y) / side,
                static_cast<float>(rect_.width) / side, static_cast<float>(rect_.height) / side);
}

void AtlasSlot::write(const uint8_t* rgba) {
    const int w = rect_.width, h = rect_.height;
    const int paddedWide = w + 2 * kBorder;
    // One buffer for every slot: the texture keeps its own copy.
    static std::vector<uint8_t> padded;
    padded.resize(static_cast<std::size_t>(paddedWide) * static_cast<std::size_t>(h + 2 * kBorder) * 4);
    const auto rowBytes = static_cast<std::size_t>(w) * 4;
    const auto paddedRowBytes = static_cast<std::size_t>(paddedWide) * 4;
    for (int y = -kBorder; y < h + kBorder; ++y) {
        const uint8_t* source = rgba + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * rowBytes;
        uint8_t* row = &padded[static_cast<std::size_t>(y + kBorder) * paddedRowBytes];
        std::memcpy(row + kBorder * 4, source, rowBytes);
        for (int b = 0; b < kBorder; ++b) {
            std::memcpy(row + static_cast<std::size_t>(b) * 4, source, 4);
            std::memcpy(row + (static_cast<std::size_t>(kBorder + w + b)) * 4, source + rowBytes - 4, 4);
        }
    }
    page_->texture->updateRegion(PixelRect{rect_.x - kBorder, rect_.y - kBorder, paddedWide, h + 2 * kBorder},
                                 padded.data());
}

// ---- TextureAtlas ----

TextureAtlas::TextureAtlas(int pageSide, std::size_t maxPages) : pageSide_(pageSide), maxPages_(maxPages) {}

TextureAtlas::~TextureAtlas() { clear(); }

TextureAtlas& TextureAtlas::forLabels() {
    // Never destroyed: labels released during static destruction still give their slots back.
    static auto* atlas = new TextureAtlas(512, 4);
    return *atlas;
}

std::unique_ptr<AtlasSlot> TextureAtlas::place(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const int paddedWide = width + 2 * kBorder, paddedHigh = height + 2 * kBorder;
    const int side = std::min(pageSide_, Texture::maxSide());
    const int64_t area = static_cast<int64_t>(paddedWide) * paddedHigh;
    if (paddedWide > side || paddedHigh > side || area * kMaxShareDivisor > static_cast<int64_t>(side) * side) {
        return nullptr;
    }
    auto at = [&](const std::shared_ptr<AtlasSlot::Page>& page) -> std::unique_ptr<AtlasSlot> {
        std::optional<PixelRect> r = page->packer.allocate(paddedWide, paddedHigh);
        if (!r) return nullptr;
        return std::unique_ptr<AtlasSlot>(
            new AtlasSlot(page, PixelRect{r->x + kBorder, r->y + kBorder, width, height}));
    };
    for (const auto& page : pages_) {
        // A page made when the renderer allowed larger textures is left to empty out.
        if (page->packer.width() > side) continue;
        if (auto slot = at(page)) return slot;
    }
    if (pages_.size() >= maxPages_) return nullptr;
    Texture* texture = Texture::createTransparent(side, side);
    if (texture == nullptr) return nullptr;
    texture->setName("text page");
    pages_.push_back(std::make_shared<AtlasSlot::Page>(texture, side, this));
    return at(pages_.back());
}

void TextureAtlas::clear() {
    for (const auto& page : pages_) page->atlas = nullptr;
    pages_.clear();
}

void TextureAtlas::dropIfEmpty(AtlasSlot::Page* page) {
    if (!page->packer.empty()) return;
    page->atlas = nullptr;
    std::erase_if(pages_, [page](const std::shared_ptr<AtlasSlot::Page>& p) { return p.get() == page; });
}

}  // namespace stage
