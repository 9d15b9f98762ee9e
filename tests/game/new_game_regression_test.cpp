// New games from a hand-edited record that the settings panel would never store: no take-off number (no plane could
// ever start) and every seat empty (a board without planes). They used to start a game in which nothing ever moved;
// the first-run settings now stand in for the impossible part, with a log line.
#include "game_fixture.h"

#include <ostream>

#include "stage/base/log.h"

namespace game_test {
namespace {

using NewGameRegressionTest = GameTest;

TEST_F(NewGameRegressionTest, NoTakeOffNumberTakesOffOnOneThreeAndFive) {
    settings({1, 2, 1, 2}, {});
    stage::LogCapture log;
    startBoard();
    EXPECT_EQ(log.count("LudoBoard: no take-off number stored; taking off on 1, 3 and 5"), 1);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(board->isFlyNumber(n), n % 2 == 1) << "number " << n;
    EXPECT_EQ(board->getFlyNumberAverage(), 3);
    EXPECT_FALSE(GameData::getInstance()->getFlyNumberState(0)) << "the record itself is left as it was";
    EXPECT_TRUE(runUntil([this] { return !board->getBoardData().empty(); }, 120)) << "a plane takes off";
}

struct SeatCase {
    const char* what;
    std::array<int, 4> stored;
    std::array<int, 4> played;
    bool logged;
};

void PrintTo(const SeatCase& c, std::ostream* os) { *os << c.what; }

class NewGameSeatsTest : public GameTest, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(NewGameSeatsTest, EveryEmptySeatGivesTheFirstRunSeats) {
    const SeatCase& c = GetParam();
    settings(c.stored, {1, 3, 5});
    stage::LogCapture log;
    startBoard();
    EXPECT_EQ(log.contains("LudoBoard: every seat stored empty; green for a person against yellow for the computer"),
              c.logged)
        << c.what;
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(board->getPlayerType(seat), c.played[static_cast<std::size_t>(seat)]) << c.what << " seat " << seat;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(board->getPlane(seat * 4 + j) != nullptr, c.played[static_cast<std::size_t>(seat)] != 2)
                << c.what << " plane " << seat * 4 + j;
        }
    }
    EXPECT_GE(board->getCurPlayerIndex(), 0) << c.what;
    EXPECT_NE(board->getPlayerType(board->getCurPlayerIndex()), 2) << c.what << ": an occupied seat has the turn";
}

INSTANTIATE_TEST_SUITE_P(
    Seats, NewGameSeatsTest,
    ::testing::Values(SeatCase{"every seat empty", {2, 2, 2, 2}, {0, 2, 1, 2}, true},
                      SeatCase{"one computer alone stands: it plays on its own", {2, 2, 2, 1}, {2, 2, 2, 1}, false},
                      SeatCase{"two seats stand as stored", {2, 1, 2, 1}, {2, 1, 2, 1}, false}),
    [](const ::testing::TestParamInfo<SeatCase>& row) { return "Row" + std::to_string(row.index); });

}  // namespace
}  // namespace game_test
