// Arbitrary bytes as a sprite sheet's property list, loaded over a small texture; every frame it adds must draw.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/texture.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Made once, on the first input; later inputs run on the same host, director and frame cache.
    static stage::HeadlessHost* host = [] {
        stage::setLogToStderr(false);
        return new stage::HeadlessHost(stage::Size(750, 1334), 750, 1334, stage::HeadlessDrawing::Null);
    }();
    stage::AutoreleasePool pool;
    const stage::Value root = stage::parsePropertyList(reinterpret_cast<const char*>(data), size);
    // 64 x 32 pixels of four bytes each: 8192 bytes, all of them 200.
    std::vector<uint8_t> pixels(64 * 32 * 4, 200);
    stage::Texture* texture = stage::Texture::createWithPixels(pixels.data(), 64, 32);
    stage::SpriteFrameCache* cache = stage::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithDictionary(root.asDict(), texture, "fuzz.plist");
    stage::Scene* scene = stage::Scene::create();
    stage::Director::getInstance()->runWithScene(scene);
    // The names come from the input itself, and the loader may not have made a frame of each; only
    // names the cache knows become sprites.
    for (const auto& [name, frame] : root["frames"].asDict()) {
        (void)frame;
        if (cache->hasSpriteFrame(name)) scene->addChild(stage::Sprite::createWithSpriteFrameName(name));
    }
    host->draw();
    stage::Director::getInstance()->replaceScene(stage::Scene::create());
    // The cache is a singleton that outlives the run: a name left in it could pass
    // hasSpriteFrame() for a later input that gave no usable frame.
    cache->removeAllSpriteFrames();
    host->frame();
    return 0;
}
