/*
 * Runs actions by the frame's delta and passes on the time they do not use. startWithTarget resets
 * an action, advance moves it and sets done_ at its end, and stop marks it as finished with its
 * target. Sequence and Repeat feed the time returned by one inner action into the next step or
 * round within the same call. After each inner advance the combining actions test stopped_,
 * because a callback may have stopped them meanwhile.
 */
#include "stage/action/action.h"

#include <cassert>

namespace stage {

namespace {
// Sums of frame deltas drift by a few ulps; an action this close to its end counts as finished.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

void Action::startWithTarget(Node* target) {
    // A plain pointer that does not keep the node alive; the action manager's element holds the
    // node while the action is listed.
    target_ = target;
    done_ = false;
    stopped_ = false;
}

void Action::stop() { stopped_ = true; }

double ActionInstant::advance(double dt) {
    if (done_ || stopped_) return dt;
    // Set before execute, so that a nested advance from the callback cannot run it twice.
    done_ = true;
    execute();
    return dt;
}

bool ActionInterval::initWithDuration(double seconds) {
    // Negative values and NaN both fail the comparison and become 0.
    duration_ = seconds > 0 ? seconds : 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

double ActionInterval::advance(double dt) {
    if (done_ || stopped_) return dt;
    elapsed_ += dt;
    // With a duration of 0.5 and 0.4 elapsed, a delta of 0.25 ends the action and returns 0.15. An
    // end reached through the epsilon can give a negative leftover, which is returned as 0. A zero
    // duration takes this branch too, so the division below never sees it.
    if (elapsed_ + kTimeEpsilon >= duration_) {
        const double leftover = elapsed_ - duration_;
        elapsed_ = duration_;
        done_ = true;
        update(1.0f);
        return leftover > 0 ? leftover : 0;
    }
    update(static_cast<float>(elapsed_ / duration_));
    return 0;
}

// ---- Sequence ----

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return stage::create<Sequence>(actions);
}

bool Sequence::init(std::initializer_list<FiniteTimeAction*> actions) {
    for (FiniteTimeAction* a : actions) {
        if (a == nullptr) return false;
        actions_.emplace_back(a);
        duration_ += a->getDuration();
    }
    return true;
}

void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    current_ = 0;
    if (!actions_.empty()) actions_[0]->startWithTarget(target);
}

double Sequence::advance(double dt) {
    if (done_ || stopped_) return dt;
    Holder<Sequence> keepAlive(this);  // a callback may stop and drop us
    while (current_ < actions_.size()) {
        FiniteTimeAction* step = actions_[current_].get();
        dt = step->advance(dt);
        if (stopped_) return 0;
        if (!step->isDone()) return 0;
        step->stop();
        // The next step starts only now, so it finds the target as the finished step left it.
        if (++current_ < actions_.size()) actions_[current_]->startWithTarget(target_);
    }
    done_ = true;
    return dt;
}

void Sequence::stop() {
    if (current_ < actions_.size() && !actions_[current_]->isStopped()) actions_[current_]->stop();
    Action::stop();
}

// ---- Repeat ----

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return stage::create<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (action == nullptr) return false;
    inner_.reset(action);
    times_ = times;
    duration_ = action->getDuration() * times;
    return true;
}

void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    count_ = 0;
    // Zero rounds are done at the start: advance hands back its time and the inner action does not
    // run.
    if (times_ == 0) {
        done_ = true;
        return;
    }
    inner_->startWithTarget(target);
}

double Repeat::advance(double dt) {
    if (done_ || stopped_) return dt;
    Holder<Repeat> keepAlive(this);
    while (true) {
        dt = inner_->advance(dt);
        if (stopped_) return 0;
        if (!inner_->isDone()) return 0;
        // With two rounds, the first finish counts 1 and restarts, and the second counts 2 and
        // leaves the loop.
        if (++count_ >= times_) break;
        // Restarting re-reads the target's state, as a fresh run of the inner action would.
        inner_->startWithTarget(target_);
    }
    inner_->stop();
    done_ = true;
    return dt;
}

void Repeat::stop() {
    if (!inner_->isStopped()) inner_->stop();
    Action::stop();
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(FiniteTimeAction* action) { return stage::create<RepeatForever>(action); }

bool RepeatForever::init(FiniteTimeAction* action) {
    if (action == nullptr) return false;
    inner_.reset(action);
    return true;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

double RepeatForever::advance(double dt) {
    if (stopped_) return dt;
    Holder<RepeatForever> keepAlive(this);
    // An inner action that takes no time would spin for ever; it runs at most once per frame instead.
    const bool instant = inner_->getDuration() <= 0;
    while (true) {
        // For an interval of 0.1, a delta of 0.25 completes two rounds and carries 0.05 into the
        // third.
        dt = inner_->advance(dt);
        if (stopped_ || !inner_->isDone()) return 0;
        inner_->startWithTarget(target_);
        if (instant) return 0;
    }
}

void RepeatForever::stop() {
    // The test spares an inner action that is already stopped a second stop().
    if (!inner_->isStopped()) inner_->stop();
    Action::stop();
}

}  // namespace stage
