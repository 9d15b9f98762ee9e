/*
 * Checks how a RichText sets text and node elements in one row: widths add up, the tallest element
 * gives the height, and boxes are centred on the middle. winnerLine builds the sample line that
 * several tests share, and block supplies pictures of known size for it. Text widths depend on the
 * font richFont picks, so expectations are measured from the shown nodes or rest on block sizes.
 * The fixture tests read geometry and style from the nodes, while the last one draws the line and
 * finds its parts by colour.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/label.h"
#include "stage/scene/rich_text.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"

namespace stage {
namespace {

// The game's font when it has been generated, else a Debian font with Latin and Chinese (face 2: Simplified).
std::string richFont() {
    // The path starts from this source file's own location, so moving the file to another depth
    // breaks the lookup and silently selects the fallback.
    const auto shipped = std::filesystem::path(__FILE__).parent_path() / "../../resources/fonts/redocn.ttf";
    if (std::filesystem::exists(shipped)) return std::filesystem::weakly_canonical(shipped).string();
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#2";
}

// The pixel scan tells these two and white apart with a tolerance of 40, so they must differ by
// more than 80 in some channel. Magenta and seat red are 214 apart in blue, magenta and white 255
// in green.
constexpr Color3B kMagenta{255, 0, 255};
constexpr Color3B kSeatRed{255, 23, 41};

/// A sprite of one flat colour, standing in for the winner's plane picture.
Sprite* block(int width, int height, Color3B color = kMagenta) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.r;
        rgba[i + 1] = color.g;
        rgba[i + 2] = color.b;
        rgba[i + 3] = 255;
    }
    return Sprite::createWithTexture(Texture::createWithPixels(rgba.data(), width, height));
}

/// The game-over line: greeting, the seat's name in its colour with a white outline, the plane, the phrase.
RichText* winnerLine(const std::string& font, float size, Node* plane) {
    // Tags 0 to 3 equal the starting indexes here, but the two part ways once elements are
    // inserted or removed: getElementNode and removeElement take an index, removeElementsByTag a
    // tag.
    RichText* line = RichText::create();
    line->pushBackElement(RichElement::text(0, Color3B::white(), 255, "Well done, ", font, size));
    line->pushBackElement(RichElement::text(1, kSeatRed, 255, "Red", font, size).withOutline(Color4B::white(), 2));
    line->pushBackElement(RichElement::node(2, Color3B::white(), 255, plane));
    line->pushBackElement(RichElement::text(3, Color3B::white(), 255, " wins!", font, size));
    return line;
}

class RichTextTest : public ::testing::Test {
protected:
    // The tests hold raw pointers and release nothing themselves. A new fixture is built for each
    // test, so this pool spans exactly one test body.
    AutoreleasePool pool_;
    std::string font_ = richFont();
};

TEST_F(RichTextTest, TheLineIsAsWideAsItsElementsSideBySide) {
    // At 90 the block is meant to be taller than the text of size 45, so that it alone decides the
    // line's height.
    Sprite* plane = block(40, 90);
    RichText* line = winnerLine(font_, 45, plane);
    ASSERT_EQ(line->getElementCount(), 4u);
    ASSERT_EQ(line->getChildrenCount(), 4u);
    EXPECT_EQ(line->getAnchorPoint(), Vec2(0.5f, 0.5f));

    float width = 0, height = 0;
    std::vector<Rect> boxes;
    for (std::size_t i = 0; i < line->getElementCount(); ++i) {
        Node* shown = line->getElementNode(i);
        ASSERT_NE(shown, nullptr);
        boxes.push_back(shown->getBoundingBox());
        width += boxes.back().size.width;
        height = std::max(height, boxes.back().size.height);
    }
    EXPECT_EQ(line->getElementNode(2), plane) << "a node element is shown as it is";
    EXPECT_FLOAT_EQ(line->getContentSize().width, width);
    EXPECT_FLOAT_EQ(line->getContentSize().height, 90) << "the plane is the tallest element";

    // Left to right in order, each starting where the previous one ends, all centred on the line's middle.
    EXPECT_NEAR(boxes[0].minX(), 0, 1e-3);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0) {
            EXPECT_NEAR(boxes[i].minX(), boxes[i - 1].maxX(), 1e-3) << "element " << i;
        }
        // This 45 is half the plane's height of 90; that it equals the font size is a coincidence.
        EXPECT_NEAR(boxes[i].midY(), 45, 1e-3) << "element " << i;
    }
    EXPECT_GT(boxes[2].minX(), boxes[1].minX()) << "the plane sits between the seat name and the phrase";
    EXPECT_LT(boxes[2].maxX(), boxes[3].maxX());
}

TEST_F(RichTextTest, TextRunsCarryTheirStyleToTheirLabels) {
    RichText* line = winnerLine(font_, 45, block(40, 40));
    auto* greeting = dynamic_cast<Label*>(line->getElementNode(0));
    auto* seat = dynamic_cast<Label*>(line->getElementNode(1));
    ASSERT_NE(greeting, nullptr);
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->getString(), "Red");
    EXPECT_EQ(seat->getTextColor(), Color4B(kSeatRed, 255));
    EXPECT_EQ(seat->getOutlineSize(), 2);
    EXPECT_EQ(seat->getOutlineColor(), Color4B::white());
    EXPECT_EQ(seat->getColor(), Color3B::white()) << "the node stays untinted, so the outline keeps its white";
    EXPECT_EQ(greeting->getOutlineSize(), 0);
    EXPECT_EQ(greeting->getFontSize(), 45);

    // A node element has no text colour, so its colour and opacity are expected on the node
    // itself, unlike the seat name above.
    Sprite* faded = block(10, 10);
    line->pushBackElement(RichElement::node(4, Color3B{10, 20, 30}, 100, faded));
    EXPECT_EQ(faded->getColor(), (Color3B{10, 20, 30}));
    EXPECT_EQ(faded->getOpacity(), 100);
}

TEST_F(RichTextTest, ChangingTheElementsLaysTheLineOutAgain) {
    Sprite* plane = block(40, 90);
    RichText* line = winnerLine(font_, 45, plane);
    // Both sizes are read before the removal: afterwards the line has shrunk and index 1 is the
    // plane.
    const Size full = line->getContentSize();
    const float seatWidth = line->getElementNode(1)->getContentSize().width;

    line->removeElement(1);
    EXPECT_EQ(line->getElementCount(), 3u);
    EXPECT_EQ(line->getChildrenCount(), 3u);
    EXPECT_FLOAT_EQ(line->getContentSize().width, full.width - seatWidth);
    EXPECT_NEAR(plane->getBoundingBox().minX(), line->getElementNode(0)->getBoundingBox().maxX(), 1e-3);

    Sprite* first = block(20, 20);
    // Inserting at 0 moves the greeting to index 1, where it must start at 20, the width of the
    // new block.
    line->insertElement(RichElement::node(9, Color3B::white(), 255, first), 0);
    EXPECT_NEAR(first->getBoundingBox().minX(), 0, 1e-3);
    EXPECT_NEAR(line->getElementNode(1)->getBoundingBox().minX(), 20, 1e-3);

    // The tags now run 9, 0, 2, 3, so removing 9 and 2 leaves the greeting and the phrase.
    line->removeElementsByTag(9);
    line->removeElementsByTag(2);
    EXPECT_EQ(line->getElementCount(), 2u);
    EXPECT_EQ(plane->getParent(), nullptr);
    EXPECT_LT(line->getContentSize().height, 90) << "the tallest element is gone";

    line->removeAllElements();
    EXPECT_EQ(line->getContentSize(), Size(0, 0));
    EXPECT_EQ(line->getChildrenCount(), 0u);
}

TEST_F(RichTextTest, AScaledOrResizedNodeTakesItsShownSizeByTheNextFrame) {
    HeadlessHost host(Size(400, 300), 400, 300, HeadlessDrawing::Null);
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Sprite* plane = block(40, 40);
    plane->setScale(0.5f);
    plane->setAnchorPoint(Vec2(1, 0));  // the line places boxes, whatever the anchor
    RichText* line = RichText::create();
    line->pushBackElement(RichElement::text(0, Color3B::white(), 255, "A", font_, 30));
    // The scale was set before this call, so the first layout already counts 40 * 0.5 = 20 for the
    // plane.
    line->pushBackElement(RichElement::node(1, Color3B::white(), 255, plane));
    scene->addChild(line);
    const float textWidth = line->getElementNode(0)->getContentSize().width;
    EXPECT_FLOAT_EQ(line->getContentSize().width, textWidth + 20);
    EXPECT_NEAR(plane->getBoundingBox().minX(), textWidth, 1e-3);

    // Nothing is pushed or removed here, so the line has to notice the new scale by itself. It is
    // held to the new size only after both host calls: 40 * 2 = 80 wide and high, with the middle
    // at 40.
    plane->setScale(2);
    host.frame();
    host.draw();
    EXPECT_FLOAT_EQ(line->getContentSize().width, textWidth + 80);
    EXPECT_FLOAT_EQ(line->getContentSize().height, 80);
    EXPECT_NEAR(plane->getBoundingBox().minX(), textWidth, 1e-3);
    EXPECT_NEAR(plane->getBoundingBox().midY(), 40, 1e-3);
}

TEST_F(RichTextTest, EmptyAndMissingPiecesTakeNoRoom) {
    RichText* line = RichText::create();
    EXPECT_EQ(line->getContentSize(), Size(0, 0));
    line->pushBackElement(RichElement::text(0, Color3B::white(), 255, "", font_, 30));
    line->pushBackElement(RichElement::node(1, Color3B::white(), 255, nullptr));
    line->pushBackElement(RichElement::text(2, Color3B::white(), 255, "x", "fonts/no_such_rich_font.ttf", 30));
    Sprite* plane = block(30, 30);
    line->pushBackElement(RichElement::node(3, Color3B::white(), 255, plane));
    // Elements that show nothing still count and keep their index, so the plane is the fourth
    // element yet starts at 0. A lookup gives null both for the null node and for an index past
    // the end.
    EXPECT_EQ(line->getElementCount(), 4u);
    EXPECT_EQ(line->getElementNode(1), nullptr);
    EXPECT_EQ(line->getElementNode(7), nullptr);
    EXPECT_EQ(line->getContentSize(), Size(30, 30));
    EXPECT_NEAR(plane->getBoundingBox().minX(), 0, 1e-3);
}

TEST(RichTextFrame, ThePlaneShowsBetweenTheTexts) {
    HeadlessHost host(Size(600, 200), 600, 200, HeadlessDrawing::Offscreen);
    if (host.renderer() == nullptr || !host.renderer()->drawsPixels()) GTEST_SKIP() << "no GL off screen";
    Scene* scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(0, 0, 0, 255)));
    RichText* line = winnerLine(richFont(), 40, block(30, 50));
    line->setPosition(300, 100);
    scene->addChild(line);
    Director::getInstance()->runWithScene(scene);
    host.frame();
    Image frame;
    ASSERT_TRUE(host.capture(frame));

    // Columns that show the plane's colour, and columns that show any text (tolerance 40 per channel).
    int planeFrom = 600, planeTo = -1, redFrom = 600, whiteTo = -1;
    // The start values lie outside the frame so that a colour never found fails the checks below:
    // without magenta the plane's width would be -1 - 600 + 1 = -600, and without red redFrom
    // would stay at 600.
    for (int x = 0; x < 600; ++x) {
        for (int y = 0; y < 200; ++y) {
            const Color4B c = frame.at(x, y);
            // Used as a plain condition, colorNear's result records no test failure for the many
            // pixels that don't match.
            if (test::colorNear(c, kMagenta, 40)) {
                planeFrom = std::min(planeFrom, x);
                planeTo = std::max(planeTo, x);
            }
            if (test::colorNear(c, kSeatRed, 40)) redFrom = std::min(redFrom, x);
            // The greeting and the seat's outline are white too, but only the rightmost white
            // column is kept, and that should belong to the phrase.
            if (test::colorNear(c, Color3B::white(), 40)) whiteTo = std::max(whiteTo, x);
        }
    }
    // The line is a direct child of the scene and one design unit is one pixel, so its box can be
    // compared with image columns as it stands.
    const Rect box = line->getBoundingBox();
    // The plane may start at a fraction of a pixel, since text widths come before it, so one
    // column of difference is allowed at its blended edges.
    EXPECT_NEAR(planeTo - planeFrom + 1, 30, 1) << "the whole plane shows";
    EXPECT_LT(redFrom, planeFrom) << "the seat name comes before the plane";
    EXPECT_GT(whiteTo, planeTo) << "the phrase comes after it";
    EXPECT_GE(redFrom, static_cast<int>(box.minX()));
    EXPECT_LE(whiteTo, static_cast<int>(box.maxX()) + 1);
}

}  // namespace
}  // namespace stage
