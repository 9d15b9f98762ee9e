/*
 * Plays the game one action at a time: step takes a state and an action and gives back a new
 * state, the events that led to it, or a reason for refusal. A turn is a ROLL, then a PICK of an
 * offered plane, or a PASS when none is offered. A pick runs through movePlane, which walks the
 * route, lets arrive settle jumps, knock-outs and stacks on the landing square, and closes with
 * endTurn unless the game is won. Events are appended in the order things happen, so they can be
 * replayed as a story of the move.
 */
#include "game/model/GameStep.h"

#include <map>

using namespace LudoRules;

namespace LudoModel {

const char* rejectionText(Rejection rejection) {
    switch (rejection) {
        case Rejection::NONE: return "accepted";
        case Rejection::BROKEN_STATE: return "broken state";
        case Rejection::GAME_OVER: return "game over";
        case Rejection::WRONG_PHASE: return "wrong phase";
        case Rejection::DICE_OUT_OF_RANGE: return "dice value out of range";
        case Rejection::PLANE_OUT_OF_RANGE: return "plane out of range";
        case Rejection::PLANE_NOT_OFFERED: return "plane not offered";
        case Rejection::PLANE_CAN_MOVE: return "a plane can move";
        case Rejection::UNKNOWN_ACTION: return "unknown action";
    }
    // Reached for a number cast to Rejection that matches no case above.
    return "unknown rejection";
}

// Gives the first event of the kind, or null. The pointer leads into `events`, so it must not
// outlive the outcome or a change to that list.
const Event* Outcome::find(EventKind kind) const {
    for (const Event& event : events) {
        if (event.kind == kind) return &event;
    }
    return nullptr;
}

// Lists the squares walked one by one; where a jump lands is not among them, since jumps have
// their own event kinds.
std::vector<int> Outcome::squares() const {
    std::vector<int> squares;
    for (const Event& event : events) {
        if (event.kind == EventKind::STEP) squares.push_back(event.to);
    }
    return squares;
}

// Bit j of the result stands for plane j; 0 means that the turn can only be passed. A person with
// planes 0 and 1 on one square and 2 and 3 parked gets 0b1110 on a take-off number, and 0b0010 on
// another.
unsigned offeredPlanes(const GameState& state) {
    if (state.phase != Phase::PICK || !state.occupied(state.current)) return 0;
    const int seat = state.current;
    const bool canFly = state.isFlyNumber(state.dice);
    const bool person = state.playerTypes[seat] == PLAYER_PERSON;
    unsigned offer = 0;
    // Of several planes of a person on one square only the last one met (the highest plane index) is offered.
    std::map<int, int> bySquare;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        const int r = state.routes[seat][j];
        if (isOnSquare(r)) {
            if (person) {
                bySquare[ROUTE_GRID[seat][r]] = j;
            } else {
                // A computer is offered every plane of a stack: choosePlane keeps the lower index
                // on a tie, and that pick would be refused if only the highest were offered.
                offer |= 1u << j;
            }
        } else if (canFly && r < 0) {
            offer |= 1u << j;
        }
    }
    for (const auto& [grid, plane] : bySquare) offer |= 1u << plane;
    return offer;
}

namespace {

Event event(EventKind kind, int seat, int plane = -1, int from = 0, int to = 0, std::uint16_t keys = 0) {
    return {kind, seat, plane, from, to, keys};
}

}  // namespace

// A square holds one seat's planes unless a stored text crowded it with two: then the other seat's planes are
// knocked out and the mover stacks with its own, as on any other square.
void arrive(GameState& state, int seat, int plane, bool jumpAllowed, Outcome& outcome) {
    // The jump is settled first, so planes on the square it starts from are neither knocked out
    // nor stacked with. The second call forbids jumping, which limits a move to one jump and ends
    // the recursion.
    const int r = state.routes[seat][plane];
    if (jumpAllowed) {
        const JumpResult jump = jumpFrom(seat, r, JumpReach::RING_BEFORE_HOME);
        if (jump.jump != Jump::NONE) {
            outcome.events.push_back(event(jump.jump == Jump::SHORTCUT ? EventKind::SHORTCUT : EventKind::COLOUR_JUMP,
                                           seat, plane, r, jump.to));
            state.routes[seat][plane] = jump.to;
            arrive(state, seat, plane, false, outcome);
            return;
        }
    }
    const int grid = state.gridOf(seat, plane);
    // Without this return, -1 would equal the gridOf of every parked plane and the loop would
    // treat them as standing here.
    if (grid < 0) return;
    std::uint16_t own = 0;
    // A key is seat * 4 + plane, so the sixteen planes fit the 16 bits of `own`: plane 1 of seat 2
    // is key 9, bit 512.
    for (int key = 0; key < SEATS * PLANES_PER_SEAT; ++key) {
        const int s = key / PLANES_PER_SEAT;
        const int j = key % PLANES_PER_SEAT;
        if ((s == seat && j == plane) || state.gridOf(s, j) != grid) continue;
        if (s == seat) {
            own |= static_cast<std::uint16_t>(1u << key);
            continue;
        }
        // The event must be written before the route is overwritten, as it records where the plane
        // stood.
        outcome.events.push_back(event(EventKind::KNOCKED_OUT, s, j, state.routes[s][j], ROUTE_PARKED));
        state.routes[s][j] = ROUTE_PARKED;
    }
    if (own != 0) {
        const auto stack = static_cast<std::uint16_t>(own | (1u << planeKey(seat, plane)));
        outcome.events.push_back(event(EventKind::STACKED, seat, plane, r, r, stack));
    }
}

// A six keeps the seat, whatever the move did; any other number passes it on.
void endTurn(GameState& state, Outcome& outcome) {
    // The dice is read here and cleared below, so the order matters. A pass comes through here
    // too: a six that moves nothing still earns another roll.
    if (state.dice == 6) {
        outcome.events.push_back(event(EventKind::EXTRA_ROLL, state.current));
    } else {
        state.current = nextSeat(state, state.current);
        // Names the seat that moves next, which is the same seat again when no other is occupied.
        outcome.events.push_back(event(EventKind::NEXT_SEAT, state.current));
    }
    state.phase = Phase::ROLL;
    state.dice = -1;
}

namespace {

// The direction of a walk's step from `from` to `to`.
int direction(int from, int to) { return to > from ? 1 : -1; }

}  // namespace

// Works on a copy and returns it unchanged, without events, when the arguments do not fit. Whether
// the plane may be moved by this roll is not tested here; step does so through offeredPlanes.
GameState movePlane(const GameState& before, int plane, Outcome& outcome) {
    GameState state = before;
    const int seat = state.current;
    if (!state.occupied(seat) || plane < 0 || plane >= PLANES_PER_SEAT || state.dice < 1) return state;
    int start = state.routes[seat][plane];
    if (start < 0) {
        outcome.events.push_back(event(EventKind::TAKE_OFF, seat, plane, start, ROUTE_TAKE_OFF));
        // A stored text may park a plane on any negative number; the walk needs the one regular
        // start. The event above keeps the number as it was.
        start = ROUTE_PARKED;
    }
    const Walk walk = walkRoute(
        seat, start, state.dice, state.exactFinish, [&state, seat](int r) { return state.isBlocked(seat, r); },
        JumpReach::RING_BEFORE_HOME);
    int at = start;
    // Each square gives a STEP, followed by a turn event if the next step goes the other way. From
    // 29 over 30, 31 and back to 30, the turn is reported at 31, after its STEP.
    for (std::size_t k = 0; k < walk.squares.size(); ++k) {
        const int to = walk.squares[k];
        outcome.events.push_back(event(EventKind::STEP, seat, plane, at, to));
        // A turn shows where the walk goes on the other way: the square after this one lies behind it.
        if (k + 1 < walk.squares.size() && direction(at, to) != direction(to, walk.squares[k + 1])) {
            const EventKind turn = to == ROUTE_LAST_SQUARE ? EventKind::BOUNCE
                                   : to == ROUTE_TAKE_OFF && direction(to, walk.squares[k + 1]) > 0
                                       ? EventKind::TURN_FORWARD
                                       : EventKind::TURN_BACK;
            outcome.events.push_back(event(turn, seat, plane, at, to));
        }
        at = to;
    }
    if (walk.finished()) {
        state.routes[seat][plane] = ROUTE_FINISHED;
        outcome.events.push_back(event(EventKind::FLOWN_HOME, seat, plane, at, ROUTE_FINISHED));
        // Tested before the turn is ended, so a winning six gives no extra roll. The dice is
        // cleared by hand because endTurn is skipped and brokenInvariant allows no dice value once
        // the game is over.
        if (state.allHome(seat)) {
            state.phase = Phase::OVER;
            state.dice = -1;
            state.winner = seat;
            outcome.events.push_back(event(EventKind::WINNER, seat));
            return state;
        }
    } else {
        // arrive reads the plane's position from the state, so the landing must be stored first.
        state.routes[seat][plane] = walk.landing;
        arrive(state, seat, plane, true, outcome);
    }
    endTurn(state, outcome);
    return state;
}

StepResult step(const GameState& state, const Action& action) {
    StepResult result;
    // Each refusal is made before anything is changed, so a refused action returns the state as it
    // came, with no events.
    result.state = state;
    auto refuse = [&result](Rejection why) {
        result.rejection = why;
        return result;
    };
    if (brokenInvariant(state) != nullptr) return refuse(Rejection::BROKEN_STATE);
    if (state.phase == Phase::OVER) return refuse(Rejection::GAME_OVER);
    switch (action.kind) {
        case ActionKind::ROLL: {
            if (state.phase != Phase::ROLL) return refuse(Rejection::WRONG_PHASE);
            if (action.value < 1 || action.value > 6) return refuse(Rejection::DICE_OUT_OF_RANGE);
            result.state.phase = Phase::PICK;
            result.state.dice = action.value;
            result.outcome.events.push_back(event(EventKind::ROLLED, state.current, -1, 0, action.value));
            // Has to ask the new state: offeredPlanes gives 0 outside the PICK phase, so the old
            // one would report NO_MOVE on every roll. The phase stays PICK even then, and a PASS
            // must follow.
            if (offeredPlanes(result.state) == 0)
                result.outcome.events.push_back(event(EventKind::NO_MOVE, state.current));
            return result;
        }
        case ActionKind::PICK: {
            if (state.phase != Phase::PICK) return refuse(Rejection::WRONG_PHASE);
            // The range is checked before the value is used as a shift count below.
            if (action.value < 0 || action.value >= PLANES_PER_SEAT) return refuse(Rejection::PLANE_OUT_OF_RANGE);
            if ((offeredPlanes(state) & (1u << action.value)) == 0) return refuse(Rejection::PLANE_NOT_OFFERED);
            result.state = movePlane(state, action.value, result.outcome);
            return result;
        }
        case ActionKind::PASS: {
            if (state.phase != Phase::PICK) return refuse(Rejection::WRONG_PHASE);
            if (offeredPlanes(state) != 0) return refuse(Rejection::PLANE_CAN_MOVE);
            endTurn(result.state, result.outcome);
            return result;
        }
    }
    // Reached when the action's kind is a number outside the three cases.
    return refuse(Rejection::UNKNOWN_ACTION);
}

}  // namespace LudoModel
