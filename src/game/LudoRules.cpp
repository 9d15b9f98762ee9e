#include "game/LudoRules.h"

#include "game/LudoBoard.h"

namespace LudoRules {

JumpResult jumpFrom(int seat, int routeIndex, JumpReach reach) {
    const int lastFrom = reach == JumpReach::RING_BEFORE_HOME ? LAST_JUMP_ROUTE : ROUTE_LAST_SQUARE - 1;
    if (seat < 0 || seat >= SEATS || routeIndex < ROUTE_TAKE_OFF || routeIndex > lastFrom) {
        return {Jump::NONE, routeIndex};
    }
    const int grid = LudoBoard::ROUTE_GRID[seat][routeIndex];
    if (grid == shortcutGrid(seat)) return {Jump::SHORTCUT, routeIndex + SHORTCUT_JUMP};
    if (gridColour(grid) == seat) return {Jump::COLOUR, routeIndex + COLOUR_JUMP};
    return {Jump::NONE, routeIndex};
}

Walk walkRoute(int seat, int start, int steps, bool strictFinish, const std::function<bool(int routeIndex)>& blocked,
               JumpReach reach) {
    Walk walk;
    walk.landing = start;
    walk.jump = {Jump::NONE, start};
    if (steps < 1 || start > ROUTE_LAST_SQUARE) return walk;
    if (start == ROUTE_LAST_SQUARE) {
        // Only a stored text rests a plane on the final square: it has made it and flies home.
        walk.landing = ROUTE_FINISHED;
        walk.jump.to = ROUTE_FINISHED;
        return walk;
    }
    int pos = start;
    // A take-off always ends on the take-off square, whatever the dice showed.
    int left = start < ROUTE_TAKE_OFF ? 1 : steps;
    if (start < ROUTE_TAKE_OFF) pos = ROUTE_PARKED;
    bool forward = true;
    while (left > 0) {
        --left;
        pos += forward ? 1 : -1;
        walk.squares.push_back(pos);
        if (pos == ROUTE_LAST_SQUARE) {
            if (!strictFinish || left == 0) {
                walk.landing = ROUTE_FINISHED;  // unused steps are dropped
                walk.jump.to = ROUTE_FINISHED;
                return walk;
            }
            forward = false;  // bounce back and walk the surplus backwards
            continue;
        }
        // The last step is never tested: a move that ends on a blockade lands on it.
        if (left == 0) break;
        if (blocked && blocked(pos)) {
            forward = !forward;
        } else if (!forward && pos == ROUTE_TAKE_OFF) {
            forward = true;
        }
    }
    walk.landing = pos;
    walk.jump = jumpFrom(seat, pos, reach);
    return walk;
}

}  // namespace LudoRules
