// Frame animations from numbered sprite frames, built once and shared through the animation cache.
#pragma once

#include "stage/scene/animation.h"

class OroAnimationManager {
public:
    /// The instance, created on first use and kept until the process ends.
    static OroAnimationManager* getInstance();

    /// The animation cached under `name`, or one built from the frames "<name>_0.png" .. "<name>_<count-1>.png"
    /// at `delay` seconds a frame, played once; a cached one is returned as it is, whatever the other arguments.
    /// Owned by the animation cache. A series with frames missing from the sprite-frame cache is built from the
    /// frames found and not cached, so that a request after its sheet is loaded builds the whole one. Never null
    /// (with no frame found at all, an animation of none).
    stage::Animation* getAnimationByName(const char* name, int frameCount, float delay);

    OroAnimationManager(const OroAnimationManager&) = delete;
    OroAnimationManager& operator=(const OroAnimationManager&) = delete;

private:
    OroAnimationManager() = default;
};
