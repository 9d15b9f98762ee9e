// Arbitrary bytes as a particle definition: a system built from it runs and draws for a while without harm.
#include <cstddef>
#include <cstdint>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/system/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Built by the first input and kept for the whole process: later inputs share this host and
    // director, so what a run leaves behind would reach the next.
    static stage::HeadlessHost* host = [] {
        stage::setLogToStderr(false);
        return new stage::HeadlessHost(stage::Size(750, 1334), 750, 1334, stage::HeadlessDrawing::Null);
    }();
    stage::AutoreleasePool pool;
    const stage::Value root = stage::parsePropertyList(reinterpret_cast<const char*>(data), size);
    stage::Scene* scene = stage::Scene::create();
    stage::Director::getInstance()->runWithScene(scene);
    stage::ParticleSystem* system = stage::ParticleSystem::create(root.asDict());
    // When create() gives null, the frames and the draw below still run, on an empty scene.
    if (system) {
        system->setAutoRemoveOnFinish(true);
        system->setPosition(375, 600);
        scene->addChild(system);
    }
    for (int i = 0; i < 20; ++i) host->frame();
    host->draw();
    // An empty scene takes over, so that the next input does not start with this one's particles.
    stage::Director::getInstance()->replaceScene(stage::Scene::create());
    host->frame();
    return 0;
}
