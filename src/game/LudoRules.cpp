#include "game/LudoRules.h"

namespace LudoRules {

// The table is laid out as the board is.
// clang-format off
// Route 0 is the seat's take-off square, 1..50 the ring from its entry square (13 squares further on for each seat),
// 51..56 its home column.
const int ROUTE_GRID[SEATS][ROUTE_LAST_SQUARE + 1] = {
    {0,  // seat 0: take-off square
     39, 40, 41, 42, 43, 44, 45, 46, 47, 48,  // ring
     49, 50, 51, 52, 53, 54, 55,  4,  5,  6,
      7,  8,  9, 10, 11, 12, 13, 14, 15, 16,
     17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
     27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
     74, 75, 76, 77, 78, 79},  // home column
    {1,  // seat 1: take-off square
     52, 53, 54, 55,  4,  5,  6,  7,  8,  9,  // ring
     10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
     20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
     30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
     40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
     56, 57, 58, 59, 60, 61},  // home column
    {2,  // seat 2: take-off square
     13, 14, 15, 16, 17, 18, 19, 20, 21, 22,  // ring
     23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
     33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
     43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
     53, 54, 55,  4,  5,  6,  7,  8,  9, 10,
     62, 63, 64, 65, 66, 67},  // home column
    {3,  // seat 3: take-off square
     26, 27, 28, 29, 30, 31, 32, 33, 34, 35,  // ring
     36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
     46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
      4,  5,  6,  7,  8,  9, 10, 11, 12, 13,
     14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
     68, 69, 70, 71, 72, 73},  // home column
};
// clang-format on

JumpResult jumpFrom(int seat, int routeIndex, JumpReach reach) {
    const int lastFrom = reach == JumpReach::RING_BEFORE_HOME ? LAST_JUMP_ROUTE : ROUTE_LAST_SQUARE - 1;
    if (seat < 0 || seat >= SEATS || routeIndex < ROUTE_TAKE_OFF || routeIndex > lastFrom) {
        return {Jump::NONE, routeIndex};
    }
    const int grid = ROUTE_GRID[seat][routeIndex];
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
