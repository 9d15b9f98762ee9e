// CPU cost of one frame's drawing: the scene visit, batching and submission. The null renderer's figure is the
// engine alone (visit, transforms, batching, vertex building). The GL figure adds the glBufferSubData and
// glDrawElements calls; the swap is outside the timed part. On Mesa's llvmpipe (software GL) those calls also
// run the vertex shader and bin triangles on the calling thread, work a GPU would do, so that figure is an upper
// bound of the submission cost, not the engine's.
//
// The scene: 500 sprites of one sheet, 30 stand-ins for labels (a second texture) spread between them, and
// two particle systems of 200 quads each (their own texture, additive).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"

// Counts heap allocations, to show that a steady frame makes none.
namespace {
std::size_t g_allocations = 0;
}

// GCC sees the free() of our own new's malloc() as a mismatch once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace stage {
namespace {

Texture* solid(int size, uint8_t shade) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size * size * 4), shade);
    return Texture::createWithPixels(pixels.data(), size, size);
}

// Stands in for a particle system: many small quads of one texture in one call.
class QuadCloud : public Node {
public:
    static QuadCloud* create(Texture* texture, int count) {
        auto* cloud = stage::create<QuadCloud>();
        cloud->texture_.reset(texture);
        for (int i = 0; i < count; ++i) {
            const float a = static_cast<float>(i) * 0.37f, r = static_cast<float>(i % 50);
            const Vec2 c(std::cos(a) * r, std::sin(a) * r);
            cloud->quads_.push_back(ColoredQuad{QuadVertices::rect(Rect(c.x - 4, c.y - 4, 8, 8)),
                                                Color4B(255, 200, 80, static_cast<uint8_t>(100 + i % 150))});
        }
        return cloud;
    }
    void draw(Renderer& renderer, const AffineTransform& world) override {
        renderer.drawQuads(texture_.get(), quads_, world, BlendFunc::additive());
    }

private:
    Holder<Texture> texture_;
    std::vector<ColoredQuad> quads_;
};

void buildScene(Scene* scene) {
    Texture* sheet = solid(256, 200);
    Texture* labels = solid(64, 90);
    Texture* spark = solid(16, 255);
    int labelsAdded = 0;
    for (int i = 0; i < 500; ++i) {
        Sprite* s = Sprite::createWithTexture(sheet, Rect(static_cast<float>(i % 8) * 32, 0, 32, 32));
        s->setPosition(static_cast<float>(i % 25) * 30 + 15, static_cast<float>(i / 25) * 60 + 30);
        s->setRotation(static_cast<float>(i % 360));
        s->setScale(0.8f + static_cast<float>(i % 5) * 0.1f);
        scene->addChild(s);
        if (i % 16 == 8 && labelsAdded < 30) {
            Sprite* label = Sprite::createWithTexture(labels);
            label->setPosition(s->getPosition());
            scene->addChild(label);
            ++labelsAdded;
        }
    }
    for (int p = 0; p < 2; ++p) {
        QuadCloud* cloud = QuadCloud::create(spark, 200);
        cloud->setPosition(200.0f + 300.0f * static_cast<float>(p), 600);
        scene->addChild(cloud);
    }
}

void frameCost(benchmark::State& state, HeadlessDrawing drawing, bool empty = false) {
    setLogToStderr(false);
    HeadlessHost host(Size(750, 1334), 750, 1334, drawing);
    setLogToStderr(true);
    if (drawing == HeadlessDrawing::Offscreen && !host.renderer()->drawsPixels()) {
        state.SkipWithError("no GL context for the off-screen renderer");
        return;
    }
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    if (!empty) buildScene(scene);
    host.draw();  // first frame: uploads and buffer growth happen here, not in the timed frames
    View* view = host.view();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations;
        host.draw();
        allocations += g_allocations - before;
        if (drawing == HeadlessDrawing::Offscreen) {
            state.PauseTiming();
            view->swapBuffers();  // the frame goes to the GPU outside the measurement
            state.ResumeTiming();
        }
    }
    const Renderer::FrameStats stats = host.renderer()->lastFrameStats();
    state.counters["drawCalls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
    state.counters["allocsPerFrame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_FrameNullRenderer(benchmark::State& state) { frameCost(state, HeadlessDrawing::Null); }
void BM_FrameGLOffscreen(benchmark::State& state) { frameCost(state, HeadlessDrawing::Offscreen); }
// The fixed cost of a GL frame: clearing and state, nothing to draw.
void BM_EmptyFrameGLOffscreen(benchmark::State& state) { frameCost(state, HeadlessDrawing::Offscreen, true); }

BENCHMARK(BM_FrameNullRenderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGLOffscreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrameGLOffscreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage

BENCHMARK_MAIN();
