// Plays whole games in this process: the real game scene on the null renderer and the virtual clock. The engine
// and the module are singletons, so one process plays one game at a time; the simulator forks a worker per job.
#pragma once

#include <memory>
#include <string>

#include "sim/game_result.h"
#include "sim/sim_options.h"

namespace stage {
class HeadlessHost;
}

namespace sim {

class ScreenRunner {
public:
    /// Boots the engine headless with the resources in `resourcesDir` (ending in '/') and a store in memory.
    explicit ScreenRunner(const std::string& resourcesDir);
    ~ScreenRunner();
    ScreenRunner(const ScreenRunner&) = delete;
    ScreenRunner& operator=(const ScreenRunner&) = delete;

    /// Plays game `index` of the run from a new game screen to its end; `trace`, when set, hears every roll.
    GameResult play(const Options& options, long index, const MoveTrace& trace = {});

private:
    std::unique_ptr<stage::HeadlessHost> host_;
};

}  // namespace sim
