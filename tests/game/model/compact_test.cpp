// The compact form: every state of real play and every number a stored text can hold comes back equal, and
// anything that is not the text of a valid state is refused.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/model/ComputerPlayer.h"
#include "game/model/model_support.h"

namespace model_test {
namespace {

using LudoModel::fromCompact;
using LudoModel::toCompact;

// The layout as its comment gives it, written here apart from the model: a version byte, the seats' player types
// two bits each from seat 0 up, the exact finish, then zigzag varints of the take-off flags, the seat to move, the
// phase, the dice, the winner and the routes of the occupied seats. A refusal below differs from a valid text only
// in what it names.
void putVarint(std::vector<std::uint8_t>& out, std::int64_t value) {
    std::uint64_t u = value >= 0 ? static_cast<std::uint64_t>(value) * 2 : static_cast<std::uint64_t>(-value) * 2 - 1;
    while (u >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(u | 0x80));
        u >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(u));
}

std::vector<std::uint8_t> layout(const GameState& s) {
    std::vector<std::uint8_t> bytes = {1, 0, static_cast<std::uint8_t>(s.exactFinish ? 1 : 0)};
    for (int seat = 0; seat < 4; ++seat) bytes[1] = static_cast<std::uint8_t>(bytes[1] | s.playerTypes[seat] << 2 * seat);
    for (const int flag : s.flyNumbers) putVarint(bytes, flag);
    putVarint(bytes, s.current);
    putVarint(bytes, static_cast<int>(s.phase));
    putVarint(bytes, s.dice);
    putVarint(bytes, s.winner);
    for (int seat = 0; seat < 4; ++seat) {
        if (!s.occupied(seat)) continue;
        for (const int route : s.routes[seat]) putVarint(bytes, route);
    }
    return bytes;
}

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) group |= bytes[i + 2];
        const std::size_t chars = left >= 3 ? 4 : left + 1;
        for (std::size_t k = 0; k < chars; ++k) text += kAlphabet[(group >> (18 - 6 * k)) & 0x3F];
    }
    return text;
}

GameState picking() {
    GameState state = fromText("2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1", true);
    state.phase = Phase::PICK;
    state.dice = 6;
    return state;
}

TEST(CompactTest, WritesTheLayoutInBase64url) {
    const GameState fresh = LudoModel::newGame({0, 2, 1, 2}, {1, 0, 1, 0, 1, 0}, false);
    EXPECT_EQ(toCompact(fresh), base64url(layout(fresh)));
    EXPECT_EQ(toCompact(picking()), base64url(layout(picking())));
}

// Whole games of every kind of seat and rule: each state on the way comes back equal.
TEST(CompactTest, EveryStateOfRandomGamesComesBackEqual) {
    const std::array<std::array<int, 4>, 4> seatings = {{{0, 2, 1, 2}, {1, 1, 1, 1}, {2, 1, 2, 0}, {0, 0, 2, 1}}};
    const std::array<std::array<int, 6>, 3> flags = {{{1, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}}};
    std::mt19937 random(20240601);
    for (const auto& seats : seatings) {
        for (const auto& fly : flags) {
            for (const bool exact : {false, true}) {
                GameState state = LudoModel::newGame(seats, fly, exact);
                int steps = 0;
                for (; state.phase != Phase::OVER && steps < 20000; ++steps) {
                    const std::string text = toCompact(state);
                    ASSERT_EQ(text.find_first_not_of(kAlphabet), std::string::npos) << text;
                    const std::optional<GameState> back = fromCompact(text);
                    ASSERT_TRUE(back.has_value()) << text;
                    ASSERT_EQ(*back, state) << text;
                    Action action = Action::roll(static_cast<int>(random() % 6) + 1);
                    if (state.phase == Phase::PICK) {
                        const unsigned offered = LudoModel::offeredPlanes(state);
                        std::vector<int> planes;
                        for (int j = 0; j < 4; ++j) {
                            if ((offered >> j) & 1u) planes.push_back(j);
                        }
                        if (planes.empty()) {
                            action = Action::pass();
                        } else if (state.playerTypes[state.current] == LudoRules::PLAYER_COMPUTER) {
                            action = Action::pick(LudoModel::choosePlane(state));
                        } else {
                            action = Action::pick(planes[random() % planes.size()]);
                        }
                    }
                    const StepResult result = LudoModel::step(state, action);
                    ASSERT_TRUE(result.accepted()) << LudoModel::rejectionText(result.rejection) << " at "
                                                   << LudoModel::toBoardText(state);
                    state = result.state;
                }
                EXPECT_EQ(state.phase, Phase::OVER) << "no winner after " << steps << " steps";
                EXPECT_EQ(fromCompact(toCompact(state)), state);
            }
        }
    }
}

TEST(CompactTest, AnyNumberAStoredTextHeldComesBackEqual) {
    const char* texts[] = {
        "0#2=0=1=0=1=0#0=0=-7=60=2147483647=-2147483648#2=1=57=-1=56=0",
        "3#0=0=0=0=0=2147483647#1=1=-2=-3=58=-1#3=0=55=51=1=50",
        "1#-5=0=1=-2147483648=1=0#0=1=57=57=57=-1#1=0=99=-99=0=0#2=0=1=2=3=4#3=1=-1=-1=-1=-1",
    };
    for (const char* text : texts) {
        for (const bool exact : {false, true}) {
            const GameState state = fromText(text, exact);
            const std::optional<GameState> back = fromCompact(toCompact(state));
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(*back, state) << text;
        }
    }
    GameState over = fromText("0#1=0=1=0=1=0#0=0=57=57=57=-1#2=1=-7=60=-1=-1");
    over.routes[0][3] = LudoRules::ROUTE_FINISHED;
    over.phase = Phase::OVER;
    over.winner = 0;
    EXPECT_EQ(fromCompact(toCompact(over)), over);
    EXPECT_EQ(fromCompact(toCompact(picking())), picking());
}

TEST(CompactTest, RefusesWhatIsNoValidState) {
    const std::vector<std::uint8_t> valid = layout(picking());
    auto changed = [&valid](std::size_t at, std::uint8_t to) {
        std::vector<std::uint8_t> bytes = valid;
        bytes[at] = to;
        return base64url(bytes);
    };
    auto appended = [&valid](std::vector<std::uint8_t> more) {
        std::vector<std::uint8_t> bytes = valid;
        bytes.insert(bytes.end(), more.begin(), more.end());
        return base64url(bytes);
    };
    GameState emptyToMove = picking();
    emptyToMove.current = 1;
    GameState diceWhileRolling = picking();
    diceWhileRolling.phase = Phase::ROLL;
    GameState noTakeOff = picking();
    noTakeOff.flyNumbers = {0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> tooWide = valid;
    tooWide.pop_back();  // the last route (-1, one byte) becomes a varint beyond 32 bits
    tooWide.insert(tooWide.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x1F});
    std::vector<std::uint8_t> paddedNumber = valid;
    paddedNumber.pop_back();  // the last route (-1, one byte) written again with an empty high byte
    paddedNumber.insert(paddedNumber.end(), {0x81, 0x00});
    std::vector<std::uint8_t> typeThree = valid;
    typeThree[1] = 0 | 2 << 2 | 1 << 4 | 3 << 6;  // seat 3 neither a person, the computer nor empty
    typeThree.insert(typeThree.end(), {1, 1, 1, 1});  // with its four planes parked
    const std::string rows[] = {
        "",
        "!",
        "ludo game",
        "AQ==",
        std::string(200, 'A'),
        changed(0, 0),                        // version 0
        changed(0, 2),                        // version 2
        base64url(typeThree),                 // a player type 3
        changed(2, 2),                        // exact finish neither 0 nor 1
        changed(3 + 7, 6),                    // phase 3
        appended({0}),                        // a byte after the last route
        appended({0x80}),                     // an unfinished varint after it
        base64url(tooWide),                   // a route beyond 32 bits
        base64url(paddedNumber),              // a route padded: one state has one text
        base64url(layout(emptyToMove)),       // the seat to move is empty
        base64url(layout(diceWhileRolling)),  // a dice value while the dice waits
        base64url(layout(noTakeOff)),         // no take-off number
    };
    ASSERT_EQ(valid[3 + 7], 2) << "phase PICK, a one-byte varint, sits after the six flags and the seat to move";
    for (const std::string& text : rows) EXPECT_FALSE(fromCompact(text).has_value()) << text;

    // Every proper beginning of a valid text.
    for (const GameState& state : {picking(), LudoModel::newGame({1, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, true)}) {
        const std::string text = toCompact(state);
        ASSERT_TRUE(fromCompact(text).has_value()) << text;
        for (std::size_t n = 0; n < text.size(); ++n) {
            EXPECT_FALSE(fromCompact(text.substr(0, n)).has_value()) << text.substr(0, n);
        }
    }

    // 29 bytes: the last character carries two bits that pad the last byte; one set makes no encoding.
    const GameState fourComputers = LudoModel::newGame({1, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, true);
    ASSERT_EQ(layout(fourComputers).size() % 3, 2u);
    std::string padded = toCompact(fourComputers);
    padded.back() = kAlphabet[kAlphabet.find(padded.back()) | 1];
    EXPECT_FALSE(fromCompact(padded).has_value()) << padded;
}

}  // namespace
}  // namespace model_test
