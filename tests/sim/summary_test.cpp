// The simulator's figures: the Wilson interval, the quantiles, the seats of a rotated run, the seeds of games, the
// command line and what each engine's line holds.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>
#include "sim/game_result.h"

#include "sim/sim_options.h"
#include "sim/summary.h"

namespace sim {
namespace {

// Expected bounds are percentages rounded to a tenth, hence the tolerance of 0.05. For 0 wins in
// 10 the upper bound is z²/(n + z²) with z = 1.96: 3.84 / 13.84 is 27.8 %. Ten wins in 10 mirror
// it: 10 / 13.84 is 72.2 %.
TEST(SummaryTest, TheWilsonIntervalMatchesWorkedFigures) {
    struct Case {
        long wins, games;
        double low, high;  // percent, to the tenth
    };
    // 25.6 % of 11,200 games; 269 of 400; none and all of 10 (the interval stays inside 0..1).
    for (const Case& c : {Case{2867, 11200, 24.8, 26.4}, Case{269, 400, 62.5, 71.7}, Case{0, 10, 0.0, 27.8},
                          Case{10, 10, 72.2, 100.0}}) {
        const Interval i = wilson95(c.wins, c.games);
        EXPECT_NEAR(i.low * 100, c.low, 0.05) << c.wins << "/" << c.games;
        EXPECT_NEAR(i.high * 100, c.high, 0.05) << c.wins << "/" << c.games;
    }
    // Without games nothing is known, so the interval is the whole range 0..1 and there is no
    // division by zero.
    const Interval none = wilson95(0, 0);
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 1);
}

// The rank is q times the count, rounded up and counted from 1: 0.99 of 100 values is the 99th
// smallest. A result is therefore one of the values, not a mean of two.
TEST(SummaryTest, QuantilesAreNearestRank) {
    std::vector<double> values;
    // Filled from 100 down to 1, so a quantile that relied on sorted input would give 51 for the
    // median.
    for (int i = 100; i >= 1; --i) values.push_back(i);
    EXPECT_EQ(quantile(values, 0.5), 50);
    EXPECT_EQ(quantile(values, 0.99), 99);
    EXPECT_EQ(quantile(values, 1.0), 100);
    // 0.01 of one value still rounds up to rank 1. The empty list below has no rank, and gives 0.
    std::vector<double> one{7};
    EXPECT_EQ(quantile(one, 0.01), 7);
    std::vector<double> empty;
    EXPECT_EQ(quantile(empty, 0.5), 0);
}

// Game g moves the kind of seat s to seat (s + g) % 4. In game 1 the computer goes from seat 0 to
// 1, and the empty seat wraps from 3 to 0. With rotation off, the index changes nothing.
TEST(SummaryTest, RotationGivesEachKindEachColourInTurn) {
    Options o;
    o.seats = {SeatKind::Computer, SeatKind::Random, SeatKind::Random, SeatKind::Empty};
    EXPECT_EQ(seatsOfGame(o, 5), o.seats);
    o.rotate = true;
    for (long game = 0; game < 4; ++game) {
        EXPECT_EQ(seatsOfGame(o, game)[static_cast<std::size_t>(game)], SeatKind::Computer) << game;
        EXPECT_EQ(seatsOfGame(o, game)[static_cast<std::size_t>((game + 3) % 4)], SeatKind::Empty) << game;
    }
}

// Two runs of 1000 games with two streams each make 4000 seeds. The set drops duplicates, so one
// collision would leave it smaller.
TEST(SummaryTest, EveryGameAndStreamHasASeedOfItsOwn) {
    std::set<uint64_t> seeds;
    for (uint64_t run : {1ULL, 2ULL}) {
        for (long game = 0; game < 1000; ++game) {
            for (uint64_t stream : {0ULL, 1ULL}) seeds.insert(gameSeed(run, game, stream));
        }
    }
    EXPECT_EQ(seeds.size(), 4000u);
    EXPECT_EQ(gameSeed(7, 3, 0), gameSeed(7, 3, 0));
}

// Each case gives a fragment its error must contain, so the wording around it may change. The
// model engine with a time limit appears in both orders, because the conflict can be judged only
// after all arguments are read. --max-rolls alone is refused because the engine is the screen
// unless told otherwise.
TEST(SummaryTest, BadArgumentsAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    for (const Case& c :
         {Case{{"--games", "0"}, "--games takes"}, Case{{"--seats", "computer,random"}, "four of"},
          Case{{"--seats", "computer,empty,empty,empty"}, "at least two"},
          Case{{"--seats", "computer,cheater,random,random"}, "four of"},
          Case{{"--take-off", "1,7"}, "dice numbers 1..6"}, Case{{"--jobs"}, "needs a value"},
          Case{{"--exact-finish=1"}, "takes no value"}, Case{{"--fast"}, "unknown argument"},
          Case{{"--engine", "gpu"}, "screen or model"}, Case{{"--trace", "-1"}, "game number"},
          Case{{"--engine", "model", "--max-seconds", "60"}, "the model has no clock"},
          Case{{"--max-seconds", "60", "--engine=model"}, "the model has no clock"},
          Case{{"--max-rolls", "500"}, "the model engine's limit"}, Case{{"--digests=yes"}, "takes no value"}}) {
        const ParsedOptions parsed = parseOptions(c.args);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.args[0] << ": " << parsed.error;
    }
    // Takes values in both forms, after an equals sign and as the next argument. The seed is the
    // largest 64-bit unsigned number, which a signed parse could not hold.
    const ParsedOptions good = parseOptions({"--games=20", "--seats", "first,computer,empty,random", "--take-off", "6",
                                             "--exact-finish", "--seed", "18446744073709551615"});
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.options.games, 20);
    EXPECT_EQ(good.options.seats[0], SeatKind::First);
    EXPECT_EQ(good.options.seats[3], SeatKind::Random);
    EXPECT_EQ(good.options.takeOff, std::vector<int>{6});
    EXPECT_TRUE(good.options.exactFinish);
    EXPECT_EQ(good.options.seed, UINT64_MAX);
    EXPECT_EQ(good.options.engine, Engine::Screen);
    EXPECT_FALSE(good.options.digests);
    // -1 stands for no trace asked for, which is why --trace -1 is refused as an argument above.
    EXPECT_EQ(good.options.trace, -1);

    const ParsedOptions model = parseOptions({"--engine=model", "--max-rolls", "500", "--digests", "--trace", "7"});
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(model.options.engine, Engine::Model);
    EXPECT_EQ(model.options.maxRolls, 500);
    EXPECT_TRUE(model.options.digests);
    EXPECT_EQ(model.options.trace, 7);
}

TEST(SummaryTest, EachEngineReportsOnlyWhatItMeasuresAndTheGamesDigestsInOrder) {
    std::vector<GameResult> results(3);
    for (std::size_t i = 0; i < results.size(); ++i) {
        results[i].index = static_cast<int64_t>(i);
        results[i].winner = static_cast<int32_t>(i);
        results[i].turns = results[i].rolls = 100;
        // Seconds are filled in for both engines, so a null median for the model shows that the
        // engine decides what is reported, not the data.
        results[i].seconds = 500;
        // A different first byte gives each game its own digest; with equal ones a wrong order
        // would go unnoticed.
        results[i].digest[0] = static_cast<std::uint8_t>(i + 1);
    }
    Options options;
    for (Engine engine : {Engine::Screen, Engine::Model}) {
        options.engine = engine;
        for (bool each : {false, true}) {
            options.digests = each;
            // The parsed object is const, and there nlohmann's operator[] needs the key to exist.
            // A figure an engine does not measure must therefore be written as null, not left out;
            // only "digests" may be absent, so it is looked up with contains first.
            const auto json = nlohmann::json::parse(summarize(options, 2, results, 1.5));
            const bool screen = engine == Engine::Screen;
            EXPECT_EQ(json["engine"], engineName(engine));
            EXPECT_EQ(json["seconds"]["median"].is_null(), !screen);
            EXPECT_EQ(json["misses"].is_null(), !screen);
            EXPECT_EQ(json["max_seconds"].is_null(), !screen);
            EXPECT_EQ(json["max_rolls"].is_null(), screen);
            EXPECT_EQ(json["turns"]["median"], 100);
            EXPECT_EQ(json["digest"], hex(runDigest({results[0].digest, results[1].digest, results[2].digest})));
            ASSERT_EQ(json.contains("digests"), each);
            if (each) {
                ASSERT_EQ(json["digests"].size(), 3u);
                for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(json["digests"][i], hex(results[i].digest));
            }
        }
    }
}

}  // namespace
}  // namespace sim
