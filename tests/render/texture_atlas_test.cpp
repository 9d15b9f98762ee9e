// The packer that places pictures on shared pages, and the pages themselves (no GL needed).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "stage/base/ref.h"
#include "stage/render/texture.h"
#include "stage/render/texture_atlas.h"

namespace stage {
namespace {

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Random pictures come and go; whatever is placed lies in the area and clear of everything else still placed.
TEST(ShelfPacker, PlacesAreInsideAndApartWhilePicturesComeAndGo) {
    ShelfPacker packer(256, 256);
    std::mt19937 random(12345);
    std::vector<PixelRect> placed;
    int placedEver = 0, refused = 0;
    long usedAtRefusals = 0;
    for (int step = 0; step < 4000; ++step) {
        const bool add = placed.empty() || random() % 3 != 0;
        if (add) {
            const int w = 1 + static_cast<int>(random() % 90), h = 1 + static_cast<int>(random() % 40);
            std::optional<PixelRect> r = packer.allocate(w, h);
            if (!r) {
                ++refused;
                for (const PixelRect& p : placed) usedAtRefusals += static_cast<long>(p.width) * p.height;
                continue;
            }
            ++placedEver;
            ASSERT_EQ(r->width, w);
            ASSERT_EQ(r->height, h);
            ASSERT_TRUE(r->x >= 0 && r->y >= 0 && r->right() <= 256 && r->bottom() <= 256) << step;
            for (const PixelRect& other : placed) ASSERT_FALSE(overlap(*r, other)) << "step " << step;
            placed.push_back(*r);
        } else {
            const std::size_t i = random() % placed.size();
            packer.release(placed[i]);
            placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(i));
        }
        ASSERT_EQ(packer.allocatedCount(), placed.size());
    }
    EXPECT_GT(refused, 0) << "the area filled up at times";
    EXPECT_GT(placedEver, 1000);
    // Full is not much emptier than it need be (pictures of random heights leave part of each row unused), and
    // space given back is used again: a packer that never reused it would be near empty at the end.
    const double usedWhenFull = static_cast<double>(usedAtRefusals) / refused / (256.0 * 256.0);
    EXPECT_GT(usedWhenFull, 0.5) << "share of the area in use when a picture found no place";
    // Everything given back: the whole area is one free place again.
    for (const PixelRect& r : placed) packer.release(r);
    EXPECT_TRUE(packer.empty());
    EXPECT_EQ(packer.allocate(256, 256), (PixelRect{0, 0, 256, 256}));
}

TEST(ShelfPacker, RefusesWhatCannotFitAndReusesWhatIsGivenBack) {
    ShelfPacker packer(100, 60);
    struct Case {
        const char* what;
        int w, h;
    };
    for (const Case& c : {Case{"wider than the area", 101, 10}, Case{"higher than the area", 10, 61},
                          Case{"no width", 0, 10}, Case{"negative height", 10, -1}}) {
        EXPECT_FALSE(packer.allocate(c.w, c.h)) << c.what;
    }
    // Three rows of two: full.
    std::vector<PixelRect> cells;
    for (int i = 0; i < 6; ++i) {
        std::optional<PixelRect> r = packer.allocate(50, 20);
        ASSERT_TRUE(r) << i;
        cells.push_back(*r);
    }
    EXPECT_FALSE(packer.allocate(1, 1)) << "full";
    // A cell given back takes a picture of its size, or smaller, in its place.
    packer.release(cells[3]);
    EXPECT_FALSE(packer.allocate(51, 20));
    EXPECT_EQ(packer.allocate(50, 20), cells[3]);
    packer.release(cells[3]);
    // Two cells side by side merge: together they take a picture of their joint width.
    packer.release(cells[2]);
    const std::optional<PixelRect> wide = packer.allocate(100, 18);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->y, cells[2].y);
    // Empty rows merge: with the first two rows given back, a picture of their joint height fits.
    packer.release(*wide);
    packer.release(cells[0]);
    packer.release(cells[1]);
    EXPECT_FALSE(packer.allocate(100, 41));
    const std::optional<PixelRect> tall = packer.allocate(100, 40);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->y, 0);
}

TEST(ShelfPacker, AnEmptyRowIsCutForLowerPictures) {
    ShelfPacker packer(64, 64);
    const std::optional<PixelRect> high = packer.allocate(64, 40);
    ASSERT_TRUE(high);
    ASSERT_TRUE(packer.allocate(64, 20));
    packer.release(*high);
    // The 40-pixel row is free again, below a row still in use: two rows of 20 fit where it was.
    EXPECT_EQ(packer.allocate(64, 20), (PixelRect{0, 0, 64, 20}));
    EXPECT_EQ(packer.allocate(64, 20), (PixelRect{0, 20, 64, 20}));
    EXPECT_TRUE(packer.allocate(64, 4)) << "the rest of the area";
    EXPECT_FALSE(packer.allocate(1, 1));
}

// A 16 x 16 page (a quarter of it per picture at most), two pages.
class TextureAtlasTest : public testing::Test {
protected:
    AutoreleasePool pool;
    TextureAtlas atlas{16, 2};
};

TEST_F(TextureAtlasTest, PagesComeWithTheFirstPictureAndGoWithTheLast) {
    EXPECT_EQ(atlas.pageCount(), 0u);
    const std::size_t texturesBefore = Texture::liveTextures();
    {
        // 6 x 6 with its border is 8 x 8: four to a page.
        std::vector<std::unique_ptr<AtlasSlot>> slots;
        for (int i = 0; i < 8; ++i) {
            slots.push_back(atlas.place(6, 6));
            ASSERT_NE(slots.back(), nullptr) << i;
        }
        EXPECT_EQ(atlas.pageCount(), 2u);
        EXPECT_NE(slots[0]->texture(), slots[7]->texture());
        EXPECT_EQ(atlas.place(6, 6), nullptr) << "every page is full and no more may be made";
        slots.erase(slots.begin(), slots.begin() + 4);
        EXPECT_EQ(atlas.pageCount(), 1u) << "the emptied page is freed";
        EXPECT_NE(atlas.place(6, 6), nullptr) << "room again";
    }
    EXPECT_EQ(atlas.pageCount(), 0u);
    pool.drain();
    EXPECT_EQ(Texture::liveTextures(), texturesBefore) << "the pages' textures are gone";
}

TEST_F(TextureAtlasTest, PicturesTooLargeForAPageGetNoSlot) {
    EXPECT_EQ(atlas.place(7, 7), nullptr) << "9 x 9 with its border: more than a quarter of the page";
    EXPECT_EQ(atlas.place(15, 1), nullptr) << "wider than the page with its border";
    EXPECT_EQ(atlas.place(0, 5), nullptr);
    EXPECT_NE(atlas.place(14, 2), nullptr);
}

TEST_F(TextureAtlasTest, ThePictureIsWrittenWithABorderOfItsEdgePixels) {
    std::unique_ptr<AtlasSlot> slot = atlas.place(3, 2);
    ASSERT_NE(slot, nullptr);
    // Straight RGBA: opaque colours, so that the premultiplied copy is the same.
    const uint8_t picture[] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255,   // top row
                               40, 0, 0, 255, 50, 0, 0, 255, 60, 0, 0, 255};  // bottom row
    slot->write(picture);
    const PixelRect r = slot->rect();
    const Texture* page = slot->texture();
    auto red = [&](int x, int y) {
        return page->getPixels()[(static_cast<std::size_t>(r.y + y) * 16 + static_cast<std::size_t>(r.x + x)) * 4];
    };
    const int expected[4][5] = {{10, 10, 20, 30, 30}, {10, 10, 20, 30, 30}, {40, 40, 50, 60, 60}, {40, 40, 50, 60, 60}};
    for (int y = -1; y <= 2; ++y) {
        for (int x = -1; x <= 3; ++x) EXPECT_EQ(red(x, y), expected[y + 1][x + 1]) << x << ", " << y;
    }
    const Rect uv = slot->uv();
    EXPECT_FLOAT_EQ(uv.origin.x * 16, static_cast<float>(r.x));
    EXPECT_FLOAT_EQ(uv.size.width * 16, 3);
}

TEST_F(TextureAtlasTest, AClearedAtlasLeavesLiveSlotsTheirPages) {
    std::unique_ptr<AtlasSlot> kept = atlas.place(4, 4);
    ASSERT_NE(kept, nullptr);
    Texture* page = kept->texture();
    atlas.clear();
    EXPECT_EQ(atlas.pageCount(), 0u);
    std::unique_ptr<AtlasSlot> fresh = atlas.place(4, 4);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->texture(), page) << "new pictures go on a new page";
    EXPECT_EQ(kept->texture(), page);
    kept.reset();  // gives its place back to the forgotten page, which then goes
    EXPECT_EQ(atlas.pageCount(), 1u);
}

// A page's picture changes a region at a time, premultiplied as a whole picture is; the rest stays.
TEST(TextureRegions, ARegionReplacesItsPixelsOnly) {
    Texture* t = Texture::createTransparent(8, 4);
    ASSERT_NE(t, nullptr);
    const uint64_t created = t->getRevision();
    // Straight half-transparent white over two by two pixels at (5, 1).
    const std::vector<uint8_t> half(static_cast<std::size_t>(2 * 2 * 4), 128);
    t->updateRegion(PixelRect{5, 1, 2, 2}, half.data());
    EXPECT_GT(t->getRevision(), created);
    auto alphaAt = [t](int x, int y) { return t->getPixels()[(static_cast<std::size_t>(y) * 8 + x) * 4 + 3]; };
    auto redAt = [t](int x, int y) { return t->getPixels()[(static_cast<std::size_t>(y) * 8 + x) * 4]; };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && x < 7 && y >= 1 && y < 3;
            EXPECT_EQ(alphaAt(x, y), inside ? 128 : 0) << x << ", " << y;
            EXPECT_EQ(redAt(x, y), inside ? 64 : 0) << "premultiplied: " << x << ", " << y;
        }
    }
    EXPECT_EQ(Texture::createTransparent(0, 4), nullptr);
    EXPECT_EQ(Texture::createTransparent(Texture::maxSide() + 1, 1), nullptr);
}

}  // namespace
}  // namespace stage
