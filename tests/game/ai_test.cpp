// The computer player: its choice after a real roll on the real board, its log lines, and its estimate against the
// real walk.
#include "game_fixture.h"

#include "stage/base/log.h"

namespace game_test {
namespace {

using AiTest = GameTest;

// A seat 2 plane on the square of seat 0's route index `r`.
std::string seat2On(int r) { return std::to_string(routeOn(2, LudoBoard::ROUTE_GRID[0][r])); }

// Counts what the log holds under the prefix shared by the computer's lines. Set against the
// number of lines a row lists, it catches an additional line that the per-line checks would miss.
int aiLines(const stage::LogCapture& log) { return log.count("AI: "); }

struct ChoiceCase {
    const char* what;
    // Four route indices joined by "=", pasted as they are into the stored game. -1 is a parked
    // plane and 57 a finished one, so "20=57=57=57" leaves only plane 0 able to move.
    std::string seat0;  // route indices of seat 0's planes (the computer)
    std::string seat2;  // seat 2's (a person, who waits)
    int roll;
    bool strict;
    int chosen;  // the plane that moves; -1 none
    std::vector<std::string> logs;
};

class AiChoiceTest : public GameTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Resumes a stored game in which seat 0 is a computer, lets it roll by itself and looks at the
// planes as soon as the roll has reported, while the chosen one is still on its way.
TEST_P(AiChoiceTest, MovesThePlaneTheEstimatePicks) {
    const ChoiceCase& c = GetParam();
    GameData::getInstance()->setIsStractMove(c.strict);
    // The stored text opens with the seat to move, then six take-off flags: 1=0=1=0=1=0 lets 1, 3
    // and 5 take off. Each seat follows as its number, 1 for a computer or 0 for a person, and its
    // four planes.
    storeGame("0#1=0=1=0=1=0#0=1=" + c.seat0 + "#2=0=" + c.seat2);
    stage::LogCapture log;
    // The seed has to be set before the board enters, because the computer rolls without waiting
    // for a tap. The log capture is opened first for the same reason.
    rigDice(c.roll);
    startBoard();
    ASSERT_TRUE(dice()->isRounding()) << "a computer rolls as soon as its turn is ready";
    // A roll takes about 1.52 s of virtual time, 0.72 s of animation and 0.8 s until its callback,
    // so 2 s is enough without letting a stuck roll hang the test.
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 2.0));
    ASSERT_EQ(board->getDiceNumber(), c.roll);
    for (int j = 0; j < 4; ++j) {
        // A chosen value of -1 equals no index, so those rows require all four planes to stand
        // still.
        EXPECT_EQ(plane(0, j)->getIsMoving(), j == c.chosen) << c.what << ": plane " << j;
        EXPECT_FALSE(plane(0, j)->isSelectable()) << "the computer's planes are never offered";
    }
    for (const std::string& line : c.logs) EXPECT_EQ(log.count(line), 1) << c.what << ": " << line;
    EXPECT_EQ(aiLines(log), static_cast<int>(c.logs.size())) << c.what;
}

// One row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, AiChoiceTest,
    ::testing::Values(
        ChoiceCase{"all parked, 3", "-1=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {}},
        ChoiceCase{"shortcut from 15", "15=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {"AI: 超级移动->15"}},
        ChoiceCase{"a 1 from 20 scores below the take-off", "20=-1=-1=-1", "-1=-1=-1=-1", 1, false, 1, {}},
        ChoiceCase{"a score equal to the mean beats a take-off", "20=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {}},
        ChoiceCase{"a 2 from 20 jumps", "20=-1=-1=-1", "-1=-1=-1=-1", 2, false, 0, {"AI: 快速移动->20"}},
        ChoiceCase{"finishing beats a jump", "53=10=-1=-1", "-1=-1=-1=-1", 4, false, 0, {"AI: 快速移动->10"}},
        ChoiceCase{"equal scores and routes: the lower index", "30=30=-1=-1", "-1=-1=-1=-1", 2, false, 0, {}},
        ChoiceCase{"a knock-out beats a take-off", "20=-1=-1=-1", seat2On(21) + "=-1=-1=-1", 1, false, 0,
                   {"AI: 撞子->20"}},
        ChoiceCase{"equal scores: the plane further along", "21=25=-1=-1", "-1=-1=-1=-1", 1, false, 1,
                   {"AI: 快速移动->21", "AI: 快速移动->25"}},
        ChoiceCase{"strict bounce scores -1: a take-off instead", "54=-1=-1=-1", "-1=-1=-1=-1", 5, true, 1, {}},
        ChoiceCase{"free finish scores 9", "54=-1=-1=-1", "-1=-1=-1=-1", 5, false, 0, {}},
        ChoiceCase{"below the mean, nothing parked: moves anyway", "20=57=57=57", "-1=-1=-1=-1", 1, false, 0, {}},
        ChoiceCase{"parked planes on a number that does not take off", "-1=-1=-1=-1", "-1=-1=-1=-1", 2, false, -1,
                   {"AI: 没有可以移动的棋子"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

// Two candidates landing on the same opponents: each is credited, and logged, once.
TEST_F(AiTest, AKnockOutIsLoggedForEveryCandidateThatLandsThere) {
    // Both candidates on 30 reach 32 with a 2, where two planes of seat 2 stand. Two log lines
    // therefore mean one per candidate; one per opponent hit would give four.
    storeGame("0#1=0=1=0=1=0#0=1=30=30=-1=-1#2=0=" + seat2On(32) + "=" + seat2On(32) + "=-1=-1");
    stage::LogCapture log;
    rigDice(2);
    startBoard();
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 2.0));
    EXPECT_EQ(log.count("AI: 撞子->30"), 2);
    // The two candidates tie in score and route, so the lower index moves.
    EXPECT_TRUE(plane(0, 0)->getIsMoving());
}

TEST_F(AiTest, NothingToMoveEndsTheComputersTurnAtOnceAndASixRollsAgain) {
    // With every plane parked and only 1, 3 and 5 taking off, neither the 2 nor the 6 rolled below
    // can move anything. The two halves differ only in who has the turn afterwards.
    storeGame("0#1=0=1=0=1=0#0=1=-1=-1=-1=-1#2=0=-1=-1=-1=-1");
    rigDice(2);
    startBoard();
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 2.0));
    // Checked without running another frame: the turn has to pass within the roll's own callback.
    EXPECT_EQ(board->getCurPlayerIndex(), 2);

    // The first half left the turn with seat 2, so the game is stored again and a new board
    // resumes it with seat 0.
    storeGame("0#1=0=1=0=1=0#0=1=-1=-1=-1=-1#2=0=-1=-1=-1=-1");
    stage::LogCapture log;
    rigDice(6);
    startBoard();
    ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 2.0));
    EXPECT_TRUE(log.contains("AI: 没有可以移动的棋子"));
    EXPECT_EQ(board->getCurPlayerIndex(), 0);
    EXPECT_TRUE(runUntil([this] { return dice()->isRounding(); }, 0.6)) << "the same seat rolls 0.5 s later";
}

// The estimate on paper against the real walk, for a person's roll (so that nothing moves until the tap).
struct EstimateCase {
    const char* what;
    std::string seat0;
    std::string seat2;
    int roll;
    bool strict;
    // What the estimate returns for plane 0. It is kept apart from the resting place because a
    // score does not tell where the plane ends: a strict bounce gives -1 and rests on 53.
    int score;
    // Worked from 54 with a 5: a strict walk goes 55, 56, 55, 54, 53, while a free one finishes at
    // 57. A blockade turns a walk the same way: from 21 with a 4 and a blockade on 23 it goes 22,
    // 23, 22, 21.
    int realEnd;  // where the real move of plane 0 comes to rest
};

class AiEstimateTest : public GameTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(AiEstimateTest, FollowsTheRealWalk) {
    const EstimateCase& c = GetParam();
    // The walk takes strictness from this setting and the estimate takes it as an argument, so
    // both must get the same value or they would follow different rules.
    GameData::getInstance()->setIsStractMove(c.strict);
    storeGame("0#1=0=1=0=1=0#0=0=" + c.seat0 + "#2=0=" + c.seat2);
    startBoard();
    roll(c.roll);
    // Asked between the roll and the tap, while the plane still stands on its starting square. The
    // walk then starts from that square too, so the estimate must not move anything itself.
    EXPECT_EQ(board->aiEstimateMove(plane(0, 0), c.strict), c.score) << c.what;
    tapNode(plane(0, 0));
    ASSERT_TRUE(runUntilAtRest());
    EXPECT_EQ(route(0, 0), c.realEnd) << c.what;
}

// One row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Walks, AiEstimateTest,
    ::testing::Values(
        EstimateCase{"strict bounce", "54=-1=-1=-1", "-1=-1=-1=-1", 5, true, -1, 53},
        EstimateCase{"free finish", "54=-1=-1=-1", "-1=-1=-1=-1", 5, false, 9, 57},
        EstimateCase{"back from a blockade to where it started", "21=-1=-1=-1",
                     seat2On(23) + "=" + seat2On(23) + "=-1=-1", 4, false, 0, 21},
        EstimateCase{"back from a blockade to its own colour, which jumps", "22=-1=-1=-1",
                     seat2On(24) + "=" + seat2On(24) + "=-1=-1", 4, false, 4, 26},
        EstimateCase{"landing on a blockade knocks out the lot", "21=-1=-1=-1",
                     seat2On(23) + "=" + seat2On(23) + "=-1=-1", 2, false, 12, 23},
        EstimateCase{"walking back onto the take-off square turns forward", "1=-1=-1=-1",
                     seat2On(2) + "=" + seat2On(2) + "=-1=-1", 4, false, 0, 1},
        EstimateCase{"route 50 is credited with a jump it does not make", "47=-1=-1=-1", "-1=-1=-1=-1", 3, false, 7,
                     50}),
    [](const ::testing::TestParamInfo<EstimateCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

}  // namespace
}  // namespace game_test
