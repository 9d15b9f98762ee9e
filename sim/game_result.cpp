/*
 * Derives a game's seed by hashing the run's seed, mixing in the game and stream, and hashing
 * again.
 */
#include "sim/game_result.h"

#include "stage/base/random.h"

namespace sim {

uint64_t gameSeed(uint64_t seed, long index, uint64_t stream) {
    uint64_t state = seed;
    // Streams 0 to 3 of different games stay apart: game 2, stream 1 gives 9.
    uint64_t mixed = stage::splitMix64(state) ^ (static_cast<uint64_t>(index) * 4 + stream);
    return stage::splitMix64(mixed);
}

}  // namespace sim
