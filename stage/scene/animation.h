// Frame animations: a list of sprite frames shown in turn, the cache that shares them, and the action
// that plays one on a sprite.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "stage/action/action.h"
#include "stage/base/ref.h"
#include "stage/scene/sprite_frame.h"

namespace stage {

/// Frames shown `delayPerUnit` seconds each, the whole list `loops` times. The sprite keeps the last frame
/// unless restoring the original frame is asked for.
class Animation : public Ref {
public:
    /// Null frames in the list are skipped (a missing frame was already logged by the cache); a negative delay
    /// counts as 0. Autoreleased; never null.
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);
    bool init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops);

    const std::vector<Holder<SpriteFrame>>& getFrames() const { return frames_; }
    float getDelayPerUnit() const { return delay_; }
    /// The delay as the clock counts it: the float kept to the microsecond, so that 0.08f is 0.08 s exactly.
    double getDelaySeconds() const;
    unsigned getLoops() const { return loops_; }
    /// Seconds of one pass through the frames.
    double getDuration() const { return getDelaySeconds() * static_cast<double>(frames_.size()); }
    void setRestoreOriginalFrame(bool restore) { restoreOriginal_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginal_; }

    Animation() = default;

private:
    std::vector<Holder<SpriteFrame>> frames_;
    float delay_ = 0;
    unsigned loops_ = 1;
    bool restoreOriginal_ = false;
};

/// The process-wide table of animations by name.
class AnimationCache {
public:
    /// Never null; lives until the process ends.
    static AnimationCache* getInstance();

    /// Stores `animation` under `name` (retained), replacing what was there.
    void addAnimation(Animation* animation, const std::string& name);
    /// The animation, or null (nothing is logged: callers build it on a miss).
    Animation* getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAllAnimations();

    AnimationCache(const AnimationCache&) = delete;
    AnimationCache& operator=(const AnimationCache&) = delete;

private:
    AnimationCache() = default;
    std::map<std::string, Holder<Animation>> animations_;
};

/// Plays an animation on a sprite: duration = frames x delay x loops. Frame i shows from i x delay on; the last
/// frame stays at the end. Run on a node that is not a sprite, it only waits.
class Animate : public ActionInterval {
public:
    /// Null when `animation` is null. Autoreleased.
    static Animate* create(Animation* animation);
    bool init(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    Animation* getAnimation() const { return animation_.get(); }

protected:
    void update(float t) override;

private:
    Holder<Animation> animation_;
    Holder<SpriteFrame> original_;
    long shown_ = -1;
};

}  // namespace stage
