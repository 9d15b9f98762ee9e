// The visit and the batching, seen through what the renderer hands its back end (no GL needed).
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"

namespace stage {
namespace {

// Keeps what a frame submitted.
class RecordingRenderer : public Renderer {
public:
    using Kind = Command::Kind;
    // One draw call as the back end would get it; stencil tells whether it marks a clip's shape or
    // draws ordinary content.
    struct Call {
        Texture* texture;
        BlendFunc blend;
        uint32_t quads;
        bool stencil;
    };
    std::vector<Call> calls;
    std::vector<Command::Kind> steps;  // every command, clip steps included
    std::vector<Vertex> vertices;

protected:
    // The spans are views of the renderer's data, so they are copied for the checks that follow
    // the draw. Each submission replaces the one before: after several draws in one test only the
    // latest can be seen.
    void submit(std::span<const Vertex> v, std::span<const Command> commands) override {
        calls.clear();
        steps.clear();
        vertices.assign(v.begin(), v.end());
        for (const Command& c : commands) {
            steps.push_back(c.kind);
            // Clip steps go into steps alone, which lets calls.size() stand for the number of draw
            // calls.
            if (c.kind == Command::Kind::Quads) calls.push_back({c.texture, c.blend, c.quadCount, c.stencilPass});
        }
    }
};

// A square picture with the same value in all four channels, so the shade is its alpha too:
// texture(200) is not opaque.
Texture* texture(uint8_t shade, int size = 4) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size * size * 4), shade);
    return Texture::createWithPixels(pixels.data(), size, size);
}

class BatchTest : public testing::Test {
protected:
    // The renderer must be handed to the director before anything is drawn, or the test would
    // record nothing. Members are built in declaration order, so host and renderer both exist by
    // the time this body runs.
    BatchTest() : host(Size(200, 200), 200, 200) {
        Director::getInstance()->setRenderer(&renderer);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void draw() { Director::getInstance()->drawScene(); }

    HeadlessHost host;
    RecordingRenderer renderer;
    Scene* scene = nullptr;
};

// Children with a negative order draw before their parent, the others after it; among equals the
// order of arrival decides.
TEST_F(BatchTest, VisitsInDrawOrderAndSkipsInvisibleSubtrees) {
    // Each node its own texture, so the calls spell the order in which nodes drew.
    std::map<Texture*, std::string> names;
    auto make = [&](const std::string& name) {
        // The shade only makes the pictures differ; the lookup goes by texture pointer. It is
        // taken from the map's size before the insertion, so the ten sprites get 0, 10 and so on
        // up to 90.
        Texture* t = texture(static_cast<uint8_t>(names.size() * 10));
        names[t] = name;
        return Sprite::createWithTexture(t);
    };
    Sprite* parent = make("parent");
    scene->addChild(parent);
    parent->addChild(make("above"), 1);
    parent->addChild(make("below_late"), -1);
    Sprite* zeroFirst = make("zero_first");
    parent->addChild(zeroFirst, 0);
    parent->addChild(make("zero_second"), 0);
    Sprite* early = make("below_early");
    parent->addChild(early, -2);
    Sprite* hidden = make("hidden");
    hidden->addChild(make("child_of_hidden"));
    // Neither this sprite nor its child may appear in the calls, although the child itself is
    // visible.
    hidden->setVisible(false);
    parent->addChild(hidden, 0);
    Sprite* clear = make("transparent");
    // Opacity 0 leaves the sprite visible but with nothing to show, and it must cost no quad
    // either.
    clear->setOpacity(0);
    parent->addChild(clear, 5);
    // Reordering counts as a new arrival among equals.
    Sprite* moved = make("moved_last_of_zero");
    parent->addChild(moved, 0);
    // The value is the one it already had, so setting an order must count as an arrival even when
    // nothing changes; a shortcut for equal values would put zero_first back in front of
    // zero_second.
    zeroFirst->setLocalZOrder(0);  // re-arrives after "moved"

    draw();
    std::vector<std::string> order;
    for (const auto& call : renderer.calls) order.push_back(names[call.texture]);
    // By order: -2, -1, the parent itself, the three zeros by arrival, then 1. The hidden pair and
    // the transparent sprite are absent.
    const std::vector<std::string> expected{"below_early",        "below_late", "parent", "zero_second",
                                            "moved_last_of_zero", "zero_first", "above"};
    EXPECT_EQ(order, expected);
}

TEST_F(BatchTest, QuadsCarryTheFullTransformColourAndOpacity) {
    Node* holder = Node::create();
    holder->setPosition(50, 40);
    holder->setScale(2);
    // Colour and opacity are set on the parent only. The sprite stays white and opaque, so the
    // tint checked at the end has to come down the tree.
    holder->setOpacity(128);
    holder->setColor(Color3B{255, 128, 0});
    scene->addChild(holder);
    Sprite* s = Sprite::createWithTexture(texture(255, 10));  // 10 x 10, anchor at its centre
    s->setPosition(10, 0);
    s->setRotation(90);  // clockwise
    s->setScaleX(3);
    holder->addChild(s);

    draw();
    ASSERT_EQ(renderer.vertices.size(), 4u);
    // Node space (x, y) -> centre offset (x - 5, y - 5) -> scale (3, 1) -> clockwise 90: (x, y) -> (y, -x)
    // -> + (10, 0) -> parent: x 2 + (50, 40).
    auto expected = [](float x, float y) {
        // For corner (0, 0): the offset (-5, -5) scales to (-15, -5), turns to (-5, 15), moves to
        // (5, 15), and the parent makes it (60, 70).
        const float sx = (x - 5) * 3, sy = (y - 5);
        const float rx = sy, ry = -sx;
        return Vec2((rx + 10) * 2 + 50, ry * 2 + 40);
    };
    // The order in which a quad's four vertices are stored; the loop compares them index by index.
    const Vec2 corners[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};  // bl, br, tl, tr
    for (int i = 0; i < 4; ++i) {
        const auto& v = renderer.vertices[static_cast<std::size_t>(i)];
        EXPECT_TRUE(Vec2(v.x, v.y).near(expected(corners[i].x, corners[i].y), 1e-3f))
            << "corner " << i << " at (" << v.x << ", " << v.y << ")";
    }
    // Straight (255, 128, 0) at opacity 128, premultiplied for the blend {1, 771}.
    const auto& v = renderer.vertices[0];
    // Each channel is multiplied by 128 / 255: 255 becomes 128, 128 becomes 64 (64.25 rounded),
    // and alpha stays 128.
    EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{128, 64, 0, 128}));
}

TEST_F(BatchTest, OneDrawCallPerRunOfTextureAndBlend) {
    // 500 sprites of one sheet with label stand-ins (a second texture) after sprites 100, 101, 250 and 499:
    // runs are [0..100] L L [101 .. 249]... each label breaks the run of the sheet.
    Texture* sheet = texture(200, 16);
    Texture* labels = texture(90, 8);
    const std::vector<int> labelAfter{100, 101, 250, 499};
    int labelsAdded = 0;
    for (int i = 0; i < 500; ++i) {
        // Four different cells of the sheet take turns, since a change of rectangle alone must not
        // split a run. No sprite is positioned, so they all overlap at the origin and no sheet
        // sprite can join a run from before a label.
        scene->addChild(Sprite::createWithTexture(sheet, Rect(static_cast<float>(i % 4) * 4, 0, 4, 4)));
        for (int at : labelAfter) {
            if (at == i) {
                scene->addChild(Sprite::createWithTexture(labels));
                ++labelsAdded;
            }
        }
    }
    draw();
    int changes = 0;
    // Neighbouring calls must differ in texture. If the renderer cut a run without need, the calls
    // would outnumber the changes plus one; here 7 changes go with 8 calls.
    for (std::size_t i = 1; i < renderer.calls.size(); ++i)
        changes += renderer.calls[i].texture != renderer.calls[i - 1].texture;
    EXPECT_EQ(renderer.lastFrameStats().quads, 500 + labelsAdded);
    // sheet, L, sheet, L, sheet, L, sheet, L: labels after 100 and 101 are two separate runs.
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 8);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, changes + 1);
    // Sprites 0 to 100, up to the first label.
    EXPECT_EQ(renderer.calls[0].quads, 101u);
}

TEST_F(BatchTest, BlendFunctionsSplitRunsAsTheyDrawDifferently) {
    Texture* t = texture(255);
    // joinsPrevious says that the blend draws exactly as the one before it, so the sprite needs no
    // call of its own.
    struct Case {
        BlendFunc blend;
        bool joinsPrevious;
    };
    // Straight alpha over premultiplied pictures is the premultiplied blend; additive is not.
    const Case cases[] = {{BlendFunc::premultiplied(), false},
                          {BlendFunc::straightAlpha(), true},
                          {BlendFunc::additive(), false},
                          {BlendFunc{1, 1}, true},
                          {BlendFunc::premultiplied(), false}};
    int expectedCalls = 0;
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setBlendFunc(c.blend);
        scene->addChild(s);
        // The five cases come to three calls: premultiplied, additive, premultiplied. The sprites
        // overlap, so the last one cannot go back to the first run.
        expectedCalls += c.joinsPrevious ? 0 : 1;
    }
    draw();
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, expectedCalls);
    // Call 1 is the additive run. The straight-alpha sprite before it has merged into call 0.
    EXPECT_EQ(renderer.calls[1].blend, (BlendFunc{1, 1})) << "additive from straight alpha becomes ONE, ONE";
}

TEST_F(BatchTest, RunsSplitWhereSixteenBitIndicesEnd) {
    Texture* t = texture(255);
    // A 16-bit index reaches 65536 vertices, which is 16384 quads of four; 20000 quads therefore
    // need a second call for the remaining 3616.
    std::vector<ColoredQuad> quads(20000, ColoredQuad{QuadVertices::rect(Rect(0, 0, 1, 1)), Color4B::white()});
    // Hands all its quads over in a single drawQuads call, so the split has to happen inside the
    // renderer. It owns neither pointer: texture and vector must outlive the drawing.
    class Many : public Node {
    public:
        Texture* t = nullptr;
        std::vector<ColoredQuad>* quads = nullptr;
        void draw(Renderer& r, const AffineTransform& world) override {
            r.drawQuads(t, *quads, world, BlendFunc::additive());
        }
    };
    auto* many = new Many();
    many->t = t;
    many->quads = &quads;
    scene->addChild(many);
    // The object was made with new and starts with a reference of its own; giving it up here
    // leaves the scene as the owner.
    many->release();
    draw();
    EXPECT_EQ(renderer.lastFrameStats().quads, 20000);
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[0].quads, 16384u);
    EXPECT_EQ(renderer.calls[1].quads, 20000u - 16384u);
}

TEST_F(BatchTest, ClippingWrapsTheStencilAndTheContentInClipSteps) {
    Texture* t = texture(255);
    Sprite* hole = Sprite::createWithTexture(t);
    hole->setOpacity(0);  // an invisible stencil still marks its pixels
    ClippingNode* clip = ClippingNode::create(hole);
    clip->setInverted(true);
    clip->addChild(Sprite::createWithTexture(t));
    scene->addChild(Sprite::createWithTexture(t));
    scene->addChild(clip);
    scene->addChild(Sprite::createWithTexture(t));

    draw();
    using K = RecordingRenderer::Kind;
    ASSERT_EQ(renderer.calls.size(), 4u) << "same texture, but the clip state differs around each run";
    EXPECT_FALSE(renderer.calls[0].stencil);
    EXPECT_TRUE(renderer.calls[1].stencil);
    EXPECT_FALSE(renderer.calls[2].stencil);
    EXPECT_FALSE(renderer.calls[3].stencil);
    // One plain sprite, then the clip: begin, the stencil's quad, the switch to content, the
    // content's quad, end; then the last plain sprite. Changing the order of these steps would
    // mark or test the wrong pixels.
    const std::vector<K> steps{K::Quads, K::ClipBegin, K::Quads, K::ClipContent, K::Quads, K::ClipEnd, K::Quads};
    EXPECT_EQ(renderer.steps, steps);
}

TEST_F(BatchTest, ClipsNestedTooDeepDrawUnclippedAndSayWhy) {
    Texture* t = texture(255);
    Node* parent = scene;
    // Each clip is the child of the one before, which makes the nesting one level deeper than the
    // renderer allows.
    for (int i = 0; i < Renderer::maxClipDepth() + 1; ++i) {
        ClippingNode* clip = ClippingNode::create(Sprite::createWithTexture(t));
        parent->addChild(clip);
        parent = clip;
    }
    // The content of the innermost clip, the one that exceeds the limit.
    parent->addChild(Sprite::createWithTexture(t));
    LogCapture logs;
    draw();
    EXPECT_EQ(logs.count("unclipped"), 1);
    int stencilRuns = 0;
    // All stencils share a texture and a place, but a clip step lies between any two of them, so
    // each stays a call of its own and the count equals the number of clips applied.
    for (const auto& c : renderer.calls) stencilRuns += c.stencil;
    EXPECT_EQ(stencilRuns, Renderer::maxClipDepth()) << "the ninth stencil is dropped";
    // The innermost content is still drawn, as an ordinary quad and last of all; only its own clip
    // is left out.
    EXPECT_FALSE(renderer.calls.back().stencil);
}

// Pictures and texts interleaved, as buttons draw (picture, its text, picture, its text): a quad joins an earlier run
// of its texture only when it overlaps nothing it would then be drawn before.
TEST_F(BatchTest, AQuadJoinsAnEarlierRunOnlyOverNothingItOverlaps) {
    Texture* sheet = texture(200, 20);
    Texture* text = texture(90, 10);
    // The position is the sprite's centre, so a sheet quad reaches 10 to each side and a text quad
    // 5. These half sizes decide which cases overlap.
    struct Quad {
        Texture* texture;
        float x, y;
        float rotation = 0;
    };
    struct Case {
        const char* what;
        std::vector<Quad> quads;     // sprites centred at (x, y): the sheet's 20 x 20, the text's 10 x 10
        std::vector<uint32_t> runs;  // quads per draw call, in order
    };
    // Along x the first text spans 25 to 35. A picture at 42 spans 32 to 52 and overlaps it; at 45
    // it starts at 35 and just touches. Turned by 45 degrees at (47, 47), its half diagonal of
    // 14.1 puts the bounding rectangle's corner near 32.9, inside the text, while the picture
    // itself stays clear. A position that is not a number cannot be shown to lie apart from
    // anything, so it blocks every move past it.
    const Case cases[] = {
        {"two buttons apart: pictures join pictures, texts join texts",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 100, 30}, {text, 100, 30}},
         {2, 2}},
        {"the second picture overlaps the first text: nothing moves",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 42, 30}, {text, 42, 30}},
         {1, 1, 1, 1}},
        // The last text, apart from everything, joins the first one.
        {"the second picture touches the first text: counted as overlapping",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 45, 30}, {text, 100, 30}},
         {1, 2, 1}},
        {"a turned picture clear of the text but for its bounding rectangle: counted as overlapping",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 47, 47, 45}, {text, 100, 30}},
         {1, 2, 1}},
        {"a picture apart from the text joins, the text after it follows the last run",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 100, 30}, {sheet, 100, 100}, {text, 150, 150}},
         {3, 2}},
        {"nothing moves past a picture placed at no number, alone or in a run",
         {{text, 150, 150}, {sheet, 30, 30}, {sheet, std::numeric_limits<float>::quiet_NaN(), 30}, {text, 100, 100}},
         {1, 2, 1}},
        {"the third text overlaps the second picture and waits for it",
         {{sheet, 30, 30}, {text, 30, 30}, {sheet, 100, 30}, {text, 100, 30}, {text, 30, 30}},
         {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is shared by all cases, and sprites left from the last one would add to the
        // runs.
        scene->removeAllChildren();
        for (const Quad& q : c.quads) {
            Sprite* s = Sprite::createWithTexture(q.texture);
            s->setPosition(q.x, q.y);
            s->setRotation(q.rotation);
            scene->addChild(s);
        }
        draw();
        std::vector<uint32_t> runs;
        for (const auto& call : renderer.calls) runs.push_back(call.quads);
        EXPECT_EQ(runs, c.runs);
        // Quads may change places but none may be lost or doubled: four vertices for each.
        EXPECT_EQ(renderer.vertices.size(), 4 * c.quads.size());
    }
}

TEST_F(BatchTest, NoQuadJoinsARunAcrossAClipStep) {
    Texture* sheet = texture(200, 20);
    Texture* text = texture(90, 10);
    Sprite* picture = Sprite::createWithTexture(sheet);
    picture->setPosition(30, 30);
    scene->addChild(picture);
    ClippingNode* clip = ClippingNode::create(Sprite::createWithTexture(text));
    clip->setPosition(150, 150);
    clip->addChild(Sprite::createWithTexture(text));
    scene->addChild(clip);
    Sprite* apart = Sprite::createWithTexture(sheet);
    apart->setPosition(100, 30);  // overlaps nothing, but the clip's steps lie between
    scene->addChild(apart);
    draw();
    // Picture, stencil, clip content and the picture apart. Stencil and content share a texture as
    // well, yet the switch between them keeps them separate.
    ASSERT_EQ(renderer.calls.size(), 4u);
    // A count of 2 would mean that the last picture had moved in front of the clip.
    EXPECT_EQ(renderer.calls.front().quads, 1u);
    EXPECT_EQ(renderer.calls.back().texture, sheet);
}

// Runs that joined earlier ones hand the back end their vertices in run order, still cut at the chunk's end.
TEST_F(BatchTest, JoinedRunsKeepTheirVerticesTogetherAcrossChunks) {
    Texture* sheet = texture(200, 4);
    Texture* text = texture(90, 4);
    // More than one chunk holds, so the first run is already cut when the later quad joins it.
    std::vector<ColoredQuad> many(20000, ColoredQuad{QuadVertices::rect(Rect(0, 0, 1, 1)), Color4B::white()});
    class Quads : public Node {
    public:
        Texture* t = nullptr;
        std::vector<ColoredQuad>* quads = nullptr;
        void draw(Renderer& r, const AffineTransform& world) override {
            r.drawQuads(t, *quads, world, BlendFunc::premultiplied());
        }
    };
    // Adds a node that only borrows its texture and quads; after the release the scene owns the
    // node.
    auto add = [&](Texture* t, std::vector<ColoredQuad>* quads, Vec2 at) {
        auto* node = new Quads();
        node->t = t;
        node->quads = quads;
        node->setPosition(at);
        scene->addChild(node);
        node->release();
    };
    // Shared by the text and the joined sheet quad. Its red of 1 sets it apart from the white
    // quads, and the full alpha keeps premultiplying from changing it.
    std::vector<ColoredQuad> one(1, ColoredQuad{QuadVertices::rect(Rect(0, 0, 1, 1)), Color4B(1, 2, 3, 255)});
    add(sheet, &many, Vec2(0, 0));
    add(text, &one, Vec2(0, 0));     // over the sheet's quads
    add(sheet, &one, Vec2(50, 50));  // apart: joins the first run
    draw();
    ASSERT_EQ(renderer.calls.size(), 3u);
    EXPECT_EQ(renderer.calls[0].quads, 16384u);
    // The joined quad makes 20001 of the sheet, so the second chunk holds 3617.
    EXPECT_EQ(renderer.calls[1].quads, 20001u - 16384u);
    EXPECT_EQ(renderer.calls[2].texture, text);
    // The joined quad is the sheet's last; the text's quad (its own colour) comes after all of them.
    ASSERT_EQ(renderer.vertices.size(), 4u * 20002u);
    // Quad 20000, counting from 0, is the one that joined, and its position of 50 proves it. Quad
    // 20001 is the text, moved behind it although it was drawn earlier.
    EXPECT_FLOAT_EQ(renderer.vertices[4u * 20000u].x, 50);
    EXPECT_EQ(renderer.vertices[4u * 20001u].r, 1);
}

TEST_F(BatchTest, EmptySpritesDrawNothing) {
    LogCapture quiet;
    scene->addChild(Sprite::create());
    // A texture without pixels, next to a sprite with no texture set and one given null: three
    // ways of having nothing to draw, none of which may leave an empty call.
    scene->addChild(Sprite::createWithTexture(Texture::createWithPixels(nullptr, 0, 0)));
    scene->addChild(Sprite::createWithTexture(nullptr));
    draw();
    EXPECT_EQ(renderer.lastFrameStats().quads, 0);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 0);
}

}  // namespace
}  // namespace stage
