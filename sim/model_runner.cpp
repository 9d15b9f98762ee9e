/*
 * Drives the rules model through a whole game, one roll for each pass of the loop. The roll is
 * applied to the state, a plane is picked from what the new state offers, and that pick or a pass
 * is applied in turn. Dice and movers draw from separate generators, so a mover's draw never
 * shifts the later rolls. Each decision goes into the move record, and to the trace when one is
 * set.
 */
#include "sim/model_runner.h"

#include <bit>
#include <stdexcept>

#include "game/model/ComputerPlayer.h"
#include "game/model/GameStep.h"
#include "stage/base/random.h"

namespace sim {

namespace {

using LudoModel::Action;
using LudoModel::GameState;

// The mover's plane: the offered planes in plane-index order, as the screen runner lists the selectable ones; it
// draws only when something is offered, as the screen runner taps only then.
int moverPick(SeatKind kind, unsigned offered, stage::Random& mover) {
    if (offered == 0) return -1;
    const int count = std::popcount(offered);
    // First takes the lowest offered plane and draws nothing from the generator.
    int skip = kind == SeatKind::First ? 0 : static_cast<int>(mover.below(static_cast<uint64_t>(count)));
    for (int plane = 0; plane < LudoRules::PLANES_PER_SEAT; ++plane) {
        // skip falls only at offered planes: with planes 1 and 3 offered and skip 1, plane 1 uses
        // it up and plane 3 is returned.
        if ((offered & (1u << plane)) != 0 && skip-- == 0) return plane;
    }
    return -1;
}

// Both halves of a roll, the dice and the choice, pass through here. A refusal throws with the
// board and dice in the message, so the game cannot go on from a bad state.
GameState play(const GameState& state, const Action& action, long index, int roll) {
    LudoModel::StepResult result = LudoModel::step(state, action);
    if (!result.accepted()) {
        throw std::logic_error("game " + std::to_string(index) + ", roll " + std::to_string(roll) +
                               ": the model refused its own choice (" + LudoModel::rejectionText(result.rejection) +
                               ") on " + LudoModel::toBoardText(state) + " with dice " + std::to_string(state.dice));
    }
    return std::move(result.state);
}

}  // namespace

GameResult playModelGame(const Options& options, long index, const MoveTrace& trace) {
    GameResult result;
    result.index = index;
    const std::array<SeatKind, 4> seats = seatsOfGame(options, index);
    std::array<int, LudoRules::SEATS> types{};
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) types[seat] = playerTypeOf(seats[seat]);
    std::array<int, 6> flyNumbers{};
    // Entries are indexed by dice number less one: a take-off on 6 sets entry 5.
    for (int number : options.takeOff) flyNumbers[number - 1] = 1;
    GameState state = LudoModel::newGame(types, flyNumbers, options.exactFinish);

    // One generator each, as the screen's dice and its runner's movers: RandomDice::drawNumber is between(1, 6).
    stage::Random dice(gameSeed(options.seed, index, 0));
    stage::Random mover(gameSeed(options.seed, index, 1));
    MoveRecord record;
    int lastSeat = -1;
    while (state.phase != LudoModel::Phase::OVER) {
        // Tested before the roll, so a game never exceeds maxRolls.
        if (result.rolls >= options.maxRolls) {
            result.stalled = 1;
            break;
        }
        // Read before the roll is applied, since a step may change the current seat. Rolls by
        // seats 0, 0, 1 count as two turns.
        const int seat = state.current;
        if (seat != lastSeat) {
            ++result.turns;
            lastSeat = seat;
        }
        TracedMove traced;
        if (trace) traced.board = LudoModel::toBoardText(state);
        const int roll = dice.between(1, 6);
        ++result.rolls;
        state = play(state, Action::roll(roll), index, result.rolls);

        const SeatKind kind = seats[static_cast<std::size_t>(seat)];
        // The state already holds the roll here, and the choice depends on it.
        const int plane = kind == SeatKind::Computer ? LudoModel::choosePlane(state)
                                                     : moverPick(kind, LudoModel::offeredPlanes(state), mover);
        record.add(seat, roll, plane);
        if (trace) {
            traced.seat = seat;
            traced.roll = roll;
            traced.plane = plane;
            trace(traced);
        }
        state = play(state, plane >= 0 ? Action::pick(plane) : Action::pass(), index, result.rolls);
    }
    result.winner = state.winner;
    result.recorded = record.size();
    result.digest = record.digest();
    return result;
}

}  // namespace sim
