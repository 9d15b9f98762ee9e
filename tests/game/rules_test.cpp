// The rules on the real board: people tap the real dice and planes; the dice shows the numbers the seed gives.
#include "game_fixture.h"

#include "screens/GameOverPanel.h"
#include "stage/base/log.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/OroTextManager.h"

namespace game_test {
namespace {

// Gives the log line a toast leaves. The wording comes from the text manager by key, so the tests
// hold no literal text that a change of wording would break.
std::string toastLine(const char* key) {
    return "Toast msg ---> " + OroTextManager::getInstance()->getStringByName(key);
}

class RulesTest : public GameTest {
protected:
    /// Seat 0 and seat 2 played by people, the others empty, planes as `seat0` and `seat2` say.
    LudoBoard* resume(const std::string& seat0, const std::string& seat2 = "-1=-1=-1=-1",
                      const std::string& flags = "1=0=1=0=1=0") {
        // Items are split by # and numbers by =: current seat, six take-off flags, then seat,
        // player type and four route indices per seat. resume("19=-1=-1=-1") stores
        // "0#1=0=1=0=1=0#0=0=19=-1=-1=-1#2=0=-1=-1=-1=-1", so 1, 3 and 5 take off. The text must
        // be stored before the board starts, because the board reads it then.
        storeGame("0#" + flags + "#0=0=" + seat0 + "#2=0=" + seat2);
        return startBoard();
    }

    /// Virtual seconds until `done` holds (at most `limit`); -1 when it never does.
    double secondsUntil(const std::function<bool()>& done, double limit = 10.0) {
        // The count starts at this call, on the host's clock. Time a test has already advanced
        // since the event it measures has to be taken off the expected value.
        const double start = host->time();
        return runUntil(done, limit) ? host->time() - start : -1.0;
    }

    // Each of the seat's four planes is dereferenced, so the seat must be an occupied one.
    int selectableCount(int seat) const {
        int n = 0;
        for (int j = 0; j < 4; ++j) n += plane(seat, j)->isSelectable() ? 1 : 0;
        return n;
    }
};

// ---- take-off ----

struct TakeOffCase {
    int roll;
    // How many of the four parked planes can be picked after the roll.
    int offered;
};

class TakeOffTest : public RulesTest, public ::testing::WithParamInterface<TakeOffCase> {};

TEST_P(TakeOffTest, OnlyTheChosenNumbersOfferParkedPlanes) {
    // Player type 0 is a person and 2 an empty seat, so seats 0 and 2 play. The second list holds
    // the take-off numbers, and the board takes both over when it starts.
    settings({0, 2, 0, 2}, {2, 5});
    startBoard();
    ASSERT_EQ(board->getCurPlayerIndex(), 0);
    ASSERT_TRUE(dice()->isCanClick());
    EXPECT_EQ(board->getFlyNumberAverage(), 4);  // (2 + 5) / 2 rounded up
    roll(GetParam().roll);
    EXPECT_EQ(selectableCount(0), GetParam().offered);
}

// The two chosen numbers offer all four planes. The 6 is here because it earns another roll
// elsewhere, yet it does not take a plane off unless it is among the chosen numbers.
INSTANTIATE_TEST_SUITE_P(Numbers, TakeOffTest,
                         ::testing::Values(TakeOffCase{5, 4}, TakeOffCase{2, 4}, TakeOffCase{3, 0}, TakeOffCase{1, 0},
                                           TakeOffCase{6, 0}));

TEST_F(RulesTest, CannotFlyAlertsAndPassesTheTurnHalfASecondLater) {
    settings({0, 2, 0, 2}, {2, 5});
    startBoard();
    // Capturing starts after the board is up, so the log holds just what the roll causes.
    stage::LogCapture log;
    roll(3);
    EXPECT_TRUE(log.contains(toastLine("cannot_fly")));
    EXPECT_EQ(board->getCurPlayerIndex(), 2) << "the turn passes at once";
    EXPECT_FALSE(dice()->isCanClick());
    // The current seat changes before the dice is freed. Waiting on the seat index would measure
    // nothing here, so the wait is for the dice.
    const double wait = secondsUntil([this] { return dice()->isCanClick(); });
    EXPECT_NEAR(wait, 0.5, 0.03) << "seat 2 is readied 0.5 s later";
    EXPECT_EQ(dice()->getRollLabel()->getTextColor(), LudoBoard::SEAT_COLORS[2]);
}

TEST_F(RulesTest, ATakeOffSlidesOntoTheTakeOffSquareWhateverTheNumber) {
    settings({0, 2, 0, 2}, {5});
    startBoard();
    roll(5);
    PlanePiece* p = plane(0, 1);
    // Both ends of the slide are read before the tap, since the plane's position changes once it
    // moves.
    const stage::Vec2 park = p->getPosition();
    const stage::Vec2 square = board->getPiecePosition(0, 0);
    tapNode(p);
    EXPECT_EQ(p->getRouteGridIndex(), 0) << "the route index changes before the slide";
    EXPECT_EQ(selectableCount(0), 0);
    // The index is 0 from the start of the slide, so the end of the movement is the sign of
    // arrival.
    const double slide = secondsUntil([p] { return !p->getIsMoving(); });
    // The slide runs at 80 units a second, so its length in time depends on how far the parking
    // place is from the square.
    EXPECT_NEAR(slide, park.distance(square) / 80.0, 0.03);
    EXPECT_TRUE(p->getPosition().near(square, 0.01f));
    // The tap took plane 1, and plane 0 stays parked although it was offered too.
    EXPECT_EQ(route(0, 0), -1);
    // Not a six: the turn passes half a second after the plane came to rest.
    EXPECT_NEAR(secondsUntil([this] { return board->getCurPlayerIndex() == 2; }), 0.5, 0.03);
}

// ---- timings ----

TEST_F(RulesTest, ARollTakesAboutOnePointFiveTwoSecondsAndAStepZeroPointSix) {
    // From 19 a roll of 2 ends on 21, which is not a square of the seat's own colour. No jump
    // follows, and the two steps can be timed alone.
    resume("19=-1=-1=-1");
    // The dice is rigged and tapped by hand instead of through roll(), because the test has to see
    // the moment the dice starts turning.
    rigDice(2);
    tapNode(dice());
    ASSERT_TRUE(dice()->isRounding());
    EXPECT_NEAR(secondsUntil([this] { return !dice()->isRounding(); }), 1.52, 0.03);

    PlanePiece* p = plane(0, 0);
    ASSERT_TRUE(p->isSelectable());
    EXPECT_EQ(selectableCount(0), 1) << "2 is no take-off number";
    tapNode(p);
    // The index names the square a step is heading for: it is 20 right after the tap, 21 after 0.6
    // s, and the plane comes to rest 0.6 s after that.
    EXPECT_EQ(p->getRouteGridIndex(), 20);
    EXPECT_NEAR(secondsUntil([p] { return p->getRouteGridIndex() == 21; }), 0.6, 0.03);
    EXPECT_NEAR(secondsUntil([p] { return !p->getIsMoving(); }), 0.6, 0.03);
    EXPECT_TRUE(p->getPosition().near(board->getPiecePosition(0, 21), 0.01f));
}

// ---- the extra roll ----

TEST_F(RulesTest, ASixGivesTheSameSeatAnotherRollEveryTime) {
    settings({0, 2, 0, 2}, {6});
    startBoard();
    stage::LogCapture log;
    // Each six takes off the next plane, so after three rounds planes 0, 1 and 2 share the
    // take-off square and plane 3 is still parked.
    for (int j = 0; j < 3; ++j) {
        roll(6);
        tapNode(plane(0, j));
        ASSERT_TRUE(runUntilAtRest());
        ASSERT_TRUE(runUntil([this] { return dice()->isCanClick(); }, 2.0)) << "six number " << j + 1;
        EXPECT_EQ(board->getCurPlayerIndex(), 0);
    }
    // One toast for each six, so a third six in a row is treated like the first.
    EXPECT_EQ(log.count(toastLine("dice_once_more")), 3);
    roll(2);
    EXPECT_EQ(selectableCount(0), 1) << "three planes on the take-off square: only plane 2 is offered";
    EXPECT_TRUE(plane(0, 2)->isSelectable());
    tapNode(plane(0, 2));
    ASSERT_TRUE(runUntilAtRest());
    // The walk goes from 0 to 2. Index 2 has the seat's own colour, which adds a jump of 4 and
    // ends on 6.
    EXPECT_EQ(route(0, 2), 2 + 4) << "ends on its own colour and jumps";
    EXPECT_TRUE(runUntil([this] { return board->getCurPlayerIndex() == 2; }, 1.0));
}

// With 6 outside the take-off numbers and all planes parked, no plane can be tapped. The extra
// roll must therefore come without a move, or the game would stand still.
TEST_F(RulesTest, ASixWithNothingToMoveStillRollsAgain) {
    settings({0, 2, 0, 2}, {1, 3, 5});
    startBoard();
    roll(6);
    EXPECT_EQ(board->getCurPlayerIndex(), 0);
    EXPECT_TRUE(runUntil([this] { return dice()->isCanClick(); }, 1.0));
    EXPECT_EQ(board->getCurPlayerIndex(), 0);
}

// ---- jumps ----

struct JumpCase {
    int start;
    int roll;
    // The route indices in the order the plane takes them, without the starting one; a jump counts
    // as one entry.
    std::vector<int> path;
};

class JumpTest : public RulesTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, OwnColourAndShortcutJumpOnceFromTheSquareAWalkEndsOn) {
    const JumpCase& c = GetParam();
    resume(std::to_string(c.start) + "=-1=-1=-1");
    roll(c.roll);
    PlanePiece* p = plane(0, 0);
    tapNode(p);
    // Comparing the whole path, not just its end, catches a jump that is missing, doubled or taken
    // in the middle of the walk.
    EXPECT_EQ(followMove(p, c.start), c.path);
    EXPECT_TRUE(p->getPosition().near(board->getPiecePosition(0, c.path.back()), 0.01f));
}

// In these rows the own-colour squares are 14, 30 and 46, and each sends a plane 4 further. Index
// 18 has the shortcut to 30. A move has one jump at most: 12 plus 2 stops on 18 without flying on,
// and 15 plus 3 flies to 30 but does not hop on to 34.
INSTANTIATE_TEST_SUITE_P(Squares, JumpTest,
                         ::testing::Values(JumpCase{12, 2, {13, 14, 18}},            // no shortcut after a jump
                                           JumpCase{15, 3, {16, 17, 18, 30}},        // the shortcut
                                           JumpCase{43, 3, {44, 45, 46, 50}},        // into the last ring square
                                           JumpCase{47, 3, {48, 49, 50}},            // 50 does not jump
                                           JumpCase{26, 4, {27, 28, 29, 30, 34}}));  // a walk to 30 jumps

// ---- knock-outs ----

class KnockOutTest : public RulesTest, public ::testing::WithParamInterface<int> {};

TEST_P(KnockOutTest, EveryPlaneOfAnotherSeatOnTheSquareGoesHome) {
    const int victims = GetParam();
    // Seat 0 walks from 10 to 13, seat 2 stands there on its own route index.
    const int there = routeOn(2, LudoBoard::ROUTE_GRID[0][13]);
    std::string seat2;
    for (int j = 0; j < 4; ++j) {
        // The loop builds seat 2's four indices: with one victim the first is the shared square
        // and the other three are -1.
        if (j > 0) seat2 += '=';
        seat2 += std::to_string(j < victims ? there : -1);
    }
    resume("10=-1=-1=-1", seat2);
    roll(3);
    PlanePiece* p = plane(0, 0);
    tapNode(p);
    ASSERT_TRUE(runUntil([p] { return !p->getIsMoving(); }, 5.0));
    // Index 13 is no jump square, so the plane is still on the square where the knock-out
    // happened.
    ASSERT_EQ(route(0, 0), 13);
    for (int j = 0; j < victims; ++j) {
        // A victim's index goes to -1 as soon as the mover stops, while the plane itself is still
        // flying. This has to be checked before more time passes.
        EXPECT_EQ(route(2, j), -1) << "parked at once";
        EXPECT_TRUE(plane(2, j)->getIsMoving());
    }
    int bombs = 0;
    for (stage::Node* child : board->getBoardSprite()->getChildren()) {
        // The explosion is recognised by its class name and its z-order of 99 among the board
        // sprite's direct children. Changing either in the game makes this count 0.
        bombs += child->className() == "ParticleSystem" && child->getLocalZOrder() == 99 ? 1 : 0;
    }
    // There is one explosion for the square, not one for each victim.
    EXPECT_EQ(bombs, victims > 0 ? 1 : 0);

    const double pause = secondsUntil([this] { return board->getCurPlayerIndex() == 2; }, 3.0);
    // A knock-out stretches the usual pause of 0.5 s to 1.5 s. The 1 s flight home is over by
    // then, which is why the victims can be checked at rest below.
    EXPECT_NEAR(pause, victims > 0 ? 1.5 : 0.5, 0.03);
    for (int j = 0; j < victims; ++j) {
        EXPECT_FALSE(plane(2, j)->getIsMoving()) << "the flight back takes 1 s";
        EXPECT_TRUE(plane(2, j)->getPosition().near(board->getParkPosition(2, j), 0.01f));
        EXPECT_EQ(plane(2, j)->getChildByTag(PlanePiece::EFFECT_TAG), nullptr);
    }
}

// No victim gives the plain pause to compare with. Two victims form a blockade, which a walk may
// still land on with its last step.
INSTANTIATE_TEST_SUITE_P(Victims, KnockOutTest, ::testing::Values(0, 1, 2));

// ---- stacks ----

TEST_F(RulesTest, OwnPlanesStackAndOnlyTheHighestPlaneIndexIsOffered) {
    resume("0=-1=-1=-1");
    roll(5);
    // A 5 is a take-off number, so the three parked planes are offered along with the one already
    // on the route.
    EXPECT_EQ(selectableCount(0), 4);
    tapNode(plane(0, 1));
    ASSERT_TRUE(runUntilAtRest());
    // The planes come to rest on the middle of the square first and spread out afterwards, so the
    // offsets hold only after this extra time.
    host->advance(0.12);  // the stack places take 0.1 s
    const stage::Vec2 square = board->getPiecePosition(0, 0);
    EXPECT_TRUE(plane(0, 0)->getPosition().near(square + stage::Vec2(-5, 5), 0.01f));
    EXPECT_TRUE(plane(0, 1)->getPosition().near(square + stage::Vec2(5, -5), 0.01f));

    ASSERT_TRUE(runUntil([this] { return dice()->isCanClick(); }, 2.0));
    ASSERT_EQ(board->getCurPlayerIndex(), 2);
    roll(2);  // seat 2 cannot fly
    // Both conditions are needed: the seat index changes half a second before the dice can be
    // tapped.
    ASSERT_TRUE(runUntil([this] { return dice()->isCanClick() && board->getCurPlayerIndex() == 0; }, 2.0));
    roll(2);
    EXPECT_FALSE(plane(0, 0)->isSelectable());
    EXPECT_TRUE(plane(0, 1)->isSelectable());
    EXPECT_EQ(selectableCount(0), 1);
    tapNode(plane(0, 0));  // the stack's lower plane: the offered one on top of it takes the tap
    ASSERT_TRUE(runUntilAtRest());
    EXPECT_EQ(route(0, 0), 0) << "a stack does not move together";
    // From 0 a roll of 2 reaches 2, and the own-colour jump carries the plane to 6.
    EXPECT_EQ(route(0, 1), 6);
}

TEST_F(RulesTest, ThreePlanesOfAStackStandAtTheFirstThreeOffsets) {
    resume("0=0=-1=-1");
    roll(1);
    tapNode(plane(0, 3));
    ASSERT_TRUE(runUntilAtRest());
    host->advance(0.12);
    const stage::Vec2 square = board->getPiecePosition(0, 0);
    const int order[] = {0, 1, 3};  // by z-order at rest, that is plane index
    // The offsets go by place in the stack and not by plane index: plane 3 is third here and takes
    // offset 2.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(plane(0, order[k])->getPosition().near(square + LudoBoard::STACK_OFFSETS[k], 0.01f)) << k;
    }
}

TEST_F(RulesTest, OnASquareAStoredTextCrowdedTheOtherSeatGoesHomeAndOwnPlanesStack) {
    // Seat 0's route 23 and seat 2's route 49 are one square: seat 0 walks from 22 onto its own plane and seat 2's.
    ASSERT_EQ(LudoBoard::ROUTE_GRID[0][23], LudoBoard::ROUTE_GRID[2][49]);
    resume("23=22=-1=-1", "49=-1=-1=-1");
    roll(1);
    tapNode(plane(0, 1));
    ASSERT_TRUE(runUntil([this] { return !plane(0, 1)->getIsMoving(); }, 5.0));
    // Seat 2's plane is sent home even though a plane of seat 0 already stood beside it when the
    // game was loaded.
    EXPECT_EQ(route(2, 0), -1);
    host->advance(0.12);
    const stage::Vec2 square = board->getPiecePosition(0, 23);
    EXPECT_TRUE(plane(0, 0)->getPosition().near(square + stage::Vec2(-5, 5), 0.01f));
    EXPECT_TRUE(plane(0, 1)->getPosition().near(square + stage::Vec2(5, -5), 0.01f));
    // The pause began when the plane stopped, and 0.12 s of it went by while the stack spread out.
    EXPECT_NEAR(secondsUntil([this] { return board->getCurPlayerIndex() == 2; }, 3.0), 1.5 - 0.12, 0.03)
        << "the knock-out's pause";
    EXPECT_EQ(route(0, 0), 23);
    EXPECT_EQ(route(0, 1), 23);
}

// ---- blockades ----

struct BlockadeCase {
    int roll;
    std::vector<int> path;
    // True when both planes of the blockade are sent home by the move.
    bool knocksOut;
};

class BlockadeWalkTest : public RulesTest, public ::testing::WithParamInterface<BlockadeCase> {};

TEST_P(BlockadeWalkTest, AWalkTurnsBackBeforeTheLastStepAndLandsOnTheLast) {
    const BlockadeCase& c = GetParam();
    const std::string block = std::to_string(routeOn(2, LudoBoard::ROUTE_GRID[0][23]));
    resume("21=-1=-1=-1", block + "=" + block + "=-1=-1");
    // Without a blockade a roll of 4 would simply walk on to 25, so the setup is confirmed before
    // the dice is rolled.
    ASSERT_TRUE(board->isGridBlocked(23, 0));
    roll(c.roll);
    PlanePiece* p = plane(0, 0);
    tapNode(p);
    EXPECT_EQ(followMove(p, 21), c.path);
    EXPECT_EQ(route(2, 0) == -1 && route(2, 1) == -1, c.knocksOut);
    // Together with the line above this demands both or neither: if just one of the two planes
    // went home, one of the checks would fail in either row.
    EXPECT_EQ(route(2, 0) != -1 && route(2, 1) != -1, !c.knocksOut);
}

// With a roll of 4 the plane reaches 23 with two steps left and spends them going back to 21. With
// a roll of 2 the step onto 23 is the last one, so it lands and knocks out both.
INSTANTIATE_TEST_SUITE_P(Walks, BlockadeWalkTest,
                         ::testing::Values(BlockadeCase{4, {22, 23, 22, 21}, false},  // back where it started
                                           BlockadeCase{2, {22, 23}, true}));         // lands on it: both go

// ---- the finish ----

struct FinishCase {
    bool strict;
    int start;
    int roll;
    std::vector<int> path;
};

class FinishTest : public RulesTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishTest, TheFinalSquareFinishesOrBouncesUnderTheStrictRule) {
    const FinishCase& c = GetParam();
    // The rule is set before the board starts, so the whole game runs under it.
    GameData::getInstance()->setIsStractMove(c.strict);
    resume(std::to_string(c.start) + "=-1=-1=-1");
    roll(c.roll);
    PlanePiece* p = plane(0, 0);
    tapNode(p);
    EXPECT_EQ(followMove(p, c.start), c.path);
    // Index 56 is the final square and 57 stands for home. A plane that reaches 56 with its last
    // step goes on to 57 without needing another number.
    const bool finished = c.path.back() == 57;
    EXPECT_EQ(p->getCheckIcon()->isVisible(), finished);
    // A finished plane is shown on its parking place with the check icon, so its position alone
    // does not tell it from one that never took off.
    EXPECT_TRUE(p->getPosition().near(
        finished ? board->getParkPosition(0, 0) : board->getPiecePosition(0, c.path.back()), 0.01f));
}

// From 54 a roll of 5 is three more than needed. The loose rule drops the surplus, while the
// strict rule walks it back from 56 to 53. An exact number, such as 5 from 51, gives the same path
// under both.
INSTANTIATE_TEST_SUITE_P(Rules, FinishTest,
                         ::testing::Values(FinishCase{false, 54, 5, {55, 56, 57}},
                                           FinishCase{true, 54, 5, {55, 56, 55, 54, 53}},
                                           FinishCase{true, 51, 5, {52, 53, 54, 55, 56, 57}},
                                           FinishCase{false, 51, 5, {52, 53, 54, 55, 56, 57}},
                                           FinishCase{true, 55, 1, {56, 57}}));

// ---- turn order ----

struct OrderCase {
    std::array<int, 4> types;
    std::vector<int> turns;
};

class TurnOrderTest : public RulesTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TurnOrderTest, EmptySeatsAreSkipped) {
    settings(GetParam().types, {1, 3, 5});
    startBoard();
    std::vector<int> turns;
    for (std::size_t n = 0; n < GetParam().turns.size(); ++n) {
        ASSERT_TRUE(runUntil([this] { return dice()->isCanClick(); }, 2.0));
        // The seat is noted before the roll, because the roll already hands the turn on.
        turns.push_back(board->getCurPlayerIndex());
        roll(2);  // nobody can fly: every turn ends at once
    }
    EXPECT_EQ(turns, GetParam().turns);
}

// The first turn goes to the lowest occupied seat, and after seat 3 the order wraps. In the last
// row one seat plays alone and gets its own turn back.
INSTANTIATE_TEST_SUITE_P(Seats, TurnOrderTest,
                         ::testing::Values(OrderCase{{0, 2, 0, 2}, {0, 2, 0, 2, 0}},
                                           OrderCase{{2, 0, 2, 0}, {1, 3, 1, 3}}, OrderCase{{0, 0, 2, 2}, {0, 1, 0, 1}},
                                           OrderCase{{0, 0, 0, 0}, {0, 1, 2, 3, 0}},
                                           OrderCase{{2, 2, 0, 2}, {2, 2, 2}}));

// ---- the end of the game ----

TEST_F(RulesTest, TheFourthPlaneHomeOpensTheGameOverPanelAndRestartStartsAfresh) {
    resume("57=57=57=54");
    // The game must count as stored first, or the later check that it is gone would prove nothing.
    ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame());
    roll(2);
    PlanePiece* last = plane(0, 3);
    tapNode(last);
    EXPECT_EQ(followMove(last, 54), (std::vector<int>{55, 56, 57}));
    // The local variable hides the fixture's method of the same name, so the call needs this->
    // here and again further down.
    auto* panel = this->panel<GameOverPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "a finished game is never resumed";

    // Much longer than the pauses of 0.5 s and 1.5 s, so a turn still pending would have shown
    // itself.
    host->advance(5.0);
    EXPECT_FALSE(dice()->isCanClick());
    EXPECT_FALSE(dice()->isRounding()) << "no further roll";
    EXPECT_EQ(board->getCurPlayerIndex(), 0);
    EXPECT_TRUE(noPlaneMoving());

    stage::MenuItem* restart = nullptr;
    panel->visitInDrawOrder([&](stage::Node* n) {
        // Keeps the first menu item in draw order, so the restart button has to stay ahead of the
        // panel's other items.
        if (restart == nullptr) restart = dynamic_cast<stage::MenuItem*>(n);
    });
    ASSERT_NE(restart, nullptr);
    const stage::Size size = restart->getContentSize();
    // The middle of the button is given in the button's own coordinates and converted, since a tap
    // takes world coordinates.
    host->tap(restart->convertToWorldSpace(stage::Vec2(size.width / 2, size.height / 2)));
    // No time is advanced between the tap and these checks: the planes must be parked at once,
    // without flying back.
    for (int seat : {0, 2}) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(route(seat, j), -1);
            EXPECT_FALSE(plane(seat, j)->getCheckIcon()->isVisible());
            EXPECT_TRUE(plane(seat, j)->getPosition().near(board->getParkPosition(seat, j), 0.01f));
        }
    }
    EXPECT_EQ(board->getCurPlayerIndex(), 0);
    EXPECT_TRUE(dice()->isCanClick());
    host->advance(0.2);
    EXPECT_EQ(this->panel(), nullptr) << "the panel popped out and left";
}

TEST_F(RulesTest, TheBoardOnlyAnnouncesItsWinnerAndOpensNoPanelOfItsOwn) {
    resume("57=57=57=54");
    std::vector<int> winners;
    // With this callback in place the winner is merely recorded, which shows that the panel is not
    // opened by the board itself.
    board->setWinnerCallback([&winners](int seat) { winners.push_back(seat); });
    roll(2);
    tapNode(plane(0, 3));
    EXPECT_EQ(followMove(plane(0, 3), 54), (std::vector<int>{55, 56, 57}));
    host->advance(5.0);
    // Comparing the whole list also proves that the winner is announced once, not again while time
    // goes on.
    EXPECT_EQ(winners, std::vector<int>{0});
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(dice()->isCanClick()) << "the game stops";
}

TEST_F(RulesTest, APlaneWithoutABoardTakesItsRouteIndexWhereItStands) {
    stage::Holder<PlanePiece> loose(PlanePiece::create());
    // Without a board there is no route to walk, so the steps are ignored and the index stays -1.
    // The two direct moves below set the index at once and leave no movement running.
    loose->moveStepByStep(3);
    EXPECT_EQ(loose->getRouteGridIndex(), -1);
    EXPECT_FALSE(loose->getIsMoving());
    loose->fastMoveTo(14);
    EXPECT_EQ(loose->getRouteGridIndex(), 14);
    EXPECT_FALSE(loose->getIsMoving());
    loose->moveToDestination();
    EXPECT_EQ(loose->getRouteGridIndex(), 57);
    EXPECT_FALSE(loose->getIsMoving());
}

}  // namespace
}  // namespace game_test
