// The rules tutorial: turning pages by arrow and by swipe, the tip that follows the page, the dice's toast only
// while its page is shown, the loops that run on every page on time, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "panel_fixture.h"
#include "screens/HelpPanel.h"
#include "stage/render/image.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/label.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/ui/menu.h"
#include "stage/ui/page_view.h"
#include "utils/OroTools.h"

namespace screens_test {
namespace {

using stage::Vec2;

/// The sprites under `root` that show the sprite frame `frame`, in tree order.
std::vector<stage::Sprite*> spritesShowing(stage::Node* root, const std::string& frame) {
    std::vector<stage::Sprite*> found;
    const stage::SpriteFrame* wanted = stage::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    std::function<void(stage::Node*)> walk = [&](stage::Node* n) {
        auto* sprite = dynamic_cast<stage::Sprite*>(n);
        if (sprite && sprite->isFrameDisplayed(wanted)) found.push_back(sprite);
        for (stage::Node* child : n->getChildren()) walk(child);
    };
    if (wanted != nullptr) walk(root);
    return found;
}

/// A fraction of the board as a point in the board's space.
Vec2 onBoard(const stage::Node* board, Vec2 f) {
    return {f.x * board->getContentSize().width, f.y * board->getContentSize().height};
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

class HelpPanelTest : public PanelTest {
protected:
    HelpPanel* open() {
        HelpPanel* p = HelpPanel::create();
        if (p == nullptr) return nullptr;
        p->showPanel();
        shownAt = host->time();
        settle();
        effects.forget();
        return p;
    }

    /// Runs the clock on to `seconds` after the panel was shown (the loops start with it).
    void runTo(double seconds) {
        const double left = shownAt + seconds - host->time();
        if (left > 0) host->advance(left);
    }

    void tapPrevious(HelpPanel* p) { tapPanelItem(p, 0.02f, 0.5f); }
    void tapNext(HelpPanel* p) { tapPanelItem(p, 0.98f, 0.5f); }

    /// Drags across the page view by `fraction` of its width (negative: towards the next page) and lets the
    /// pages settle.
    void swipe(HelpPanel* p, float fraction) {
        const Vec2 from = centreOf(p->getPageView());
        const float width = p->getPageView()->getContentSize().width;
        host->touchDown(from);
        for (int step = 1; step <= 5; ++step) {
            host->frame();
            host->touchMove(Vec2(from.x + fraction * width * static_cast<float>(step) / 5, from.y));
        }
        host->touchUp(Vec2(from.x + fraction * width, from.y));
        host->advance(stage::PageView::kScrollSeconds + 0.1);
    }

    int diceToasts() const {
        int n = 0;
        for (const std::string& t : toastTexts()) n += t == textOf("dice_once_more") ? 1 : 0;
        return n;
    }

    double shownAt = 0;
};

TEST_F(HelpPanelTest, ArrowsAtEitherEndOnlySound) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getPageCount(), 6);
    ASSERT_EQ(p->getPageView()->getPageCount(), 6u);
    EXPECT_EQ(p->getTipsLabel()->getString(), textOf("help_tips_0"));

    tapPrevious(p);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    host->advance(0.5);
    EXPECT_EQ(p->getPageView()->getCurrentPageIndex(), 0);
    EXPECT_EQ(p->getTipsLabel()->getString(), textOf("help_tips_0"));

    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE("to page " + std::to_string(page));
        tapNext(p);
        EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
        host->advance(stage::PageView::kScrollSeconds + 0.1);
        EXPECT_EQ(p->getCurrentPage(), page);
        EXPECT_EQ(p->getTipsLabel()->getString(), textOf(("help_tips_" + std::to_string(page)).c_str()));
    }

    tapNext(p);
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    host->advance(0.5);
    EXPECT_EQ(p->getPageView()->getCurrentPageIndex(), 5);
    EXPECT_EQ(p->getCurrentPage(), 5);
    EXPECT_EQ(p->getTipsLabel()->getString(), textOf("help_tips_5"));
}

TEST_F(HelpPanelTest, ASwipeTurnsThePageAndTheTipSilently) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    swipe(p, -0.4f);
    EXPECT_EQ(p->getCurrentPage(), 1);
    EXPECT_EQ(p->getTipsLabel()->getString(), textOf("help_tips_1"));
    EXPECT_NE(textOf("help_tips_1"), textOf("help_tips_0"));
    EXPECT_TRUE(effects.take().empty()) << "turning by hand makes no sound";

    swipe(p, 0.4f);
    EXPECT_EQ(p->getCurrentPage(), 0);
    EXPECT_EQ(p->getTipsLabel()->getString(), textOf("help_tips_0"));
    EXPECT_TRUE(effects.take().empty());
}

TEST_F(HelpPanelTest, ALongTipWrapsWithinTheBoxLeftAligned) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    p->getPageView()->scrollToPage(4);
    host->advance(0.5);
    const stage::Label* tip = p->getTipsLabel();
    ASSERT_EQ(tip->getString(), textOf("help_tips_4"));
    const stage::Node* body = p->getPanelBody();
    const float W = body->getContentSize().width;
    EXPECT_GE(tip->getLineCount(), 2u);
    EXPECT_LE(tip->getContentSize().width, 0.8f * W + 1);
    const Vec2 leftMiddle =
        body->convertToNodeSpace(tip->convertToWorldSpace(Vec2(0, tip->getContentSize().height / 2)));
    EXPECT_NEAR(leftMiddle.x, 0.12f * W, 0.5f);
    EXPECT_NEAR(leftMiddle.y, 0.1f * body->getContentSize().height, 0.5f);
}

// The dice's six comes 2.72 s into each 5.72 s loop: 0.1 + 0.9 + 1.0 + three rolls of 0.24 s.
TEST_F(HelpPanelTest, TheSixToastShowsOnlyWhileTheDicePageIsShown) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    stage::Node* dicePage = p->getPageView()->getPage(0);
    const stage::SpriteFrame* six = stage::SpriteFrameCache::getInstance()->getSpriteFrameByName("dice_point_6.png");
    ASSERT_EQ(spritesShowing(dicePage, "dice_roll.png").size(), 1u);
    stage::Sprite* dice = spritesShowing(dicePage, "dice_roll.png")[0];

    runTo(2.66);
    EXPECT_EQ(diceToasts(), 0);
    runTo(2.78);
    EXPECT_TRUE(dice->isFrameDisplayed(six));
    EXPECT_EQ(diceToasts(), 1);
    runTo(2.72 + 2.5 + 0.06);
    EXPECT_EQ(diceToasts(), 0) << "the tutorial's toast lasts 2.5 s";

    tapNext(p);
    runTo(8.50);  // the second six, with page 1 shown
    ASSERT_EQ(p->getCurrentPage(), 1);
    EXPECT_TRUE(dice->isFrameDisplayed(six)) << "the dice goes on rolling behind the other pages";
    EXPECT_EQ(diceToasts(), 0);

    tapPrevious(p);
    runTo(14.10);
    ASSERT_EQ(p->getCurrentPage(), 0);
    EXPECT_EQ(diceToasts(), 0);
    runTo(14.22);  // the third six, page 0 shown again
    EXPECT_EQ(diceToasts(), 1);
}

// Every loop runs from the moment the panel is shown, on its own timetable, whichever page is in view (page 0
// is shown throughout here).
TEST_F(HelpPanelTest, TheLoopsRunOnTimeOnEveryPage) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    stage::PageView* pages = p->getPageView();

    // Page 1: three hops from grid 33 to 36 (1.0 to 2.8 s), then the flight with a trail to grid 40 (3.3 to 4.8).
    const std::vector<stage::Sprite*> jumper = spritesShowing(pages->getPage(1), "game_plane_0_0.png");
    ASSERT_EQ(jumper.size(), 1u);
    stage::Sprite* plane = jumper[0];
    stage::Node* board = plane->getParent();
    const Vec2 p0{0.693f, 0.061f}, p2{0.563f, 0.061f}, p3{0.498f, 0.061f}, p4{0.303f, 0.124f};

    // Page 3: the yellow plane, hit at 3.9 s, flies to its park place by 4.9 s with a crash trail.
    const std::vector<stage::Sprite*> hitPlanes = spritesShowing(pages->getPage(3), "game_plane_2_0.png");
    ASSERT_EQ(hitPlanes.size(), 1u);
    stage::Sprite* yellow = hitPlanes[0];
    const Vec2 q4{0.433f, 0.061f}, q5{0.823f, 0.92f};

    // Page 4: A lands on B at 3.9 s and the two stand apart as a stack; the red plane C then hops from grid 35
    // to the stack and back from 4.9 to 7.3 s, turned right on its way back.
    const std::vector<stage::Sprite*> greens = spritesShowing(pages->getPage(4), "game_plane_0_0.png");
    const std::vector<stage::Sprite*> reds = spritesShowing(pages->getPage(4), "game_plane_1_0.png");
    ASSERT_EQ(greens.size(), 2u);
    ASSERT_EQ(reds.size(), 1u);
    stage::Sprite* a = greens[0];
    stage::Sprite* b = greens[1];
    stage::Sprite* c = reds[0];
    const Vec2 stack{0.433f, 0.061f}, c3{0.498f, 0.061f}, c2{0.563f, 0.061f};

    struct Checkpoint {
        double at;
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Checkpoint> timetable = {
        {0.9, "page 1 waits on grid 33",
         [&] {
             EXPECT_LT(distance(plane->getPosition(), onBoard(board, p0)), 0.5f);
             EXPECT_FLOAT_EQ(plane->getRotation(), 0);
         }},
        {2.86, "page 1 has hopped to grid 36, facing left",
         [&] {
             EXPECT_LT(distance(plane->getPosition(), onBoard(board, p3)), 0.5f);
             EXPECT_FLOAT_EQ(plane->getRotation(), OroTools::oroRotateAngle(p2, p3));
             EXPECT_EQ(plane->getChildByTag(18), nullptr);
         }},
        {3.8, "page 1 flies with a trail",
         [&] {
             EXPECT_NE(dynamic_cast<stage::ParticleSystem*>(plane->getChildByTag(18)), nullptr);
             EXPECT_FLOAT_EQ(plane->getRotation(), OroTools::oroRotateAngle(p3, p4));
             const float x = plane->getPositionX();
             EXPECT_LT(x, onBoard(board, p3).x - 1);
             EXPECT_GT(x, onBoard(board, p4).x + 1);
         }},
        {4.0, "page 4's two green planes stand apart as a stack",
         [&] {
             EXPECT_LT(distance(a->getPosition(), onBoard(a->getParent(), stack) + Vec2(-5, 5)), 0.01f);
             EXPECT_LT(distance(b->getPosition(), onBoard(b->getParent(), stack) + Vec2(5, -5)), 0.01f);
             EXPECT_EQ(c->getLocalZOrder(), 4);
         }},
        {4.74, "page 1 is not there yet", [&] { EXPECT_GT(distance(plane->getPosition(), onBoard(board, p4)), 1); }},
        {4.86, "page 1 has reached grid 40; page 3's yellow is almost home",
         [&] {
             EXPECT_LT(distance(plane->getPosition(), onBoard(board, p4)), 0.5f);
             EXPECT_EQ(plane->getChildByTag(18), nullptr);
             EXPECT_NE(dynamic_cast<stage::ParticleSystem*>(yellow->getChildByTag(18)), nullptr);
             EXPECT_GT(distance(yellow->getPosition(), onBoard(yellow->getParent(), q5)), 0.5f);
         }},
        {4.96, "page 3's yellow is in its park, without its trail",
         [&] {
             EXPECT_LT(distance(yellow->getPosition(), onBoard(yellow->getParent(), q5)), 0.5f);
             EXPECT_EQ(yellow->getChildByTag(18), nullptr);
         }},
        {5.8, "page 4's red plane hops onto the stack, facing left, above the greens",
         [&] {
             EXPECT_FLOAT_EQ(c->getRotation(), -90);
             EXPECT_EQ(c->getLocalZOrder(), 6);
             EXPECT_GT(c->getPositionX(), onBoard(c->getParent(), stack).x + 1);
             EXPECT_LT(c->getPositionX(), onBoard(c->getParent(), c3).x - 1);
         }},
        {5.86, "page 1 starts again on grid 33",
         [&] {
             EXPECT_LT(distance(plane->getPosition(), onBoard(board, p0)), 0.5f);
             EXPECT_FLOAT_EQ(plane->getRotation(), 0);
         }},
        {6.4, "page 4's red plane is turned back, facing right",
         [&] {
             EXPECT_FLOAT_EQ(c->getRotation(), 90);
             EXPECT_GT(c->getPositionX(), onBoard(c->getParent(), stack).x + 1);
             EXPECT_LT(c->getPositionX(), onBoard(c->getParent(), c3).x - 1);
         }},
        {6.96, "page 3 starts again: yellow back on grid 37",
         [&] { EXPECT_LT(distance(yellow->getPosition(), onBoard(yellow->getParent(), q4)), 0.5f); }},
        {7.36, "page 4's red plane is back on grid 35",
         [&] { EXPECT_LT(distance(c->getPosition(), onBoard(c->getParent(), c2)), 0.5f); }},
        {9.0, "page 4 starts again",
         [&] {
             EXPECT_LT(distance(c->getPosition(), onBoard(c->getParent(), c2)), 0.5f);
             EXPECT_EQ(c->getLocalZOrder(), 4);
             EXPECT_FLOAT_EQ(c->getRotation(), 0);
             EXPECT_LT(distance(b->getPosition(), onBoard(b->getParent(), stack)), 0.5f);
         }},
        {5.8 + 4.86, "page 1 reaches grid 40 again in its second loop",
         [&] { EXPECT_LT(distance(plane->getPosition(), onBoard(board, p4)), 0.5f); }},
    };
    for (const Checkpoint& point : timetable) {
        SCOPED_TRACE(std::to_string(point.at) + " s: " + point.what);
        runTo(point.at);
        point.check();
    }
    EXPECT_EQ(p->getCurrentPage(), 0);
}

enum class Close { CloseButton, BackKey };

void PrintTo(Close way, std::ostream* os) { *os << (way == Close::CloseButton ? "close button" : "back key"); }

class CloseHelpTest : public HelpPanelTest, public ::testing::WithParamInterface<Close> {};

TEST_P(CloseHelpTest, PopsOutWithTheButtonSoundAndStopsTheLoops) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    stage::Holder<stage::Sprite> plane(spritesShowing(p->getPageView()->getPage(1), "game_plane_0_0.png").at(0));
    ASSERT_GT(plane->getNumberOfRunningActions(), 0u);
    stage::Node* body = p->getPanelBody();
    if (GetParam() == Close::CloseButton) {
        tapPanelItem(p, 0.93f, 0.95f);
    } else {
        host->back();
    }
    EXPECT_EQ(effects.take(), std::vector<std::string>{kButtonSound});
    host->advance(0.08);
    EXPECT_LT(body->getScale(), 0.9f) << "the box shrinks";
    EXPECT_GT(body->getScale(), 0.1f);
    EXPECT_EQ(panel(), p);
    settle();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(plane->getNumberOfRunningActions(), 0u) << "the loops end with the panel";
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseHelpTest, ::testing::Values(Close::CloseButton, Close::BackKey),
                         [](const auto& param) {
                             return param.param == Close::CloseButton ? "CloseButton" : "BackKey";
                         });

// The last page dims the whole board except the green park, through the inverted clipping of its overlay.
class HelpPixelTest : public HelpPanelTest {
protected:
    stage::HeadlessDrawing drawing() const override { return stage::HeadlessDrawing::Offscreen; }

    /// The brightness (mean of R, G, B) of the frame at a world point.
    static float brightness(const stage::Image& frame, Vec2 world) {
        const int x = static_cast<int>(world.x);
        const int y = frame.height - 1 - static_cast<int>(world.y);  // rows run top to bottom
        const uint8_t* px = &frame.rgba[static_cast<std::size_t>((y * frame.width + x) * 4)];
        return (px[0] + px[1] + px[2]) / 3.0f;
    }
};

TEST_F(HelpPixelTest, TheLastPageDimsAllButTheGreenPark) {
    HelpPanel* p = open();
    ASSERT_NE(p, nullptr);
    stage::Image probe;
    if (!host->capture(probe)) GTEST_SKIP() << "no GL on this machine: nothing to read back";

    struct Look {
        float park, elsewhere;
    };
    auto look = [&](int page) {
        p->getPageView()->setCurrentPageIndex(page);
        stage::Node* board =
            spritesShowing(p->getPageView()->getPage(static_cast<std::size_t>(page)), "game_board.png").at(0);
        stage::Image frame;
        EXPECT_TRUE(host->capture(frame));
        // The green park's centre lies between the four parked planes of the last page.
        return Look{brightness(frame, board->convertToWorldSpace(onBoard(board, {0.125f, 0.126f}))),
                    brightness(frame, board->convertToWorldSpace(onBoard(board, {0.3f, 0.6f})))};
    };
    const Look plain = look(4);
    const Look dimmed = look(5);
    ASSERT_GT(plain.elsewhere, 150) << "a light part of the board is sampled";
    // Grey (56, 56, 56) at 156 / 255 over the board: a bright pixel keeps well under 70 % of its brightness.
    EXPECT_LT(dimmed.elsewhere, 0.7f * plain.elsewhere) << "the board is dimmed";
    EXPECT_NEAR(dimmed.park, plain.park, 8.0f) << "the green park stays as bright as on an undimmed board";
}

}  // namespace
}  // namespace screens_test
