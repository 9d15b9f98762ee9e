// The concrete actions the game uses: moves, jumps, turns, scaling, waiting and callbacks. Their creates are never
// null.
#pragma once

#include <functional>

#include "stage/action/action.h"
#include "stage/base/geometry.h"

namespace stage {

/// Moves in a straight line to a point of the parent's space.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float seconds, Vec2 target);
    bool init(float seconds, Vec2 target);
    void startWithTarget(Node* target) override;

protected:
    void update(float t) override;

private:
    Vec2 start_, end_;
};

/// Moves in a straight line by an offset.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float seconds, Vec2 delta);
    bool init(float seconds, Vec2 delta);
    void startWithTarget(Node* target) override;

protected:
    void update(float t) override;

private:
    Vec2 start_, delta_;
};

/// Hops to a point in `jumps` parabolic jumps of `height`; highest half-way through each, exactly on the target at the
/// end.
class JumpTo : public ActionInterval {
public:
    static JumpTo* create(float seconds, Vec2 target, float height, int jumps);
    bool init(float seconds, Vec2 target, float height, int jumps);
    void startWithTarget(Node* target) override;

protected:
    void update(float t) override;

private:
    Vec2 start_, end_;
    float height_ = 0;
    int jumps_ = 1;
};

/// Turns to an angle (degrees clockwise) along the shorter way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float seconds, float degrees);
    bool init(float seconds, float degrees);
    void startWithTarget(Node* target) override;

protected:
    void update(float t) override;

private:
    float angle_ = 0, start_ = 0, delta_ = 0;
};

/// Scales to given factors.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float seconds, float scale) { return create(seconds, scale, scale); }
    static ScaleTo* create(float seconds, float sx, float sy);
    bool init(float seconds, float sx, float sy);
    void startWithTarget(Node* target) override;

protected:
    void update(float t) override;

    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

/// Multiplies the scale by given factors: a scale to the factors times the scale it starts from.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float seconds, float factor) { return create(seconds, factor, factor); }
    static ScaleBy* create(float seconds, float fx, float fy);
    bool init(float seconds, float fx, float fy);
    void startWithTarget(Node* target) override;

private:
    float factorX_ = 1, factorY_ = 1;
};

/// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float seconds);
    bool init(float seconds) { return initWithDuration(seconds); }

protected:
    void update(float) override {}
};

/// Calls a function.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> callback);
    bool init(std::function<void()> callback);

protected:
    void execute() override;

private:
    std::function<void()> callback_;
};

/// Shows or hides the target.
class Show : public ActionInstant {
public:
    static Show* create();
    bool init() { return true; }

protected:
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    bool init() { return true; }

protected:
    void execute() override;
};

/// Removes the target from its parent, with clean-up.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    bool init() { return true; }

protected:
    void execute() override;
};

}  // namespace stage
