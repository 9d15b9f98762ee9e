// CPU cost of particle effects per frame: two systems of 200 living particles each (a gold tail on a moving
// plane, free positions, and a spinning bomb cloud), advanced by one 0.02 s frame and submitted to the null
// renderer (visit, quad building, batching; no GL). Update and submission are also timed apart.
#include <benchmark/benchmark.h>

#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/scene/texture_cache.h"

namespace stage {
namespace {

constexpr float kFrame = 0.02f;

ValueMap effect(double angleVariance, double spin, double gravityY) {
    return ValueMap{{"maxParticles", 200},
                    {"particleLifespan", 1.0},
                    {"particleLifespanVariance", 0.0},
                    {"emissionRate", 400.0},
                    {"angle", 90.0},
                    {"angleVariance", angleVariance},
                    {"speed", 40.0},
                    {"speedVariance", 10.0},
                    {"gravityy", gravityY},
                    {"radialAcceleration", 20.0},
                    {"tangentialAcceleration", 5.0},
                    {"startParticleSize", 24.0},
                    {"startParticleSizeVariance", 6.0},
                    {"finishParticleSize", 8.0},
                    {"rotationStart", 0.0},
                    {"rotationEnd", spin},
                    {"startColorRed", 1.0},
                    {"startColorGreen", 0.8},
                    {"startColorBlue", 0.2},
                    {"finishColorAlpha", 0.2},
                    {"sourcePositionVariancex", 5.0},
                    {"blendFuncSource", 770},
                    {"blendFuncDestination", 1},
                    {"textureFileName", "bench_spark"}};
}

// The scene: a plane node carrying a free gold tail, and a bomb cloud with spin on the board.
struct Fixture {
    HeadlessHost host{Size(750, 1334), 750, 1334, HeadlessDrawing::Null};
    Scene* scene = Scene::create();
    Node* plane = Node::create();
    std::vector<ParticleSystem*> systems;

    Fixture() {
        setLogToStderr(false);
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        TextureCache::getInstance()->addTexture("bench_spark", Texture::createWithPixels(pixels.data(), 16, 16));
        Director::getInstance()->runWithScene(scene);
        scene->addChild(plane);
        systems.push_back(ParticleSystem::create(effect(180, 0, 0)));
        plane->addChild(systems.back(), -1);
        systems.push_back(ParticleSystem::create(effect(180, 270, -30)));
        systems.back()->setPosition(375, 600);
        scene->addChild(systems.back(), 99);
        for (int i = 0; i < 100; ++i) step();  // 2 s: both pools full
    }
    ~Fixture() { TextureCache::getInstance()->removeAllTextures(); }

    void step() {
        plane->setPosition(plane->getPosition() + Vec2(2.4f, 1.0f));
        if (plane->getPositionX() > 700) plane->setPosition(50, 200);
        for (ParticleSystem* s : systems) s->update(kFrame);
    }
    void draw() { host.renderer()->renderScene(scene, host.view()); }
    int particles() const { return systems[0]->getParticleCount() + systems[1]->getParticleCount(); }
};

void BM_ParticlesUpdateAndDraw(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.step();
        f.draw();
    }
    state.counters["particles"] = f.particles();
    state.counters["drawCalls"] = f.host.renderer()->lastFrameStats().drawCalls;
}
BENCHMARK(BM_ParticlesUpdateAndDraw);

void BM_ParticlesUpdate(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.step();
    state.counters["particles"] = f.particles();
}
BENCHMARK(BM_ParticlesUpdate);

void BM_ParticlesDraw(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.draw();
    state.counters["particles"] = f.particles();
}
BENCHMARK(BM_ParticlesDraw);

}  // namespace
}  // namespace stage

BENCHMARK_MAIN();
