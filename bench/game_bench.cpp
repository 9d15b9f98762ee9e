// The game core: the computer's decision, the saved board text both ways, and whole four-computer games on the
// virtual clock. Run: build-*/bench/game_bench (the resources come from the repository).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "data/GameData.h"
#include "game/BoardText.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/GameOverPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/base/random.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

namespace {

// A middle game: seat 0 (to move) has planes on the ring, in its home column and parked; the others are spread.
const char* const kMiddleGame = "0#1=0=1=0=1=0#0=0=12=21=53=-1#1=1=5=30=-1=57#2=1=15=15=40=-1#3=1=2=44=-1=-1";

/// The process set up as a headless game: resources, silent audio, a store of its own, no log on stderr.
class GameWorld {
public:
    GameWorld() {
        stage::setLogToStderr(false);
        stage::FileUtils::getInstance()->setSearchPaths({std::string(LUDO_SOURCE_DIR) + "/resources/"});
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/ludo.plist");
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/game.plist");
        stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
        stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
        storePath_ = (std::filesystem::temp_directory_path() / "ludo_game_bench.sqlite").string();
        std::filesystem::remove(storePath_);
        stage::UserStore::getInstance()->openFile(storePath_);
        GameData::releaseInstance();
    }
    ~GameWorld() {
        host.reset();
        GameData::releaseInstance();
        stage::AudioEngine::end();
        stage::UserStore::getInstance()->close();
        std::filesystem::remove(storePath_);
    }

    /// A board of `text` (or a new game from the settings when empty) in a new running scene.
    LudoBoard* startBoard(const std::string& text) {
        GameData::getInstance()->setInCompleteGame(text);
        stage::Scene* scene = stage::Scene::create();
        LudoBoard* board = LudoBoard::create();
        // The winner is announced as the game screen does: with the game-over panel, which ends a whole game.
        board->setWinnerCallback([board](int seat) { GameOverPanel::showForBoard(board, seat); });
        board->setPosition(375, 667);
        scene->addChild(board);
        stage::Director::getInstance()->runWithScene(scene);
        return board;
    }

    std::unique_ptr<stage::HeadlessHost> host = std::make_unique<stage::HeadlessHost>();

private:
    std::string storePath_;
};

/// A seed after which the dice's next roll is `number`.
uint64_t seedFor(int number) {
    for (uint64_t s = 1;; ++s) {
        if (stage::Random(s).between(1, 6) == number) return s;
    }
}

/// The board after a person's roll of `number`: the roll is fixed, nothing moves yet.
LudoBoard* boardAfterRoll(GameWorld& world, const std::string& text, int number) {
    LudoBoard* board = world.startBoard(text);
    RandomDice::setSeed(seedFor(number));
    board->getDice()->randomADiceNumber();
    while (board->getDice()->isRounding()) world.host->frame();
    return board;
}

void BM_AiDecision(benchmark::State& state) {
    GameWorld world;
    LudoBoard* board = boardAfterRoll(world, kMiddleGame, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(board->aiChoosePlane());
    state.SetLabel("roll " + std::to_string(board->getDiceNumber()));
}
// Every roll 1..6; the middle game has jumps and knock-outs in reach.
BENCHMARK(BM_AiDecision)->DenseRange(1, 6);

void BM_BoardTextWrite(benchmark::State& state) {
    GameWorld world;
    LudoBoard* board = world.startBoard(kMiddleGame);
    for (auto _ : state) benchmark::DoNotOptimize(board->getBoardData());
}
BENCHMARK(BM_BoardTextWrite);

// As in real use: read by a board in its creation step, before it has planes or is in a scene. Only the read is
// timed (manual time), not making and dropping the board around it.
void BM_BoardTextRead(benchmark::State& state) {
    GameWorld world;
    GameData* data = GameData::getInstance();
    data->cleanIncompleteGame();
    for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, 2);  // a new game of no planes
    for (auto _ : state) {
        auto pool = std::make_unique<stage::AutoreleasePool>();
        stage::Holder<LudoBoard> board(LudoBoard::create());
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(board->setBoardData(kMiddleGame));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        board.reset();
        pool.reset();
        // Its seat-change sound would never end on a clock that does not move, and every play looks at them all.
        stage::AudioEngine::stopAll();
    }
}
BENCHMARK(BM_BoardTextRead)->UseManualTime();

// The menu's check before it offers to continue: the stored text read without a board. Argument 0: the middle
// game; 1: the same followed by 10 MB of "#0", refused on its length.
void BM_BoardTextCheck(benchmark::State& state) {
    std::string text = kMiddleGame;
    if (state.range(0) == 1) {
        while (text.size() < (10u << 20)) text += "#0";
    }
    for (auto _ : state) benchmark::DoNotOptimize(parseBoardText(text));
}
BENCHMARK(BM_BoardTextCheck)->Arg(0)->Arg(1);

void BM_WholeGame(benchmark::State& state) {
    GameWorld world;
    GameData* data = GameData::getInstance();
    for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, 1);
    long frames = 0;
    double virtualSeconds = 0;
    for (auto _ : state) {
        RandomDice::setSeed(static_cast<uint64_t>(state.range(0)));
        world.startBoard("");
        stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
        const double start = world.host->time();
        while (scene->getChildByTag(16716340) == nullptr && world.host->time() - start < 4 * 3600.0) {
            world.host->frame();
            ++frames;
        }
        virtualSeconds += world.host->time() - start;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["virtual_s_per_game"] = benchmark::Counter(virtualSeconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WholeGame)->Arg(20240601)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
