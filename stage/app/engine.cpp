#include "stage/app/engine.h"

#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/render/texture_atlas.h"
#include "stage/scene/animation.h"
#include "stage/scene/font_cache.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"

namespace stage {

void resetEngine() {
    // The scene first: nodes leaving it may still stop sounds or let go of textures.
    Director::getInstance()->reset();
    // Animations hold frames, frames hold textures: let go in that order.
    AnimationCache::getInstance()->removeAllAnimations();
    SpriteFrameCache::getInstance()->removeAllSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    TextureAtlas::forLabels().clear();
    FontCache::getInstance()->clear();
    AudioEngine::end();
    AudioEngine::setTimeSource(nullptr);
    AudioEngine::setStreamingThreshold(AudioEngine::kDefaultStreamingThreshold);
    UserStore::resetInstance();
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({});
    files->setWritablePath("");
    HostBridge::clearRegistrations();
    setLogToStderr(true);
    setLogFile("");
}

}  // namespace stage
