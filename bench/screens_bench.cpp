// The game's real screens, booted as a host boots the module (entry, launch, the menu's sheets), on the virtual
// clock: the splash, the menu, the settings panel over it, the question about an unfinished game over the menu, the
// game screen with four computers playing, the tutorial open over that game, and the game-over panel at the end of it.
//
// BM_Frame: one whole frame of the main loop per iteration (scheduler, actions, the visit, batching and
// submission, the pool's drain), the game going on from frame to frame. The null renderer's figure is the engine
// alone. The off-screen GL figure adds the GL calls, which on Mesa's llvmpipe also run the vertex shader and bin
// triangles on this thread (a GPU's work); the swap is not timed. Each repetition boots afresh from the same seed,
// so every repetition times the same frames.
// BM_Draw: the drawing alone of one frozen frame (on the game screen and under the tutorial picked mid-move, a plane
// walking), drawn again and again.
//
// Run: source scripts/env.sh && build-*/bench/screens_bench --benchmark_repetitions=5
//          --benchmark_report_aggregates_only=true
//      build-*/bench/screens_bench --list_batches   (every draw call of each picked frame, in draw order, with the
//                                                    texture, blend and clip state that started it)
//      build-*/bench/screens_bench --screenshots DIR (each picked frame as a PNG)
//      with --language zh before either: the screens in Chinese
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/LudoApplication.h"
#include "app/ModuleEntry.h"
#include "app/SplashScene.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/BasePanel.h"
#include "screens/GameLayer.h"
#include "screens/HelpPanel.h"
#include "screens/MenuLayer.h"
#include "screens/SettingPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/label.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"

namespace {

enum class Screen { Splash, Menu, Settings, Question, GameStart, Game, Tutorial, GameOver };

const char* screenName(Screen screen) {
    switch (screen) {
        case Screen::Splash: return "splash";
        case Screen::Menu: return "menu";
        case Screen::Settings: return "settings";
        case Screen::Question: return "question";
        case Screen::GameStart: return "game_start";
        case Screen::Game: return "game";
        case Screen::Tutorial: return "tutorial";
        case Screen::GameOver: return "game_over";
    }
    return "?";
}

// The language of the screens (--language zh for Chinese).
stage::Language g_language = stage::Language::English;

// A four-computer game is well under way after this long: planes out of every park, some far along.
constexpr double kIntoTheGame = 120.0;
constexpr unsigned kSeed = 20240601;

/// The process set up as the desktop host sets it up, minus the window: repository resources, silent audio on the
/// virtual clock, a store file of its own, the desktop's host answers except the splash (the menu comes first: the
/// splash is a still picture), no log on stderr.
class ScreensWorld {
public:
    explicit ScreensWorld(stage::HeadlessDrawing drawing) {
        stage::setLogToStderr(false);
        stage::FileUtils::getInstance()->setSearchPaths({std::string(LUDO_SOURCE_DIR) + "/resources/"});
        stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
        stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
        storePath_ = (std::filesystem::temp_directory_path() / "ludo_screens_bench.sqlite").string();
        removeStore();
        stage::UserStore::getInstance()->openFile(storePath_);
        GameData::releaseInstance();
        OroSoundEngine::releaseInstance();
        stage::HostBridge::clearRegistrations();
        stage::HostBridge::registerBoolean("com/moql/pinebridge/PlatformHandler", "isShowAboutBtn",
                                           [] { return true; });
        host = std::make_unique<stage::HeadlessHost>(stage::Size(750, 1334), 0.0f, 0.0f, drawing);
        ludoModuleEntry();
        ludoModuleApplication()->setCurrentLanguage(g_language);
        launched_ = ludoModuleApplication()->launch();
    }
    ~ScreensWorld() {
        host.reset();
        ludoModuleExit();
        stage::HostBridge::clearRegistrations();
        GameData::releaseInstance();
        OroSoundEngine::releaseInstance();
        stage::AudioEngine::end();
        stage::AudioEngine::setTimeSource(nullptr);
        stage::UserStore::getInstance()->close();
        removeStore();
        stage::setLogToStderr(true);
    }
    ScreensWorld(const ScreensWorld&) = delete;
    ScreensWorld& operator=(const ScreensWorld&) = delete;

    /// Brings up `screen` (the tutorial turned to `tutorialPage`) and runs it to the frame the figures are taken
    /// at; false (with `why`) when it fails.
    bool show(Screen screen, std::string& why, int tutorialPage = 0) {
        if (!launched_ || scene() == nullptr) return fail(why, "the module's launch failed");
        RandomDice::setSeed(kSeed);
        if (screen == Screen::Splash) {
            stage::Director::getInstance()->replaceScene(SplashScene::create());
            host->advance(1.0);  // still a second and a half before the menu
            return true;
        }
        host->advance(1.0);  // the menu's entrance is over
        if (screen == Screen::Menu) return true;
        if (screen == Screen::Question) {
            MenuLayer::askAboutIncompleteGame();
            host->advance(0.5);
            return true;
        }
        if (screen == Screen::Settings) {
            SettingPanel* settings = SettingPanel::create();
            if (settings == nullptr) return fail(why, "no settings panel");
            settings->showPanel();
            host->advance(0.5);
            return true;
        }

        // The first game ever opens the tutorial over the board 0.1 s after the screen is up.
        openGame(screen != Screen::Tutorial);
        if (board() == nullptr) return fail(why, "no board on the game screen");
        if (screen == Screen::GameStart) {
            host->advance(1.0);  // the first roll is on its way
            return true;
        }
        if (screen == Screen::GameOver) {
            while (scene()->getChildByTag(PANEL_TAG) == nullptr && host->time() < 4 * 3600.0) host->frame();
            if (scene()->getChildByTag(PANEL_TAG) == nullptr) return fail(why, "no winner in four hours");
            host->advance(1.0);  // popped in
            return true;
        }
        if (screen == Screen::Tutorial) {
            host->advance(0.5);  // opened and popped in
            auto* help = dynamic_cast<HelpPanel*>(scene()->getChildByTag(PANEL_TAG));
            if (help == nullptr) return fail(why, "the tutorial did not open");
            if (tutorialPage != 0) {
                help->getPageView()->scrollToPage(tutorialPage);
                host->advance(0.5);
                if (help->getCurrentPage() != tutorialPage) return fail(why, "the tutorial did not turn");
            }
        }
        host->advance(kIntoTheGame);
        // Mid-move: a plane a little way into its walk.
        for (int i = 0; i < 3000 && !planeMoving(); ++i) host->frame();
        if (!planeMoving()) return fail(why, "no plane moved");
        host->advance(0.3);
        if (scene()->getChildByTag(PANEL_TAG) != nullptr && screen == Screen::Game) {
            return fail(why, "the game ended before the picked frame");
        }
        return true;
    }

    /// From the menu: the stored settings made four computers, then the game screen as the settings' OK opens
    /// it (its creation and its first frame).
    void openGame(bool tutorialSeen) {
        GameData* data = GameData::getInstance();
        for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, 1);
        data->setIsGuided(tutorialSeen);
        data->saveData();
        stage::Director::getInstance()->replaceScene(GameScene::create());
        host->frame();
    }

    stage::Scene* scene() const { return stage::Director::getInstance()->getRunningScene(); }

    LudoBoard* board() const {
        stage::Scene* s = scene();
        if (s == nullptr) return nullptr;
        for (stage::Node* child : s->getChildren()) {
            if (auto* layer = dynamic_cast<GameLayer*>(child)) return layer->getBoard();
        }
        return nullptr;
    }

    bool planeMoving() const {
        LudoBoard* b = board();
        if (b == nullptr) return false;
        for (int key = 0; key < 16; ++key) {
            if (PlanePiece* plane = b->getPlane(key); plane != nullptr && plane->getIsMoving()) return true;
        }
        return false;
    }

    std::unique_ptr<stage::HeadlessHost> host;

private:
    static bool fail(std::string& why, const char* what) {
        why = what;
        return false;
    }
    void removeStore() {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(storePath_ + suffix, ignored);
    }

    std::string storePath_;
    bool launched_ = false;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void addFrameCounters(benchmark::State& state, const stage::Renderer::FrameStats& last, int maxDrawCalls,
                      long drawCallSum, long frames) {
    state.counters["drawCalls"] = last.drawCalls;
    state.counters["quads"] = last.quads;
    state.counters["maxDrawCalls"] = maxDrawCalls;
    state.counters["meanDrawCalls"] = frames > 0 ? static_cast<double>(drawCallSum) / static_cast<double>(frames) : 0.0;
}

void frameCost(benchmark::State& state, Screen screen, stage::HeadlessDrawing drawing) {
    ScreensWorld world(drawing);
    if (drawing == stage::HeadlessDrawing::Offscreen && !world.host->renderer()->drawsPixels()) {
        state.SkipWithError("no GL context for the off-screen renderer");
        return;
    }
    std::string why;
    if (!world.show(screen, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    stage::Director* director = stage::Director::getInstance();
    director->setDrawEveryFrame(true);  // as on a device: every frame is drawn
    world.host->frame();                // buffers grow and textures upload here, not in the timed frames
    stage::Renderer* renderer = world.host->renderer();
    int maxDrawCalls = 0;
    long drawCallSum = 0, frames = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        world.host->frame();
        state.SetIterationTime(secondsSince(start));
        const int calls = renderer->lastFrameStats().drawCalls;
        maxDrawCalls = std::max(maxDrawCalls, calls);
        drawCallSum += calls;
        ++frames;
        if (drawing == stage::HeadlessDrawing::Offscreen) world.host->view()->swapBuffers();
    }
    addFrameCounters(state, renderer->lastFrameStats(), maxDrawCalls, drawCallSum, frames);
    state.SetLabel(screenName(screen));
}

// Null renderer only: the engine's part of a frame is what changes from screen to screen.
void drawCost(benchmark::State& state, Screen screen, int tutorialPage = 0) {
    ScreensWorld world(stage::HeadlessDrawing::Null);
    std::string why;
    if (!world.show(screen, why, tutorialPage)) {
        state.SkipWithError(why.c_str());
        return;
    }
    world.host->draw();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        world.host->draw();
        state.SetIterationTime(secondsSince(start));
    }
    const stage::Renderer::FrameStats stats = world.host->renderer()->lastFrameStats();
    addFrameCounters(state, stats, stats.drawCalls, stats.drawCalls, 1);
    state.SetLabel(screenName(screen));
}

// 1,000 frames: 20 s of the game from the picked frame on, a few moves, rolls and turn changes.
constexpr int kFrames = 1000;

#define SCREEN_BENCHMARKS(Name, screen)                                                                                \
    void BM_Frame##Name##Null(benchmark::State& s) { frameCost(s, screen, stage::HeadlessDrawing::Null); }             \
    void BM_Frame##Name##GLOffscreen(benchmark::State& s) { frameCost(s, screen, stage::HeadlessDrawing::Offscreen); } \
    void BM_Draw##Name##Null(benchmark::State& s) { drawCost(s, screen); }                                             \
    BENCHMARK(BM_Frame##Name##Null)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);              \
    BENCHMARK(BM_Frame##Name##GLOffscreen)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);       \
    BENCHMARK(BM_Draw##Name##Null)->UseManualTime()->Unit(benchmark::kMicrosecond);

SCREEN_BENCHMARKS(Menu, Screen::Menu)
SCREEN_BENCHMARKS(Settings, Screen::Settings)
SCREEN_BENCHMARKS(Game, Screen::Game)
SCREEN_BENCHMARKS(Tutorial, Screen::Tutorial)
SCREEN_BENCHMARKS(GameOver, Screen::GameOver)

// Each page of the tutorial has its own demonstration: the drawing of each page's picked frame.
void BM_DrawTutorialPageNull(benchmark::State& state) {
    drawCost(state, Screen::Tutorial, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_DrawTutorialPageNull)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// The `fraction` quantile of `values` (sorted in place).
double quantile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// A whole four-computer game from the menu's start to the game-over panel and a second of that panel, every frame
// drawn by the null renderer: the spread of the frame's cost and the most draw calls a frame needed, while the game
// is played and once the panel is up. The longest frames are those that first play a sound (it is decoded then),
// start a knock-out's effects, or make the panel (its pictures decoded on first use in the process: the first
// repetition's max_us). The argument seeds the dice.
void BM_WholeGameFrames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ScreensWorld>(stage::HeadlessDrawing::Null);
        world->host->advance(1.0);
        RandomDice::setSeed(static_cast<uint64_t>(state.range(0)));
        stage::Director::getInstance()->setDrawEveryFrame(true);
        world->openGame(true);
        stage::Renderer* renderer = world->host->renderer();
        std::vector<double> micros;
        micros.reserve(200000);
        int maxPlaying = 0, maxOver = 0, overFrames = 0;
        long drawCallSum = 0;
        const double start = world->host->time();
        state.ResumeTiming();
        while (overFrames < 50 && world->host->time() - start < 4 * 3600.0) {
            const Clock::time_point t = Clock::now();
            world->host->frame();
            micros.push_back(secondsSince(t) * 1e6);
            const int calls = renderer->lastFrameStats().drawCalls;
            drawCallSum += calls;
            if (world->scene()->getChildByTag(PANEL_TAG) == nullptr) {
                maxPlaying = std::max(maxPlaying, calls);
            } else {
                maxOver = std::max(maxOver, calls);
                ++overFrames;
            }
        }
        state.PauseTiming();
        if (overFrames == 0) {
            state.SkipWithError("no winner in four hours");
            return;
        }
        const auto frames = static_cast<double>(micros.size());
        state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
        state.counters["frames"] = frames;
        state.counters["meanDrawCalls"] = static_cast<double>(drawCallSum) / frames;
        state.counters["maxDrawCallsPlaying"] = maxPlaying;
        state.counters["maxDrawCallsGameOver"] = maxOver;
        state.counters["p50_us"] = quantile(micros, 0.5);
        state.counters["p99_us"] = quantile(micros, 0.99);
        state.counters["p999_us"] = quantile(micros, 0.999);
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeGameFrames)->Arg(20240601)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);

// The screen changes, the longest frames a player meets: the game screen's creation with its first frame (from
// the menu), and the frame in which the tutorial opens over it. Pictures and fonts are already cached here (the
// first use of each is part of the start-up figure).
void BM_OpenGameScreen(benchmark::State& state) {
    for (auto _ : state) {
        ScreensWorld world(stage::HeadlessDrawing::Null);
        stage::Director::getInstance()->setDrawEveryFrame(true);
        world.host->advance(1.0);
        const Clock::time_point start = Clock::now();
        world.openGame(true);
        state.SetIterationTime(secondsSince(start));
    }
}
BENCHMARK(BM_OpenGameScreen)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpenTutorial(benchmark::State& state) {
    for (auto _ : state) {
        ScreensWorld world(stage::HeadlessDrawing::Null);
        stage::Director::getInstance()->setDrawEveryFrame(true);
        world.host->advance(1.0);
        world.openGame(false);
        // The check runs 0.1 s after the screen entered; only the frame in which the panel appears is timed.
        double seconds = 0;
        while (world.scene()->getChildByTag(PANEL_TAG) == nullptr && world.host->time() < 3.0) {
            const Clock::time_point start = Clock::now();
            world.host->frame();
            seconds = secondsSince(start);
        }
        if (world.scene()->getChildByTag(PANEL_TAG) == nullptr) {
            state.SkipWithError("the tutorial did not open");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_OpenTutorial)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- --list_batches: what starts each draw call ----

/// The null renderer, keeping the last frame's commands to list them.
class RecordingRenderer : public stage::NullRenderer {
public:
    using NullRenderer::NullRenderer;

    struct Batch {
        stage::Texture* texture;
        stage::BlendFunc blend;
        bool stencil;
        int clipDepth;
        uint32_t quads;
    };
    std::vector<Batch> batches;

protected:
    void submit(std::span<const Vertex> vertices, std::span<const Command> commands) override {
        batches.clear();
        for (const Command& c : commands) {
            if (c.kind == Command::Kind::Quads) {
                batches.push_back(Batch{c.texture, c.blend, c.stencilPass, c.clipDepth, c.quadCount});
            }
        }
        NullRenderer::submit(vertices, commands);
    }
};

/// What a texture is: its cache key (a picture file or a sheet), else its name and the first node in draw order
/// that shows it.
std::map<stage::Texture*, std::string> textureNames(stage::Scene* scene) {
    std::map<stage::Texture*, std::string> names;
    scene->visitInDrawOrder([&names](stage::Node* node) {
        stage::Texture* texture = nullptr;
        std::string what;
        if (auto* sprite = dynamic_cast<stage::Sprite*>(node)) {
            texture = sprite->getTexture();
            what = "sprite";
        } else if (auto* label = dynamic_cast<stage::Label*>(node)) {
            texture = label->getTexture();
            what = "label \"" + label->getString().substr(0, 24) + "\"";
        } else if (auto* particles = dynamic_cast<stage::ParticleSystem*>(node)) {
            texture = particles->getTexture();
            what = "particles";
        }
        if (texture == nullptr || names.count(texture) != 0) return;
        const std::string key = stage::TextureCache::getInstance()->getKeyForTexture(texture);
        // A shared page of labels is named by the first label on it.
        const std::string& own = texture->getName();
        names[texture] = !key.empty() ? key : own.empty() ? what : own + ", first " + what;
    });
    return names;
}

/// The picked frames: every screen and panel, the tutorial on each of its pages.
struct PickedFrame {
    Screen screen;
    int page;
};
constexpr PickedFrame kPickedFrames[] = {
    {Screen::Splash, 0},   {Screen::Menu, 0},     {Screen::Settings, 0}, {Screen::Question, 0}, {Screen::GameStart, 0},
    {Screen::Game, 0},     {Screen::Tutorial, 0}, {Screen::Tutorial, 1}, {Screen::Tutorial, 2}, {Screen::Tutorial, 3},
    {Screen::Tutorial, 4}, {Screen::Tutorial, 5}, {Screen::GameOver, 0}};

std::string frameName(const PickedFrame& f) {
    std::string name = screenName(f.screen);
    if (f.screen == Screen::Tutorial) name += "_page" + std::to_string(f.page);
    return name;
}

/// What the scene's labels keep in texture memory (RGBA8, the same on the GPU once uploaded): the pages they share
/// and the textures of their own, beside what a texture of its own for each would take.
void printLabelMemory(stage::Scene* scene) {
    std::map<stage::Texture*, bool> textures;  // the texture, whether it is a shared page
    std::size_t labels = 0, ownEach = 0;
    scene->visitInDrawOrder([&](stage::Node* node) {
        auto* label = dynamic_cast<stage::Label*>(node);
        if (label == nullptr || label->getTexture() == nullptr) return;
        ++labels;
        const stage::PixelRect area = label->getTextureRect();
        ownEach += static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4;
        stage::Texture* t = label->getTexture();
        textures[t] = t->getPixelsWide() != area.width || t->getPixelsHigh() != area.height;
    });
    std::size_t pages = 0, pageBytes = 0, own = 0, ownBytes = 0;
    for (const auto& [t, shared] : textures) {
        const std::size_t bytes = t->getPixels().size();
        (shared ? pages : own) += 1;
        (shared ? pageBytes : ownBytes) += bytes;
    }
    std::printf(
        "     labels: %zu; a texture each would be %zu KB; now %zu page(s) of %zu KB and %zu own texture(s) of "
        "%zu KB\n",
        labels, ownEach / 1024, pages, pageBytes / 1024, own, ownBytes / 1024);
}

int listBatches() {
    for (const PickedFrame& picked : kPickedFrames) {
        ScreensWorld world(stage::HeadlessDrawing::None);
        RecordingRenderer renderer(stage::Size(750, 1334));
        stage::Director::getInstance()->setRenderer(&renderer);
        std::string why;
        if (!world.show(picked.screen, why, picked.page)) {
            std::fprintf(stderr, "%s: %s\n", frameName(picked).c_str(), why.c_str());
            stage::Director::getInstance()->setRenderer(nullptr);
            return 1;
        }
        world.host->draw();
        const auto names = textureNames(world.scene());
        const stage::Renderer::FrameStats stats = renderer.lastFrameStats();
        std::printf("== %s: %d draw calls, %d quads\n", frameName(picked).c_str(), stats.drawCalls, stats.quads);
        int index = 0;
        for (const RecordingRenderer::Batch& b : renderer.batches) {
            std::string name = "solid colour";
            if (b.texture != nullptr) {
                auto it = names.find(b.texture);
                name = it != names.end() ? it->second : "?";
            }
            std::printf("%3d  %5u quads  blend %u,%u%s  clip %d  %s\n", index++, b.quads, b.blend.src, b.blend.dst,
                        b.stencil ? "  stencil" : "", b.clipDepth, name.c_str());
        }
        printLabelMemory(world.scene());
        stage::Director::getInstance()->setRenderer(nullptr);
    }
    return 0;
}

/// Each picked frame as a PNG in `folder`, drawn off screen: what the figures were taken on.
int saveScreenshots(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const PickedFrame& picked : kPickedFrames) {
        ScreensWorld world(stage::HeadlessDrawing::Offscreen);
        std::string why;
        if (!world.show(picked.screen, why, picked.page)) {
            std::fprintf(stderr, "%s: %s\n", frameName(picked).c_str(), why.c_str());
            return 1;
        }
        const std::string path = folder + "/" + frameName(picked) + ".png";
        if (!world.host->screenshot(path)) {
            std::fprintf(stderr, "%s: no screenshot\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--language") == 0 && std::strcmp(argv[i + 1], "zh") == 0) {
            g_language = stage::Language::Chinese;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list_batches") == 0) return listBatches();
        if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) return saveScreenshots(argv[i + 1]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
