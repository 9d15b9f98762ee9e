// Arbitrary bytes as the stored unfinished game, resumed by a real board as the game screen creates it. A text the
// board accepts must write a text that resumes to the same board and writes itself again; then the board enters a
// running scene and plays a few seconds (a person's dice and planes tapped as they offer themselves), so that a
// resumed hostile game cannot crash either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/GameOverPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

namespace {

constexpr int kPlayFrames = 250;  // five seconds: a roll and the first steps of a move

/// The headless director with the game's resources, silent audio and an in-memory store, made at the first input.
stage::HeadlessHost& host() {
    static stage::HeadlessHost* booted = [] {
        stage::setLogToStderr(false);
        auto* h = new stage::HeadlessHost();
        const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
        stage::FileUtils::getInstance()->setSearchPaths({(root / "resources").string() + "/"});
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/ludo.plist");
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/game.plist");
        stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
        stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
        // In memory: every save of the record is a cheap flush, and nothing outlives the run.
        stage::UserStore::getInstance()->close();
        stage::Director::getInstance()->runWithScene(stage::Scene::create());
        return h;
    }();
    return *booted;
}

/// A board made the way the game screen makes it, with `text` as the stored unfinished game.
stage::Holder<LudoBoard> boardFrom(const std::string& text) {
    GameData::getInstance()->setInCompleteGame(text);
    return stage::Holder<LudoBoard>(LudoBoard::create());
}

void expectSameBoard(const LudoBoard& a, const LudoBoard& b) {
    if (a.getCurPlayerIndex() != b.getCurPlayerIndex()) std::abort();
    for (int n = 1; n <= 6; ++n) {
        if (a.isFlyNumber(n) != b.isFlyNumber(n)) std::abort();
    }
    if (a.getFlyNumberAverage() != b.getFlyNumberAverage()) std::abort();
    for (int seat = 0; seat < 4; ++seat) {
        if (a.getPlayerType(seat) != b.getPlayerType(seat)) std::abort();
    }
    for (int key = 0; key < 16; ++key) {
        const PlanePiece* p = a.getPlane(key);
        const PlanePiece* q = b.getPlane(key);
        if ((p == nullptr) != (q == nullptr)) std::abort();
        if (p != nullptr &&
            (p->getRouteGridIndex() != q->getRouteGridIndex() || !(p->getPosition() == q->getPosition())))
            std::abort();
    }
}

/// A finger on whatever the current person may touch: the dice, then a pulsing plane.
void tapForAPerson(stage::HeadlessHost& host, LudoBoard& board) {
    const int seat = board.getCurPlayerIndex();
    if (seat < 0 || board.getPlayerType(seat) != 0) return;
    RandomDice* dice = board.getDice();
    if (dice->isCanClick() && !dice->isRounding()) {
        host.tap(dice->convertToWorldSpace(stage::Vec2()));
        return;
    }
    for (int j = 0; j < 4; ++j) {
        PlanePiece* plane = board.getPlane(seat * 4 + j);
        if (plane != nullptr && plane->isSelectable()) {
            host.tap(plane->convertToWorldSpace(stage::Vec2()));
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    stage::HeadlessHost& h = host();
    const std::string text(reinterpret_cast<const char*>(data), size);
    stage::Holder<LudoBoard> board;
    {
        stage::AutoreleasePool pool;
        board = boardFrom(text);
        if (!board) std::abort();  // the creation step never fails: a rejected text gives a new game
        const bool accepted = GameData::getInstance()->isExistIncompleteGame();
        const std::string written = board->getBoardData();
        if (!accepted && !written.empty()) std::abort();  // a new game has every plane parked
        if (accepted && !written.empty()) {
            stage::Holder<LudoBoard> again = boardFrom(written);
            if (!GameData::getInstance()->isExistIncompleteGame()) std::abort();  // its own text rejected
            expectSameBoard(*board, *again);
            if (again->getBoardData() != written) std::abort();
        }
    }

    // Into a running scene, where it starts its turns and announces a winner as the game screen does.
    board->setWinnerCallback([b = board.get()](int seat) { GameOverPanel::showForBoard(b, seat); });
    stage::Scene* scene = stage::Scene::create();
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    board->setPosition(window.width / 2, window.height / 2);
    scene->addChild(board.get());
    stage::Director::getInstance()->replaceScene(scene);
    for (int frame = 0; frame < kPlayFrames; ++frame) {
        tapForAPerson(h, *board);
        h.frame();
    }
    // The next input starts from an empty scene; the board and whatever it opened go with this one.
    stage::Director::getInstance()->replaceScene(stage::Scene::create());
    board = stage::Holder<LudoBoard>();
    h.frame();
    return 0;
}
