// The saved board text as the model reads and writes it: what the board writes comes back byte for byte, what the
// board would refuse gives nothing, and a seat to move that the text leaves empty passes on.
#include <array>
#include <string>

#include "game/model/model_support.h"

namespace model_test {
namespace {

using LudoModel::fromBoardText;
using LudoModel::toBoardText;

class BoardTextRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(BoardTextRoundTrip, WritesTheTextItWasReadFrom) {
    const std::string& text = GetParam();
    // The text does not hold the finish rule; the caller supplies it, so both settings must write
    // the same text.
    for (const bool exactFinish : {false, true}) {
        const std::optional<GameState> state = fromBoardText(text, exactFinish);
        ASSERT_TRUE(state.has_value()) << text;
        EXPECT_EQ(toBoardText(*state), text);
        EXPECT_EQ(state->exactFinish, exactFinish);
        // The text holds no phase, dice or winner either, so a game read from it starts with its
        // seat to move waiting to roll.
        EXPECT_EQ(state->phase, Phase::ROLL) << text;
        EXPECT_EQ(state->dice, -1) << text;
        EXPECT_EQ(state->winner, -1) << text;
        EXPECT_EQ(LudoModel::brokenInvariant(*state), nullptr) << text;
    }
}

// A row can come back unchanged only if it lists its own seat to move and has no padded numbers,
// since reading passes an empty seat on and writing drops leading zeros. One row gives seat 2 a
// plane on 60 and is still accepted beside seat 0, which has planes left to bring home. Rows are
// named by index because test names cannot hold characters such as # and =.
INSTANTIATE_TEST_SUITE_P(
    Texts, BoardTextRoundTrip,
    ::testing::Values("2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1",
                      "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",
                      "3#1=0=1=0=1=0#0=1=0=-1=-1=-1#1=1=6=-1=-1=-1#2=1=4=-1=-1=-1#3=1=0=-1=-1=-1",
                      "0#1=0=1=0=1=0#0=0=57=57=14=-1#2=1=57=57=57=60",
                      "1#0=0=0=0=0=1#1=0=57=57=30=-1#3=1=57=57=57=48",
                      "0#1=1=1=1=1=1#0=1=56=0=51=-1#1=0=57=13=-1=-1#3=1=38=54=10=0",
                      "2#1=0=0=0=0=1#0=1=57=57=57=-1#2=0=50=50=50=-1"),
    [](const ::testing::TestParamInfo<std::string>& row) { return "Row" + std::to_string(row.index); });

TEST(BoardTextTest, ReadsEachFieldIntoItsPlace) {
    const GameState state = fromText("2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1");
    EXPECT_EQ(state.current, 2);
    // Flag i stands for the dice number i + 1, so these allow a take-off on 1, 3 and 5.
    EXPECT_EQ(state.flyNumbers, (std::array<int, 6>{1, 0, 1, 0, 1, 0}));
    // Seats 1 and 3 are not in the text and get type 2, empty, with their planes at -1.
    EXPECT_EQ(state.playerTypes, (std::array<int, 4>{0, 2, 1, 2}));
    EXPECT_EQ(state.routes[0], (std::array<int, 4>{-1, 12, -1, 57}));
    EXPECT_EQ(state.routes[1], (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(state.routes[2], (std::array<int, 4>{30, 30, -1, -1}));
    EXPECT_EQ(state.routes[3], (std::array<int, 4>{-1, -1, -1, -1}));
}

TEST(BoardTextTest, RefusesWhatTheBoardWouldRefuse) {
    // A seat to move outside 0 to 3 is refused, unlike an empty seat within that range, which
    // passes the turn on. Empty seats must be left out of the text, not listed with type 2. The
    // last row has five seat parts, the fifth naming seat 0 again.
    const std::string rows[] = {
        "",
        "garbage",
        "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1",                               // one seat
        "4#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",               // seat to move beyond 3
        "-1#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",              // and below 0
        "0#1=0=1=0=1#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",                 // five flags
        "0#0=0=0=0=0=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",               // no take-off number
        "0#1=0=1=0=1=0#0=2=-1=-1=-1=-1#2=1=-1=-1=-1=-1",               // an empty seat listed
        "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#0=1=-1=-1=-1=-1",               // a seat twice
        "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#4=1=-1=-1=-1=-1",               // no such seat
        "0#1=0=1=0=1=0#0=0=-1=-1=-1#2=1=-1=-1=-1=-1",                  // three planes
        "0#1=0=1=0=1=0#0=0=57=57=57=57#2=1=57=57=57=57",               // every seat home
        "0#1=0=1=0=1=0#0=0=-1=-1=-1=60#2=1=57=-1=-1=58",               // every seat beyond the end
        "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#1=0=-1=-1=-1=-1#2=0=-1=-1=-1=-1#3=0=-1=-1=-1=-1#0=0=-1=-1=-1=-1",
    };
    for (const std::string& text : rows) {
        EXPECT_FALSE(fromBoardText(text, false).has_value()) << text;
        EXPECT_FALSE(fromBoardText(text, true).has_value()) << text;
    }
}

TEST(BoardTextTest, ReadsAtMostTheLimitInBytes) {
    // Leading zeros stretch a valid text to any length without changing what it says.
    const std::string head = "0#1=0=1=0=1=0#0=0=-1=12=-1=";
    const std::string tail = "57#2=1=-1=-1=-1=-1";
    // The zeros go in front of the 57 that opens the tail: 4096 - 27 - 18 = 4051 of them, and the
    // number still reads as 57.
    const std::string longest = head + std::string(4096 - head.size() - tail.size(), '0') + tail;
    ASSERT_EQ(longest.size(), 4096u);
    const std::optional<GameState> state = fromBoardText(longest, false);
    ASSERT_TRUE(state.has_value());
    // Writing drops the padding, so the 4096 bytes come back as 45.
    EXPECT_EQ(toBoardText(*state), "0#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=-1=-1=-1=-1");
    // One more zero in the same number makes 4097 bytes with the same meaning, so the length alone
    // is the reason for the refusal.
    EXPECT_FALSE(fromBoardText(head + "0" + longest.substr(head.size()), false).has_value());
}

TEST(BoardTextTest, AnEmptySeatToMovePassesToTheNextOccupiedOne) {
    struct Row {
        std::string text;
        int current;
    };
    // The search goes up through the seats and wraps after 3: from 1 it stops at 2, and from 3 it
    // comes round to 0.
    const Row rows[] = {
        {"1#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 2},
        {"3#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 0},
        {"2#1=0=1=0=1=0#1=0=-1=-1=-1=-1#3=1=-1=-1=-1=-1", 3},
        {"0#1=0=1=0=1=0#1=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 1},
    };
    for (const Row& row : rows) {
        const GameState state = fromText(row.text);
        EXPECT_EQ(state.current, row.current) << row.text;
        // An empty seat to move would make the state invalid, so the turn has to pass on while the
        // text is being read.
        EXPECT_EQ(LudoModel::brokenInvariant(state), nullptr) << row.text;
    }
}

}  // namespace
}  // namespace model_test
