// A game of aeroplane chess as plain data: who plays each seat, the rules chosen for it, where every plane stands,
// whose turn it is and what that turn waits for. Every rule lives in the model (this header, GameStep.h and
// ComputerPlayer.h); the board on the screen, the simulator and a server all play through it. Nothing here
// includes the engine or knows of a scene, a clock or a log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/LudoRules.h"

namespace LudoModel {

/// What the game waits for.
enum class Phase : std::uint8_t {
    /// The seat to move rolls the dice.
    ROLL = 0,
    /// The roll stands in `dice`; the seat picks one of the offered planes, or the turn passes when none is offered.
    PICK = 1,
    /// `winner` has brought all four planes home; nothing more happens.
    OVER = 2,
};

struct GameState {
    /// LudoRules::PlayerType of each seat; an empty seat has no planes in play.
    std::array<int, LudoRules::SEATS> playerTypes = {LudoRules::PLAYER_EMPTY, LudoRules::PLAYER_EMPTY,
                                                     LudoRules::PLAYER_EMPTY, LudoRules::PLAYER_EMPTY};
    /// By dice number - 1: greater than 0 when that number lets a parked plane take off (kept as written).
    std::array<int, 6> flyNumbers = {};
    /// The final square must be reached with the exact count; surplus steps are walked back.
    bool exactFinish = false;
    /// The route index of every plane, by seat and plane index. An empty seat's planes stay ROUTE_PARKED. A stored
    /// text may hold any number: below 0 parks a plane, above ROUTE_FINISHED shows it finished but never counts as
    /// home; no move ever makes one outside ROUTE_PARKED..ROUTE_FINISHED.
    std::array<std::array<int, LudoRules::PLANES_PER_SEAT>, LudoRules::SEATS> routes = {{
        {LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED},
        {LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED},
        {LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED},
        {LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED, LudoRules::ROUTE_PARKED},
    }};
    /// The seat to move: always an occupied seat.
    int current = 0;
    Phase phase = Phase::ROLL;
    /// The roll being played, 1..6, in the PICK phase; -1 otherwise.
    int dice = -1;
    /// The seat that won, once the game is OVER; -1 before.
    int winner = -1;

    bool operator==(const GameState&) const = default;

    bool occupied(int seat) const {
        return seat >= 0 && seat < LudoRules::SEATS && playerTypes[seat] != LudoRules::PLAYER_EMPTY;
    }
    /// Whether a roll of `number` lets a parked plane take off.
    bool isFlyNumber(int number) const { return number >= 1 && number <= 6 && flyNumbers[number - 1] > 0; }
    /// The mean of the take-off numbers, rounded up (computed in single precision): the computer's threshold for
    /// taking a new plane out. 3 when no number is allowed.
    int flyNumberAverage() const;
    /// The grid square (0..79) a plane stands on, or -1 when it stands on none (parked, home, an empty seat).
    int gridOf(int seat, int plane) const;
    /// How many planes of seats other than `seat` stand on grid square `grid`.
    int otherSeatsOn(int grid, int seat) const;
    /// Whether the square of `seat`'s route index holds two or more planes of other seats.
    bool isBlocked(int seat, int routeIndex) const;
    /// Whether all four planes of `seat` are home (exactly ROUTE_FINISHED).
    bool allHome(int seat) const;
};

/// The next seat after `current` in the order 0, 1, 2, 3, 0 that is not empty (the first from seat 0 when
/// `current` is no seat); `current` itself when every other seat is empty.
int nextSeat(const GameState& state, int current);

/// A new game: every plane parked, the first occupied seat from seat 0 to roll. `playerTypes` and `flyNumbers`
/// are taken as given: the caller chooses what stands in for a record with no take-off number or no seat.
GameState newGame(const std::array<int, LudoRules::SEATS>& playerTypes, const std::array<int, 6>& flyNumbers,
                  bool exactFinish);

// ---- The saved board text: "2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1" (seat to move # take-off flags for
// 1..6 # per occupied seat: seat, player type, route index of planes 0..3). The exact finish is not part of it. ----

/// The game a board text holds (read by parseBoardText), waiting for a roll; a seat to move that the text leaves
/// empty passes to the next occupied one. Nothing when the text is rejected.
std::optional<GameState> fromBoardText(const std::string& text, bool exactFinish);
/// The board text of a state, whatever stands where; `current` as it is.
std::string toBoardText(const GameState& state);
/// Whether some plane stands on a square (route index 0..56): a game without one has nothing worth resuming.
bool anyPlaneOnSquare(const GameState& state);

// ---- The compact form, for the network: every field of the state in about forty printable characters. ----

/// Base64url (no padding) of a version byte and the fields, numbers as zigzag varints, so that any value a stored
/// text held comes back the same.
std::string toCompact(const GameState& state);
/// The state of a compact text, or nothing when it is not one or the state it holds breaks an invariant.
std::optional<GameState> fromCompact(std::string_view text);

/// Null when `state` is one the rules can reach or resume; otherwise what is wrong with it, in words: a player
/// type or phase out of range, no occupied seat or take-off number, a seat to move that is empty, a planeless
/// seat's plane off its park, a dice value that does not fit the phase, a winner without four planes home.
const char* brokenInvariant(const GameState& state);

}  // namespace LudoModel
