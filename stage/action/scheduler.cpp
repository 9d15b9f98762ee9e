/*
 * Keeps a list of timers and runs the frame: actions first, then each due timer. Cancelling only
 * marks a timer, and compact erases the marked ones once no update is running, so callbacks may
 * schedule and unschedule freely while the list is being walked. Timers added during an update are
 * flagged fresh and sit out the rest of that frame.
 */
#include "stage/action/scheduler.h"

#include <algorithm>

#include "stage/action/action_manager.h"
#include "stage/scene/node.h"

namespace stage {

namespace {
// Summed frame deltas can fall just short of the interval; without this tolerance the timer would
// fire a frame late.
constexpr double kTimeEpsilon = 1e-7;
// A real-clock hitch could otherwise fire a short interval timer hundreds of times in one frame.
constexpr int kMaxFiringsPerFrame = 16;
}  // namespace

struct Scheduler::Timer {
    Callback callback;
    Node* target = nullptr;  // not retained: a node unschedules its timers when cleaned up or destroyed
    std::string key;
    double interval = 0;
    double elapsed = 0;
    double sinceLastFire = 0;
    bool once = false;
    bool cancelled = false;
    bool fresh = true;  // scheduled during this frame
};

Scheduler::Scheduler() = default;
// Defined here because destroying the unique_ptrs needs the complete Timer type.
Scheduler::~Scheduler() = default;

void Scheduler::scheduleOnce(Callback callback, Node* target, float delay, const std::string& key) {
    add(std::move(callback), target, delay, true, key);
}

void Scheduler::schedule(Callback callback, Node* target, float interval, const std::string& key) {
    add(std::move(callback), target, interval, false, key);
}

void Scheduler::add(Callback callback, Node* target, double interval, bool once, const std::string& key) {
    // Drops the timer with the same key and target first, so at most one live timer exists per
    // pair.
    unschedule(key, target);
    auto t = std::make_unique<Timer>();
    t->callback = std::move(callback);
    t->target = target;
    t->key = key;
    t->interval = interval > 0 ? interval : 0;
    t->once = once;
    t->fresh = updating_;
    timers_.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, const Node* target) {
    for (auto& t : timers_) {
        if (!t->cancelled && t->target == target && t->key == key) {
            t->cancelled = true;
            dirty_ = true;
        }
    }
    compact();
}

void Scheduler::unscheduleAll(const Node* target) {
    for (auto& t : timers_) {
        if (!t->cancelled && t->target == target) {
            t->cancelled = true;
            dirty_ = true;
        }
    }
    compact();
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const auto& t) { return !t->cancelled && t->target == target && t->key == key; });
}

std::size_t Scheduler::timerCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->cancelled; }));
}

void Scheduler::update(double dt, ActionManager& actions) {
    // Everything scheduled from here on, in action callbacks too, starts counting at the next frame.
    updating_ = true;
    actions.update(dt);

    // Callbacks may append timers, so the walk stops at the count taken here and uses indices,
    // which survive a reallocation. The Timer pointer stays valid because compact erases nothing
    // during an update.
    const std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Timer* t = timers_[i].get();
        if (t->cancelled || t->fresh) continue;
        // A timer whose target is not running keeps its elapsed time and continues from there
        // later.
        if (t->target != nullptr && !t->target->isRunning()) continue;
        t->elapsed += dt;
        t->sinceLastFire += dt;
        int firings = 0;
        // Catches up after a long frame: with an interval of 0.1 and a first dt of 0.25 it fires
        // twice, passing 0.25 and then 0, and keeps 0.05 for the next frame.
        while (!t->cancelled && t->elapsed + kTimeEpsilon >= t->interval && firings < kMaxFiringsPerFrame) {
            const float since = static_cast<float>(t->sinceLastFire);
            t->sinceLastFire = 0;
            if (t->once) {
                t->cancelled = true;
                dirty_ = true;
            } else {
                t->elapsed = t->interval > 0 ? t->elapsed - t->interval : 0;
            }
            // Copy: the callback may unschedule or replace its own timer.
            Callback callback = t->callback;
            callback(since);
            ++firings;
            // An interval of 0 is always due, so it fires once per frame.
            if (t->interval <= 0) break;
        }
        // At the cap the remaining backlog is dropped, or it would spill into the following
        // frames.
        if (firings == kMaxFiringsPerFrame) t->elapsed = 0;
    }
    for (auto& t : timers_) t->fresh = false;
    updating_ = false;
    compact();
}

void Scheduler::compact() {
    // During an update dirty_ stays set, and the call at the end of update does the erasing.
    if (updating_ || !dirty_) return;
    dirty_ = false;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->cancelled; }),
                  timers_.end());
}

void Scheduler::clear() {
    for (auto& t : timers_) t->cancelled = true;
    dirty_ = true;
    compact();
}

}  // namespace stage
