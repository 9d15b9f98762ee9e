#include "sim/screen_runner.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/GameScene.h"
#include "data/GameData.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "game/model/GameState.h"
#include "screens/BasePanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/base/random.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

namespace sim {

namespace {

// The longest a turn takes is well under 20 s (a roll, six steps, two jumps, a knock-out's pause); a game in which
// nobody has rolled for this long waits for a move that cannot come.
constexpr double kNoRollLimit = 120;

LudoBoard* findBoard(stage::Scene* scene) {
    LudoBoard* board = nullptr;
    scene->visitInDrawOrder([&board](stage::Node* node) {
        if (board == nullptr) board = dynamic_cast<LudoBoard*>(node);
    });
    return board;
}

int homeSeat(const LudoBoard* board) {
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        int home = 0;
        for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) {
            const PlanePiece* plane = board->getPlane(LudoRules::planeKey(seat, j));
            home += plane != nullptr && plane->getRouteGridIndex() == LudoRules::ROUTE_FINISHED ? 1 : 0;
        }
        if (home == LudoRules::PLANES_PER_SEAT) return seat;
    }
    return -1;
}

// The board as the planes show it, for a trace: read from the pieces, not from the board's own account of itself.
std::string boardText(const LudoBoard* board, const Options& options) {
    LudoModel::GameState state;
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        state.playerTypes[seat] = board->getPlayerType(seat);
        for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) {
            const PlanePiece* plane = board->getPlane(LudoRules::planeKey(seat, j));
            if (plane != nullptr) state.routes[seat][j] = plane->getRouteGridIndex();
        }
    }
    for (int number = 1; number <= 6; ++number) state.flyNumbers[number - 1] = board->isFlyNumber(number) ? 1 : 0;
    state.exactFinish = options.exactFinish;
    state.current = board->getCurPlayerIndex();
    return LudoModel::toBoardText(state);
}

stage::Vec2 worldOf(const stage::Node* node) { return node->convertToWorldSpace(stage::Vec2(0, 0)); }

}  // namespace

ScreenRunner::ScreenRunner(const std::string& resourcesDir) {
    stage::setLogToStderr(false);
    stage::FileUtils* files = stage::FileUtils::getInstance();
    files->setSearchPaths({resourcesDir});
    // The store opens its file on first use: let it do so in a folder of our own, then keep values in memory, so
    // that no game waits for a disk.
    char folder[] = "/tmp/ludo-vexal-simulate-XXXXXX";
    if (mkdtemp(folder) != nullptr) files->setWritablePath(folder);
    stage::UserStore::getInstance()->close();
    std::error_code ignored;
    if (folder[0] != '\0') std::filesystem::remove_all(folder, ignored);

    host_ = std::make_unique<stage::HeadlessHost>(stage::Size(750, 1334), 750, 1334, stage::HeadlessDrawing::Null);
    stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/ludo.plist");
    stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/game.plist");
    stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
    stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
    GameData::getInstance()->setIsGuided(true);  // no tutorial over the first game
}

ScreenRunner::~ScreenRunner() {
    host_.reset();
    stage::AudioEngine::end();
    stage::AudioEngine::setTimeSource(nullptr);
}

GameResult ScreenRunner::play(const Options& options, long index, const MoveTrace& trace) {
    GameResult result;
    result.index = index;
    const std::array<SeatKind, 4> seats = seatsOfGame(options, index);
    GameData* data = GameData::getInstance();
    data->cleanIncompleteGame();
    for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, playerTypeOf(seats[static_cast<std::size_t>(seat)]));
    for (int k = 0; k < 6; ++k) data->setFlyNumberState(k, false);
    for (int number : options.takeOff) data->setFlyNumberState(number - 1, true);
    data->setIsStractMove(options.exactFinish);

    RandomDice::setSeed(gameSeed(options.seed, index, 0));
    stage::Random mover(gameSeed(options.seed, index, 1));

    stage::Director* director = stage::Director::getInstance();
    GameScene* gameScene = GameScene::create();
    if (director->getRunningScene() == nullptr) {
        director->runWithScene(gameScene);
    } else {
        director->replaceScene(gameScene);
    }
    host_->frame();  // the replacement takes effect, the board enters and readies its first seat
    LudoBoard* board = findBoard(gameScene);
    if (board == nullptr) {
        result.stalled = 1;
        return result;
    }
    RandomDice* dice = board->getDice();
    MoveRecord record;
    TracedMove traced;
    board->setMoveRecorder([&record, &trace, &traced](int seat, int roll, int plane) {
        record.add(seat, roll, plane);
        if (!trace) return;
        traced.seat = seat;
        traced.roll = roll;
        traced.plane = plane;
        trace(traced);
    });
    const double start = host_->time();
    double lastRoll = start;
    bool wasRolling = false;
    int lastSeat = -1;
    while (true) {
        const double now = host_->time();
        if (auto* panel = dynamic_cast<GameOverPanel*>(gameScene->getChildByTag(PANEL_TAG))) {
            (void)panel;
            result.winner = homeSeat(board);
            break;
        }
        if (now - start > options.maxSeconds || now - lastRoll > kNoRollLimit) {
            result.stalled = 1;
            break;
        }
        const bool rolling = dice->isRounding();
        if (rolling && !wasRolling) {
            ++result.rolls;
            lastRoll = now;
            if (trace) traced.board = boardText(board, options);
        }
        wasRolling = rolling;

        const int seat = board->getCurPlayerIndex();
        if (seat != lastSeat) {
            ++result.turns;
            lastSeat = seat;
        }
        const SeatKind kind = seat >= 0 && seat < 4 ? seats[static_cast<std::size_t>(seat)] : SeatKind::Empty;
        if ((kind == SeatKind::Random || kind == SeatKind::First) && board->getPlayerType(seat) == 0) {
            if (dice->isCanClick() && !rolling) {
                host_->tap(worldOf(dice));  // one frame between the press and the release, as a finger
                continue;
            }
            std::vector<PlanePiece*> offered;
            for (int j = 0; j < 4; ++j) {
                PlanePiece* plane = board->getPlane(seat * 4 + j);
                if (plane != nullptr && plane->isSelectable()) offered.push_back(plane);
            }
            if (!offered.empty()) {
                const std::size_t pick =
                    kind == SeatKind::First ? 0 : static_cast<std::size_t>(mover.below(offered.size()));
                PlanePiece* aimed = offered[pick];
                host_->tap(worldOf(aimed));
                if (!aimed->getIsMoving()) ++result.misses;
                continue;
            }
        }
        host_->frame();
    }
    // The board goes with the next game's scene; the record must not be told of anything after this.
    board->setMoveRecorder(nullptr);
    result.seconds = host_->time() - start;
    result.recorded = record.size();
    result.digest = record.digest();
    return result;
}

}  // namespace sim
