// Timers per node, and the frame's update of timers and actions.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class ActionManager;
class Node;

class Scheduler {
public:
    using Callback = std::function<void(float)>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Calls `callback` once after `delay` seconds of the target's running time. A timer with the same
    /// target and key is replaced. A null target means a timer that always runs.
    void scheduleOnce(Callback callback, Node* target, float delay, const std::string& key);
    /// Calls `callback` every `interval` seconds (0: every frame) until unscheduled.
    void schedule(Callback callback, Node* target, float interval, const std::string& key);
    void unschedule(const std::string& key, const Node* target);
    void unscheduleAll(const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    std::size_t timerCount() const;

    /// One frame: the actions advance first, then the timers fire. Timers scheduled during the frame
    /// start counting at the next one.
    void update(double dt, ActionManager& actions);
    void clear();

private:
    struct Timer;
    void add(Callback callback, Node* target, double interval, bool once, const std::string& key);
    void compact();

    std::vector<std::unique_ptr<Timer>> timers_;
    bool updating_ = false;
    bool dirty_ = false;
};

}  // namespace stage
