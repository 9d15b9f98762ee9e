// Real frames drawn off screen with the GL renderer, checked pixel by pixel.
// Tolerance: 3 levels per channel unless stated (8-bit rounding of premultiplied colour, tint and blending).
#include <gtest/gtest.h>

#include <cmath>

#include "render/render_support.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/gl_renderer.h"
#include "stage/render/gl_view.h"
#include "stage/render/image.h"
#include "stage/render/texture.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"

namespace stage {
namespace {

using test::colorNear;
using test::pixelAt;

constexpr int kTolerance = 3;

class PixelTest : public test::OffscreenTest {
protected:
    Image frame() {
        Image out;
        EXPECT_TRUE(host.capture(out));
        return out;
    }
};

// A 8 x 12 picture in four colours: top-left red, top-right green, bottom-left blue, bottom-right white.
Image quadrants() {
    Image p = test::filled(8, 12, Color4B::white());
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool left = x < 4, top = y < 6;
            const Color4B c = top ? (left ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255))
                                  : (left ? Color4B(0, 0, 255, 255) : Color4B(255, 255, 255, 255));
            test::setPixel(p, x, y, c);
        }
    }
    return p;
}

TEST_F(PixelTest, SheetFramesTurnedScaledAndTintedLandWhereTheirTransformSays) {
    // The sheet: the picture upright at (1, 1) as a trimmed frame of a 16 x 20 original (offset (2, -1)),
    // and the same picture stored turned clockwise at (20, 2) as a rotated frame.
    Image sheet = test::filled(40, 24, Color4B(0, 0, 0, 0));
    test::blit(sheet, quadrants(), 1, 1);
    test::blit(sheet, quadrants(), 20, 2, true);
    dir.writePng("px.png", sheet);
    auto entry = [](const std::string& frame, const std::string& offset, bool rotated, const std::string& size) {
        return Value(ValueMap{{"frame", frame}, {"offset", offset}, {"rotated", rotated}, {"sourceSize", size}});
    };
    dir.writePlist("px.plist",
                   ValueMap{{"frames", ValueMap{{"trimmed.png", entry("{{1,1},{8,12}}", "{2,-1}", false, "{16,20}")},
                                                {"turned.png", entry("{{20,2},{8,12}}", "{0,0}", true, "{8,12}")}}},
                            {"metadata", ValueMap{{"format", 2}, {"textureFileName", "px.png"}}}});
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("px.plist"));
    // Nearest filtering: each texel shows as a crisp 4 x 4 block at this scale.
    TextureCache::getInstance()->getTextureForKey("px.png")->setSmooth(false);

    struct Case {
        const char* frame;
        Vec2 pictureOrigin;  // lower-left of the 8 x 12 picture in node space
        Vec2 position;
    };
    const Case cases[] = {{"trimmed.png", Vec2(6, 3), Vec2(60, 100)}, {"turned.png", Vec2(0, 0), Vec2(150, 100)}};
    const Color3B tint{255, 128, 255};
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithSpriteFrameName(c.frame);
        s->setPosition(c.position);
        s->setRotation(90);
        s->setScale(4);
        s->setColor(tint);
        scene->addChild(s);
    }
    const Image shot = frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const Sprite* s = dynamic_cast<Sprite*>(scene->getChildren()[&c - cases]);
        const Size content = s->getContentSize();
        // Hand-made transform: about the centre, scale 4, clockwise 90 degrees ((x, y) -> (y, -x)), then position.
        auto world = [&](Vec2 node) {
            const Vec2 d = (node - Vec2(content.width / 2, content.height / 2)) * 4;
            return c.position + Vec2(d.y, -d.x);
        };
        struct Probe {
            Vec2 inPicture;  // from the picture's lower-left corner
            Color3B colour;  // before the tint
        };
        const Probe probes[] = {
            {{2, 9}, {255, 0, 0}}, {{6, 9}, {0, 255, 0}}, {{2, 3}, {0, 0, 255}}, {{6, 3}, {255, 255, 255}}};
        for (const Probe& p : probes) {
            const Color3B tinted{static_cast<uint8_t>(p.colour.r * tint.r / 255),
                                 static_cast<uint8_t>(p.colour.g * tint.g / 255),
                                 static_cast<uint8_t>(p.colour.b * tint.b / 255)};
            const Vec2 at = world(c.pictureOrigin + p.inPicture);
            EXPECT_TRUE(colorNear(pixelAt(shot, at), tinted, kTolerance)) << "at " << at.x << ", " << at.y;
        }
        // Just outside the picture (the trimmed-away margin, or past the edge): background.
        EXPECT_TRUE(colorNear(pixelAt(shot, world(c.pictureOrigin + Vec2(-1, 6))), Color3B{0, 0, 0}, kTolerance));
        EXPECT_TRUE(colorNear(pixelAt(shot, world(c.pictureOrigin + Vec2(4, 13))), Color3B{0, 0, 0}, kTolerance));
    }
}

// A 40 x 40 picture: an opaque white disc of radius 12 in a transparent square.
Texture* disc() {
    Image p = test::filled(40, 40, Color4B(255, 255, 255, 0));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 20, dy = static_cast<float>(y) + 0.5f - 20;
            if (dx * dx + dy * dy <= 144) test::setPixel(p, x, y, Color4B::white());
        }
    }
    return Texture::createWithPixels(p.rgba.data(), p.width, p.height);
}

TEST_F(PixelTest, ClippingKeepsOrCutsTheStencilsOpaquePixels) {
    // The tutorial's darkened board: a bright picture under a clipped dark layer (56, 56, 56, 156).
    scene->addChild(ColorLayer::create(Color4B(250, 240, 230, 255)));
    const Color3B bright{250, 240, 230};
    // 156/255 of the dark grey over the bright picture.
    auto darkened = [](uint8_t under) { return static_cast<uint8_t>((56 * 156 + under * (255 - 156) + 127) / 255); };
    const Color3B dark{darkened(250), darkened(240), darkened(230)};

    struct Case {
        bool inverted;
        float threshold;
        Color3B discCentre, squareCorner, far;
    };
    // With a threshold of 1 the whole quad counts, its transparent corners included.
    const Case cases[] = {
        {true, 0.01f, bright, dark, dark}, {false, 0.01f, dark, bright, bright}, {true, 1.0f, bright, bright, dark}};
    ClippingNode* clip = ClippingNode::create();
    clip->setPosition(0, -20);  // as the tutorial: the overlay starts below the board
    clip->addChild(ColorLayer::create(Color4B(56, 56, 56, 156), 200, 220));
    Node* stencil = Node::create();
    Sprite* hole = Sprite::createWithTexture(disc());
    hole->setPosition(100, 120);  // (100, 100) on the screen once the clip's offset counts
    stencil->addChild(hole);
    clip->setStencil(stencil);
    scene->addChild(clip);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inverted " << c.inverted << ", threshold " << c.threshold);
        clip->setInverted(c.inverted);
        clip->setAlphaThreshold(c.threshold);
        const Image shot = frame();
        EXPECT_TRUE(colorNear(pixelAt(shot, {100, 100}), c.discCentre, kTolerance));
        EXPECT_TRUE(colorNear(pixelAt(shot, {82, 82}), c.squareCorner, kTolerance));
        EXPECT_TRUE(colorNear(pixelAt(shot, {20, 180}), c.far, kTolerance));
    }
    EXPECT_EQ(host.renderer()->lastFrameStats().drawCalls, 3) << "background, stencil, overlay";
}

TEST_F(PixelTest, ColourAndOpacityCascadeToChildren) {
    Texture* white = Texture::createWithPixels(test::filled(10, 10, Color4B::white()).rgba.data(), 10, 10);
    struct Case {
        bool cascadeOpacity, cascadeColour;
        Color3B expected;
    };
    // Parent: colour (255, 128, 0), opacity 128. Child: white, opacity 255 on a black background.
    const Case cases[] = {{true, true, {128, 64, 0}},
                          {false, true, {255, 128, 0}},
                          {true, false, {128, 128, 128}},
                          {false, false, {255, 255, 255}}};
    std::vector<Vec2> places;
    for (const Case& c : cases) {
        Node* parent = Node::create();
        parent->setColor(Color3B{255, 128, 0});
        parent->setOpacity(128);
        Sprite* child = Sprite::createWithTexture(white);
        child->setCascadeOpacityEnabled(c.cascadeOpacity);
        child->setCascadeColorEnabled(c.cascadeColour);
        const Vec2 at(30.0f + 40.0f * static_cast<float>(places.size()), 50);
        child->setPosition(at);
        places.push_back(at);
        parent->addChild(child);
        scene->addChild(parent);
    }
    const Image shot = frame();
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(colorNear(pixelAt(shot, places[i]), cases[i].expected, kTolerance));
    }
}

TEST_F(PixelTest, ScreenshotsWriteTheFrameAsAPng) {
    scene->addChild(ColorLayer::create(Color4B(0, 0, 255, 255), 100, 200));  // left half blue
    Sprite* s = Sprite::createWithTexture(
        Texture::createWithPixels(test::filled(20, 10, Color4B(255, 0, 0, 255)).rgba.data(), 20, 10));
    s->setPosition(150, 180);  // red near the top right
    scene->addChild(s);
    const std::string path = dir.path("shot.png");
    ASSERT_TRUE(host.screenshot(path));
    const Image back = Image::load(path);
    ASSERT_EQ(back.width, 200);
    ASSERT_EQ(back.height, 200);
    EXPECT_TRUE(colorNear(back.at(10, 100), Color3B{0, 0, 255}, 0));
    EXPECT_TRUE(colorNear(back.at(150, 20), Color3B{255, 0, 0}, 0)) << "row 20 from the top is y = 180";
    EXPECT_TRUE(colorNear(back.at(150, 180), Color3B{0, 0, 0}, 0));
    EXPECT_EQ(back.at(150, 20).a, 255);
}

TEST_F(PixelTest, GLCountsAsTheBatcherDoesAndRedrawsReplacedPixels) {
    Texture* t = Texture::createWithPixels(test::filled(4, 4, Color4B(0, 255, 0, 255)).rgba.data(), 4, 4);
    Texture* other = Texture::createWithPixels(test::filled(4, 4, Color4B(255, 0, 0, 255)).rgba.data(), 4, 4);
    for (int i = 0; i < 50; ++i) {
        Sprite* s = Sprite::createWithTexture(i % 10 == 9 ? other : t);
        s->setPosition(static_cast<float>(4 * i + 2), 10);
        scene->addChild(s);
    }
    host.draw();
    // 45 green in runs of 9, broken by 5 red singles: 10 runs.
    EXPECT_EQ(host.renderer()->lastFrameStats().drawCalls, 10);
    EXPECT_EQ(host.renderer()->lastFrameStats().quads, 50);

    // Labels re-render into their texture: the next frame shows the new pixels.
    EXPECT_TRUE(colorNear(pixelAt(frame(), {2, 10}), Color3B{0, 255, 0}, 0));
    t->updatePixels(test::filled(4, 4, Color4B(0, 0, 255, 255)).rgba.data(), 4, 4);
    EXPECT_TRUE(colorNear(pixelAt(frame(), {2, 10}), Color3B{0, 0, 255}, 0));
}

// Translucent pictures of two textures, interleaved and partly overlapping: the batching moves some of them into
// earlier runs, and the frame must still be the one drawn in the scene's order (worked out here, over black).
TEST_F(PixelTest, JoinedRunsDrawTheSceneInItsOwnOrder) {
    struct Piece {
        int texture;  // 0 or 1
        Vec2 at;      // centre of a 20 x 20 sprite
    };
    const Color4B colours[2] = {Color4B(230, 40, 20, 255), Color4B(30, 60, 240, 255)};
    const Piece pieces[] = {{0, {40, 100}},  {1, {40, 100}},   // a button and its text
                            {0, {55, 100}},                    // over the text's right edge: must follow it
                            {1, {120, 100}}, {0, {150, 100}},  // apart: join the runs before
                            {1, {150, 105}}};                  // over the last picture
    Texture* textures[2];
    for (int i = 0; i < 2; ++i) {
        textures[i] = Texture::createWithPixels(test::filled(20, 20, colours[i]).rgba.data(), 20, 20);
    }
    constexpr uint8_t kOpacity = 150;
    for (const Piece& p : pieces) {
        Sprite* s = Sprite::createWithTexture(textures[p.texture]);
        s->setPosition(p.at);
        s->setOpacity(kOpacity);
        scene->addChild(s);
    }
    const Image shot = frame();
    EXPECT_LT(host.renderer()->lastFrameStats().drawCalls, 6) << "some pictures joined earlier runs";

    // The scene's order over black, in premultiplied colour.
    auto expected = [&](Vec2 at) {
        float rgb[3] = {0, 0, 0};
        const float a = kOpacity / 255.0f;
        for (const Piece& p : pieces) {
            if (std::abs(at.x - p.at.x) >= 10 || std::abs(at.y - p.at.y) >= 10) continue;
            const Color4B c = colours[p.texture];
            const float src[3] = {c.r * a, c.g * a, c.b * a};
            for (int i = 0; i < 3; ++i) rgb[i] = src[i] + rgb[i] * (1 - a);
        }
        return Color3B{static_cast<uint8_t>(std::lround(rgb[0])), static_cast<uint8_t>(std::lround(rgb[1])),
                       static_cast<uint8_t>(std::lround(rgb[2]))};
    };
    for (const Vec2 at :
         {Vec2(35, 100), Vec2(48, 100), Vec2(60, 100), Vec2(120, 100), Vec2(150, 93), Vec2(150, 100), Vec2(150, 112)}) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y);
        EXPECT_TRUE(colorNear(pixelAt(shot, at), expected(at), kTolerance));
    }
}

// Pages of labels change a region at a time; the GPU copy follows, and a context made later gets all of it.
TEST(TextureUploads, RegionChangesReachTheFrameAndANewContextGetsTheWholePicture) {
    Holder<Texture> page(Texture::createTransparent(64, 64));
    ASSERT_NE(page.get(), nullptr);
    auto fill = [&](PixelRect area, Color4B c) {
        page->updateRegion(area, test::filled(area.width, area.height, c).rgba.data());
    };
    fill(PixelRect{0, 0, 64, 64}, Color4B(255, 0, 0, 255));
    auto show = [&](HeadlessHost& host) {
        Scene* scene = Scene::create();
        Sprite* s = Sprite::createWithTexture(page.get());
        s->setAnchorPoint(Vec2(0, 0));
        scene->addChild(s);
        Director::getInstance()->runWithScene(scene);
        Image shot;
        EXPECT_TRUE(host.capture(shot));
        return shot;
    };
    // Design y grows upwards: the picture's top row (y 0) is design row 63.
    auto at = [](const Image& shot, int x, int y) { return pixelAt(shot, Vec2(x + 0.5f, 63.5f - y)); };
    {
        HeadlessHost host(Size(64, 64), 64, 64, HeadlessDrawing::Offscreen);
        if (host.renderer() == nullptr || !host.renderer()->drawsPixels()) GTEST_SKIP() << "no GL context here";
        Image shot = show(host);
        EXPECT_TRUE(colorNear(at(shot, 10, 10), Color3B{255, 0, 0}, 0));
        fill(PixelRect{8, 40, 16, 8}, Color4B(0, 0, 255, 255));
        fill(PixelRect{40, 4, 4, 4}, Color4B(0, 255, 0, 255));
        shot = show(host);
        EXPECT_TRUE(colorNear(at(shot, 10, 42), Color3B{0, 0, 255}, 0));
        EXPECT_TRUE(colorNear(at(shot, 41, 5), Color3B{0, 255, 0}, 0));
        EXPECT_TRUE(colorNear(at(shot, 30, 42), Color3B{255, 0, 0}, 0)) << "between the two regions: kept";
        Director::getInstance()->reset();
    }
    fill(PixelRect{0, 60, 64, 4}, Color4B(255, 255, 255, 255));
    HeadlessHost later(Size(64, 64), 64, 64, HeadlessDrawing::Offscreen);
    ASSERT_TRUE(later.renderer() != nullptr && later.renderer()->drawsPixels());
    const Image shot = show(later);
    EXPECT_TRUE(colorNear(at(shot, 10, 42), Color3B{0, 0, 255}, 0)) << "what the old context had";
    EXPECT_TRUE(colorNear(at(shot, 10, 62), Color3B{255, 255, 255}, 0)) << "and what changed since";
    EXPECT_TRUE(colorNear(at(shot, 10, 10), Color3B{255, 0, 0}, 0));
    Director::getInstance()->reset();
}

TEST(Projection, TheDesignAreaIsScaledOntoTheViewport) {
    // 100 x 150 pixels under a 200-wide design: half a pixel per unit, the design 300 high.
    HeadlessHost host(Size(100, 150), 200, 300, HeadlessDrawing::Offscreen);
    if (host.renderer() == nullptr || !host.renderer()->drawsPixels()) GTEST_SKIP() << "no GL context here";
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    ColorLayer* square = ColorLayer::create(Color4B(255, 0, 0, 255), 20, 20);
    square->setPosition(100, 200);
    scene->addChild(square);
    Image shot;
    ASSERT_TRUE(host.capture(shot));
    ASSERT_EQ(shot.width, 100);
    ASSERT_EQ(shot.height, 150);
    // Design (100..120, 200..220) is pixels x 50..60, rows 150 - 110 .. 150 - 100 = 40..50 from the top.
    EXPECT_TRUE(colorNear(shot.at(55, 45), Color3B{255, 0, 0}, 0));
    EXPECT_TRUE(colorNear(shot.at(48, 45), Color3B{0, 0, 0}, 0));
    EXPECT_TRUE(colorNear(shot.at(62, 45), Color3B{0, 0, 0}, 0));
    EXPECT_TRUE(colorNear(shot.at(55, 38), Color3B{0, 0, 0}, 0));
    EXPECT_TRUE(colorNear(shot.at(55, 52), Color3B{0, 0, 0}, 0));
}

// Phones run OpenGL ES: the one shader source must draw the same there as on desktop GL.
TEST(GLDialects, ESAndCoreProfileDrawTheSameFrame) {
    std::vector<Image> shots;
    for (bool es : {false, true}) {
        GLView::setPreferGLES(es);
        HeadlessHost host(Size(120, 120), 120, 120, HeadlessDrawing::Offscreen);
        GLView::setPreferGLES(false);
        auto* view = dynamic_cast<GLView*>(host.view());
        if (view == nullptr) GTEST_SKIP() << "no GL context here";
        if (view->isGLES() != es) GTEST_SKIP() << "this machine lacks one of the two dialects";
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // Linear filtering of a fine checker under a turn: where low shader precision would show first.
        Image checker = test::filled(64, 64, Color4B::white());
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if ((x / 4 + y / 4) % 2 != 0) test::setPixel(checker, x, y, Color4B(200, 20, 40, 255));
            }
        }
        Sprite* s = Sprite::createWithTexture(Texture::createWithPixels(checker.rgba.data(), 64, 64));
        s->setPosition(60, 60);
        s->setRotation(17);
        s->setScale(1.3f);
        s->setOpacity(200);
        scene->addChild(ColorLayer::create(Color4B(0, 90, 0, 255)));
        scene->addChild(s);
        Image shot;
        ASSERT_TRUE(host.capture(shot));
        shots.push_back(shot);
    }
    ASSERT_EQ(shots[0].rgba.size(), shots[1].rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < shots[0].rgba.size(); ++i)
        worst = std::max(worst, std::abs(shots[0].rgba[i] - shots[1].rgba[i]));
    EXPECT_LE(worst, 2) << "largest channel difference between the dialects";
}

TEST(OffscreenFallback, NullDrawingStillBatchesAndRefusesScreenshots) {
    HeadlessHost host(Size(100, 100), 100, 100, HeadlessDrawing::Null);
    ASSERT_NE(host.renderer(), nullptr);
    EXPECT_FALSE(host.renderer()->drawsPixels());
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    scene->addChild(ColorLayer::create(Color4B(1, 2, 3, 255)));
    host.draw();
    EXPECT_EQ(host.renderer()->lastFrameStats().quads, 1);
    LogCapture logs;
    EXPECT_FALSE(host.screenshot("/tmp/never_written.png"));
    EXPECT_EQ(logs.lines().size(), 1u);
}

}  // namespace
}  // namespace stage
