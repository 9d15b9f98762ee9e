// The computer player on the model: a one-roll greedy estimate. Every plane on the board walks the roll on paper
// under the rules of the real move, the outcome is scored, and the best is weighed against taking a new plane out.
// The choice uses no randomness; chance comes from the dice alone.
#pragma once

#include <functional>
#include <string>

#include "game/model/GameState.h"

namespace LudoModel {

/// Receives the estimate's log lines ("AI: 撞子->21"); none is written when it is empty.
using LogLine = std::function<void(const std::string& line)>;

/// The estimated score of moving the current seat's `plane` by `state.dice`: route squares gained, +12 from the
/// shortcut square, +4 from a square of the seat's colour (also on route 50, where the real move does not jump),
/// +10 for landing on another seat's planes, +6 for finishing.
int estimateMove(const GameState& state, int plane, const LogLine& log = {});

/// The plane (0..3) the computer moves with `state.dice`, or -1 when none can move: the best-scoring plane on the
/// board (ties to the one further along, then the lower index) unless it scores below the take-off numbers' mean
/// and a parked plane can take off, which then does (the lowest parked index).
int choosePlane(const GameState& state, const LogLine& log = {});

}  // namespace LudoModel
