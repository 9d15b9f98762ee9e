// Pictures and texts too large for a texture, drawn by the off-screen GL renderer: each is refused or cut with
// one log line, shows the stand-in, and leaves no GL error behind for the screenshot that follows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "render/render_support.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/texture.h"
#include "stage/scene/label.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/rich_text.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/codec.h"
#include "stage/system/file_utils.h"

namespace stage {
namespace {

// Built from the path the compiler saw for this source, two folders up from it, so the source tree
// must still be where it was when the tests were compiled.
const std::filesystem::path kResources = std::filesystem::path(__FILE__).parent_path() / "../../resources";

// Prefers the font in the resources folder. Otherwise it returns a fixed system path without
// checking that the file exists. weakly_canonical folds away the "../.." that kResources carries.
std::string labelFont() {
    const auto shipped = kResources / "fonts/redocn.ttf";
    if (std::filesystem::exists(shipped)) return std::filesystem::weakly_canonical(shipped).string();
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#2";
}

// Writes one PNG chunk: length, kind, data, checksum. The length counts the data alone, while the
// CRC covers kind and data together. The empty IEND therefore gets length 0 and a CRC over its
// four letters.
void appendChunk(std::string& png, const char* kind, const std::string& data) {
    // Most significant byte first, as PNG wants: 13 becomes 00 00 00 0D.
    auto be32 = [&png](uLong v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(data.size());
    const std::string body = kind + data;
    png += body;
    be32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

// A valid all-black grey PNG; with `rows` < height, only a header that declares the size and that many rows.
std::string blackPng(uint32_t width, uint32_t height, uint32_t rows) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end. With two
    // sizes of four bytes each, the header comes to the 13 bytes IHDR must have.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    appendChunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(width + 1, '\0');  // filter byte and the pixels, all zero
    // Sized for the worst case of all rows together, so no deflate call below runs out of room and
    // none has to be repeated. With `rows` 0 this is still enough for an empty stream.
    std::string packed(deflateBound(&z, static_cast<uLong>(row.size()) * rows) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    // deflate moves next_in forward and counts avail_in down, so both are set again for each row
    // even though the same buffer is fed every time. A 5000 x 4000 picture thus needs 5001 bytes
    // of source memory, not 20 million.
    for (uint32_t y = 0; y < rows; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = static_cast<uInt>(row.size());
        deflate(&z, Z_NO_FLUSH);
    }
    // Writes out whatever zlib still holds back and closes the stream. total_out is the real
    // length only after this, so the string is cut afterwards.
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

std::string gzipped(const std::string& data) {
    z_stream z{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer instead of its
    // own. The output has deflateBound's size, so a single Z_FINISH call completes it.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The game's bomb effect with `embedded` (gzipped, base64) as its picture and no picture file beside it.
ParticleSystem* particlesEmbedding(const std::string& embedded) {
    ValueMap definition =
        FileUtils::getInstance()->getValueMapFromFile((kResources / "particles/particle_bomb.plist").string());
    // No such file exists, so the embedded data is the only source of a picture. The name still
    // matters, as the expected log lines quote it.
    definition["textureFileName"] = Value("absent.png");
    const std::string packed = gzipped(embedded);
    definition["textureImageData"] = Value(base64Encode(ValueData(packed.begin(), packed.end())));
    return ParticleSystem::create(definition);
}

// Accepts the single ellipsis character as well as three dots, so the checks do not depend on
// which of the two a label ends with.
bool endsInEllipsis(const std::string& line) { return line.ends_with("\u2026") || line.ends_with("..."); }

using Oversized = test::OffscreenTest;

// One row of the table below. `logged` is a std::string because several messages contain sizes
// worked out at run time.
struct Case {
    const char* name;
    /// Plants its files, adds its nodes to the scene, and checks the stand-in they show.
    std::function<void(const test::ResourceDir&, Scene*)> run;
    /// What the one log line says.
    std::string logged;
};

TEST_F(Oversized, IsRefusedOrCutWithOneLineAndLeavesNoGLError) {
    // Cases built on side + 1 go over the limit by exactly one pixel, whatever limit the machine
    // running them has.
    const int side = Texture::maxSide();  // the GL context's largest texture
    // Asks for the same file twice, through a sprite and then through the cache. The second
    // request must fail silently, which the loop at the end verifies by expecting exactly one
    // matching line.
    auto backgroundIs = [](const std::string& file) {
        Sprite* background = Sprite::create(file);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getTexture(), nullptr) << "the stand-in, as for a missing picture";
        EXPECT_EQ(TextureCache::getInstance()->addImage(file), nullptr) << "and again without a new line";
    };
    // The inner lambda runs long after this call has returned, so it captures sizes and helper by
    // value. The message repeats the declared size, not the number of rows present: 60000 x 60000
    // with 0 rows still logs the full size.
    auto pictureCase = [&](const char* name, uint32_t w, uint32_t h, uint32_t rows) {
        return Case{name,
                    [=](const test::ResourceDir& d, Scene* s) {
                        d.writeText("imgs/game_bg.png", blackPng(w, h, rows));
                        backgroundIs("imgs/game_bg.png");
                        s->addChild(Sprite::create("imgs/game_bg.png"));
                    },
                    "\"imgs/game_bg.png\" is " + std::to_string(w) + " x " + std::to_string(h) + " pixels"};
    };
    const std::string longText(1000000, 'W');
    std::string words;
    // 500000 times two characters gives 1000000 bytes, the same length as longText, hence the same
    // number in both labels' log lines.
    for (int i = 0; i < 500000; ++i) words += "W ";
    const Case cases[] = {
        pictureCase("a header declaring 60000 x 60000, no pixels", 60000, 60000, 0),
        pictureCase("a real picture over the pixel budget", 5000, 4000, 4000),
        pictureCase("a real picture one pixel wider than a texture", static_cast<uint32_t>(side) + 1, 4, 4),
        {"a sprite sheet whose picture is over the budget, loaded twice",
         [](const test::ResourceDir& d, Scene*) {
             // The frame list is valid though empty, so the picture alone makes the load fail. The
             // second attempt must fail too, without adding a line.
             d.writePlist("sheet.plist", ValueMap{{"frames", Value(ValueMap{})}});
             d.writeText("sheet.png", blackPng(5000, 4000, 4000));
             EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
             EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
         },
         "\"sheet.png\" is 5000 x 4000 pixels"},
        {"a picture over the budget embedded in particles, made on two knock-outs",
         [](const test::ResourceDir&, Scene* s) {
             // 20 million pixels that pack very small. Both systems use the same data and name,
             // and the count of one shows that the second is refused without another line.
             const std::string png = blackPng(5000, 4000, 4000);
             for (int knockOut = 0; knockOut < 2; ++knockOut) {
                 ParticleSystem* p = particlesEmbedding(png);
                 ASSERT_NE(p, nullptr);
                 EXPECT_EQ(p->getTexture(), nullptr) << "solid squares";
                 s->addChild(p);
             }
         },
         "\"absent.png (embedded)\" is 5000 x 4000 pixels"},
        {"a gzip bomb embedded in particles",
         [](const test::ResourceDir&, Scene* s) {
             // 64 MiB of zeros. The expected line speaks of inflating, so the data must be turned
             // down at that step and not later for failing to be a picture.
             ParticleSystem* p = particlesEmbedding(std::string(64u << 20, '\0'));
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getTexture(), nullptr);
             s->addChild(p);
         },
         "\"absent.png\" cannot be inflated"},
        {"pixels that decode but cannot become a texture",
         [side](const test::ResourceDir&, Scene* s) {
             // Hands raw pixels straight to the texture, with no file or decoder in between, so
             // the refusal has to come from the renderer itself.
             const Image wide = test::filled(side + 1, 4, Color4B::white());
             s->addChild(Sprite::createWithTexture(Texture::createWithPixels(wide.rgba.data(), side + 1, 4)));
         },
         "GLRenderer: cannot make a texture of a picture (" + std::to_string(side + 1) + " x 4 pixels"},
        {"a label of a million W on one line",
         [&](const test::ResourceDir&, Scene* s) {
             Label* label = Label::createWithTTF(longText, labelFont(), 30);
             s->addChild(label);
             Texture* t = label->getTexture();
             ASSERT_NE(t, nullptr);
             EXPECT_LE(t->getPixelsWide(), side);
             // The upper bound alone would also hold for a tiny or empty texture. This one shows
             // that the text was cut near the limit and not dropped.
             EXPECT_GT(t->getPixelsWide(), side / 2) << "as much as fits is shown";
             ASSERT_EQ(label->getLineCount(), 1u);
             EXPECT_TRUE(endsInEllipsis(label->getLines()[0])) << label->getLines()[0].substr(0, 20);
         },
         "Label: text of 1000000 bytes"},
        {"rich text with a run of a million characters among short ones",
         [&](const test::ResourceDir&, Scene* s) {
             RichText* rich = RichText::create();
             // Only the middle run is too long. The two short ones must not add lines of their
             // own, and the width allowed below leaves 200 units for them beside a run as wide as
             // a texture.
             for (const std::string& run : {std::string("ok "), std::string(1000000, 'M'), std::string(" ok")}) {
                 rich->pushBackElement(RichElement::text(0, Color3B::white(), 255, run, labelFont(), 30));
             }
             s->addChild(rich);
             s->visit(*Director::getInstance()->getRenderer(), AffineTransform::identity());
             EXPECT_LE(rich->getContentSize().width, static_cast<float>(side + 200));
         },
         "Label: text of 1000000 bytes (\"MMM"},
        {"a label of half a million words wrapped into a narrow box",
         [&](const test::ResourceDir&, Scene* s) {
             // The width is bounded, so here it is the height that outgrows the texture. Whole
             // lines are dropped, and the last one kept must carry the ellipsis.
             Label* label = Label::createWithTTF(words, labelFont(), 30, Size(300, 0));
             s->addChild(label);
             Texture* t = label->getTexture();
             ASSERT_NE(t, nullptr);
             EXPECT_LE(t->getPixelsHigh(), side);
             EXPECT_LE(t->getPixelsWide(), 300);
             EXPECT_GT(t->getPixelsHigh(), side / 2) << "as many lines as fit";
             EXPECT_TRUE(endsInEllipsis(label->getLines().back()));
         },
         "Label: text of 1000000 bytes (\"W W W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before the log capture starts, so that nothing logged while the previous case's
        // nodes go away is counted for this one.
        scene->removeAllChildren();
        LogCapture log;
        c.run(dir, scene);
        // Drawn twice so that a complaint repeated on each frame would push the count above one.
        host.draw();
        host.draw();
        Image frame;
        EXPECT_TRUE(host.capture(frame)) << "no GL error left for the screenshot";
        EXPECT_EQ(log.count(c.logged), 1) << testing::PrintToString(log.lines());
        // Only the case refused by the renderer reaches GL with an impossible size, so only there
        // is one such line expected. In the others the picture or text must be stopped or cut
        // earlier.
        EXPECT_EQ(log.count("GL error"), c.logged.starts_with("GLRenderer") ? 1 : 0)
            << "no stray GL error: " << testing::PrintToString(log.lines());
        // Several cases reuse the name imgs/game_bg.png with different contents. Without this, a
        // result remembered from one would answer for the next.
        TextureCache::getInstance()->removeAllTextures();
    }
}

// The decoder ignores short reads: a chunk running past the end, or no IEND, once made it read its stale buffer
// as the next chunk for ever.
TEST(BrokenPicture, ChunksThatDoNotLieWholeInTheDataAreRefusedBeforeDecoding) {
    const std::string whole = blackPng(32, 32, 32);
    // An empty IEND takes 12 bytes: four each for length, kind and checksum.
    std::string overrun = whole.substr(0, whole.size() - 12);  // without IEND
    // Declares 0x6306 = 25350 bytes of data but supplies 6. The length of 8 is given because the
    // text starts with a zero byte. The literal is split because "\x06b" would be read as one
    // longer hex escape.
    overrun += std::string(
                   "\x00\x00\x63\x06"
                   "bKGD",
                   8) +
               std::string(6, '\xff');
    struct Row {
        const char* name;
        std::string png;
        const char* logged;  // null: decodes
    };
    const Row rows[] = {
        {"a chunk longer than the rest of the data", overrun, "a chunk runs past the end of the data"},
        {"no IEND", whole.substr(0, whole.size() - 12), "the data ends before the last chunk (IEND)"},
        {"a whole picture", whole, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const Image image = Image::decode(ValueData(row.png.begin(), row.png.end()), "broken.png", 512, 1 << 20);
        // The intact picture must decode and log nothing, which shows that the two refusals come
        // from the damage and not from the picture as such.
        if (row.logged == nullptr) {
            EXPECT_EQ(image.width, 32);
            EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
        } else {
            EXPECT_TRUE(image.empty());
            EXPECT_EQ(log.count(row.logged), 1) << testing::PrintToString(log.lines());
        }
    }
}

}  // namespace
}  // namespace stage
