// Where the game and menu screens put things, read from the node tree after a real launch. The expected figures are
// worked out by hand for the 720-unit board and the 100-unit round buttons of the committed sprite sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "game/LudoBoard.h"
#include "game/RandomDice.h"
#include "screen_fixture.h"
#include "screens/GameLayer.h"
#include "screens/MenuLayer.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"

namespace screens_test {
namespace {

constexpr float W = 750;
constexpr float kTolerance = 0.01f;  // design units

void expectAt(stage::Vec2 actual, stage::Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

// ---- Game screen ----

using GameScreen = ScreenTest;

struct GameCase {
    float height;  // visible design height (pixels 750 wide, so one unit per pixel)
    bool banner;   // the host shows banners and the screen can hold one
    bool notch;
    float boardY, topY, bottomY;
};

void PrintTo(const GameCase& c, std::ostream* os) {
    *os << "H " << c.height << (c.banner ? ", banner" : "") << (c.notch ? ", notch" : "");
}

class GameLayout : public ScreenTest, public ::testing::WithParamInterface<GameCase> {};

TEST_P(GameLayout, PlacesTheBoardAndBothRows) {
    const GameCase c = GetParam();
    answers.banner = answers.canHoldBanner = c.banner;
    answers.bangs = c.notch;
    boot(stage::Size(W, c.height));
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->frame();
    GameLayer* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    LudoBoard* board = game->getBoard();
    ASSERT_EQ(board->getContentSize().height, 720) << "the figures below assume the 720-unit board";

    expectAt(centreOf(board->getBoardSprite()), {0.5f * W, c.boardY}, "board centre");
    expectAt(centreOf(findNamed(game, "home")), {0.12f * W, c.topY}, "home button");
    expectAt(centreOf(findNamed(game, "sound")), {0.88f * W, c.topY}, "sound switch");
    expectAt(centreOf(findNamed(game, "reset")), {0.88f * W, c.bottomY}, "reset button");
    RandomDice* dice = board->getDice();
    expectAt(dice->getParent()->convertToWorldSpace(dice->getPosition()), {0.5f * W, c.bottomY}, "dice");
    expectAt(centreOf(game->getTurnPlaneIcon()), {0.08f * W, c.bottomY}, "turn plane");

    stage::Label* turn = game->getTurnLabel();
    EXPECT_EQ(turn->getAnchorPoint(), stage::Vec2(0, 0.5f)) << "the turn text grows to the right";
    expectAt(turn->getPosition(), {0.14f * W, c.bottomY}, "turn text");
    EXPECT_FLOAT_EQ(turn->getFontSize(), 0.045f * W);
    EXPECT_EQ(turn->getOutlineSize(), 4);
    EXPECT_EQ(turn->getTextColor(), LudoBoard::SEAT_COLORS[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GameLayout,
    ::testing::Values(
        // 16 : 9. The top row hangs 0.1 W under the top edge (0.03 H lower with a notch).
        GameCase{1334, false, false, 720.36f, 1259, 180.18f}, GameCase{1334, false, true, 720.36f, 1218.98f, 180.18f},
        // With a banner the board rises to 0.6 H and the dice row sits 0.66 B under the board's centre.
        GameCase{1334, true, false, 800.4f, 1259, 325.2f}, GameCase{1334, true, true, 800.4f, 1218.98f, 325.2f},
        // 3 : 4. The top row cannot come closer than 0.56 B to the board's centre, notch or not.
        GameCase{1000, false, false, 540, 943.2f, 90}, GameCase{1000, false, true, 540, 943.2f, 90},
        GameCase{1000, true, false, 600, 1003.2f, 124.8f}));

TEST_F(GameScreen, BackgroundCoversTheWindowHeight) {
    for (float height : {1334.0f, 1600.0f, 1000.0f}) {
        SCOPED_TRACE(height);
        boot(stage::Size(W, height));
        stage::Director::getInstance()->replaceScene(GameScene::create());
        host->frame();
        GameLayer* game = layer<GameLayer>();
        ASSERT_NE(game, nullptr);
        auto* background = dynamic_cast<stage::Sprite*>(game->getChildren().front());
        ASSERT_NE(background, nullptr);
        expectAt(background->getPosition(), {0.5f * W, 0.5f * height}, "background");
        // The picture is 750 x 1334: taller screens scale it up to their height, shorter ones leave it.
        EXPECT_FLOAT_EQ(background->getScale(), height > 1334 ? height / 1334 : 1.0f);
        host.reset();
    }
}

// ---- Menu screen ----

using MenuScreen = ScreenTest;

struct MenuRowCase {
    bool rate, about, more;
    std::vector<std::string> order;  // names of the row's buttons, left to right
    std::vector<float> xs;           // their centres
};

void PrintTo(const MenuRowCase& c, std::ostream* os) { *os << c.order.size() << " buttons"; }

class MenuRow : public ScreenTest, public ::testing::WithParamInterface<MenuRowCase> {};

TEST_P(MenuRow, SpreadsTheButtonsWithEqualGaps) {
    const MenuRowCase c = GetParam();
    answers.rate = c.rate;
    answers.about = c.about;
    answers.more = c.more;
    boot();
    MenuLayer* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    auto* row = dynamic_cast<stage::Menu*>(findNamed(menu, "bottomMenu"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->getChildrenCount(), c.order.size());

    std::vector<stage::Node*> items(row->getChildren().begin(), row->getChildren().end());
    std::sort(items.begin(), items.end(), [](stage::Node* a, stage::Node* b) { return centreOf(a).x < centreOf(b).x; });
    const float n = static_cast<float>(items.size());
    const float gap = (W - n * 100) / (n + 1);
    float edge = 0;  // the right edge of the button before, starting at the screen's left edge
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(c.order[i]);
        EXPECT_EQ(items[i]->getName(), c.order[i]);
        expectAt(centreOf(items[i]), {c.xs[i], 80}, "button");  // 0.8 of the 100-unit button height
        const stage::Rect box = items[i]->getBoundingBox();
        EXPECT_NEAR(row->convertToWorldSpace(box.origin).x - edge, gap, kTolerance) << "gap before";
        edge = row->convertToWorldSpace(box.origin).x + box.size.width;
    }
    EXPECT_NEAR(W - edge, gap, kTolerance) << "the same gap at the right edge";
}

INSTANTIATE_TEST_SUITE_P(
    HostAnswers, MenuRow,
    ::testing::Values(MenuRowCase{false, false, false, {"sound", "help"}, {233.333f, 516.667f}},
                      MenuRowCase{true, false, true, {"sound", "rate", "help", "more"}, {120, 290, 460, 630}},
                      MenuRowCase{true,
                                  true,
                                  true,
                                  {"sound", "rate", "help", "about", "more"},
                                  {91.667f, 233.333f, 375, 516.667f, 658.333f}}));

TEST_F(MenuScreen, CaptionsAndStartButton) {
    boot(stage::Size(W, 1000));
    MenuLayer* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    auto [start, distance] = itemNearest(menu, stage::Vec2(0.5f * W, 0.46f * 1000));
    EXPECT_LT(distance, kTolerance) << "the start button stands at (0.5 W, 0.46 H)";
    // The two bottom buttons carry their captions, hanging under them.
    OroTextManager* texts = OroTextManager::getInstance();
    for (const char* key : {"str_sound_on", "str_help"}) {
        const std::string text = texts->getStringByName(key);
        ASSERT_FALSE(text.empty()) << key;
        auto* caption = dynamic_cast<stage::Label*>(findNode(findNamed(menu, "bottomMenu"), [&](stage::Node* n) {
            auto* l = dynamic_cast<stage::Label*>(n);
            return l && l->getString() == text && l->isVisible();
        }));
        ASSERT_NE(caption, nullptr) << key;
        EXPECT_LT(centreOf(caption).y, 80 - 50) << key << " hangs below its button";
    }
}

// The two planes: the title one bobs a tenth of its height; the small one crosses the screen every 5.5 s.
TEST_F(MenuScreen, PlanesMove) {
    boot();
    MenuLayer* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    std::vector<stage::Sprite*> planes;
    stage::SpriteFrame* frame = stage::SpriteFrameCache::getInstance()->getSpriteFrameByName("plane2.png");
    // In draw order: the title plane (on its mount) before the small one.
    menu->visitInDrawOrder([&](stage::Node* n) {
        auto* s = dynamic_cast<stage::Sprite*>(n);
        if (s && s->isFrameDisplayed(frame)) planes.push_back(s);
    });
    ASSERT_EQ(planes.size(), 2u);
    stage::Sprite* title = planes[0];
    stage::Sprite* flyer = planes[1];
    const float H = 1334, ph = title->getContentSize().height;
    EXPECT_FLOAT_EQ(title->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(flyer->getScale(), 0.3f);

    // One frame (0.02 s) into the 1.5 s flight from (1.5 W, -0.2 W) to (-0.5 W, 0.95 W).
    const stage::Vec2 firstFrame(1.5f * W - 2 * W * 0.02f / 1.5f, -0.2f * W + 1.15f * W * 0.02f / 1.5f);
    struct Moment {
        double t;
        stage::Vec2 title, flyer;
    };
    const Moment moments[] = {
        {0.02, {0.7f * W, 0.7f * H}, firstFrame},
        {1.5, {0.7f * W, 0.7f * H + 0.05f * ph}, {-0.5f * W, 0.95f * W}},
        {2.0, {0.7f * W, 0.7f * H + 0.1f * ph}, {-0.5f * W, 0.95f * W}},
        {3.0, {0.7f * W, 0.7f * H}, {-0.5f * W, 0.95f * W}},
        // Launched again at 5.5 s; the title plane is 0.52 s into its second way down.
        {5.52, {0.7f * W, 0.7f * H + 0.048f * ph}, firstFrame},
        {6.1, {0.7f * W, 0.7f * H}, {0.7f * W, 0.26f * W}},  // 0.4 of the way across
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.t);
        host->advance(m.t - host->time());
        EXPECT_NEAR(host->time(), m.t, 1e-6);
        EXPECT_NEAR(centreOf(title).x, m.title.x, 0.05f);
        EXPECT_NEAR(centreOf(title).y, m.title.y, 0.05f);
        EXPECT_NEAR(flyer->getPositionX(), m.flyer.x, 0.05f);
        EXPECT_NEAR(flyer->getPositionY(), m.flyer.y, 0.05f);
    }
}

}  // namespace
}  // namespace screens_test
