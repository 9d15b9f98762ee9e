// The dice: which touches roll it, what a roll shows and when it reports.
#include "game_fixture.h"

#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"

namespace game_test {
namespace {

using DiceTest = GameTest;

// Picks the first child that is a sprite, passing over other kinds such as the roll label. The
// caller below uses the result unchecked, so a dice under test must have a sprite child.
stage::Sprite* diceSprite(RandomDice* d) {
    for (stage::Node* child : d->getChildren()) {
        if (auto* sprite = dynamic_cast<stage::Sprite*>(child)) return sprite;
    }
    return nullptr;
}

// Compares the displayed picture with the cached frame of that name, which relies on the fixture
// having loaded the sprite sheets.
bool shows(RandomDice* d, const std::string& frame) {
    return diceSprite(d)->isFrameDisplayed(stage::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
}

// LeavesAndComesBack is released on the dice, just as a tap is, so only the move in between can
// make it fail. ReleasedOutside sends no move at all, so there the release point decides.
enum class Gesture { Tap, ReleasedOutside, LeavesAndComesBack, TapDuringRoll };

struct TouchCase {
    const char* what;
    Gesture gesture;
    bool rolls;
};

class DiceTouchTest : public GameTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(DiceTouchTest, OnlyATouchThatStaysOnTheClickableDiceRolls) {
    const TouchCase& c = GetParam();
    // Seat 0 is a person here, so the dice waits for a touch; a computer's seat would start
    // rolling by itself.
    settings({0, 2, 0, 2}, {1, 3, 5});
    startBoard();
    ASSERT_TRUE(dice()->isCanClick());
    const stage::Vec2 on = worldOf(dice());
    const stage::Vec2 off = on + stage::Vec2(0, 200);
    switch (c.gesture) {
        case Gesture::Tap: host->tap(on); break;
        case Gesture::ReleasedOutside:
            host->touchDown(on);
            host->frame();
            host->touchUp(off);
            break;
        case Gesture::LeavesAndComesBack:
            host->touchDown(on);
            host->touchMove(off);
            host->touchMove(on);
            host->touchUp(on);
            break;
        case Gesture::TapDuringRoll:
            rigDice(3);
            host->tap(on);
            host->advance(0.5);
            // The first roll ends at about 1.52 s. Time stands at 1.6 s when the result is
            // checked, whereas a roll restarted by this tap would last until about 2.02 s.
            host->tap(on);
            // A second roll taken at 0.5 s would still run after the first one has reported.
            host->advance(1.1);
            EXPECT_FALSE(dice()->isRounding()) << c.what;
            return;
    }
    EXPECT_EQ(dice()->isRounding(), c.rolls) << c.what;
    // A refused gesture must leave no touch state behind: the dice stays clickable and the next
    // tap works.
    if (!c.rolls) {
        EXPECT_TRUE(dice()->isCanClick());
        host->tap(on);
        EXPECT_TRUE(dice()->isRounding()) << "a proper tap still rolls";
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, DiceTouchTest,
                         ::testing::Values(TouchCase{"a tap", Gesture::Tap, true},
                                           TouchCase{"released outside", Gesture::ReleasedOutside, false},
                                           TouchCase{"leaves and comes back", Gesture::LeavesAndComesBack, false},
                                           TouchCase{"a tap during a roll", Gesture::TapDuringRoll, false}));

TEST_F(DiceTest, TheDiceRefusesTapsWhileThePlayerPicksAPlane) {
    // A plane on route 20 gives the 2 something to move, so the turn stops at the choice of a
    // plane. With all four parked, a 2 would offer nothing to pick.
    storeGame("0#1=0=1=0=1=0#0=0=20=-1=-1=-1#2=0=-1=-1=-1=-1");
    startBoard();
    roll(2);
    ASSERT_TRUE(plane(0, 0)->isSelectable());
    EXPECT_FALSE(dice()->isCanClick());
    tapNode(dice());
    EXPECT_FALSE(dice()->isRounding());
}

TEST_F(DiceTest, ARollFixesTheNumberAtOnceAndShowsItAfterTheAnimation) {
    settings({0, 2, 0, 2}, {1, 3, 5});
    startBoard();
    EXPECT_TRUE(dice()->getRollLabel()->isVisible());
    EXPECT_EQ(dice()->getRollLabel()->getTextColor(), LudoBoard::SEAT_COLORS[0]);
    EXPECT_TRUE(shows(dice(), "dice_roll.png"));
    // The number is drawn when the tap lands, so the seed must be set before it.
    rigDice(6);
    tapNode(dice());
    EXPECT_EQ(dice()->getDiceNumber(), 6);
    EXPECT_FALSE(dice()->getRollLabel()->isVisible());
    // The animation lasts 0.72 s. The checks at 0.7 s and 0.76 s lie on either side of its end,
    // and the second is still well before the callback at about 1.52 s.
    host->advance(0.7);
    EXPECT_FALSE(shows(dice(), "dice_point_6.png")) << "still rolling";
    host->advance(0.06);
    EXPECT_TRUE(shows(dice(), "dice_point_6.png")) << "the face after 3 x 3 x 0.08 s";
    EXPECT_TRUE(dice()->isRounding()) << "0.8 s pass before the callback";
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 1.0));
    EXPECT_TRUE(shows(dice(), "dice_point_6.png")) << "the face stays";
}

TEST_F(DiceTest, WithoutACallbackARollStillAnimatesAndEnds) {
    stage::Scene* scene = stage::Scene::create();
    RandomDice* lone = RandomDice::create();
    scene->addChild(lone);
    // The dice has no board here, but its scene must be running for the frames to advance its
    // animation.
    stage::Director::getInstance()->runWithScene(scene);
    lone->setDiceOverCallback(nullptr);
    rigDice(2);
    // Started directly instead of by a tap, so the roll depends on neither touch handling nor a
    // turn.
    lone->randomADiceNumber();
    EXPECT_TRUE(lone->isRounding());
    ASSERT_TRUE(runUntil([lone] { return !lone->isRounding(); }, 2.0));
    EXPECT_TRUE(shows(lone, "dice_point_2.png"));
    // A new owner resets the finished dice: the rolled face gives way to the roll picture, and the
    // label returns in that seat's colour.
    lone->setDiceOwner(3);
    EXPECT_TRUE(shows(lone, "dice_roll.png"));
    EXPECT_TRUE(lone->getRollLabel()->isVisible());
    EXPECT_EQ(lone->getRollLabel()->getTextColor(), LudoBoard::SEAT_COLORS[3]);
}

}  // namespace
}  // namespace game_test
