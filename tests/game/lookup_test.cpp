// The board's lookups over its tables: squares, colours, points, blockades, and arguments out of range.
#include "game_fixture.h"

#include "stage/base/log.h"
#include "stage/scene/sprite.h"

namespace game_test {
namespace {

using LookupTest = GameTest;

// The ring squares expected here fit one rule, 4 + (13 * seat + route - 18) mod 52: seat 3 on
// route 30 gives 39 + 12 = 51, so square 55, and seat 1 on route 50 gives 13 + 32 = 45, so square
// 49. Route 0 and the home column from route 51 on lie outside that rule.
TEST_F(LookupTest, GridIndicesAndColoursFollowTheRouteRule) {
    LudoBoard* b = startBoard();
    EXPECT_EQ(b->getGridIndex(0, 18), 4);
    EXPECT_EQ(b->getGridIndex(0, 30), 16);
    EXPECT_EQ(b->getGridIndex(3, 30), 55);
    EXPECT_EQ(b->getGridIndex(1, 50), 49);
    EXPECT_EQ(b->getGridIndex(2, 51), 62);
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(b->getGridIndex(seat, 0), seat);
        // The seat's own colour on its shortcut square and its last ring square, none in its home column.
        EXPECT_EQ(b->getGridColorIndex(b->getGridIndex(seat, 18)), seat);
        // Ring colours go by the square modulo 4, and 13 leaves 1 when divided by 4, so each
        // further seat shifts the colour by one. Seat 1 has squares 17 and 49 here, and both leave
        // 1.
        EXPECT_EQ(b->getGridColorIndex(b->getGridIndex(seat, 50)), seat);
        EXPECT_EQ(b->getGridIndex(seat, 18), 13 * seat + 4);
        EXPECT_EQ(b->getGridIndex(seat, 30), b->getGridIndex(seat, 18) + 12);
        for (int r = 51; r <= 56; ++r) EXPECT_EQ(b->getGridColorIndex(b->getGridIndex(seat, r)), -1);
    }
    // The coloured squares run from 4 to 55, so the pairs sit on both edges of that range and well
    // beyond it.
    const std::pair<int, int> colours[] = {{3, -1}, {4, 0}, {5, 1}, {55, 3}, {56, -1}, {0, -1}, {79, -1}, {-7, -1}};
    for (const auto& [grid, colour] : colours) EXPECT_EQ(b->getGridColorIndex(grid), colour) << "grid " << grid;
}

TEST_F(LookupTest, PointsScaleWithThePictureAndAreTheOriginOutOfRange) {
    LudoBoard* b = startBoard();
    b->getBoardSprite()->setContentSize(stage::Size(100, 100));
    EXPECT_TRUE(b->getPiecePosition(0, 0).near({23.6f, 4.2f}, 1e-3f));
    EXPECT_TRUE(b->getParkPosition(3, 1).near({91.9f, 16.9f}, 1e-3f));
    // Width and height change by different factors, so swapped axes would show: x doubles from
    // 23.6 to 47.2 while y halves from 4.2 to 2.1.
    b->getBoardSprite()->setContentSize(stage::Size(200, 50));
    EXPECT_TRUE(b->getPiecePosition(0, 0).near({47.2f, 2.1f}, 1e-3f));

    stage::LogCapture log;
    // Route 57 is a finished plane and -1 a parked one, so neither has a point on the route.
    const std::pair<int, int> outside[] = {{0, 57}, {2, -1}, {4, 0}, {-1, 10}};
    for (const auto& [seat, r] : outside) EXPECT_EQ(b->getPiecePosition(seat, r), stage::Vec2()) << seat << "," << r;
    const std::pair<int, int> parks[] = {{1, 4}, {-1, 0}, {4, 2}, {0, -1}};
    for (const auto& [seat, j] : parks) EXPECT_EQ(b->getParkPosition(seat, j), stage::Vec2()) << seat << "," << j;
    EXPECT_FALSE(log.contains("bad logic")) << "the point lookups answer the origin without logging";
}

TEST_F(LookupTest, RouteLookupsOutOfRangeLogAndAnswerNoSquare) {
    LudoBoard* b = startBoard();
    stage::LogCapture log;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int.
    // Multiplying such a seat by 13 before checking its range would overflow.
    const std::pair<int, int> cases[] = {{4, 0}, {-1, 5}, {0, 57}, {0, -1}, {2, 1000}, {-2147483647 - 1, 3}};
    for (const auto& [seat, r] : cases) {
        EXPECT_EQ(b->getGridIndex(seat, r), -1);
        EXPECT_TRUE(log.contains("bad logic!!!!!!!(" + std::to_string(seat) + ", " + std::to_string(r) + ")"));
        // The arguments are swapped here: isGridBlocked takes the route index first, getGridIndex
        // the seat.
        EXPECT_FALSE(b->isGridBlocked(r, seat));
    }
    // Each isGridBlocked above logged its own arguments, in the same order: seat, then route index.
    EXPECT_EQ(log.count("bad logic!!!!!!!(0, 57)"), 2);
}

struct BlockCase {
    const char* what;
    // Saved board text: the seat to move, the six take-off flags, then for each seat its number,
    // its player type and four route indices.
    std::string text;
    int routeIndex;  // asked with the seat below
    int seat;
    bool blocked;
};

// Square 20 of the ring is where the planes below stand, each on its own seat's route index for it.
std::string onSquare20(int seat) { return std::to_string(routeOn(seat, 20)); }

// GameTest already brings the test base class, so the parameter comes through WithParamInterface
// rather than TestWithParam, which would add a second one.
class BlockadeTest : public GameTest, public ::testing::WithParamInterface<BlockCase> {};

// A square is blocked once two planes of seats other than the asking one stand on it, added up
// across seats: one of seat 1 and one of seat 3 are enough.
TEST_P(BlockadeTest, CountsOnlyOtherSeatsPlanesOnTheSquare) {
    const BlockCase& c = GetParam();
    storeGame(c.text);
    LudoBoard* b = startBoard();
    // A board without planes would answer false and let the unblocked rows pass for nothing.
    ASSERT_NE(b->getPlane(0), nullptr);
    EXPECT_EQ(b->isGridBlocked(c.routeIndex, c.seat), c.blocked) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Squares, BlockadeTest,
    ::testing::Values(
        BlockCase{"one opponent plane", "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#1=0=" + onSquare20(1) + "=-1=-1=-1",
                  routeOn(0, 20), 0, false},
        BlockCase{"one plane of seat 1 and one of seat 3",
                  "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#1=0=" + onSquare20(1) + "=-1=-1=-1#3=0=" + onSquare20(3) + "=-1=-1=-1",
                  routeOn(0, 20), 0, true},
        BlockCase{"two planes of the asking seat",
                  "0#1=0=1=0=1=0#0=0=" + onSquare20(0) + "=" + onSquare20(0) + "=-1=-1#1=0=-1=-1=-1=-1", routeOn(0, 20),
                  0, false},
        BlockCase{"the same two planes asked by another seat",
                  "0#1=0=1=0=1=0#0=0=" + onSquare20(0) + "=" + onSquare20(0) + "=-1=-1#1=0=-1=-1=-1=-1", routeOn(1, 20),
                  1, true},
        BlockCase{"finished and parked planes never count", "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#1=0=57=-1=60=-5",
                  routeOn(0, 20), 0, false},
        BlockCase{"a take-off square is on its own seat's route only",
                  "0#1=0=1=0=1=0#0=0=0=0=0=-1#1=0=0=0=-1=-1#2=0=0=0=0=0", 0, 0, false},
        BlockCase{"a take-off square holding two planes of seat 1, asked by seat 1",
                  "0#1=0=1=0=1=0#0=0=0=0=0=-1#1=0=0=0=-1=-1", 0, 1, false}));

}  // namespace
}  // namespace game_test
