/*
 * Plays a list of frames on a sprite by turning elapsed time into a step number and folding that
 * onto a frame index. Animation holds the frames and timing and can be shared by name through the
 * cache, while Animate keeps the state of one run: the index last shown and the sprite's frame
 * from before the start.
 */
#include "stage/scene/animation.h"

#include <algorithm>
#include <cmath>

#include "stage/scene/sprite.h"

namespace stage {

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    return stage::create<Animation>(frames, delayPerUnit, loops);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    for (SpriteFrame* frame : frames) {
        // Skipped frames take no time either: the duration is computed from the frames kept.
        if (frame != nullptr) frames_.emplace_back(frame);
    }
    delay_ = delayPerUnit > 0 ? delayPerUnit : 0;
    loops_ = loops;
    return true;
}

// 0.08f is slightly under 0.08; times 1e6 it rounds to 80000, which gives 0.08.
double Animation::getDelaySeconds() const { return std::round(static_cast<double>(delay_) * 1e6) / 1e6; }

AnimationCache* AnimationCache::getInstance() {
    static AnimationCache* cache = new AnimationCache();
    return cache;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation != nullptr) animations_[name] = animation;
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    // The pointer is borrowed from the table: a caller that needs it after a removal must retain
    // it.
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second.get();
}

void AnimationCache::removeAnimation(const std::string& name) { animations_.erase(name); }

void AnimationCache::removeAllAnimations() { animations_.clear(); }

Animate* Animate::create(Animation* animation) { return stage::create<Animate>(animation); }

bool Animate::init(Animation* animation) {
    if (animation == nullptr) return false;
    animation_.reset(animation);
    // 5 frames, 2 loops and 0.08 s give 10 units and 0.8 s; no frames or no loops give 0.
    const double units = static_cast<double>(animation->getFrames().size()) * animation->getLoops();
    return initWithDuration(units * animation->getDelaySeconds());
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    auto* sprite = dynamic_cast<Sprite*>(target);
    original_.reset(sprite ? sprite->getSpriteFrame() : nullptr);
    // Matches no index, so update(0) sets a frame even if the last run ended on the same one.
    shown_ = -1;
    update(0);
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(getTarget());
    const auto& frames = animation_->getFrames();
    const long count = static_cast<long>(frames.size());
    const long units = count * static_cast<long>(animation_->getLoops());
    if (sprite == nullptr || units == 0) return;
    long unit = units - 1;
    const double delay = animation_->getDelaySeconds();
    // At the end, or without a delay, the last unit stands. The 1e-6 lifts a quotient that lands
    // just under a whole number, and the cap keeps late time on the last frame.
    if (t < 1.0f && delay > 0) {
        // From the elapsed seconds rather than t: a frame due at 0.08 s must show at 0.08 s, not one frame late.
        unit = std::min(units - 1, static_cast<long>(std::floor(getElapsed() / delay + 1e-6)));
    }
    // With 4 frames and 2 loops, unit 5 is index 1 of the second pass.
    const long index = unit % count;
    if (index == shown_) return;
    shown_ = index;
    sprite->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
}

void Animate::stop() {
    // Restoring needs the target, so it comes before the base stop().
    if (animation_->getRestoreOriginalFrame() && original_) {
        if (auto* sprite = dynamic_cast<Sprite*>(getTarget())) sprite->setSpriteFrame(original_.get());
    }
    original_.reset();
    ActionInterval::stop();
}

}  // namespace stage
