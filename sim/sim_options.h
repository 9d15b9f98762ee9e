// The simulator's command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

/// What plays the games: the real game screen on the null renderer and the virtual clock, or the rules model alone
/// (no scene, no clock): the same rules, dice and players, so the same games, much faster.
enum class Engine { Screen, Model };

const char* engineName(Engine engine);

/// Who plays a seat: the game's own computer player, a mover that taps the dice and a uniformly random plane of
/// those offered, one that taps the first plane offered, or nobody.
enum class SeatKind { Computer, Random, First, Empty };

const char* seatKindName(SeatKind kind);
/// The LudoRules::PlayerType that plays a seat of this kind: the movers play as a person, through what a person
/// is offered.
int playerTypeOf(SeatKind kind);

struct Options {
    Engine engine = Engine::Screen;
    long games = 1000;
    int jobs = 0;  // 0: one per core
    uint64_t seed = 1;
    std::array<SeatKind, 4> seats = {SeatKind::Computer, SeatKind::Computer, SeatKind::Computer, SeatKind::Computer};
    std::vector<int> takeOff = {1, 3, 5};
    bool exactFinish = false;
    double maxSeconds = 3000;  // the screen engine's limit, in game time
    long maxRolls = 100000;    // the model's limit: it has no clock
    bool rotate = false;       // game i moves the seat list on by i mod 4 places
    bool digests = false;      // the JSON lists each game's digest
    long trace = -1;           // >= 0: play only this game and print its every roll
    std::string resourcesDir;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;
};

/// Parses the arguments after the program name ("--name value" or "--name=value").
ParsedOptions parseOptions(const std::vector<std::string>& args);
std::string usageText(const std::string& program);

/// The seats of game `index`: the listed seats, moved on by index mod 4 places when rotating.
std::array<SeatKind, 4> seatsOfGame(const Options& options, long index);

}  // namespace sim
