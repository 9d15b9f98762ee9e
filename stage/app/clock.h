// Where frame time comes from: the real clock when a person plays, a virtual one for tests and headless runs.
#pragma once

#include <chrono>

namespace stage {

class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since the previous frame (the first frame after a pause counts from the pause's end).
    virtual double frameDelta() = 0;
    /// Forget the time that passed while the drawing loop was stopped.
    virtual void resume() {}
    /// Whether the main loop should wait for the frame interval (the real clock) or run at once.
    virtual bool paced() const = 0;
};

class RealClock : public Clock {
public:
    double frameDelta() override;
    void resume() override { started_ = false; }
    bool paced() const override { return true; }

private:
    std::chrono::steady_clock::time_point last_;
    bool started_ = false;
};

/// Advances exactly `step` seconds a frame, however fast the frames run.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double step = 0.02) : step_(step) {}
    double frameDelta() override { return step_; }
    bool paced() const override { return false; }
    double step() const { return step_; }

private:
    double step_;
};

}  // namespace stage
