/*
 * Turns a progress value t into node state: position, rotation or scale for the interval actions,
 * a single effect for the instants. The creates pass their arguments to init, which only stores
 * them. The start state is read from the node in startWithTarget, so an action prepared early
 * begins from wherever the node is when it starts. After that, update computes the value from the
 * stored start and t, not from the node's current state, so startWithTarget has to come before it.
 */
#include "stage/action/basic_actions.h"

#include <cmath>

#include "stage/scene/node.h"

namespace stage {

namespace {
// Returns b itself from t = 1 on, because a + (b - a) * t can miss b by a rounding error. There is
// no lower clamp.
Vec2 lerp(Vec2 a, Vec2 b, float t) { return t >= 1.0f ? b : a + (b - a) * t; }
float lerp(float a, float b, float t) { return t >= 1.0f ? b : a + (b - a) * t; }
}  // namespace

// ---- MoveTo / MoveBy ----

MoveTo* MoveTo::create(float seconds, Vec2 target) { return stage::create<MoveTo>(seconds, target); }

bool MoveTo::init(float seconds, Vec2 target) {
    end_ = target;
    return initWithDuration(seconds);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t) { target_->setPosition(lerp(start_, end_, t)); }

MoveBy* MoveBy::create(float seconds, Vec2 delta) { return stage::create<MoveBy>(seconds, delta); }

bool MoveBy::init(float seconds, Vec2 delta) {
    delta_ = delta;
    return initWithDuration(seconds);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

// Sets start plus a share of the offset instead of adding to the current position, so rounding
// does not build up over frames. A position set by other code meanwhile is overwritten.
void MoveBy::update(float t) { target_->setPosition(start_ + delta_ * t); }

// ---- JumpTo ----

JumpTo* JumpTo::create(float seconds, Vec2 target, float height, int jumps) {
    return stage::create<JumpTo>(seconds, target, height, jumps);
}

bool JumpTo::init(float seconds, Vec2 target, float height, int jumps) {
    end_ = target;
    height_ = height;
    // Zero jumps would keep the phase at 0 and flatten the path, so anything below 1 becomes one
    // jump.
    jumps_ = jumps > 0 ? jumps : 1;
    return initWithDuration(seconds);
}

void JumpTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void JumpTo::update(float t) {
    // A t above 1 would otherwise begin another hop.
    if (t >= 1.0f) {
        target_->setPosition(end_);
        return;
    }
    // The phase runs from 0 to 1 within each jump, and 4p(1 - p) peaks at 1 when p is 0.5. With 2
    // jumps, t = 0.75 gives fmod(1.5, 1) = 0.5, the top of the second jump.
    const float phase = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    const float lift = height_ * 4.0f * phase * (1.0f - phase);
    const Vec2 ground = lerp(start_, end_, t);
    target_->setPosition(ground.x, ground.y + lift);
}

// ---- RotateTo ----

RotateTo* RotateTo::create(float seconds, float degrees) { return stage::create<RotateTo>(seconds, degrees); }

bool RotateTo::init(float seconds, float degrees) {
    angle_ = degrees;
    return initWithDuration(seconds);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // fmod leaves a difference between -360 and 360, so one correction brings it within half a
    // turn. From 350 to 10 the difference is -340, which becomes +20.
    float diff = std::fmod(angle_ - start_, 360.0f);
    if (diff > 180.0f) diff -= 360.0f;
    if (diff < -180.0f) diff += 360.0f;
    delta_ = diff;
}

// The end writes the requested angle, not the sum: a turn from 350 to 10 climbs towards 370 and
// finishes as 10.
void RotateTo::update(float t) { target_->setRotation(t >= 1.0f ? angle_ : start_ + delta_ * t); }

// ---- ScaleTo / ScaleBy ----

ScaleTo* ScaleTo::create(float seconds, float sx, float sy) { return stage::create<ScaleTo>(seconds, sx, sy); }

bool ScaleTo::init(float seconds, float sx, float sy) {
    endX_ = sx;
    endY_ = sy;
    return initWithDuration(seconds);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) { target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t)); }

ScaleBy* ScaleBy::create(float seconds, float fx, float fy) { return stage::create<ScaleBy>(seconds, fx, fy); }

bool ScaleBy::init(float seconds, float fx, float fy) {
    factorX_ = fx;
    factorY_ = fy;
    return initWithDuration(seconds);
}

void ScaleBy::startWithTarget(Node* target) {
    // Must come first: it reads the start scale that the end scale is computed from. A start of 2
    // and a factor of 1.5 end at 3, and a second start would multiply again.
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// ---- DelayTime and instants ----

DelayTime* DelayTime::create(float seconds) { return stage::create<DelayTime>(seconds); }

CallFunc* CallFunc::create(std::function<void()> callback) { return stage::create<CallFunc>(std::move(callback)); }

bool CallFunc::init(std::function<void()> callback) {
    callback_ = std::move(callback);
    return true;
}

void CallFunc::execute() {
    // Calling an empty std::function throws, so an action without a callback does nothing.
    if (callback_) callback_();
}

Show* Show::create() { return stage::create<Show>(); }
void Show::execute() { target_->setVisible(true); }

Hide* Hide::create() { return stage::create<Hide>(); }
void Hide::execute() { target_->setVisible(false); }

RemoveSelf* RemoveSelf::create() { return stage::create<RemoveSelf>(); }
void RemoveSelf::execute() { target_->removeFromParentAndCleanup(true); }

}  // namespace stage
