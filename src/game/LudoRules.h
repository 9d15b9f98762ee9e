// The board's rules as numbers, the route table and one pure function: the route indices a plane can have, the
// seats and their player types, the jumps, and the walk of a dice move. No node, no state: the board's moving plane and
// the computer's estimate both walk through walkRoute, so the two cannot drift apart.
#pragma once

#include <functional>
#include <vector>

namespace LudoRules {

// ---- Route indices (a seat's positions 0..56 of LudoBoard::ROUTE_GRID, plus the two off-board states). ----

/// In the park: not on any square.
inline constexpr int ROUTE_PARKED = -1;
/// The seat's take-off square, where every plane enters its route.
inline constexpr int ROUTE_TAKE_OFF = 0;
/// The last ring square; the home column follows, so the real move never jumps from here.
inline constexpr int ROUTE_LAST_RING = 50;
/// The final square at the end of the home column: reaching it flies the plane home.
inline constexpr int ROUTE_LAST_SQUARE = 56;
/// Flown home: the plane stands in its park with the finished mark.
inline constexpr int ROUTE_FINISHED = 57;

/// Whether a route index stands for a square of the board (0..56), rather than the park or home.
constexpr bool isOnSquare(int routeIndex) { return routeIndex >= ROUTE_TAKE_OFF && routeIndex <= ROUTE_LAST_SQUARE; }

// ---- Seats and players. ----

/// Seats 0..3 (green, red, yellow, blue), four planes each; a plane key is seat x PLANES_PER_SEAT + plane index.
inline constexpr int SEATS = 4;
inline constexpr int PLANES_PER_SEAT = 4;
/// The board's squares: take-off squares 0..3, the ring 4..55, the home columns 56..79.
inline constexpr int GRID_SQUARES = 80;
/// The grid index (0..79) of each seat's route positions 0..56: take-off square, 50 ring squares, home column.
extern const int ROUTE_GRID[SEATS][ROUTE_LAST_SQUARE + 1];
/// Ring squares per seat: each seat's entry, colours and shortcut lie this many squares after the previous seat's.
inline constexpr int RING_SQUARES_PER_SEAT = 13;
/// The key the board stores a plane under.
constexpr int planeKey(int seat, int planeIndex) { return seat * PLANES_PER_SEAT + planeIndex; }

/// Who plays a seat, as the store and the settings' seat toggles number them.
enum PlayerType : int { PLAYER_PERSON = 0, PLAYER_COMPUTER = 1, PLAYER_EMPTY = 2 };
/// The seats of the first run (and of a stored record with every seat empty): green a person, yellow the computer.
inline constexpr int FIRST_RUN_PLAYERS[SEATS] = {PLAYER_PERSON, PLAYER_EMPTY, PLAYER_COMPUTER, PLAYER_EMPTY};
/// The board's player type for a seat outside 0..3 (-1 before the first turn): nobody plays there.
inline constexpr PlayerType BOARD_NO_SEAT_PLAYER = PLAYER_EMPTY;
/// The store's player type for a seat outside 0..3: it has always answered a person.
inline constexpr PlayerType STORE_NO_SEAT_PLAYER = PLAYER_PERSON;

// ---- Jumps, in route squares. ----

/// From a ring square of the seat's own colour to the next one (every fourth ring square has each colour).
inline constexpr int COLOUR_JUMP = 4;
/// The shortcut across the board from the seat's shortcut square.
inline constexpr int SHORTCUT_JUMP = 12;
/// The real move jumps only on landing on ring squares 1..49.
inline constexpr int LAST_JUMP_ROUTE = ROUTE_LAST_RING - 1;

/// The seat colour (grid mod 4) of a ring square, grids 4..55; -1 for a take-off square or a home column.
constexpr int gridColour(int grid) { return grid >= 4 && grid <= 55 ? grid % 4 : -1; }
/// The grid index of a seat's shortcut square (the ring square where the shortcut starts).
constexpr int shortcutGrid(int seat) { return RING_SQUARES_PER_SEAT * seat + 4; }

/// Which landing squares a walk tries for a jump.
enum class JumpReach {
    /// The real move: ring squares 1..49 only.
    RING_BEFORE_HOME,
    /// The computer's estimate credits a jump on every landing square below 56, so route 50 earns a colour jump
    /// that the real move does not make.
    BELOW_LAST_SQUARE,
};

enum class Jump { NONE, COLOUR, SHORTCUT };

/// The jump from landing on `routeIndex` of `seat`'s route, and the route index it ends on (`routeIndex` when none).
struct JumpResult {
    Jump jump = Jump::NONE;
    int to = ROUTE_PARKED;
};
JumpResult jumpFrom(int seat, int routeIndex, JumpReach reach);

/// What a dice move of one plane does, square by square.
struct Walk {
    /// The route indices stepped on in order, the last one where the walk stops; empty when the plane flies home
    /// from the final square at once (or does not move at all).
    std::vector<int> squares;
    /// The route index where the walk ends before any jump: ROUTE_FINISHED when it flies home, the start when it
    /// does not move.
    int landing = ROUTE_PARKED;
    /// The jump from the landing square (none after a flight home).
    JumpResult jump;

    bool finished() const { return landing == ROUTE_FINISHED; }
};

/// The walk of `seat`'s plane from route index `start` by `steps` single steps. A parked plane takes off onto its
/// take-off square whatever the roll; a plane on the final square flies home at once; a finished plane, or a roll
/// below 1, stays. A square reached with steps left reverses the walk when `blocked` answers true for it (so a
/// move that ends on a blockade lands on it), and walking back onto the take-off square turns forward again.
/// Reaching the final square finishes, unless `strictFinish` and steps are left: then the surplus is walked back.
Walk walkRoute(int seat, int start, int steps, bool strictFinish, const std::function<bool(int routeIndex)>& blocked,
               JumpReach reach);

}  // namespace LudoRules
