// Timed actions: the base classes and the ways to combine them.
#pragma once

#include <initializer_list>
#include <vector>

#include "stage/base/ref.h"

namespace stage {

class Node;

/// Something that changes a node over time. Actions are driven by the action manager with the frame's delta;
/// time left over when one finishes within a frame flows on to the next one in a sequence, so durations are exact.
class Action : public Ref {
public:
    /// Binds to `target` and resets to the start; called when the action is run and on each repeat.
    virtual void startWithTarget(Node* target);
    /// Advances by `dt` seconds and returns the part of `dt` not used because the action finished.
    virtual double advance(double dt) = 0;
    virtual bool isDone() const { return done_; }
    /// Called once when the action leaves its target (finished or stopped).
    virtual void stop();

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    /// Whether stop() was called; a stopped action is never advanced again.
    bool isStopped() const { return stopped_; }

protected:
    Action() = default;

    Node* target_ = nullptr;
    bool done_ = false;
    bool stopped_ = false;

private:
    int tag_ = -1;
};

/// An action with a fixed duration in seconds (0 for instant ones).
class FiniteTimeAction : public Action {
public:
    double getDuration() const { return duration_; }

protected:
    double duration_ = 0;
};

/// An action that happens at once (a callback, showing a node).
class ActionInstant : public FiniteTimeAction {
public:
    double advance(double dt) override;

protected:
    virtual void execute() = 0;
};

/// An action spread over its duration; subclasses implement update(t) for t from 0 to 1.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    double getElapsed() const { return elapsed_; }

protected:
    bool initWithDuration(double seconds);
    /// Sets the target's state at fraction `t` (0 at the start, exactly 1 at the end).
    virtual void update(float t) = 0;

private:
    double elapsed_ = 0;
};

/// Runs actions one after another.
class Sequence : public FiniteTimeAction {
public:
    /// Null when one of `actions` is null.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    bool init(std::initializer_list<FiniteTimeAction*> actions);
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    void stop() override;

private:
    std::vector<Holder<FiniteTimeAction>> actions_;
    std::size_t current_ = 0;
};

/// Runs an action `times` times.
class Repeat : public FiniteTimeAction {
public:
    /// Null only when `action` is null.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    void stop() override;

private:
    Holder<FiniteTimeAction> inner_;
    unsigned times_ = 0;
    unsigned count_ = 0;
};

/// Runs an action again and again until stopped.
class RepeatForever : public Action {
public:
    /// Null only when `action` is null.
    static RepeatForever* create(FiniteTimeAction* action);
    bool init(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    bool isDone() const override { return false; }
    void stop() override;

private:
    Holder<FiniteTimeAction> inner_;
};

}  // namespace stage
