#include "stage/app/clock.h"

#include <algorithm>

namespace stage {

double RealClock::frameDelta() {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return 0;
    }
    const double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // A stall (a dragged window, a debugger) must not make a move jump to its end in one frame.
    return std::clamp(dt, 0.0, 0.25);
}

}  // namespace stage
