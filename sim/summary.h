// The figures of a run, from the games' outcomes in game order, as one line of JSON.
#pragma once

#include <string>
#include <vector>

#include "sim/game_result.h"
#include "sim/sim_options.h"

namespace sim {

/// The 95 % Wilson score interval of `successes` out of `trials`, as fractions (0, 1 when there are no trials).
struct Interval {
    double low = 0;
    double high = 1;
};
Interval wilson95(long successes, long trials);

/// The nearest-rank quantile q (0 < q <= 1) of `values` (sorted in place); 0 when empty.
double quantile(std::vector<double>& values, double q);

/// The JSON line: everything but the wall time follows from the options and the results alone. What the engine
/// cannot know (the model's game seconds and taps, the screen's roll limit) is null.
std::string summarize(const Options& options, int jobs, const std::vector<GameResult>& results, double wallSeconds);

}  // namespace sim
