// Plays whole games on the rules model alone: no scene, no clock, nothing of the engine booted, so one process
// plays any number of games and needs no resources. The dice and the movers draw from the screen engine's seeds in
// the screen engine's order, so both engines play the same games.
#pragma once

#include "sim/game_result.h"
#include "sim/sim_options.h"

namespace sim {

/// Plays game `index` of the run from a new game to its winner, or to options.maxRolls rolls (stalled). `trace`,
/// when set, hears every roll. Throws std::logic_error when the model refuses a step its own answers chose.
GameResult playModelGame(const Options& options, long index, const MoveTrace& trace = {});

}  // namespace sim
