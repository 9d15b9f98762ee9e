// The computer's choice on plain states: which plane it moves, what its estimate scores, the lines it logs, and
// that the move it chooses is one the step function accepts.
#include <string>
#include <utility>
#include <vector>

#include "game/model/ComputerPlayer.h"
#include "game/model/model_support.h"

namespace model_test {
namespace {

struct ChoiceCase {
    const char* what;
    std::string seat0;  // route indices of seat 0's planes (the computer, to move)
    std::string seat2;  // seat 2's (a person)
    int roll;
    bool exactFinish;
    int chosen;
    std::vector<std::pair<int, int>> scores;  // plane, estimated score
    std::vector<std::string> logs;            // in order
};
void PrintTo(const ChoiceCase& row, std::ostream* os) { printRow(row, os); }

class ComputerChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ComputerChoiceTest, ChoosesScoresAndLogs) {
    const ChoiceCase& c = GetParam();
    // Take-off on 1, 3, 5: the threshold is their mean, 3.
    const GameState state = rolled("0#1=0=1=0=1=0#0=1=" + c.seat0 + "#2=0=" + c.seat2, c.roll, c.exactFinish);
    ASSERT_EQ(state.flyNumberAverage(), 3);
    std::vector<std::string> logs;
    const int chosen = LudoModel::choosePlane(state, [&logs](const std::string& line) { logs.push_back(line); });
    EXPECT_EQ(chosen, c.chosen) << c.what;
    EXPECT_EQ(logs, c.logs) << c.what;
    for (const auto& [plane, score] : c.scores) {
        EXPECT_EQ(LudoModel::estimateMove(state, plane), score) << c.what << ": plane " << plane;
    }
    const StepResult move = LudoModel::step(state, Action::pick(chosen));
    EXPECT_TRUE(move.accepted()) << c.what << ": " << LudoModel::rejectionText(move.rejection);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ComputerChoiceTest,
    ::testing::Values(
        ChoiceCase{"all parked: the first takes off", "-1=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {}, {}},
        ChoiceCase{"the shortcut from 15 scores 15", "15=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {{0, 15}},
                   {"AI: 超级移动->15"}},
        ChoiceCase{"a 1 from 20 scores below the threshold: a new plane takes off", "20=-1=-1=-1", "-1=-1=-1=-1", 1,
                   false, 1, {{0, 1}}, {}},
        ChoiceCase{"a 2 from 20 jumps its colour and scores 6", "20=-1=-1=-1", "-1=-1=-1=-1", 2, false, 0, {{0, 6}},
                   {"AI: 快速移动->20"}},
        ChoiceCase{"finishing (10) beats a colour jump (8)", "53=10=-1=-1", "-1=-1=-1=-1", 4, false, 0,
                   {{0, 10}, {1, 8}}, {"AI: 快速移动->10"}},
        ChoiceCase{"equal scores on one square: the lower index", "30=30=-1=-1", "-1=-1=-1=-1", 2, false, 0,
                   {{0, 2}, {1, 2}}, {}},
        ChoiceCase{"exact finish: 54 by 5 walks back and scores -1", "54=-1=-1=-1", "-1=-1=-1=-1", 5, true, 1,
                   {{0, -1}}, {}},
        ChoiceCase{"without exact finish 54 by 5 flies home and scores 9", "54=-1=-1=-1", "-1=-1=-1=-1", 5, false, 0,
                   {{0, 9}}, {}},
        ChoiceCase{"the estimate credits route 50's colour", "47=-1=-1=-1", "-1=-1=-1=-1", 3, false, 0, {{0, 7}},
                   {"AI: 快速移动->47"}},
        // Seat 2's route 47 is seat 0's route 21.
        ChoiceCase{"landing on a person's plane scores 10 more", "20=-1=-1=-1", "47=-1=-1=-1", 1, false, 0,
                   {{0, 11}}, {"AI: 撞子->20"}},
        ChoiceCase{"the better score, whatever the index and the distance", "30=5=-1=-1", "-1=-1=-1=-1", 1, false, 1,
                   {{0, 1}, {1, 5}}, {"AI: 快速移动->5"}},
        ChoiceCase{"a tie goes to the plane further along, and the threshold itself beats a take-off", "5=30=-1=-1",
                   "-1=-1=-1=-1", 3, false, 1, {{0, 3}, {1, 3}}, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

TEST(ComputerChoiceTest, EstimatesTheJumpThatTheRealMoveDoesNotMake) {
    // From 47 by 3 the estimate counts route 50's colour jump (to 54); the plane itself stops on 50.
    const GameState state = rolled("0#1=0=1=0=1=0#0=1=47=-1=-1=-1#2=0=-1=-1=-1=-1", 3);
    EXPECT_EQ(LudoModel::estimateMove(state, 0), 7);
    const StepResult move = LudoModel::step(state, Action::pick(0));
    ASSERT_TRUE(move.accepted());
    EXPECT_EQ(move.state.routes[0][0], LudoRules::ROUTE_LAST_RING);
    EXPECT_FALSE(move.outcome.has(EventKind::COLOUR_JUMP));
}

TEST(ComputerChoiceTest, NothingToMoveIsMinusOne) {
    for (const int roll : {2, 4, 6}) {
        const GameState state = rolled("0#1=0=1=0=1=0#0=1=-1=57=-1=-1#2=0=-1=-1=-1=-1", roll);
        EXPECT_EQ(LudoModel::choosePlane(state), -1) << roll;
        EXPECT_EQ(LudoModel::offeredPlanes(state), 0u) << roll;
    }
}

}  // namespace
}  // namespace model_test
