/*
 * Condenses the outcomes of a run into one line of JSON. summarize goes through the results once
 * to count wins and collect the figures of won games, then passes the counts to winFigures, which
 * adds Wilson intervals, and the collected values to spread, which takes quantiles. Digests are
 * combined in the order of the results, so the caller must supply them in game order.
 */
#include "sim/summary.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

// A fraction becomes a percentage with one decimal: 0.1234 gives 123.4, rounded to 123, then 12.3.
double percent(double fraction) { return std::round(fraction * 1000.0) / 10.0; }
double hundredths(double v) { return std::round(v * 100.0) / 100.0; }

// With no games the rate is 0 and the interval runs from 0 to 100 percent.
Json winFigures(long wins, long games) {
    const Interval interval = wilson95(wins, games);
    const double rate = games > 0 ? static_cast<double>(wins) / static_cast<double>(games) : 0;
    return Json{
        {"wins", wins}, {"percent", percent(rate)}, {"low", percent(interval.low)}, {"high", percent(interval.high)}};
}

// Median, 99th percentile and the largest, to the hundredth.
Json spread(std::vector<double>& values) {
    // Each quantile call sorts `values` in place, so the order of the games is lost to the caller.
    return Json{{"median", hundredths(quantile(values, 0.5))},
                {"p99", hundredths(quantile(values, 0.99))},
                {"max", hundredths(quantile(values, 1.0))}};
}

}  // namespace

Interval wilson95(long successes, long trials) {
    if (trials <= 0) return {};
    constexpr double z = 1.959963984540054;
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double denominator = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / denominator;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
    // The clamps keep rounding from pushing a bound outside 0..1. For 0 wins in 10, centre and
    // half are both about 0.139, giving 0 to about 0.278; for 5 in 10 the result is about 0.237 to
    // 0.763.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double quantile(std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1: with 10 values, q = 0.5 gives rank 5 and q = 0.99 gives rank 10. The
    // median is therefore a value that occurred, never an average of two.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

std::string summarize(const Options& options, int jobs, const std::vector<GameResult>& results, double wallSeconds) {
    const long games = static_cast<long>(results.size());
    long finished = 0, stalled = 0, misses = 0;
    std::vector<double> seconds, turns, rolls;
    std::array<long, 4> seatWins{};
    std::array<long, 4> kindWins{}, kindGames{};  // by SeatKind: games won by a seat of that kind, games it sat in
    for (const GameResult& r : results) {
        stalled += r.stalled;
        misses += r.misses;
        // The seating is worked out again from the game's own index, because under rotation the
        // winner's seat alone does not tell its kind.
        const std::array<SeatKind, 4> seats = seatsOfGame(options, static_cast<long>(r.index));
        // A kind counts once per game however many seats it fills, so four computer seats add one
        // game, not four.
        std::array<bool, 4> present{};
        for (SeatKind kind : seats) present[static_cast<std::size_t>(kind)] = true;
        for (std::size_t k = 0; k < 4; ++k) kindGames[k] += present[k] ? 1 : 0;
        // A game without a winner adds nothing to the spreads but stays in the totals that win
        // percentages are divided by.
        if (r.winner < 0) continue;
        ++finished;
        seconds.push_back(r.seconds);
        turns.push_back(r.turns);
        rolls.push_back(r.rolls);
        ++seatWins[static_cast<std::size_t>(r.winner)];
        ++kindWins[static_cast<std::size_t>(seats[static_cast<std::size_t>(r.winner)])];
    }

    Json seats = Json::array();
    for (int s = 0; s < 4; ++s) {
        Json seat{{"seat", s}};
        // Under rotation a seat has no single kind, so the key is left out.
        if (!options.rotate) seat["kind"] = seatKindName(options.seats[static_cast<std::size_t>(s)]);
        seat.update(winFigures(seatWins[static_cast<std::size_t>(s)], games));
        seats.push_back(seat);
    }
    Json kinds = Json::object();
    for (SeatKind kind : {SeatKind::Computer, SeatKind::Random, SeatKind::First}) {
        const auto k = static_cast<std::size_t>(kind);
        if (kindGames[k] == 0) continue;
        Json figures = winFigures(kindWins[k], kindGames[k]);
        // Counted from the listed seats; rotation moves the kinds about but does not change how
        // many there are.
        figures["seats"] = std::count(options.seats.begin(), options.seats.end(), kind);
        kinds[seatKindName(kind)] = figures;
    }
    Json seatNames = Json::array();
    for (SeatKind kind : options.seats) seatNames.push_back(seatKindName(kind));

    const bool screen = options.engine == Engine::Screen;
    std::vector<Digest> digests;
    digests.reserve(results.size());
    for (const GameResult& r : results) digests.push_back(r.digest);

    // The ordered JSON type prints keys in the order written here. With no finished game, the
    // spreads of turns and rolls are 0, not null.
    Json out{
        {"engine", engineName(options.engine)},
        {"games", games},
        {"finished", finished},
        {"stalled", stalled},
        {"misses", screen ? Json(misses) : Json(nullptr)},
        {"seconds", screen ? spread(seconds) : Json{{"median", nullptr}, {"p99", nullptr}, {"max", nullptr}}},
        {"turns", spread(turns)},
        {"rolls", spread(rolls)},
        {"wins", seats},
        {"wins_by_kind", kinds},
        {"seed", options.seed},
        {"seats", seatNames},
        {"rotate", options.rotate},
        {"take_off", options.takeOff},
        {"exact_finish", options.exactFinish},
        {"max_seconds", screen ? Json(options.maxSeconds) : Json(nullptr)},
        {"max_rolls", screen ? Json(nullptr) : Json(options.maxRolls)},
        {"jobs", jobs},
        {"wall_seconds", hundredths(wallSeconds)},
        {"digest", hex(runDigest(digests))},
    };
    if (options.digests) {
        Json each = Json::array();
        for (const Digest& digest : digests) each.push_back(hex(digest));
        out["digests"] = each;
    }
    return out.dump();
}

}  // namespace sim
