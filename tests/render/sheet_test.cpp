// Sprite sheets into the sprite-frame cache; textures and the texture cache; missing and broken resources.
#include <gtest/gtest.h>

#include "render/render_support.h"
#include "stage/base/log.h"
#include "stage/render/texture.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"

namespace stage {
namespace {

using test::pairText;
using test::rectText;

// These tests share two process-wide caches, so each one must leave them empty: a frame left
// behind would be found by the next. The members are destroyed in reverse order, the pool before
// the directory.
class SheetTest : public testing::Test {
protected:
    // Runs while the fixture's members are still there. The caches let go first; then the drain
    // drops what only the pool still held.
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeAllSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
        AutoreleasePool::current().drain();
    }

    // A format-2 frame entry.
    static Value frame2(const std::string& frame, const std::string& offset, bool rotated, const std::string& source) {
        // sourceColorRect is zero even for trimmed frames, so the places the tests expect rest on
        // offset and sourceSize alone.
        return ValueMap{{"frame", frame},
                        {"offset", offset},
                        {"rotated", rotated},
                        {"sourceColorRect", "{{0,0},{0,0}}"},
                        {"sourceSize", source}};
    }
    // The picture is a bare file name, to be found beside the sheet. The size is {64,32} whatever
    // the picture measures, so the geometry test, with its 16 x 16 picture, expects frames to be
    // held to the picture itself.
    static ValueMap sheet(int format, const std::string& picture, ValueMap frames) {
        return ValueMap{{"frames", std::move(frames)},
                        {"metadata", ValueMap{{"format", format}, {"textureFileName", picture}, {"size", "{64,32}"}}}};
    }

    test::ResourceDir dir;
    AutoreleasePool pool;
};

TEST_F(SheetTest, Format2ReadsRotatedAndTrimmedFrames) {
    dir.writePng("sheets/pack.png", test::filled(64, 32, Color4B(10, 20, 30, 255)));
    // Three frames apart on the picture: whole, trimmed from 20 x 16 to 8 x 6, and turned. A
    // turned frame's rect gives its upright size, so 12 x 5 at (20, 4) covers 5 x 12 pixels.
    dir.writePlist("sheets/pack.plist",
                   sheet(2, "pack.png",
                         {{"plain.png", frame2(rectText(0, 0, 10, 12), "{0,0}", false, pairText(10, 12))},
                          {"trim.png", frame2(rectText(10, 0, 8, 6), "{3,-2}", false, pairText(20, 16))},
                          {"turned.png", frame2(rectText(20, 4, 12, 5), "{0,0}", true, pairText(12, 5))}}));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheets/pack.plist"));

    // The picture is found beside the sheet and cached under that resource name.
    Texture* texture = TextureCache::getInstance()->getTextureForKey("sheets/pack.png");
    ASSERT_NE(texture, nullptr);

    SpriteFrame* trim = SpriteFrameCache::getInstance()->getSpriteFrameByName("trim.png");
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->getTexture(), texture);
    EXPECT_EQ(trim->getRect(), Rect(10, 0, 8, 6));
    EXPECT_EQ(trim->getOffset(), Vec2(3, -2));
    EXPECT_EQ(trim->getOriginalSize(), Size(20, 16));
    // Centred in the 20 x 16 box, then moved by the offset (y up): x = 6 + 3, y = 5 - 2.
    EXPECT_EQ(trim->trimmedRectInNode(), Rect(9, 3, 8, 6));

    Sprite* sprite = Sprite::createWithSpriteFrameName("trim.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 16)) << "a trimmed frame keeps its untrimmed size";
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    const QuadVertices& q = sprite->getQuad();
    // The quad covers trimmedRectInNode and not the whole content size: from (9, 3) to (9 + 8, 3 +
    // 6) = (17, 9).
    EXPECT_EQ(q.bl.position, Vec2(9, 3));
    EXPECT_EQ(q.tr.position, Vec2(17, 9));
    // Node y runs up but texture rows run down, so the bottom corner takes the larger value: 6 /
    // 32 below, 0 on top.
    EXPECT_TRUE(q.bl.texCoord.near(Vec2(10.0f / 64, 6.0f / 32)));
    EXPECT_TRUE(q.tr.texCoord.near(Vec2(18.0f / 64, 0)));

    // Stored turned clockwise: 5 wide x 12 high at (20, 4). The picture's bottom-left corner is the region's
    // top-left, its top-right the region's bottom-right.
    SpriteFrame* turned = SpriteFrameCache::getInstance()->getSpriteFrameByName("turned.png");
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->isRotated());
    Sprite* upright = Sprite::createWithSpriteFrame(turned);
    EXPECT_EQ(upright->getContentSize(), Size(12, 5));
    const QuadVertices& r = upright->getQuad();
    // The region runs from x 20 to 25 and y 4 to 16. The picture's width of 12 follows the
    // region's height: from bl to br only the texture's y changes, from 4 to 16.
    EXPECT_TRUE(r.bl.texCoord.near(Vec2(20.0f / 64, 4.0f / 32)));
    EXPECT_TRUE(r.br.texCoord.near(Vec2(20.0f / 64, 16.0f / 32)));
    EXPECT_TRUE(r.tl.texCoord.near(Vec2(25.0f / 64, 4.0f / 32)));
    EXPECT_TRUE(r.tr.texCoord.near(Vec2(25.0f / 64, 16.0f / 32)));
}

TEST_F(SheetTest, Format3ReadsItsKeysAndAliases) {
    dir.writePng("three.png", test::filled(64, 32, Color4B::white()));
    // Format 3 gives the same facts under other keys. The values checked below are unlike zero or
    // false, so a key that went unread would show.
    const Value entry = ValueMap{{"textureRect", rectText(4, 2, 6, 8)},
                                 {"spriteOffset", "{1,1}"},
                                 {"textureRotated", true},
                                 {"spriteSourceSize", "{10,12}"},
                                 {"spriteSize", "{6,8}"},
                                 {"aliases", ValueVector{Value("other_name.png")}}};
    dir.writePlist("three.plist", sheet(3, "three.png", {{"main.png", entry}}));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("three.plist"));

    SpriteFrame* main = SpriteFrameCache::getInstance()->getSpriteFrameByName("main.png");
    ASSERT_NE(main, nullptr);
    // The rect keeps the upright 6 x 8 from the sheet, although the turned frame covers 8 x 6
    // pixels.
    EXPECT_EQ(main->getRect(), Rect(4, 2, 6, 8));
    EXPECT_TRUE(main->isRotated());
    EXPECT_EQ(main->getOffset(), Vec2(1, 1));
    EXPECT_EQ(main->getOriginalSize(), Size(10, 12));
    // An alias is a second name for the same frame object, not an equal copy; the check compares
    // pointers.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("other_name.png"), main);
}

TEST_F(SheetTest, FramesOfEverySheetAreFoundAndASecondLoadChangesNothing) {
    dir.writePng("a.png", test::filled(32, 32, Color4B::white()));
    dir.writePng("b.png", test::filled(32, 32, Color4B::black()));
    dir.writePlist("a.plist", sheet(2, "a.png",
                                    {{"from_a.png", frame2(rectText(0, 0, 4, 4), "{0,0}", false, "{4,4}")},
                                     {"shared.png", frame2(rectText(0, 0, 4, 4), "{0,0}", false, "{4,4}")}}));
    dir.writePlist("b.plist", sheet(2, "b.png",
                                    {{"from_b.png", frame2(rectText(4, 4, 4, 4), "{0,0}", false, "{4,4}")},
                                     {"shared.png", frame2(rectText(8, 8, 2, 2), "{0,0}", false, "{2,2}")}}));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("a.plist"));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("b.plist"));
    SpriteFrame* fromA = cache->getSpriteFrameByName("from_a.png");
    ASSERT_NE(fromA, nullptr);
    ASSERT_NE(cache->getSpriteFrameByName("from_b.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("shared.png")->getRect(), Rect(8, 8, 2, 2)) << "the last sheet wins a clash";

    // Capturing starts only now, so that the emptiness check below speaks of the repeated load
    // alone.
    LogCapture logs;
    EXPECT_TRUE(cache->addSpriteFramesWithFile("a.plist"));
    EXPECT_EQ(cache->getSpriteFrameByName("from_a.png"), fromA) << "loading again must not replace the frames";
    // Sheet a read afresh would have taken the name back with its (0, 0, 4, 4); the rect of b
    // shows it was not.
    EXPECT_EQ(cache->getSpriteFrameByName("shared.png")->getRect(), Rect(8, 8, 2, 2));
    EXPECT_TRUE(logs.lines().empty());

    // Removing sheet a leaves the name that sheet b took over.
    cache->removeSpriteFramesFromFile("a.plist");
    // The three names are the three cases: held by a alone, taken over by b, and b's from the
    // start.
    EXPECT_FALSE(cache->hasSpriteFrame("from_a.png"));
    EXPECT_TRUE(cache->hasSpriteFrame("shared.png"));
    EXPECT_TRUE(cache->hasSpriteFrame("from_b.png"));
}

TEST_F(SheetTest, MissingOrBrokenSheetsLogOneLineNamingTheFile) {
    dir.writePng("ok.png", test::filled(16, 16, Color4B::white()));
    dir.writeText("broken.png", "not a png at all");
    dir.writeText("text.plist", "this is not XML");
    dir.writePlist("noframes.plist", ValueMap{{"metadata", ValueMap{{"format", 2}}}});
    dir.writePlist("nopicture.plist",
                   sheet(2, "gone.png", {{"x.png", frame2(rectText(0, 0, 2, 2), "{0,0}", false, "{2,2}")}}));
    dir.writePlist("badpicture.plist",
                   sheet(2, "broken.png", {{"x.png", frame2(rectText(0, 0, 2, 2), "{0,0}", false, "{2,2}")}}));
    // The picture and the frame are good here, so the unknown format alone can be the reason for
    // refusal.
    dir.writePlist("format9.plist",
                   sheet(9, "ok.png", {{"x.png", frame2(rectText(0, 0, 2, 2), "{0,0}", false, "{2,2}")}}));
    struct Case {
        const char* sheet;
        const char* named;  // what the one line must name
    };
    // Where the picture is at fault, the line must name the picture and not the sheet that asks
    // for it.
    const Case cases[] = {
        {"absent.plist", "absent.plist"}, {"text.plist", "text.plist"},       {"noframes.plist", "noframes.plist"},
        {"nopicture.plist", "gone.png"},  {"badpicture.plist", "broken.png"}, {"format9.plist", "format9.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        LogCapture logs;
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(c.sheet);
        // ASSERT rather than EXPECT: the next check's message reads the first line, which must
        // exist.
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_TRUE(logs.contains(c.named)) << logs.lines()[0];
        EXPECT_FALSE(SpriteFrameCache::getInstance()->hasSpriteFrame("x.png"));
    }
}

TEST_F(SheetTest, FramesWithBadGeometryAreSkippedAndTheRestLoad) {
    dir.writePng("g.png", test::filled(16, 16, Color4B::white()));
    // In the 16 x 16 picture outside.png ends at 14 + 4 = 18. turned_out.png would fit unturned,
    // ending at 12 both ways, but turned it ends at 8 + 12 = 20, so the bounds check must swap the
    // sides. garbled.png lacks a number and negative.png has a width below zero.
    dir.writePlist("g.plist", sheet(2, "g.png",
                                    {{"good.png", frame2(rectText(0, 0, 4, 4), "{0,0}", false, "{4,4}")},
                                     {"outside.png", frame2(rectText(14, 0, 4, 4), "{0,0}", false, "{4,4}")},
                                     // Rotated it covers 12 x 4 at (8, 0): past the right edge.
                                     {"turned_out.png", frame2(rectText(8, 0, 4, 12), "{0,0}", true, "{4,12}")},
                                     {"garbled.png", frame2("{{1,2},{3}}", "{0,0}", false, "{4,4}")},
                                     {"negative.png", frame2(rectText(0, 0, -4, 4), "{0,0}", false, "{4,4}")}}));
    LogCapture logs;
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("g.plist"));
    // Four bad frames share one line, and the load still counts as a success.
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.contains("4 of 5 frames skipped"));
    EXPECT_TRUE(SpriteFrameCache::getInstance()->hasSpriteFrame("good.png"));
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), 1u);
}

TEST_F(SheetTest, MissingFrameNamesGiveAnEmptySpriteAndLogOnce) {
    LogCapture logs;
    // Two sprites ask for the same missing name; the count below shows that the second request
    // logs nothing more.
    Sprite* a = Sprite::createWithSpriteFrameName("nowhere.png");
    Sprite* b = Sprite::createWithSpriteFrameName("nowhere.png");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getContentSize(), Size());
    EXPECT_EQ(a->getTexture(), nullptr);
    EXPECT_EQ(logs.count("nowhere.png"), 1);

    // Changing to a missing frame keeps what the sprite showed.
    dir.writePng("k.png", test::filled(8, 8, Color4B::white()));
    dir.writePlist("k.plist", sheet(2, "k.png", {{"k.png", frame2(rectText(0, 0, 8, 8), "{0,0}", false, "{8,8}")}}));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("k.plist"));
    Sprite* shown = Sprite::createWithSpriteFrameName("k.png");
    shown->setSpriteFrame("gone_too.png");
    EXPECT_TRUE(shown->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("k.png")));
    EXPECT_EQ(shown->getContentSize(), Size(8, 8));
}

TEST(Texture, PremultipliesAndRefusesImpossibleSizes) {
    AutoreleasePool pool;
    const uint8_t pixel[8] = {200, 100, 50, 128, 255, 255, 255, 0};
    Texture* t = Texture::createWithPixels(pixel, 2, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getContentSize(), Size(2, 1));
    // Each colour times alpha over 255: 200 * 128 / 255 is 100.4, stored as 100; 50 gives 25.1,
    // stored as 25. With alpha 0 even white becomes 0.
    const std::vector<uint8_t> expected{100, 50, 25, 128, 0, 0, 0, 0};
    EXPECT_EQ(t->getPixels(), expected);

    const uint64_t before = t->getRevision();
    const uint8_t bigger[16] = {};
    t->updatePixels(bigger, 2, 2);
    EXPECT_EQ(t->getPixelsHigh(), 2);
    EXPECT_GT(t->getRevision(), before) << "a back end must see that the pixels changed";

    // No pixels at size 0 x 0 is a valid empty texture; no pixels for a real size, or a negative
    // side, gives null.
    Texture* empty = Texture::createWithPixels(nullptr, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), Size());
    EXPECT_EQ(Texture::createWithPixels(nullptr, 4, 4), nullptr);
    EXPECT_EQ(Texture::createWithPixels(pixel, -1, 1), nullptr);
}

TEST(Texture, BrokenFileDataLogsTheNameAndGivesNull) {
    LogCapture logs;
    // Data that starts like a PNG and breaks off, then no data at all: each must log a line of its
    // own.
    EXPECT_EQ(Texture::createFromFileData(ValueData{0x89, 'P', 'N', 'G', 1, 2, 3}, "imgs/cut_short.png"), nullptr);
    EXPECT_EQ(Texture::createFromFileData(ValueData{}, "imgs/empty.png"), nullptr);
    ASSERT_EQ(logs.lines().size(), 2u);
    EXPECT_TRUE(logs.contains("imgs/cut_short.png"));
    EXPECT_TRUE(logs.contains("imgs/empty.png"));
}

TEST_F(SheetTest, TextureCacheSharesByNameAndForgetsOnRemoval) {
    dir.writePng("imgs/splash.png", test::filled(6, 4, Color4B(1, 2, 3, 255)));
    // Counted before anything is loaded, so that the last check can tell whether this test left a
    // texture behind.
    const std::size_t texturesBefore = Texture::liveTextures();
    TextureCache* cache = TextureCache::getInstance();
    EXPECT_EQ(cache->getTextureForKey("imgs/splash.png"), nullptr) << "looking up must not load";
    Texture* first = cache->addImage("imgs/splash.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getContentSize(), Size(6, 4));
    EXPECT_EQ(cache->addImage("imgs/splash.png"), first);
    EXPECT_EQ(cache->getKeyForTexture(first), "imgs/splash.png");

    // A sprite keeps its texture alive after the cache lets go (the splash removes its picture this way).
    Holder<Sprite> sprite(Sprite::create("imgs/splash.png"));
    cache->removeTexture(first);
    EXPECT_EQ(cache->getTextureForKey("imgs/splash.png"), nullptr);
    EXPECT_EQ(sprite->getTexture(), first);
    // The sprite still holds the first texture, so its address cannot have been used again: a
    // different pointer means a new texture.
    EXPECT_NE(cache->addImage("imgs/splash.png"), first) << "after removal the file is read again";

    // Sprite, cache and pool can each be the last holder, so all three let go before the count.
    sprite.reset();
    cache->removeAllTextures();
    pool.drain();
    EXPECT_EQ(Texture::liveTextures(), texturesBefore) << "every texture goes with its last holder";
}

TEST_F(SheetTest, MissingPictureGivesAnEmptySpriteAndOneLine) {
    LogCapture logs;
    Sprite* sprite = Sprite::create("imgs/not_there.png");
    // Made only for its log line: the second request for the same missing picture must stay
    // silent.
    Sprite::create("imgs/not_there.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size());
    EXPECT_EQ(logs.count("imgs/not_there.png"), 1);
    EXPECT_EQ(TextureCache::getInstance()->size(), 0u);
}

}  // namespace
}  // namespace stage
