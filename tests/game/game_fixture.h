// The real board in a real running scene on the virtual clock, with dice made predictable through the seed of the
// dice's generator, and the helpers the game tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/BasePanel.h"
#include "screens/GameOverPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/random.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"
#include "support/module_fixture.h"

namespace game_test {

/// A seed after which the dice's next roll is `number` (1..6).
inline uint64_t seedFor(int number) {
    static const std::array<uint64_t, 6> seeds = [] {
        std::array<uint64_t, 6> found{};
        std::array<bool, 6> have{};
        int missing = 6;
        for (uint64_t s = 1; missing > 0; ++s) {
            const int n = stage::Random(s).between(1, 6) - 1;
            if (!have[static_cast<std::size_t>(n)]) {
                have[static_cast<std::size_t>(n)] = true;
                found[static_cast<std::size_t>(n)] = s;
                --missing;
            }
        }
        return found;
    }();
    return seeds[static_cast<std::size_t>(number - 1)];
}

/// Makes the next roll show `number`.
inline void rigDice(int number) { RandomDice::setSeed(seedFor(number)); }

/// The route index of `seat` that stands on square `grid` (-1 when the route does not pass there).
inline int routeOn(int seat, int grid) {
    for (int r = 0; r <= 56; ++r) {
        if (LudoBoard::ROUTE_GRID[seat][r] == grid) return r;
    }
    return -1;
}

/// The world point of a node's own origin (planes and the dice are centred on theirs).
inline stage::Vec2 worldOf(const stage::Node* node) { return node->convertToWorldSpace(stage::Vec2(0, 0)); }

/// How many nodes of the class named `className` lie in `root`'s subtree.
inline int countNodes(stage::Node* root, const std::string& className) {
    int count = 0;
    root->visitInDrawOrder([&](stage::Node* n) { count += n->className() == className ? 1 : 0; });
    return count;
}

class GameTest : public ludo_test::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        host = std::make_unique<stage::HeadlessHost>();
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/ludo.plist");
        stage::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("res/game.plist");
        openSilentAudio();
        openStore();
    }

    /// The settings a new game is made from: player type per seat and the take-off numbers.
    static void settings(std::array<int, 4> types, std::initializer_list<int> takeOff, bool strict = false) {
        GameData* data = GameData::getInstance();
        for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, types[static_cast<std::size_t>(seat)]);
        for (int k = 0; k < 6; ++k) data->setFlyNumberState(k, false);
        for (int number : takeOff) data->setFlyNumberState(number - 1, true);
        data->setIsStractMove(strict);
    }

    /// Stores `text` as the unfinished game, so that the next board resumes it.
    static void storeGame(const std::string& text) { GameData::getInstance()->setInCompleteGame(text); }

    /// A board centred on the window of a new running scene, announcing its winner the way the game screen does;
    /// it enters at once and starts the turns.
    LudoBoard* startBoard() {
        stage::Scene* scene = stage::Scene::create();
        board = LudoBoard::create();
        board->setWinnerCallback([b = board](int seat) { GameOverPanel::showForBoard(b, seat); });
        const stage::Size window = stage::Director::getInstance()->getVisibleSize();
        board->setPosition(window.width / 2, window.height / 2);
        scene->addChild(board);
        stage::Director::getInstance()->runWithScene(scene);
        return board;
    }

    PlanePiece* plane(int seat, int index) const { return board->getPlane(seat * 4 + index); }
    int route(int seat, int index) const { return plane(seat, index)->getRouteGridIndex(); }
    RandomDice* dice() const { return board->getDice(); }

    /// Taps a node at its origin's world point.
    void tapNode(const stage::Node* node) { host->tap(worldOf(node)); }

    /// A person's roll of `number`: taps the dice and runs the frames until its callback has returned.
    void roll(int number) {
        rigDice(number);
        tapNode(dice());
        ASSERT_TRUE(dice()->isRounding()) << "the tap did not start a roll";
        ASSERT_TRUE(runUntil([this] { return !dice()->isRounding(); }, 3.0));
    }

    /// Runs frames until `done` holds, at most `seconds` of virtual time; whether it held.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        const double end = host->time() + seconds;
        while (!done()) {
            if (host->time() > end) return false;
            host->frame();
        }
        return true;
    }

    /// Runs until no plane moves, the board's pending turn end included (at most `seconds`).
    bool runUntilAtRest(double seconds = 30.0) {
        return runUntil([this] { return noPlaneMoving(); }, seconds);
    }

    bool noPlaneMoving() const {
        for (int key = 0; key < 16; ++key) {
            const PlanePiece* p = board->getPlane(key);
            if (p != nullptr && p->getIsMoving()) return false;
        }
        return true;
    }

    /// The route indices a moving plane passes through after `from` until its move ends (walk, flights,
    /// bounces), seen frame by frame.
    std::vector<int> followMove(PlanePiece* p, int from, double seconds = 30.0) {
        std::vector<int> path;
        int last = from;
        const double end = host->time() + seconds;
        do {
            if (p->getRouteGridIndex() != last) path.push_back(last = p->getRouteGridIndex());
            host->frame();
        } while (p->getIsMoving() && host->time() < end);
        if (p->getRouteGridIndex() != last) path.push_back(p->getRouteGridIndex());
        return path;
    }

    LudoBoard* board = nullptr;
};

}  // namespace game_test
