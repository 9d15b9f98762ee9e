// The walk of a dice move as a pure function of the rules: no board, no scene, only the route tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/LudoRules.h"

namespace game_test {
namespace {

using LudoRules::Jump;
using LudoRules::JumpReach;

// A row holds the arguments for walkRoute first, then the walk expected from them. For example,
// seat 0 from 19 by 3 passes 20, 21 and 22, lands on 22, its own colour, and jumps to 26.
struct WalkCase {
    const char* what;
    int seat;
    int start;
    int steps;
    bool strict;
    std::set<int> blocked;  // route indices of the seat holding a blockade
    JumpReach reach;
    // Squares in the order they are entered, without the start. A walk that turns back lists a
    // square again: from 21 by 4 with a blockade on 23 it is 22, 23, 22, 21. It is empty when the
    // plane makes no step.
    std::vector<int> squares;
    int landing;
    Jump jump;
    // Where the whole move ends. Without a jump it equals the landing, so a row with Jump::NONE
    // repeats that number here.
    int to;
};

constexpr JumpReach kReal = JumpReach::RING_BEFORE_HOME;
// The two reaches part at route 50: from 47 by 3 the real move stays on 50, while the estimate
// adds a colour jump to 54. Below that they must agree, which JumpFromTest checks square by
// square.
constexpr JumpReach kEstimate = JumpReach::BELOW_LAST_SQUARE;

class WalkRouteTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkRouteTest, StepsLandsAndJumps) {
    const WalkCase& c = GetParam();
    // Collects each route index the walk asks about, in order and with repeats, so the blockade
    // tests themselves can be compared and not just their effect on the path.
    std::vector<int> asked;
    const LudoRules::Walk walk = LudoRules::walkRoute(
        c.seat, c.start, c.steps, c.strict,
        [&](int r) {
            asked.push_back(r);
            return c.blocked.count(r) > 0;
        },
        c.reach);
    EXPECT_EQ(walk.squares, c.squares) << c.what;
    EXPECT_EQ(walk.landing, c.landing) << c.what;
    // finished() has to agree with the landing in both directions: true for a row that lands on
    // ROUTE_FINISHED, false for a row that stops on the route.
    EXPECT_EQ(walk.finished(), c.landing == LudoRules::ROUTE_FINISHED) << c.what;
    EXPECT_EQ(walk.jump.jump, c.jump) << c.what;
    EXPECT_EQ(walk.jump.to, c.to) << c.what;
    // Every square reached with steps left is tested for a blockade, but never the final square.
    std::vector<int> tested;
    // The bound is written as k + 1 < size() because size() - 1 would wrap round to a huge number
    // for the rows with no squares. The last entry is left out since no steps remain there: 22,
    // 23, 22, 21 gives the tests 22, 23, 22.
    for (std::size_t k = 0; k + 1 < c.squares.size(); ++k) {
        // In strict play a plane can reach the final square with steps left and turn back. That
        // turn must not come from the blockade test, so 55, 56, 55, 54, 53 expects only 55, 55, 54
        // to be asked.
        if (c.squares[k] != LudoRules::ROUTE_LAST_SQUARE) tested.push_back(c.squares[k]);
    }
    EXPECT_EQ(asked, tested) << c.what;
}

// One row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, WalkRouteTest,
    ::testing::Values(
        WalkCase{"a take-off ends on the take-off square whatever the roll", 0, -1, 6, false, {}, kReal, {0}, 0,
                 Jump::NONE, 0},
        WalkCase{"a plain walk", 0, 1, 3, false, {}, kReal, {2, 3, 4}, 4, Jump::NONE, 4},
        WalkCase{"its own colour jumps four on", 0, 19, 3, false, {}, kReal, {20, 21, 22}, 22, Jump::COLOUR, 26},
        WalkCase{"another seat's colour is no jump", 0, 19, 2, false, {}, kReal, {20, 21}, 21, Jump::NONE, 21},
        WalkCase{"seat 1's first colour square", 1, 0, 2, false, {}, kReal, {1, 2}, 2, Jump::COLOUR, 6},
        WalkCase{"the shortcut square flies twelve on", 0, 15, 3, false, {}, kReal, {16, 17, 18}, 18, Jump::SHORTCUT,
                 30},
        WalkCase{"every seat's shortcut is its route 18", 2, 17, 1, false, {}, kReal, {18}, 18, Jump::SHORTCUT, 30},
        WalkCase{"a blockade turns the walk back", 0, 21, 4, false, {23}, kReal, {22, 23, 22, 21}, 21, Jump::NONE,
                 21},
        WalkCase{"a blockade on the last step is landed on", 0, 21, 2, false, {23}, kReal, {22, 23}, 23, Jump::NONE,
                 23},
        WalkCase{"walking back onto the take-off square turns forward", 0, 1, 4, false, {2}, kReal, {2, 1, 0, 1}, 1,
                 Jump::NONE, 1},
        WalkCase{"a second blockade turns it forward again", 0, 20, 5, false, {19, 22}, kReal, {21, 22, 21, 20, 19},
                 19, Jump::NONE, 19},
        WalkCase{"the final square finishes and drops the surplus", 0, 54, 5, false, {}, kReal, {55, 56},
                 LudoRules::ROUTE_FINISHED, Jump::NONE, LudoRules::ROUTE_FINISHED},
        WalkCase{"strict: the surplus is walked back", 0, 54, 5, true, {}, kReal, {55, 56, 55, 54, 53}, 53, Jump::NONE,
                 53},
        WalkCase{"strict: the exact count finishes", 0, 54, 2, true, {}, kReal, {55, 56}, LudoRules::ROUTE_FINISHED,
                 Jump::NONE, LudoRules::ROUTE_FINISHED},
        WalkCase{"strict: the final square is no blockade", 0, 55, 3, true, {56}, kReal, {56, 55, 54}, 54,
                 Jump::NONE, 54},
        WalkCase{"a plane on the final square flies home at once", 0, 56, 3, false, {}, kReal, {},
                 LudoRules::ROUTE_FINISHED, Jump::NONE, LudoRules::ROUTE_FINISHED},
        WalkCase{"a finished plane stays", 0, 57, 3, false, {}, kReal, {}, 57, Jump::NONE, 57},
        WalkCase{"no roll, no move", 0, 10, 0, false, {}, kReal, {}, 10, Jump::NONE, 10},
        WalkCase{"the real move does not jump from route 50", 0, 47, 3, false, {}, kReal, {48, 49, 50}, 50,
                 Jump::NONE, 50},
        WalkCase{"the estimate credits route 50 with a colour jump", 0, 47, 3, false, {}, kEstimate, {48, 49, 50}, 50,
                 Jump::COLOUR, 54},
        WalkCase{"the estimate jumps like the real move below route 50", 3, 15, 3, false, {}, kEstimate,
                 {16, 17, 18}, 18, Jump::SHORTCUT, 30}),
    [](const ::testing::TestParamInfo<WalkCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

TEST(JumpFromTest, OnlyRingSquaresOfTheSeatsColourJump) {
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        // Counts colour jumps of the real move alone. Routes 2, 6, 10 and so on to 46 are twelve
        // squares, and 18 goes to the shortcut, which leaves eleven. If 18 were taken as a colour
        // jump, the count would be twelve and the check after the loop would fail.
        int colours = 0;
        for (int r = LudoRules::ROUTE_TAKE_OFF; r <= LudoRules::ROUTE_LAST_SQUARE; ++r) {
            const LudoRules::JumpResult real = LudoRules::jumpFrom(seat, r, kReal);
            const LudoRules::JumpResult estimate = LudoRules::jumpFrom(seat, r, kEstimate);
            // The one square where the two reaches are meant to differ. It is checked by itself
            // and skipped, as the equality checks below would fail on it.
            if (r == LudoRules::ROUTE_LAST_RING) {
                EXPECT_EQ(real.jump, Jump::NONE) << seat;
                EXPECT_EQ(estimate.jump, Jump::COLOUR) << seat;
                continue;
            }
            EXPECT_EQ(real.jump, estimate.jump) << seat << " " << r;
            EXPECT_EQ(real.to, estimate.to) << seat << " " << r;
            if (real.jump == Jump::COLOUR) {
                ++colours;
                // Colour squares lie a whole number of colour jumps from route 2, as 22 does: 22 -
                // 2 = 20, five jumps of four. A plane that jumps therefore comes down on its own
                // colour again.
                EXPECT_EQ((r - 2) % LudoRules::COLOUR_JUMP, 0) << seat << " " << r;
            }
            if (real.jump == Jump::SHORTCUT) {
                EXPECT_EQ(r, 18) << seat;
            }
        }
        // Every fourth ring square from route 2 up to 46 (route 18 takes the shortcut instead).
        EXPECT_EQ(colours, 11) << seat;
    }
    // Seat numbers just past either end of the range. Route 18 is used because a real seat flies
    // from there, so NONE shows that the seat was refused and not that the square has no jump.
    EXPECT_EQ(LudoRules::jumpFrom(4, 18, kReal).jump, Jump::NONE);
    EXPECT_EQ(LudoRules::jumpFrom(-1, 18, kReal).jump, Jump::NONE);
}

}  // namespace
}  // namespace game_test
