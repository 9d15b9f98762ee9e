// The panel framework and the game-over panel, over a real board in a real running scene.
#include "game_fixture.h"

#include "screens/GameOverPanel.h"
#include "stage/scene/rich_text.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/ui/menu.h"
#include "utils/OroTextManager.h"

namespace game_test {
namespace {

// The interstitial request is registered under this class name. It has to match the name the game
// calls, or the counter would stay at 0.
const char* const kHost = "com/moql/pinebridge/PlatformHandler";

/// A panel with a body, as every concrete panel builds one.
class BoxPanel : public BasePanel {
public:
    // The base goes first because it adds the dark backdrop, which must be the first child so that
    // the body is drawn over it.
    bool init() override {
        if (!BasePanel::init()) return false;
        stage::Sprite* body = stage::Sprite::create("imgs/prompt_bg.png");
        body->setPosition(375, 667);
        addChild(body);
        // showPanel grows this node and removePanel shrinks it before the panel goes. A panel that
        // leaves it unset stays open when asked to close.
        panelBody = body;
        return true;
    }
};

/// The menu items under `root`, in draw order.
std::vector<stage::MenuItem*> itemsOf(stage::Node* root) {
    std::vector<stage::MenuItem*> items;
    // Draw order makes the indices meaningful: on the game-over panel item 0 is restart and item 1
    // is home.
    root->visitInDrawOrder([&](stage::Node* n) {
        if (auto* item = dynamic_cast<stage::MenuItem*>(n)) items.push_back(item);
    });
    return items;
}

// The middle is taken in the node's own coordinates and then converted, so the position and scale
// of its parents are included and the result can be tapped directly.
stage::Vec2 centreOf(const stage::Node* node) {
    const stage::Size s = node->getContentSize();
    return node->convertToWorldSpace(stage::Vec2(s.width / 2, s.height / 2));
}

// Looks the wording up by key, so that the expectations follow the text table instead of repeating
// it.
std::string text(const char* key) { return OroTextManager::getInstance()->getStringByName(key); }

using PanelTest = GameTest;

TEST_F(PanelTest, APanelDarkensTheWindowAndCarriesTheTag) {
    startBoard();
    BasePanel* panel = stage::create<BoxPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getTag(), 16716340);
    ASSERT_FALSE(panel->getChildren().empty());
    auto* backdrop = dynamic_cast<stage::ColorLayer*>(panel->getChildren().front());
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getColor(), stage::Color3B::black());
    EXPECT_EQ(backdrop->getOpacity(), 180);
    EXPECT_EQ(backdrop->getContentSize(), stage::Director::getInstance()->getVisibleSize());
    EXPECT_EQ(backdrop->getPosition(), stage::Vec2());
    // Written with this-> because the local variable hides the fixture's method of the same name.
    EXPECT_EQ(this->panel(), nullptr) << "created, not shown";

    panel->showPanel();
    EXPECT_EQ(this->panel(), panel);
    EXPECT_EQ(panel->getLocalZOrder(), 900);
    EXPECT_FLOAT_EQ(panel->getPanelBody()->getScale(), 0.1f);
    // About halfway through the growth. The wide bounds 0.2 and 0.9 prove that the body is moving
    // without fixing the curve; after 0.18 seconds in all it must have reached full size.
    host->advance(0.08);
    EXPECT_GT(panel->getPanelBody()->getScale(), 0.2f);
    EXPECT_LT(panel->getPanelBody()->getScale(), 0.9f);
    host->advance(0.1);
    EXPECT_FLOAT_EQ(panel->getPanelBody()->getScale(), 1.0f);
}

TEST_F(PanelTest, AnOpenPanelSwallowsEveryTouchUntilItHasPoppedOut) {
    startBoard();  // seat 0, a person, may roll
    // The later checks rest on this: if the dice could not be clicked anyway, a tap without a roll
    // would prove nothing about the panel.
    ASSERT_TRUE(dice()->isCanClick());
    auto& dispatcher = stage::Director::getInstance()->getEventDispatcher();
    // Counted before the panel exists, so that the test can tell that showing it adds one listener
    // and closing it takes that one away.
    const std::size_t listeners = dispatcher.listenerCount();
    BasePanel* panel = stage::create<BoxPanel>();
    int removed = 0;
    panel->setRemoveCallback([&removed] { ++removed; });
    panel->showPanel();
    EXPECT_EQ(dispatcher.listenerCount(), listeners + 1);
    host->advance(0.2);

    tapNode(dice());
    EXPECT_FALSE(dice()->isRounding()) << "the touch stopped at the panel";

    panel->removePanel();
    // The second call arrives while the first is still shrinking the body. It must not run the
    // remove callback again, which the count of 1 below confirms.
    panel->removePanel();  // once is enough
    host->advance(0.08);
    tapNode(dice());
    EXPECT_FALSE(dice()->isRounding()) << "still swallowed while it shrinks";
    // The callback belongs to the end of the shrinking, 0.08 seconds in it has not run yet.
    EXPECT_EQ(removed, 0);
    host->advance(0.1);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(this->panel(), nullptr);
    EXPECT_EQ(dispatcher.listenerCount(), listeners);
    tapNode(dice());
    EXPECT_TRUE(dice()->isRounding()) << "the board takes touches again";
}

TEST_F(PanelTest, APanelWithoutABodyStaysOnRemoveAndTheBackKeyRemovesOneWithABody) {
    startBoard();
    BasePanel* bare = BasePanel::create();
    bare->showPanel();
    bare->onKeyBackHandle();
    // Far longer than a panel with a body needs to disappear, so this one is staying and not
    // merely slow.
    host->advance(0.5);
    EXPECT_EQ(panel(), bare);
    // Taken out by hand, so that panel() below can find nothing but the boxed one.
    bare->removeFromParent();

    BasePanel* boxed = stage::create<BoxPanel>();
    boxed->showPanel();
    boxed->onKeyBackHandle();
    host->advance(0.2);
    EXPECT_EQ(panel(), nullptr);
}

// ---- the game-over panel ----

class GameOverPanelTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        stage::HostBridge::registerVoid(kHost, "showInterstitialAd", [this] { ++interstitials; });
    }

    // Winner and callback are set before the panel is shown. The 0.2 seconds let it grow to full
    // size, so the button centres that the tests tap no longer move.
    GameOverPanel* showFor(int seat) {
        auto* panel = GameOverPanel::create();
        panel->setWinner(seat);
        panel->setRestartCallback([this] { ++restarts; });
        panel->showPanel();
        host->advance(0.2);
        return panel;
    }

    // GoogleTest builds a new fixture object for each test, so both counters start at 0 without a
    // reset.
    int interstitials = 0;
    int restarts = 0;
};

TEST_F(GameOverPanelTest, TheWinnerLineNamesTheSeatInItsColourWithItsPlane) {
    startBoard();
    // Chosen before the panel is built, because the picture in the winner line depends on it: seat
    // 2 with style 1 gives game_plane_2_1.png.
    GameData::getInstance()->setPlaneStyle(1);
    GameOverPanel* panel = showFor(2);
    stage::RichText* line = nullptr;
    for (stage::Node* child : panel->getPanelBody()->getChildren()) {
        if (auto* r = dynamic_cast<stage::RichText*>(child)) line = r;
    }
    ASSERT_NE(line, nullptr);
    const stage::Size box = panel->getPanelBody()->getContentSize();
    EXPECT_TRUE(line->getPosition().near({0.5f * box.width, 0.6f * box.height}));
    ASSERT_EQ(line->getElementCount(), 4u);
    // The empty entry keeps the indices in step with the line. Element 2 is the plane picture,
    // which has no text, and the loop leaves it out.
    const std::string texts[] = {text("str_congratulate"), text("str_seat_2"), "", text("result_win")};
    for (std::size_t i : {0u, 1u, 3u}) {
        const stage::RichElement& e = line->getElement(i);
        EXPECT_EQ(e.tag, static_cast<int>(i));
        EXPECT_EQ(e.kind, stage::RichElement::Kind::Text);
        EXPECT_EQ(e.content, texts[i]);
        // If a key were missing on both sides, two empty strings would compare equal; this check
        // catches that.
        EXPECT_FALSE(e.content.empty()) << "key of element " << i;
        EXPECT_EQ(e.fontFile, "fonts/redocn.ttf");
        EXPECT_FLOAT_EQ(e.fontSize, 0.06f * box.width);
        EXPECT_EQ(e.opacity, 255);
    }
    EXPECT_EQ(line->getElement(0).color, stage::Color3B::white());
    EXPECT_EQ(line->getElement(0).outlineSize, 0);
    EXPECT_EQ(line->getElement(1).color, LudoBoard::SEAT_COLORS[2].rgb());
    EXPECT_EQ(line->getElement(1).outlineSize, 2);
    EXPECT_EQ(line->getElement(1).outlineColor, stage::Color4B::white());
    const stage::RichElement& planeElement = line->getElement(2);
    EXPECT_EQ(planeElement.kind, stage::RichElement::Kind::Node);
    auto* picture = dynamic_cast<stage::Sprite*>(planeElement.customNode.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(
        picture->isFrameDisplayed(stage::SpriteFrameCache::getInstance()->getSpriteFrameByName("game_plane_2_1.png")));
}

TEST_F(GameOverPanelTest, OpeningClearsTheStoredGameAndAsksForAnInterstitialOnEntry) {
    storeGame("0#1=0=1=0=1=0#0=0=5=-1=-1=-1#2=1=-1=-1=-1=-1");
    startBoard();
    // Proves that the stored game was there, as otherwise the check after create() would pass
    // without anything being cleared.
    ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame());
    auto* panel = GameOverPanel::create();
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "cleared as soon as it is created";
    EXPECT_EQ(interstitials, 0);
    panel->setWinner(0);
    panel->showPanel();
    // The request comes when the panel enters the scene, not when it is created, where the count
    // was still 0.
    EXPECT_EQ(interstitials, 1);
    // The cleared record is saved: a fresh read of the store finds nothing to resume.
    GameData::releaseInstance();
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame());
}

TEST_F(GameOverPanelTest, RestartButtonAndBackKeyRestartOnceAndPopOut) {
    startBoard();
    for (int way = 0; way < 2; ++way) {
        // Set back for each way, so that the button and the back key are each held to a single
        // restart.
        restarts = 0;
        GameOverPanel* panel = showFor(1);
        const std::vector<stage::MenuItem*> buttons = itemsOf(panel);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_LT(centreOf(buttons[0]).x, centreOf(buttons[1]).x) << "restart, then home, in one row";
        if (way == 0) {
            host->tap(centreOf(buttons[0]));
            // Sent to the button's place while the panel is still open; the restart callback must
            // not run a second time.
            host->tap(centreOf(buttons[0]));  // a second press while it shrinks
        } else {
            panel->onKeyBackHandle();
            panel->onKeyBackHandle();
        }
        EXPECT_EQ(restarts, 1) << "way " << way;
        // The restart runs at once while the panel is still closing, so the board may start anew
        // underneath it.
        EXPECT_EQ(this->panel(), panel) << "popping out";
        host->advance(0.2);
        EXPECT_EQ(this->panel(), nullptr);
    }
}

TEST_F(GameOverPanelTest, HomeReplacesTheGameWithANewMenuScene) {
    startBoard();
    GameOverPanel* panel = showFor(3);
    // Kept only to compare addresses; nothing is read through it after the tap, when the old scene
    // may be gone.
    stage::Scene* game = stage::Director::getInstance()->getRunningScene();
    host->tap(centreOf(itemsOf(panel)[1]));
    stage::Scene* now = stage::Director::getInstance()->getRunningScene();
    ASSERT_NE(now, game);
    EXPECT_EQ(now->className(), "MenuScene");
    EXPECT_EQ(restarts, 0);
}

TEST_F(GameOverPanelTest, TheBoardRestartsFromThePanelWithTheSameSeatsAndNumbers) {
    // Take-off is on 2 alone, which differs from the first-run numbers 1, 3 and 5. Seat 1 has
    // three planes home and the last on 55, so a roll of 1 wins.
    storeGame("2#0=1=0=0=0=0#1=0=57=57=57=55#2=0=10=-1=-1=-1");
    startBoard();
    ASSERT_EQ(board->getCurPlayerIndex(), 2);
    roll(3);  // seat 2 walks 10 -> 13
    tapNode(plane(2, 0));
    // Waits for the walk of seat 2 to end and the turn to reach seat 1, as a roll before that
    // would not belong to seat 1.
    ASSERT_TRUE(runUntil([this] { return dice()->isCanClick() && board->getCurPlayerIndex() == 1; }, 5.0));
    roll(1);
    tapNode(plane(1, 3));  // 56, then home: seat 1 wins
    ASSERT_TRUE(runUntil([this] { return panel() != nullptr; }, 5.0));
    host->advance(0.2);
    host->tap(centreOf(itemsOf(panel())[0]));
    EXPECT_EQ(board->getCurPlayerIndex(), 1) << "the first occupied seat from seat 0";
    // Keys are seat * 4 + plane: 4 to 7 are the planes of seat 1, which were home, and 8 is the
    // plane of seat 2 that stood on 13. They must all be parked again.
    for (int key : {4, 5, 6, 7, 8}) EXPECT_EQ(board->getPlane(key)->getRouteGridIndex(), -1);
    EXPECT_EQ(board->getPlayerType(1), 0);
    EXPECT_EQ(board->getPlayerType(0), 2);
    // Had the restart fallen back to the first-run numbers, 2 would be refused and 1 would take
    // off.
    EXPECT_TRUE(board->isFlyNumber(2));
    EXPECT_FALSE(board->isFlyNumber(1));
    EXPECT_TRUE(dice()->isCanClick());
}

}  // namespace
}  // namespace game_test
