// Plays whole games in this process: the real game scene on the null renderer and the virtual clock. The engine
// and the module are singletons, so one process plays one game at a time; the simulator forks a worker per job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/sim_options.h"

namespace stage {
class HeadlessHost;
}

namespace sim {

/// One game's outcome. Plain data: the workers send it down a pipe as it stands.
struct GameResult {
    int64_t index = 0;
    int32_t winner = -1;  // the seat with all four planes home; -1 when the game did not end
    int32_t stalled = 0;  // 1: over the time limit, or no roll for a long time (nothing could ever move)
    int32_t turns = 0;    // turns of the seats: a six's extra rolls belong to the same turn
    int32_t rolls = 0;    // rolls of the dice, extra rolls after a six included
    int32_t misses = 0;   // taps on an offered plane that moved another one, or none
    int32_t padding = 0;
    double seconds = 0;  // game time from the game screen's start to the game-over panel (or the stall)
};

/// The seed of game `index` of a run seeded with `seed`, for one `stream` (0 the dice, 1 the random movers).
uint64_t gameSeed(uint64_t seed, long index, uint64_t stream);

class GameRunner {
public:
    /// Boots the engine headless with the resources in `resourcesDir` (ending in '/') and a store in memory.
    explicit GameRunner(const std::string& resourcesDir);
    ~GameRunner();
    GameRunner(const GameRunner&) = delete;
    GameRunner& operator=(const GameRunner&) = delete;

    /// Plays game `index` of the run from a new game screen to its end.
    GameResult play(const Options& options, long index);

private:
    std::unique_ptr<stage::HeadlessHost> host_;
};

}  // namespace sim
