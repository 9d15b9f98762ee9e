/*
 * Returns a cached animation when the name is known, and otherwise assembles one from numbered
 * frames. Only a complete series goes into the cache, because the lookup at the top would keep
 * returning a partial one.
 */
#include "utils/OroAnimationManager.h"

#include <cassert>
#include <cstdio>
#include <vector>

#include "stage/scene/sprite_frame_cache.h"

OroAnimationManager* OroAnimationManager::getInstance() {
    static OroAnimationManager instance;
    return &instance;
}

stage::Animation* OroAnimationManager::getAnimationByName(const char* name, int frameCount, float delay) {
    stage::AnimationCache* animations = stage::AnimationCache::getInstance();
    if (stage::Animation* cached = animations->getAnimation(name)) return cached;

    stage::SpriteFrameCache* frames = stage::SpriteFrameCache::getInstance();
    std::vector<stage::SpriteFrame*> series;
    bool complete = true;
    for (int i = 0; i < frameCount; ++i) {
        char frameName[64];
        // "run" with i = 2 gives "run_2.png"; the whole name has to fit in 63 characters plus the
        // terminator.
        std::snprintf(frameName, sizeof frameName, "%s_%d.png", name, i);
        stage::SpriteFrame* frame = frames->getSpriteFrameByName(frameName);  // logs a missing one
        // One missing frame keeps this false for the rest of the loop.
        complete = complete && frame != nullptr;
        series.push_back(frame);
    }
    stage::Animation* animation = stage::Animation::create(series, delay, 1);
    assert(animation != nullptr && "an animation is never null");
    if (complete) animations->addAnimation(animation, name);
    return animation;
}
