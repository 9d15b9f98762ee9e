// The one way a game changes: step(state, action) gives the next state and what happened on the way, in the order
// a view shows it, or refuses the action with a reason and leaves the state as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "game/model/GameState.h"

namespace LudoModel {

enum class ActionKind : std::uint8_t {
    /// The seat to move rolled `value` (1..6).
    ROLL = 0,
    /// The seat to move moves its plane `value` (0..3) by the roll.
    PICK = 1,
    /// The roll offers no plane: the turn ends without a move.
    PASS = 2,
};

struct Action {
    ActionKind kind = ActionKind::ROLL;
    int value = 0;

    static Action roll(int number) { return {ActionKind::ROLL, number}; }
    static Action pick(int plane) { return {ActionKind::PICK, plane}; }
    static Action pass() { return {ActionKind::PASS, 0}; }
    bool operator==(const Action&) const = default;
};

/// Why an action was refused.
enum class Rejection : std::uint8_t {
    NONE = 0,
    /// The state itself breaks an invariant (brokenInvariant): nothing is played on it.
    BROKEN_STATE,
    GAME_OVER,
    /// A roll while a roll waits for its pick, or a pick or pass while the dice waits.
    WRONG_PHASE,
    DICE_OUT_OF_RANGE,
    PLANE_OUT_OF_RANGE,
    PLANE_NOT_OFFERED,
    /// A pass while some plane is offered.
    PLANE_CAN_MOVE,
    UNKNOWN_ACTION,
};
/// A short English reason, for logs and the network ("plane not offered").
const char* rejectionText(Rejection rejection);

enum class EventKind : std::uint8_t {
    /// `seat` rolled `to`.
    ROLLED,
    /// The roll offers no plane of `seat`: only a pass can follow.
    NO_MOVE,
    /// `plane` leaves its park (`from`, below 0) for its take-off square.
    TAKE_OFF,
    /// `plane` steps from route index `from` onto `to`.
    STEP,
    /// Two or more planes of other seats on `to` turn the walk round there.
    TURN_BACK,
    /// Walking back onto the take-off square `to` turns the walk forward again.
    TURN_FORWARD,
    /// The final square `to` is reached with steps left under the exact finish: the rest is walked back.
    BOUNCE,
    /// Landing on a square of its own colour: `plane` flies from `from` to `to`.
    COLOUR_JUMP,
    /// Landing on its shortcut square: `plane` flies across from `from` to `to`.
    SHORTCUT,
    /// `plane` comes to rest on `to` with planes of its own seat: `keys` holds every plane of the stack
    /// (bit seat x 4 + plane index).
    STACKED,
    /// `seat`'s `plane`, on route index `from`, is sent back to its park.
    KNOCKED_OUT,
    /// `plane` reached the end (from `from`) and flies home: route index ROUTE_FINISHED.
    FLOWN_HOME,
    /// The roll was a six: `seat` rolls again.
    EXTRA_ROLL,
    /// The turn passes to `seat`.
    NEXT_SEAT,
    /// `seat` has all four planes home: the game is over.
    WINNER,
};

struct Event {
    EventKind kind = EventKind::ROLLED;
    int seat = -1;
    int plane = -1;
    int from = 0;
    int to = 0;
    std::uint16_t keys = 0;
    bool operator==(const Event&) const = default;
};

/// What an action did, in order.
struct Outcome {
    std::vector<Event> events;

    /// The first event of a kind, or null.
    const Event* find(EventKind kind) const;
    bool has(EventKind kind) const { return find(kind) != nullptr; }
    /// The route indices the moving plane stepped on, in order.
    std::vector<int> squares() const;
};

struct StepResult {
    Rejection rejection = Rejection::NONE;
    /// The state after the action; the given state unchanged when it was refused.
    GameState state;
    Outcome outcome;

    bool accepted() const { return rejection == Rejection::NONE; }
};

/// The one step function.
/// - ROLL, in the ROLL phase with a value 1..6: the PICK phase with that dice; NO_MOVE when nothing is offered.
/// - PICK, in the PICK phase, of an offered plane: the move (walk, jump, knock-out or stack, flight home), then the
///   winner, or the extra roll of a six, or the next seat; the ROLL phase follows unless the game is over.
/// - PASS, in the PICK phase when nothing is offered: the extra roll of a six, or the next seat.
StepResult step(const GameState& state, const Action& action);

/// The planes of the seat to move that its roll offers, as a bit mask of plane indices (0 outside the PICK phase).
/// A parked plane on a take-off number, and any plane on a square. A person is offered one plane of several on a
/// square (the highest plane index); the computer may pick any of them.
unsigned offeredPlanes(const GameState& state);

/// The move of the current seat's `plane` by `state.dice` (any number of steps from 1), without asking whether it
/// is offered: every rule of the walk and the landing, and the end of the turn; the state after it, and its events
/// appended to `outcome`. What step uses for an offered pick; a view that moves a plane by hand gets the same rules
/// from it. Nothing happens without a dice value or with a plane or seat that is not in play.
GameState movePlane(const GameState& state, int plane, Outcome& outcome);

/// The landing rules where `seat`'s `plane` stands now: a jump (when `jumpAllowed`) and the landing after it, then
/// every other seat's plane on the square knocked out and a stack with its own. The part of movePlane after the
/// walk.
void arrive(GameState& state, int seat, int plane, bool jumpAllowed, Outcome& outcome);

/// The end of the current seat's turn: the extra roll of a six, or the next seat; then the ROLL phase.
void endTurn(GameState& state, Outcome& outcome);

}  // namespace LudoModel
