// Stored texts that used to be resumed into games that could never end: every seat home already, or every seat
// with a plane marked beyond the end. Computers then rolled for ever and nothing moved. Such a text is now
// rejected like any other broken one, and a new game starts.
#include "game_fixture.h"

#include <ostream>

#include "stage/base/log.h"

namespace game_test {
namespace {

struct EndlessCase {
    const char* what;
    std::string text;
    bool accepted;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.what; }

class SaveRegressionTest : public GameTest, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(SaveRegressionTest, ResumedOnlyWhenSomeSeatCanStillWin) {
    const EndlessCase& c = GetParam();
    settings({1, 2, 1, 2}, {1, 3, 5});
    storeGame(c.text);
    startBoard();
    EXPECT_EQ(GameData::getInstance()->isExistIncompleteGame(), c.accepted) << c.what;
    int planes = 0;
    for (int key = 0; key < 16; ++key) planes += board->getPlane(key) != nullptr ? 1 : 0;
    EXPECT_EQ(planes, 8) << c.what << ": the text's seats, or the new game's seats 0 and 2";
    EXPECT_EQ(countNodes(board, "PlanePiece"), 8) << c.what << ": no plane of a rejected text is left over";
    if (!c.accepted) {
        EXPECT_EQ(board->getBoardData(), "") << c.what << ": a new game, every plane parked";
    }
    // Either way a computer game now ends with a winner.
    EXPECT_TRUE(runUntil([this] { return panel() != nullptr; }, 3600)) << c.what << ": no winner in an hour";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SaveRegressionTest,
    ::testing::Values(
        EndlessCase{"every seat home", "0#1=0=1=0=1=0#0=1=57=57=57=57#2=1=57=57=57=57", false},
        EndlessCase{"every plane beyond the end", "0#1=0=1=0=1=0#0=1=60=60=60=60#2=1=60=60=60=60", false},
        EndlessCase{"each seat one plane beyond the end", "0#1=0=1=0=1=0#0=1=-1=-1=-1=58#2=1=99=-1=-1=-1", false},
        EndlessCase{"one seat home, the other beyond the end", "1#1=0=1=0=1=0#0=1=57=57=57=57#2=1=-1=-1=-1=2147483647",
                    false},
        EndlessCase{"one seat home, the other still playing", "1#1=0=1=0=1=0#0=1=57=57=57=57#2=1=-1=30=-1=-1", true},
        EndlessCase{"one seat beyond the end, the other still playing", "0#1=0=1=0=1=0#0=1=60=-1=-1=-1#2=1=-1=-1=-1=-1",
                    true}),
    [](const ::testing::TestParamInfo<EndlessCase>& row) { return "Row" + std::to_string(row.index); });

}  // namespace
}  // namespace game_test
