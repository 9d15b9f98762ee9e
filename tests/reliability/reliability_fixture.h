// What the reliability tests share: the whole application booted headless on the virtual clock, a store file of
// the test's own that a test may fill with anything before the boot, a resources folder that may be a damaged
// copy, and a player that gets a game going from the menu and lets it run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/LudoApplication.h"
#include "app/MenuScene.h"
#include "app/ModuleEntry.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/BasePanel.h"
#include "screens/ConfirmPanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/MenuLayer.h"
#include "screens/SettingPanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/scene/scene.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"
#include "stage/ui/menu.h"
#include "support/module_fixture.h"
#include "utils/OroTextManager.h"

namespace reliability {

inline constexpr const char* kHostClass = "com/moql/pinebridge/PlatformHandler";

using ludo_test::centreOf;
using ludo_test::findNamed;
using ludo_test::findNode;
using ludo_test::menuItemsIn;
using ludo_test::repoResources;

/// Store keys as the game data store writes them.
inline std::string playerTypeKey(int seat) { return "pqlaaxycefrtvytpge_" + std::to_string(seat); }
inline std::string flyNumberKey(int index) { return "2ada30uihjlposfxjjsduj_" + std::to_string(index); }
inline constexpr const char* kMarkerKey = "isHaveSaveData";
inline constexpr const char* kGuidedKey = "23u98uedrijshaoiueouio";
inline constexpr const char* kStrictKey = "dajfahajkddsdtrdductsdtep";
inline constexpr const char* kGameKey = "w09ukadf798up09ouije";
inline constexpr const char* kStyleKey = "4pflkdmvggtghgslkniu";

/// Every plane's route index by plane key (-2 where the board holds no plane).
using Routes = std::array<int, 16>;

inline Routes routesOf(const LudoBoard* board) {
    Routes routes{};
    for (int key = 0; key < 16; ++key) {
        const PlanePiece* p = board->getPlane(key);
        routes[static_cast<std::size_t>(key)] = p ? p->getRouteGridIndex() : -2;
    }
    return routes;
}

/// A store file written before the application starts, as a user with a file editor would leave it.
class StoreEdit {
public:
    explicit StoreEdit(const std::string& path) { store_.openFile(path); }
    ~StoreEdit() {
        store_.flush();
        store_.close();
    }
    StoreEdit(const StoreEdit&) = delete;
    StoreEdit& operator=(const StoreEdit&) = delete;
    stage::UserStore& operator*() { return store_; }
    stage::UserStore* operator->() { return &store_; }

    /// A whole record: four computers, take-off on 1, 3 and 5, the tutorial seen, `game` as the unfinished game.
    void fourComputers(const std::string& game = "") {
        store_.setBoolForKey(kMarkerKey, true);
        store_.setBoolForKey(kGuidedKey, true);
        store_.setBoolForKey(kStrictKey, false);
        store_.setStringForKey(kGameKey, game);
        store_.setIntegerForKey(kStyleKey, 0);
        for (int seat = 0; seat < 4; ++seat) store_.setIntegerForKey(playerTypeKey(seat), 1);
        for (int k = 0; k < 6; ++k) store_.setIntegerForKey(flyNumberKey(k), k % 2 == 0 ? 1 : 0);
    }

private:
    stage::UserStore store_;
};

/// What a bounded stretch of play did.
struct Outcome {
    bool gameOver = false;  // the game-over panel opened
    int planeMoves = 0;     // route-index changes seen from frame to frame
    double seconds = 0;     // virtual time run
    uint64_t frames = 0;    // frames the director counted
};

/// A parameterised case's name for the test list: the letters and digits of its `name`.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string out;
    for (const char* c = param.param.name; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
    }
    return out;
}

class AppFixture : public ludo_test::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        stage::setLogToStderr(false);  // whole games log thousands of lines; failures print what matters
        resources = repoResources();
    }

    /// What a killed process loses: the host, the module and the engine's state (the log stays quiet).
    void forgetProcess() {
        host.reset();
        ludoModuleExit();
        resetAll();
        stage::setLogToStderr(false);
    }

    /// The host's answers: no splash unless asked, nothing else offered.
    void registerHost(bool splash = false) {
        stage::HostBridge::registerBoolean(kHostClass, "isShowSplashScene", [splash] { return splash; });
        stage::HostBridge::registerVoid(kHostClass, "showInterstitialAd", [this] { ++interstitials; });
    }

    /// The module started the way a host starts it, on the store file and resources of this test.
    void boot(stage::Language language = stage::Language::English) {
        stage::FileUtils::getInstance()->setSearchPaths({resources});
        openSilentAudio();
        openStore();
        host = std::make_unique<stage::HeadlessHost>(stage::Size(750, 1334), 0.0f, 0.0f);
        ludoModuleEntry();
        ludoModuleApplication()->setCurrentLanguage(language);
        ASSERT_TRUE(ludoModuleApplication()->launch());
    }

    LudoBoard* board() const {
        GameLayer* game = layer<GameLayer>();
        return game ? game->getBoard() : nullptr;
    }

    /// A finger on the item, or, when its picture is missing and it has no area to touch, the handler the menu
    /// would run. Counts the presses that could not be made with a finger.
    void press(stage::MenuItem* item) {
        ASSERT_NE(item, nullptr);
        const stage::Size s = item->getContentSize();
        if (s.width >= 1 && s.height >= 1) {
            host->tap(centreOf(item));
        } else {
            ++pressesWithoutArea;
            item->activate();
        }
        host->frame();
    }

    /// Lets a panel's pop-in or pop-out finish.
    void settle() { host->advance(0.2); }

    /// From the menu to a running game: start; continue when asked; otherwise every seat a computer in the
    /// settings (the toggles' index is the player type) and OK. Whether a game screen came up; `asked` tells
    /// whether the menu asked to continue.
    bool startFromMenu(bool* asked = nullptr) {
        if (layer<MenuLayer>() == nullptr) return false;
        stage::MenuItem* start = dynamic_cast<stage::MenuItem*>(findNamed(layer<MenuLayer>(), "start"));
        if (start == nullptr) return false;
        press(start);
        settle();
        if (asked) *asked = panel<ConfirmPanel>() != nullptr;
        if (auto* question = panel<ConfirmPanel>()) {
            std::vector<stage::MenuItem*> items = menuItemsIn(question);
            if (items.size() != 2) return false;
            std::stable_sort(items.begin(), items.end(),
                             [](stage::MenuItem* a, stage::MenuItem* b) { return centreOf(a).x < centreOf(b).x; });
            // Confirm stands on the left; without pictures both sit at one point, and tree order says it first.
            press(items[0]);
        } else if (auto* settings = panel<SettingPanel>()) {
            for (const auto& toggle : settings->getPlayerToggles()) {
                for (int tries = 0; tries < 3 && toggle->getSelectedIndex() != 1; ++tries) press(toggle.get());
            }
            // A stored record may allow no take-off number: the player turns 1 on when OK says so.
            pressOk(settings);
            if (panel<SettingPanel>() == settings && !settings->isRemoving()) {
                press(settings->getFlyNumberToggles()[0].get());
                pressOk(settings);
            }
        }
        host->frame();
        return layer<GameLayer>() != nullptr;
    }

    /// The settings' OK button (centred at the foot of the body), or its handler when the body has no picture.
    void pressOk(SettingPanel* settings) {
        stage::Node* body = settings->getPanelBody();
        const stage::Size s = body ? body->getContentSize() : stage::Size();
        if (s.width < 1 || s.height < 1) {
            ++pressesWithoutArea;
            settings->onOk(nullptr);
            host->frame();
            return;
        }
        const stage::Vec2 at = body->convertToWorldSpace(stage::Vec2(0.5f * s.width, 0.1f * s.height));
        stage::MenuItem* ok = nullptr;
        float best = 1e9f;
        for (stage::MenuItem* item : menuItemsIn(settings)) {
            const float d = centreOf(item).distance(at);
            if (d < best) {
                best = d;
                ok = item;
            }
        }
        press(ok);
    }

    /// Plays a person's turn with a finger: the dice when it offers itself, then the first plane that pulses.
    /// A widget without a picture has no area to touch; then its handler runs as the touch would run it.
    /// Computers need nothing.
    void playPersonTurn() {
        LudoBoard* b = board();
        if (b == nullptr || b->getCurPlayerIndex() < 0 || b->getPlayerType(b->getCurPlayerIndex()) != 0) return;
        RandomDice* dice = b->getDice();
        if (dice->isCanClick() && !dice->isRounding()) {
            host->tap(dice->convertToWorldSpace(stage::Vec2()));
            if (!dice->isRounding()) dice->randomADiceNumber();
            return;
        }
        for (int j = 0; j < 4; ++j) {
            PlanePiece* p = b->getPlane(b->getCurPlayerIndex() * 4 + j);
            if (p != nullptr && p->isSelectable()) {
                host->tap(p->convertToWorldSpace(stage::Vec2()));
                if (p->isSelectable()) b->movePlanePiece(p);
                return;
            }
        }
    }

    /// Runs the running game for at most `seconds` of virtual time, until the game-over panel opens.
    Outcome play(double seconds) {
        Outcome out;
        stage::Director* director = stage::Director::getInstance();
        const double begin = host->time();
        const uint64_t firstFrame = director->getFrameCount();
        LudoBoard* b = board();
        Routes last = b ? routesOf(b) : Routes{};
        while (host->time() - begin < seconds) {
            if (panel<GameOverPanel>() != nullptr) {
                out.gameOver = true;
                break;
            }
            playPersonTurn();
            host->frame();
            if (board() != b) break;  // the scene was left
            const Routes now = routesOf(b);
            for (std::size_t k = 0; k < now.size(); ++k) out.planeMoves += now[k] != last[k] ? 1 : 0;
            last = now;
        }
        out.seconds = host->time() - begin;
        out.frames = director->getFrameCount() - firstFrame;
        return out;
    }

    std::string resources;
    int interstitials = 0;
    int pressesWithoutArea = 0;
};

}  // namespace reliability
