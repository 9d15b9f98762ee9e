/*
 * Turns the command line into an Options value, and gives each game its seating and the names used
 * for engines and seat kinds. parseOptions walks the arguments once, writing each value into the
 * result as it goes and stopping at the first error, so the options mean something only while the
 * error text is empty. The name functions serve both directions: parsing compares against the text
 * they return, and the same text goes out in messages and in the JSON. seatsOfGame depends on
 * nothing but the options and the game's index, so separate callers get the same seats for the
 * same game.
 */
#include "sim/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "game/LudoRules.h"

namespace sim {

namespace {

// Accepts plain decimal digits up to `max` and leaves `out` untouched on failure, so a caller must
// test the result before using the number.
bool parseWhole(const std::string& text, unsigned long long max, unsigned long long& out) {
    // The digit test comes first because strtoull would skip leading blanks and accept a sign,
    // turning "-1" into a huge value. Twenty characters is the length of 2^64-1; a larger number
    // of the same length is caught by errno below.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    // getline yields no last part after a trailing comma, so it is added here: "1,3," gives "1",
    // "3" and "", and the empty part is then refused by the number or name check. Empty text gives
    // no parts at all.
    if (!text.empty() && text.back() == ',') parts.emplace_back();
    return parts;
}

// Matches against seatKindName, so a kind added to the enum must also join this list before the
// command line can name it.
std::optional<SeatKind> seatKind(const std::string& name) {
    for (SeatKind kind : {SeatKind::Computer, SeatKind::Random, SeatKind::First, SeatKind::Empty}) {
        if (name == seatKindName(kind)) return kind;
    }
    return std::nullopt;
}

}  // namespace

const char* engineName(Engine engine) { return engine == Engine::Model ? "model" : "screen"; }

// These words are at once the accepted values of --seats and keys in the JSON; changing one
// changes both.
const char* seatKindName(SeatKind kind) {
    switch (kind) {
        case SeatKind::Computer: return "computer";
        case SeatKind::Random: return "random";
        case SeatKind::First: return "first";
        case SeatKind::Empty: return "empty";
    }
    return "?";
}

int playerTypeOf(SeatKind kind) {
    switch (kind) {
        case SeatKind::Computer: return LudoRules::PLAYER_COMPUTER;
        case SeatKind::Empty: return LudoRules::PLAYER_EMPTY;
        // Both movers count as a person to the rules; what tells them apart is the SeatKind, not
        // the player type.
        case SeatKind::Random:
        case SeatKind::First: return LudoRules::PLAYER_PERSON;
    }
    return LudoRules::PLAYER_EMPTY;
}

std::array<SeatKind, 4> seatsOfGame(const Options& options, long index) {
    if (!options.rotate) return options.seats;
    std::array<SeatKind, 4> seats{};
    // With rotation, game 5 has shift 1: the kind listed for seat 0 sits in seat 1, and the one
    // listed for seat 3 wraps round to seat 0. Four consecutive games put each listed entry in
    // each seat once.
    const long shift = index % 4;
    for (long seat = 0; seat < 4; ++seat) {
        seats[static_cast<std::size_t>((seat + shift) % 4)] = options.seats[static_cast<std::size_t>(seat)];
    }
    return seats;
}

// A repeated option overwrites the earlier value. Help is only a flag here: the arguments after it
// are still parsed and can still fail.
ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    Options& o = result.options;
    std::string& error = result.error;
    // Records that a limit was given, since a value equal to the default would otherwise look the
    // same as none. The check against the engine waits until after the loop because --engine may
    // follow the limit.
    bool maxSecondsGiven = false, maxRollsGiven = false;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only names starting with "--" are split, at the first '=', so a value may itself contain
        // '='.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Fetches the option's value, inline or from the next argument. Taking the next one
        // advances `i`, which keeps the loop from reading it as an option, so this must be called
        // at most once per option.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
            } else if (i + 1 < args.size()) {
                out = args[++i];
            } else {
                error = name + " needs a value";
                return false;
            }
            return true;
        };
        auto flag = [&](bool& out) {
            if (inlineValue) {
                error = name + " takes no value";
            } else {
                out = true;
            }
        };
        std::string v;
        unsigned long long n = 0;
        if (name == "-h" || name == "--help") {
            flag(o.help);
        } else if (name == "--exact-finish") {
            flag(o.exactFinish);
        } else if (name == "--rotate") {
            flag(o.rotate);
        } else if (name == "--digests") {
            flag(o.digests);
        } else if (name == "--engine") {
            // Here `continue` ends the parsing: value() has set the error, and the loop condition
            // sees it.
            if (!value(v)) continue;
            if (v == engineName(Engine::Screen)) {
                o.engine = Engine::Screen;
            } else if (v == engineName(Engine::Model)) {
                o.engine = Engine::Model;
            } else {
                error = "--engine takes screen or model (got \"" + v + "\")";
            }
        } else if (name == "--games") {
            // When the value is missing, && skips the number check, so the "needs a value" message
            // is kept. The assignment below still runs and stores 0, harmless only because an
            // error is set.
            if (value(v) && (!parseWhole(v, 100000000, n) || n == 0)) error = "--games takes a number from 1";
            o.games = static_cast<long>(n);
        } else if (name == "--jobs") {
            if (value(v) && (!parseWhole(v, 1024, n) || n == 0)) error = "--jobs takes a number from 1 to 1024";
            o.jobs = static_cast<int>(n);
        } else if (name == "--seed") {
            // Unlike the counts, zero is a valid seed, and the whole 64-bit range is allowed.
            if (value(v) && !parseWhole(v, UINT64_MAX, n)) error = "--seed takes a number from 0 to 2^64-1";
            o.seed = n;
        } else if (name == "--max-seconds") {
            if (value(v) && (!parseWhole(v, 86400 * 30, n) || n == 0)) error = "--max-seconds takes whole seconds";
            o.maxSeconds = static_cast<double>(n);
            maxSecondsGiven = true;
        } else if (name == "--max-rolls") {
            if (value(v) && (!parseWhole(v, 100000000, n) || n == 0)) error = "--max-rolls takes a number from 1";
            o.maxRolls = static_cast<long>(n);
            maxRollsGiven = true;
        } else if (name == "--trace") {
            // Zero is allowed because games are numbered from 0; the default of -1 stands for no
            // trace.
            if (value(v) && !parseWhole(v, 100000000, n)) error = "--trace takes a game number from 0";
            o.trace = static_cast<long>(n);
        } else if (name == "--seats") {
            if (!value(v)) continue;
            const std::vector<std::string> parts = splitCommas(v);
            int playing = 0;
            // Stops at the first unknown name, so `playing` is complete only if all names are
            // known. That is why the name error is tested before the count of players.
            for (std::size_t s = 0; s < parts.size() && s < 4; ++s) {
                const std::optional<SeatKind> kind = seatKind(parts[s]);
                if (!kind) break;
                o.seats[s] = *kind;
                playing += *kind != SeatKind::Empty ? 1 : 0;
            }
            // Requires exactly four parts, then checks each one, including any past the fourth
            // that the loop above did not read.
            bool known = parts.size() == 4;
            for (const std::string& part : parts) known = known && seatKind(part).has_value();
            if (!known) {
                error = "--seats takes four of computer, random, first, empty (got \"" + v + "\")";
            } else if (playing < 2) {
                error = "--seats: at least two seats must play";
            }
        } else if (name == "--take-off") {
            if (!value(v)) continue;
            // The given list replaces the default instead of adding to it. Order and duplicates
            // are kept as typed.
            o.takeOff.clear();
            for (const std::string& part : splitCommas(v)) {
                if (!parseWhole(part, 6, n) || n == 0) {
                    error = "--take-off takes dice numbers 1..6, e.g. 1,3,5 (got \"" + v + "\")";
                    break;
                }
                o.takeOff.push_back(static_cast<int>(n));
            }
        } else if (name == "--resources") {
            if (value(v)) o.resourcesDir = v;
        } else {
            error = "unknown argument \"" + args[i] + "\"";
        }
    }
    // A limit the engine cannot apply would be ignored in silence.
    if (error.empty() && maxSecondsGiven && o.engine == Engine::Model) {
        error = "--max-seconds is the screen engine's limit: the model has no clock (its limit is --max-rolls)";
    } else if (error.empty() && maxRollsGiven && o.engine == Engine::Screen) {
        error = "--max-rolls is the model engine's limit (the screen's is --max-seconds)";
    }
    return result;
}

// The defaults and ranges in this text are written by hand; they must be changed together with
// Options and the checks in parseOptions.
std::string usageText(const std::string& program) {
    return "Usage: " + program + R"( --games N [OPTION]...
Plays whole games of aeroplane chess in process, as fast as the machine runs, one worker process per job; prints
one line of JSON with the figures.

  --engine screen       the real game screen on the null renderer and the virtual clock (exactly 0.02 s a frame,
                        every duration of the game as it plays); the default
  --engine model        the rules model alone: no scene, no clock, no resources; the same dice, players and games
  --games N             games to play (default 1000)
  --jobs J              worker processes (default: one per core)
  --seed S              game i rolls from a seed made of S and i, whatever the number of jobs (default 1)
  --seats A,B,C,D       who plays seats 0..3 (green, red, yellow, blue), each one of:
                          computer  the game's own computer player
                          random    taps the dice and a uniformly random plane of those offered
                          first     taps the dice and the first plane offered
                          empty     nobody
                        (default computer,computer,computer,computer; at least two must play)
  --rotate              game i moves the seats on by i mod 4 places, so that each kind plays each colour
  --take-off 1,3,5      the dice numbers that let a plane take off (default 1,3,5)
  --exact-finish        the final square must be reached with an exact count
  --max-seconds T       screen: a game longer than T seconds of game time counts as stalled (default 3000)
  --max-rolls R         model: a game of more than R rolls counts as stalled (default 100000)
  --digests             the JSON also lists every game's digest, in game order
  --trace I             plays game I of the run alone and prints one line of JSON per roll (the seat, its roll,
                        the plane moved or -1 for a pass, the board text before the roll), then the game's outcome
  --resources DIR       the game's resources (default: "resources" next to the program)
  -h, --help            this text

The JSON: engine, games, finished, stalled (screen: over --max-seconds, or no roll for 120 s of game time, nothing
can move for ever; model: over --max-rolls), misses (screen: taps on a plane that moved another one, or nothing),
the median, 99th percentile and largest of the game seconds (screen only: null for the model, which has no clock),
the turns (a six's extra rolls are part of its turn) and the rolls of finished games, wins per seat and per kind of
player with 95 % Wilson intervals (wins_by_kind: games won by a seat of that kind), the digest, wall time.

Every roll of a game is recorded as three bytes: the seat, the roll, the plane moved (255 for a pass). A game's
digest is the SHA-256 of its rolls' bytes; the run's digest (hex) is the SHA-256 of its games' digests in game
order. Both engines give the same digests for the same seed and seats, whatever the number of jobs.
)";
}

}  // namespace sim
