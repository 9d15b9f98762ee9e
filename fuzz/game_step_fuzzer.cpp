// Arbitrary bytes as a game on the rules model and a run of actions on it. The game is either a stored board text
// or one played from a new game; the actions are of any kind and value. After every step the state must still be
// one the rules can reach, a refusal must leave it untouched, what must be accepted is, and the saved forms must
// give it back.
//
// Input: a first byte that is even reads a board text: the bytes up to '\n', then a byte whose low bit is the exact
// finish. An odd first byte plays from a new game: a byte of player types (two bits a seat), a byte of take-off
// flags (bits 0..5) and the exact finish (bit 6), four bytes of seed, and a byte that times 8 is the number of
// legal steps played. Then pairs of bytes, each an action: a kind and a value.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "game/model/ComputerPlayer.h"
#include "game/model/GameState.h"
#include "game/model/GameStep.h"

namespace {

using namespace LudoModel;
using LudoRules::PLANES_PER_SEAT;
using LudoRules::SEATS;

constexpr int kMaxActions = 2048;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "game_step_fuzzer: %s\n", what);
    std::abort();
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return empty() ? 0 : data_[at_++]; }
    std::string upTo(char separator) {
        std::string text;
        while (!empty() && data_[at_] != static_cast<std::uint8_t>(separator)) text += static_cast<char>(data_[at_++]);
        if (!empty()) ++at_;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// splitmix64: long games from a few bytes of seed.
struct Random {
    std::uint64_t state;
    unsigned next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<unsigned>((z ^ (z >> 31)) >> 32);
    }
};

/// An action the rules allow: a roll, a pass when nothing is offered, the computer's own choice, or one of the
/// planes offered to a person.
Action legalAction(const GameState& state, unsigned choice) {
    if (state.phase != Phase::PICK) return Action::roll(static_cast<int>(choice % 6) + 1);
    const unsigned offered = offeredPlanes(state);
    if (offered == 0) return Action::pass();
    if (state.playerTypes[state.current] == LudoRules::PLAYER_COMPUTER) return Action::pick(choosePlane(state));
    const int count = __builtin_popcount(offered);
    int nth = static_cast<int>(choice % static_cast<unsigned>(count));
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (((offered >> j) & 1u) != 0 && nth-- == 0) return Action::pick(j);
    }
    return Action::pass();
}

/// Mostly values near the valid ones, now and then one far outside.
int valueFrom(std::uint8_t byte, ActionKind kind) {
    static constexpr int kFar[] = {INT_MIN, INT_MAX, -1000, 1000, 256, -256, 8, -8, 65, -2, 57, 16, 5, 0, 6, 1};
    if (byte >= 0xF0) return kFar[byte & 0x0F];
    return kind == ActionKind::ROLL ? byte % 8 : byte % 6 - 1;
}

Action actionFrom(Bytes& in, const GameState& state) {
    const std::uint8_t kind = in.next();
    const std::uint8_t value = in.next();
    switch (kind % 8) {
        case 0:
        case 1: return Action::roll(valueFrom(value, ActionKind::ROLL));
        case 2:
        case 3: return Action::pick(valueFrom(value, ActionKind::PICK));
        case 4: return Action::pass();
        case 5: return Action{static_cast<ActionKind>(3 + value % 253), valueFrom(value, ActionKind::PICK)};
        default: return legalAction(state, value);
    }
}

bool sameSeatsAndPlanes(const GameState& a, const GameState& b) {
    return a.playerTypes == b.playerTypes && a.flyNumbers == b.flyNumbers && a.routes == b.routes &&
           a.current == b.current;
}

/// What holds of every state the rules can reach.
void checkState(const GameState& s) {
    require(brokenInvariant(s) == nullptr, "a broken invariant");
    for (int seat = 0; seat < SEATS; ++seat) {
        if (s.occupied(seat)) continue;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) require(s.routes[seat][j] == LudoRules::ROUTE_PARKED, "an empty seat's plane");
    }
    require(s.occupied(s.current), "the seat to move is empty");
    require((s.winner >= 0) == (s.phase == Phase::OVER), "a winner outside the game's end, or an end without one");
    if (s.winner >= 0) {
        for (int j = 0; j < PLANES_PER_SEAT; ++j) {
            require(s.routes[s.winner][j] == LudoRules::ROUTE_FINISHED, "a winner with a plane short of home");
        }
    }
    const std::optional<GameState> compact = fromCompact(toCompact(s));
    require(compact.has_value() && *compact == s, "the compact form does not give the state back");
    // Until somebody wins some seat can still win, so a game of two seats or more is one the board reads again.
    int seats = 0;
    for (int seat = 0; seat < SEATS; ++seat) seats += s.occupied(seat) ? 1 : 0;
    if (s.phase != Phase::OVER && seats >= 2) {
        const std::optional<GameState> text = fromBoardText(toBoardText(s), s.exactFinish);
        require(text.has_value() && sameSeatsAndPlanes(*text, s), "the board text does not give the game back");
    }
    const unsigned offered = offeredPlanes(s);
    require(s.phase == Phase::PICK || offered == 0, "planes offered outside a pick");
    if (s.phase == Phase::PICK) {
        const int chosen = choosePlane(s);
        require((chosen < 0) == (offered == 0), "the computer's choice and the offer disagree on a move");
        if (s.playerTypes[s.current] == LudoRules::PLAYER_COMPUTER && chosen >= 0) {
            require(((offered >> chosen) & 1u) != 0, "the computer chose a plane it is not offered");
        }
    }
}

/// What holds of every step from a state the rules can reach.
void checkStep(const GameState& before, const Action& action, const StepResult& result) {
    const bool valid = brokenInvariant(before) == nullptr;
    if (!result.accepted()) {
        require(result.state == before, "a refusal changed the state");
        require(result.outcome.events.empty(), "a refusal with events");
        require(valid || result.rejection == Rejection::BROKEN_STATE, "a broken state refused for another reason");
    }
    if (!valid) {
        require(!result.accepted(), "an action played on a broken state");
        return;
    }
    const unsigned offered = offeredPlanes(before);
    const bool known = action.kind == ActionKind::ROLL || action.kind == ActionKind::PICK ||
                       action.kind == ActionKind::PASS;
    bool mustAccept = false;
    if (before.phase == Phase::OVER) {
        require(result.rejection == Rejection::GAME_OVER, "an action after the game not refused as such");
    } else if (!known) {
        require(result.rejection == Rejection::UNKNOWN_ACTION, "an unknown action not refused as such");
    } else if ((action.kind == ActionKind::ROLL) != (before.phase == Phase::ROLL)) {
        require(result.rejection == Rejection::WRONG_PHASE, "an action out of its phase not refused as such");
    } else if (action.kind == ActionKind::ROLL) {
        mustAccept = action.value >= 1 && action.value <= 6;
    } else if (action.kind == ActionKind::PICK) {
        mustAccept = action.value >= 0 && action.value < PLANES_PER_SEAT && ((offered >> action.value) & 1u) != 0;
    } else {
        mustAccept = offered == 0;
    }
    require(result.accepted() == mustAccept, "an action accepted or refused against the rules");
    if (!result.accepted()) return;

    const GameState& after = result.state;
    checkState(after);
    require(!(after == before), "an accepted action changed nothing");
    require(!result.outcome.events.empty(), "an accepted action without events");
    require(after.playerTypes == before.playerTypes && after.flyNumbers == before.flyNumbers &&
                after.exactFinish == before.exactFinish,
            "a step changed the seats or the rules");
    for (int seat = 0; seat < SEATS; ++seat) {
        for (int j = 0; j < PLANES_PER_SEAT; ++j) {
            const int r = after.routes[seat][j];
            require(r == before.routes[seat][j] || (r >= LudoRules::ROUTE_PARKED && r <= LudoRules::ROUTE_FINISHED),
                    "a move made a route index outside -1..57");
        }
    }
    if (action.kind != ActionKind::PICK) {
        require(after.routes == before.routes, "a roll or a pass moved a plane");
    }
    if (action.kind == ActionKind::ROLL) {
        require(after.phase == Phase::PICK && after.dice == action.value && after.current == before.current,
                "a roll that does not wait for its pick");
        return;
    }
    const Event& last = result.outcome.events.back();
    require(last.kind == EventKind::WINNER || last.kind == EventKind::EXTRA_ROLL || last.kind == EventKind::NEXT_SEAT,
            "a turn that does not end");
    require(last.seat == after.current, "the turn's end names another seat");
    require((last.kind == EventKind::WINNER) == (after.phase == Phase::OVER), "a winner without the game's end");
    require((last.kind == EventKind::EXTRA_ROLL) == (before.dice == 6 && after.phase != Phase::OVER),
            "a six without an extra roll, or an extra roll without a six");
    for (const Event& e : result.outcome.events) {
        if (e.kind == EventKind::STACKED) {
            require((e.keys & ~(0xFu << (PLANES_PER_SEAT * before.current))) == 0, "another seat's plane stacked");
        }
        if (e.kind != EventKind::KNOCKED_OUT) continue;
        require(e.seat != before.current, "a plane knocked out by its own seat");
        require(e.seat >= 0 && e.seat < SEATS && e.plane >= 0 && e.plane < PLANES_PER_SEAT, "a knock-out of no plane");
        require(before.routes[e.seat][e.plane] == e.from && after.routes[e.seat][e.plane] == LudoRules::ROUTE_PARKED,
                "a knock-out that does not send the plane from its square to its park");
    }
}

GameState play(const GameState& state, const Action& action) {
    const StepResult result = step(state, action);
    checkStep(state, action, result);
    return result.state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const bool fromText = (in.next() & 1) == 0;
    GameState state;
    if (fromText) {
        const std::string text = in.upTo('\n');
        const bool exactFinish = (in.next() & 1) != 0;
        const std::optional<GameState> read = fromBoardText(text, exactFinish);
        if (!read) return 0;
        state = *read;
        require(state.phase == Phase::ROLL && state.exactFinish == exactFinish, "a text read into a game under way");
        checkState(state);
    } else {
        const std::uint8_t types = in.next();
        const std::uint8_t rules = in.next();
        std::array<int, SEATS> players{};
        for (int seat = 0; seat < SEATS; ++seat) players[seat] = (types >> (2 * seat)) & 3;
        std::array<int, 6> flags{};
        for (int k = 0; k < 6; ++k) flags[k] = (rules >> k) & 1;
        state = newGame(players, flags, (rules & 0x40) != 0);
        Random random{0};
        for (int k = 0; k < 4; ++k) random.state = random.state << 8 | in.next();
        const int steps = in.next() * 8;  // up to 2040: most games end before
        // Seat types of 3 or no take-off number make a broken game, on which every action must be refused.
        if (brokenInvariant(state) == nullptr) {
            checkState(state);
            for (int k = 0; k < steps && state.phase != Phase::OVER; ++k) {
                state = play(state, legalAction(state, random.next()));
            }
        }
    }
    for (int k = 0; k < kMaxActions && !in.empty(); ++k) state = play(state, actionFrom(in, state));
    return 0;
}
