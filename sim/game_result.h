// What one game of a run leaves behind, whichever engine played it, and the seeds every engine plays it from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "sim/move_digest.h"

namespace sim {

/// One game's outcome. Plain data: the workers send it down a pipe as it stands.
struct GameResult {
    int64_t index = 0;
    int32_t winner = -1;   // the seat with all four planes home; -1 when the game did not end
    int32_t stalled = 0;   // 1: over the engine's limit (screen: time, or no roll for long; model: rolls)
    int32_t turns = 0;     // turns of the seats: a six's extra rolls belong to the same turn
    int32_t rolls = 0;     // rolls of the dice, extra rolls after a six included
    int32_t misses = 0;    // screen: taps on an offered plane that moved another one, or none
    int32_t recorded = 0;  // rolls whose decision the move record holds
    double seconds = 0;    // screen: game time from the game screen's start to the game-over panel (or the stall)
    Digest digest{};       // of the game's move record
};
static_assert(std::is_trivially_copyable_v<GameResult>);

/// The seed of game `index` of a run seeded with `seed`, for one `stream` (0 the dice, 1 the random movers).
uint64_t gameSeed(uint64_t seed, long index, uint64_t stream);

/// One roll as a trace prints it: the board text before the roll (LudoModel::toBoardText), the seat, the roll and
/// the plane moved, -1 for a pass.
struct TracedMove {
    std::string board;
    int seat = -1;
    int roll = 0;
    int plane = -1;
};
using MoveTrace = std::function<void(const TracedMove& move)>;

}  // namespace sim
