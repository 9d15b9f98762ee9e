// What the board saves is always a settled game with the dice that goes with it: left during a roll, the roll is
// made again to the same number; left during a move, the game stands where the move ends. A game resumed from what
// was saved at any moment plays on exactly as the game left alone.
#include <array>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace game_test {
namespace {

using Decision = std::array<int, 3>;  // seat, roll, plane (-1: the turn passed)

class SettledSaveTest : public GameTest {
protected:
    void record(std::vector<Decision>& into) {
        board->setMoveRecorder([&into](int seat, int roll, int plane) { into.push_back({seat, roll, plane}); });
    }

    /// Saves what the board would save now, as the game screen does, and resumes it on a new board.
    void leaveAndResume() {
        GameData::getInstance()->setInCompleteGame(board->getBoardData(), board->getDiceState());
        RandomDice::setSeed(12345);  // whatever the dice did meanwhile, the saved state must win
        startBoard();
    }
};

TEST_F(SettledSaveTest, DuringARollTheGameAsTheRollFoundItAndTheSameNumberComesAgain) {
    storeGame("0#1=0=1=0=1=0#0=0=10=-1=-1=-1#2=0=-1=-1=-1=-1");
    rigDice(6);
    startBoard();
    const std::string before = board->getBoardData();
    const std::string diceBefore = board->getDiceState();
    ASSERT_EQ(diceBefore, RandomDice::generatorState());
    tapNode(dice());
    ASSERT_TRUE(dice()->isRounding());
    host->advance(0.5);
    EXPECT_EQ(board->getBoardData(), before);
    EXPECT_EQ(board->getDiceState(), diceBefore);
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 3.0));
    EXPECT_EQ(board->getBoardData(), before) << "rolled, not yet picked";

    leaveAndResume();
    ASSERT_TRUE(dice()->isCanClick());
    tapNode(dice());
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 3.0));
    EXPECT_EQ(board->getDiceNumber(), 6) << "the six is not lost";
}

TEST_F(SettledSaveTest, DuringAMoveTheGameWhereTheMoveEnds) {
    // 10 by 4 lands on 14, the seat's colour, and flies on to 18, where no shortcut follows; yellow then rolls.
    storeGame("0#1=0=1=0=1=0#0=0=10=-1=-1=-1#2=0=-1=-1=-1=-1");
    startBoard();
    roll(4);
    tapNode(plane(0, 0));
    const std::string landed = "2#1=0=1=0=1=0#0=0=18=-1=-1=-1#2=0=-1=-1=-1=-1";
    double into = 0;
    for (const double step : {0.3, 0.7, 1.0, 1.0}) {  // walking, walking, on the last square, in the jump's flight
        host->advance(step);
        into += step;
        ASSERT_TRUE(plane(0, 0)->getIsMoving()) << into;
        EXPECT_EQ(board->getBoardData(), landed) << into << " s into the move";
    }
    ASSERT_TRUE(runUntil([this] { return board->getCurPlayerIndex() == 2 && dice()->isCanClick(); }, 10.0));
    EXPECT_EQ(board->getBoardData(), landed) << "letting it land gives the same game";
}

TEST_F(SettledSaveTest, AFinishedGameSavesNothing) {
    storeGame("0#1=0=1=0=1=0#0=0=57=57=57=54#2=0=-1=-1=-1=-1");
    startBoard();
    roll(2);
    tapNode(plane(0, 3));
    host->advance(0.3);
    EXPECT_EQ(board->getBoardData(), "") << "the winning move is under way";
}

// A game of computers left at moments of every kind (mid-roll, mid-walk, in a jump's flight, in a pause) and
// resumed each time makes the same decisions on the same rolls as the game left alone.
TEST_F(SettledSaveTest, AGameLeftAndResumedAnyTimePlaysOnAsTheGameLeftAlone) {
    constexpr std::size_t kDecisions = 40;
    settings({1, 1, 1, 1}, {1, 3, 5});
    RandomDice::setSeed(2024);
    std::vector<Decision> alone;
    startBoard();
    record(alone);
    ASSERT_TRUE(runUntil([&] { return alone.size() >= kDecisions; }, 600.0));

    RandomDice::setSeed(2024);
    std::vector<Decision> resumed;
    startBoard();
    record(resumed);
    // Every 0.37 s of game time is a moment of another kind: no two leavings fall at the same point of a turn.
    int leavings = 0;
    int looks = 0;
    while (resumed.size() < kDecisions) {
        host->advance(0.37 * (1 + looks % 7));
        ASSERT_LT(++looks, 2000) << "the game does not go on";
        // With every plane parked there is nothing to resume: a new game would start.
        if (board->getBoardData().empty()) continue;
        leaveAndResume();
        record(resumed);
        ++leavings;
    }
    EXPECT_GT(leavings, 20);
    resumed.resize(kDecisions);
    alone.resize(kDecisions);
    EXPECT_EQ(resumed, alone) << "after " << leavings << " leavings";
}

}  // namespace
}  // namespace game_test
