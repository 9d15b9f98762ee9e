// Text labels: what a change of text or colour costs (measuring, wrapping, glyph rendering, compositing and the
// texture's copy; the GPU upload comes at the next draw and is not included), and what 30 unchanged labels cost
// to draw in a frame. The font is the shipped one when it exists, else the Debian CJK font.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

std::string benchFont() {
    const auto shipped = std::filesystem::path(__FILE__).parent_path() / "../resources/fonts/redocn.ttf";
    if (std::filesystem::exists(shipped)) return std::filesystem::weakly_canonical(shipped).string();
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#2";
}

// Two texts of a toast's length, and two paragraphs of a help tip's (all glyphs in the shipped font).
const char* const kShort[2] = {"Roll again: you threw a six!", "No plane can fly this turn."};
const char* const kTip[2] = {
    "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。",
    "注意自我保护，谨防受骗上当。适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。抵制不良游戏，拒绝盗版游戏。"};

/// state.range(0): outline size in pixels (0: none).
void BM_LabelNewText(benchmark::State& state) {
    AutoreleasePool pool;
    Label* label = Label::createWithTTF(kShort[0], benchFont(), 46);
    if (state.range(0) > 0) label->enableOutline(Color4B::white(), static_cast<int>(state.range(0)));
    label->getTexture();
    int i = 0;
    for (auto _ : state) {
        label->setString(kShort[++i % 2]);
        benchmark::DoNotOptimize(label->getTexture());
    }
    state.counters["pixels"] = label->getContentSize().width * label->getContentSize().height;
}
BENCHMARK(BM_LabelNewText)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

/// A text far larger than a texture (a million characters), which the label cuts to what fits:
/// state.range(0) 0: one line, cut at the widest texture; 1: words wrapped within 600, cut at the highest.
void BM_LabelHugeText(benchmark::State& state) {
    AutoreleasePool pool;
    const bool wrapped = state.range(0) == 1;
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
        const char letter = k == 0 ? 'W' : 'M';
        texts[k] = wrapped ? std::string() : std::string(1000000, letter);
        for (int i = 0; wrapped && i < 500000; ++i) texts[k] += {letter, ' '};
    }
    Label* label = Label::createWithTTF(texts[0], benchFont(), 30);
    if (wrapped) label->setMaxLineWidth(600);
    label->getTexture();
    int i = 0;
    for (auto _ : state) {
        label->setString(texts[++i % 2]);
        benchmark::DoNotOptimize(label->getTexture());
    }
    state.counters["lines"] = static_cast<double>(label->getLineCount());
    state.counters["pixels"] = label->getContentSize().width * label->getContentSize().height;
}
BENCHMARK(BM_LabelHugeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LabelNewWrappedChineseText(benchmark::State& state) {
    AutoreleasePool pool;
    Label* label = Label::createWithTTF(kTip[0], benchFont(), 30);  // 0.04 W, wrapped within 0.8 W
    label->setMaxLineWidth(600);
    label->getTexture();
    int i = 0;
    for (auto _ : state) {
        label->setString(kTip[++i % 2]);
        benchmark::DoNotOptimize(label->getTexture());
    }
    state.counters["lines"] = static_cast<double>(label->getLineCount());
}
BENCHMARK(BM_LabelNewWrappedChineseText)->Unit(benchmark::kMicrosecond);

/// A colour change alone re-composites the kept glyph coverage; the glyphs are not rendered again.
void BM_LabelNewColour(benchmark::State& state) {
    AutoreleasePool pool;
    Label* label = Label::createWithTTF(kShort[0], benchFont(), 46);
    label->enableOutline(Color4B::white(), 4);
    label->getTexture();
    int i = 0;
    for (auto _ : state) {
        label->setTextColor((++i % 2) != 0 ? Color4B(255, 23, 41, 255) : Color4B(0, 186, 255, 255));
        benchmark::DoNotOptimize(label->getTexture());
    }
}
BENCHMARK(BM_LabelNewColour)->Unit(benchmark::kMicrosecond);

void drawLabels(benchmark::State& state, HeadlessDrawing drawing) {
    setLogToStderr(false);
    HeadlessHost host(Size(750, 1334), 750, 1334, drawing);
    setLogToStderr(true);
    if (drawing == HeadlessDrawing::Offscreen && !host.renderer()->drawsPixels()) {
        state.SkipWithError("no GL context for the off-screen renderer");
        return;
    }
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    const std::string font = benchFont();
    for (int i = 0; i < 30; ++i) {
        Label* label = Label::createWithTTF(kShort[i % 2], font, 30.0f + static_cast<float>(i % 4) * 6);
        if (i % 3 == 0) label->enableOutline(Color4B::white(), 2);
        label->setPosition(375, 40.0f + static_cast<float>(i) * 42);
        scene->addChild(label);
    }
    host.draw();  // renders and uploads every label once, outside the timed frames
    View* view = host.view();
    for (auto _ : state) {
        host.draw();
        if (drawing == HeadlessDrawing::Offscreen) {
            state.PauseTiming();
            view->swapBuffers();
            Image settled;
            host.capture(settled);  // waits for the GPU, whose work stays out of the figure
            state.ResumeTiming();
        }
    }
    state.counters["drawCalls"] = host.renderer()->lastFrameStats().drawCalls;
}

void BM_Draw30UnchangedLabelsNull(benchmark::State& state) { drawLabels(state, HeadlessDrawing::Null); }
void BM_Draw30UnchangedLabelsGL(benchmark::State& state) { drawLabels(state, HeadlessDrawing::Offscreen); }
BENCHMARK(BM_Draw30UnchangedLabelsNull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw30UnchangedLabelsGL)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage

BENCHMARK_MAIN();
