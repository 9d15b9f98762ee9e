// The board's tables as written out in the game's code, against the rules they follow.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/LudoBoard.h"

namespace {

const int HOME_START[4] = {74, 56, 62, 68};  // the first home-column square of each seat

TEST(BoardTableRules, RouteGridFollowsTheRouteRule) {
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(LudoBoard::ROUTE_GRID[s][0], s) << "seat " << s;
        for (int k = 1; k <= 50; ++k) {
            EXPECT_EQ(LudoBoard::ROUTE_GRID[s][k], 4 + (35 + 13 * s + k - 1) % 52) << "seat " << s << " route " << k;
        }
        for (int k = 51; k <= 56; ++k) {
            EXPECT_EQ(LudoBoard::ROUTE_GRID[s][k], HOME_START[s] + k - 51) << "seat " << s << " route " << k;
        }
    }
}

TEST(BoardTableRules, KnownRoutePositions) {
    struct Case {
        int seat, route, grid;
    };
    const Case cases[] = {{0, 18, 4}, {0, 30, 16}, {3, 30, 55}, {1, 50, 49}, {2, 51, 62}, {0, 1, 39},
                          {1, 1, 52}, {2, 1, 13},  {3, 1, 26},  {0, 50, 36}, {3, 56, 73}, {1, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LudoBoard::ROUTE_GRID[c.seat][c.route], c.grid) << "seat " << c.seat << " route " << c.route;
    }
}

// Jumps need the seat's own colour at every route index 4 n + 2 (18 and 50 among them), and the shortcut runs from
// the seat's own square 13 s + 4 across to 13 s + 16.
TEST(BoardTableRules, OwnColouredSquaresAndShortcutsFallWhereTheJumpsNeedThem) {
    for (int s = 0; s < 4; ++s) {
        for (int k = 2; k <= 50; k += 4) EXPECT_EQ(LudoBoard::ROUTE_GRID[s][k] % 4, s) << "seat " << s << " " << k;
        for (int k = 1; k <= 50; ++k) {
            if (k % 4 != 2) {
                EXPECT_NE(LudoBoard::ROUTE_GRID[s][k] % 4, s) << "seat " << s << " route " << k;
            }
        }
        EXPECT_EQ(LudoBoard::ROUTE_GRID[s][18], 13 * s + 4);
        EXPECT_EQ(LudoBoard::ROUTE_GRID[s][30], 13 * s + 16);
    }
}

TEST(BoardTableRules, EachRouteVisitsDistinctSquaresAndOwnsItsTakeOffAndHomeColumn) {
    std::set<int> owned;
    for (int s = 0; s < 4; ++s) {
        std::set<int> seen(LudoBoard::ROUTE_GRID[s], LudoBoard::ROUTE_GRID[s] + 57);
        EXPECT_EQ(seen.size(), 57u) << "seat " << s << " passes a square twice";
        for (int k = 1; k <= 50; ++k) {
            int g = LudoBoard::ROUTE_GRID[s][k];
            EXPECT_TRUE(g >= 4 && g < 56) << "seat " << s << " route " << k << " leaves the ring";
        }
        owned.insert(LudoBoard::ROUTE_GRID[s][0]);
        for (int k = 51; k <= 56; ++k) owned.insert(LudoBoard::ROUTE_GRID[s][k]);
    }
    EXPECT_EQ(owned.size(), 28u) << "take-off squares and home columns are each one seat's alone";
}

// A typo in the positions would put two squares on top of each other or off the board.
TEST(BoardTableRules, SquaresParksAndAirportsLieOnTheBoardApart) {
    for (int g = 0; g < 80; ++g) {
        const float* p = LudoBoard::GRID_POSITIONS[g];
        EXPECT_TRUE(p[0] > 0 && p[0] < 1 && p[1] > 0 && p[1] < 1) << "grid " << g;
        for (int h = g + 1; h < 80; ++h) {
            const float* q = LudoBoard::GRID_POSITIONS[h];
            EXPECT_GT(std::hypot(p[0] - q[0], p[1] - q[1]), 0.055f) << "grids " << g << " and " << h;
        }
    }
    for (int g = 4; g < 56; ++g) {  // ring neighbours are one step apart, never a jump
        const float* p = LudoBoard::GRID_POSITIONS[g];
        const float* q = LudoBoard::GRID_POSITIONS[4 + (g - 4 + 1) % 52];
        EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1]), 0.075f) << "grid " << g << " to the next";
    }
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 4; ++k) {
            const float* p = LudoBoard::PARK_POSITIONS[s][k];
            // the park places stand round their airport's centre, in its corner of the board
            EXPECT_LT(std::fabs(p[0] - LudoBoard::AIRPORT_POSITIONS[s][0]), 0.06f) << s << " " << k;
            EXPECT_LT(std::fabs(p[1] - LudoBoard::AIRPORT_POSITIONS[s][1]), 0.06f) << s << " " << k;
        }
        for (int g = 4; g < 80; ++g) {  // and no square of the ring or the home columns lies in an airport's corner
            const float* q = LudoBoard::GRID_POSITIONS[g];
            EXPECT_FALSE(std::fabs(q[0] - LudoBoard::AIRPORT_POSITIONS[s][0]) < 0.1f &&
                         std::fabs(q[1] - LudoBoard::AIRPORT_POSITIONS[s][1]) < 0.1f)
                << "grid " << g << " in airport " << s;
        }
    }
}

}  // namespace
