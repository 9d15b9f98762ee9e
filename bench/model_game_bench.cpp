// Whole four-computer games on the rules model alone, as `ludo-vexal-simulate --engine model` plays them: no
// scene, no clock, no resources. Run: build-*/bench/model_game_bench
#include <benchmark/benchmark.h>

#include "sim/model_runner.h"
#include "sim/sim_options.h"

namespace {

// Game i of a run seeded 1, for i = 0, 1, 2, ...: each iteration another game, as a run plays them.
void BM_ModelGameFourComputers(benchmark::State& state) {
    const sim::Options options;  // four computers, take-off on 1, 3 and 5
    long index = 0;
    long rolls = 0;
    for (auto _ : state) {
        const sim::GameResult result = sim::playModelGame(options, index++);
        benchmark::DoNotOptimize(result.digest);
        rolls += result.rolls;
    }
    state.counters["rolls_per_game"] =
        benchmark::Counter(static_cast<double>(rolls), benchmark::Counter::kAvgIterations);
    state.counters["rolls"] = benchmark::Counter(static_cast<double>(rolls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelGameFourComputers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
