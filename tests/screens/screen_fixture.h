// The screens' tests: the whole module booted on the headless host with the repository's resources, a silent
// audio engine on the virtual clock, a fresh key-value store per test and the host's answers registered in process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LudoApplication.h"
#include "app/ModuleEntry.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "screens/BasePanel.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/render/texture.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/system/audio_engine.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"
#include "stage/system/user_store.h"
#include "stage/ui/menu.h"
#include "support/module_fixture.h"
#include "utils/OroTextManager.h"

namespace screens_test {

inline constexpr const char* kHostClass = "com/moql/pinebridge/PlatformHandler";

/// What the host application answers; every query false by default, as with a host that lacks the class.
struct HostAnswers {
    bool splash = false;
    std::string age;
    bool banner = false;
    bool canHoldBanner = false;
    bool bangs = false;
    bool rate = false;
    bool about = false;
    bool more = false;
};

/// The void calls the game made into the host.
struct HostCalls {
    int exitView = 0;
    int rate = 0;
    int about = 0;
    int more = 0;
    int interstitial = 0;
    std::vector<bool> bannerVisible;
};

using ludo_test::centreOf;
using ludo_test::findNamed;
using ludo_test::findNode;
using ludo_test::menuItemsIn;

template <class T>
T* findOf(stage::Node* root) {
    return dynamic_cast<T*>(findNode(root, [](stage::Node* n) { return dynamic_cast<T*>(n) != nullptr; }));
}

/// The world point at a fraction of a node's content size.
inline stage::Vec2 pointIn(const stage::Node* node, float fx, float fy) {
    const stage::Size s = node->getContentSize();
    return node->convertToWorldSpace(stage::Vec2(fx * s.width, fy * s.height));
}

/// The node's content rectangle in world space (upright nodes only).
inline stage::Rect worldBox(const stage::Node* node) {
    const stage::Size s = node->getContentSize();
    const stage::Vec2 a = node->convertToWorldSpace(stage::Vec2(0, 0));
    const stage::Vec2 b = node->convertToWorldSpace(stage::Vec2(s.width, s.height));
    return stage::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

/// The texel at pixel (x, y) of a texture's own pixels (rows top down), with its colour in straight alpha.
inline stage::Color4B straightTexel(const stage::Texture* texture, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture->getPixelsWide()) +
                           static_cast<std::size_t>(x)) *
                          4;
    const auto& px = texture->getPixels();
    const int a = px[i + 3];
    auto straight = [a](int v) { return static_cast<uint8_t>(a == 0 ? 0 : std::min(255, v * 255 / a)); };
    return {straight(px[i]), straight(px[i + 1]), straight(px[i + 2]), static_cast<uint8_t>(a)};
}

/// The menu item under `root` whose centre lies nearest the world point `p`, with that distance.
inline std::pair<stage::MenuItem*, float> itemNearest(stage::Node* root, stage::Vec2 p) {
    stage::MenuItem* best = nullptr;
    float bestDistance = 1e9f;
    for (stage::MenuItem* item : menuItemsIn(root)) {
        const stage::Vec2 c = centreOf(item);
        const float d = std::hypot(c.x - p.x, c.y - p.y);
        if (d < bestDistance) {
            best = item;
            bestDistance = d;
        }
    }
    return {best, bestDistance};
}

class ScreenTest : public ludo_test::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        openSilentAudio();
        openStore();
    }

    /// Registers the host's answers as they stand in `answers` (read at each call) and counts the void calls.
    void registerHost() {
        using stage::HostBridge;
        HostBridge::clearRegistrations();
        auto flag = [this](bool HostAnswers::*member) { return [this, member] { return answers.*member; }; };
        HostBridge::registerBoolean(kHostClass, "isShowSplashScene", flag(&HostAnswers::splash));
        HostBridge::registerBoolean(kHostClass, "isBangsScreen", flag(&HostAnswers::bangs));
        HostBridge::registerBoolean(kHostClass, "isShowBanner", flag(&HostAnswers::banner));
        HostBridge::registerBoolean(kHostClass, "isCanHoldBanner", flag(&HostAnswers::canHoldBanner));
        HostBridge::registerBoolean(kHostClass, "isShowRateGameBtn", flag(&HostAnswers::rate));
        HostBridge::registerBoolean(kHostClass, "isShowAboutBtn", flag(&HostAnswers::about));
        HostBridge::registerBoolean(kHostClass, "isShowMoreGameBtn", flag(&HostAnswers::more));
        HostBridge::registerString(kHostClass, "getGameAgeStr",
                                   [this]() -> std::optional<std::string> { return answers.age; });
        HostBridge::registerVoid(kHostClass, "showExitView", [this] { ++calls.exitView; });
        HostBridge::registerVoid(kHostClass, "rateGame", [this] { ++calls.rate; });
        HostBridge::registerVoid(kHostClass, "showAbout", [this] { ++calls.about; });
        HostBridge::registerVoid(kHostClass, "showMoreGame", [this] { ++calls.more; });
        HostBridge::registerVoid(kHostClass, "showInterstitialAd", [this] { ++calls.interstitial; });
        HostBridge::registerVoidBool(kHostClass, "setBannerAdVisible",
                                     [this](bool visible) { calls.bannerVisible.push_back(visible); });
    }

    /// The headless host on a screen of `pixels`, then the module as a host starts it: entry, then launch.
    void boot(stage::Size pixels = stage::Size(750, 1334),
              stage::HeadlessDrawing drawing = stage::HeadlessDrawing::None,
              stage::Language language = stage::Language::English) {
        registerHost();
        start(pixels, drawing, language);
    }

    /// The headless host and the module's launch, with whatever host answers are registered. The host's view
    /// has no design resolution of its own: the launch sets it.
    void start(stage::Size pixels = stage::Size(750, 1334),
               stage::HeadlessDrawing drawing = stage::HeadlessDrawing::None,
               stage::Language language = stage::Language::English) {
        host = std::make_unique<stage::HeadlessHost>(pixels, 0.0f, 0.0f, drawing);
        ludoModuleEntry();
        ludoModuleApplication()->setCurrentLanguage(language);
        ASSERT_TRUE(ludoModuleApplication()->launch());
    }

    stage::Size visible() const { return stage::Director::getInstance()->getVisibleSize(); }

    int panelCount() const {
        int n = 0;
        if (scene()) {
            for (stage::Node* child : scene()->getChildren()) n += child->getTag() == PANEL_TAG ? 1 : 0;
        }
        return n;
    }

    /// Taps the centre of a widget, where the player's finger would land.
    void tapNode(const stage::Node* node) {
        ASSERT_NE(node, nullptr);
        host->tap(centreOf(node));
        host->frame();
    }

    /// Taps the menu item of `panel` that stands at the fraction (fx, fy) of its body; fails when none is there.
    void tapPanelItem(BasePanel* p, float fx, float fy) {
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->getPanelBody(), nullptr);
        const stage::Vec2 at = pointIn(p->getPanelBody(), fx, fy);
        auto [item, distance] = itemNearest(p, at);
        ASSERT_NE(item, nullptr);
        ASSERT_LT(distance, 2.0f) << "no button at (" << fx << ", " << fy << ") of the panel's body";
        tapNode(item);
    }

    /// Lets a panel's pop-in (or pop-out) finish.
    void settle() { host->advance(0.2); }

    HostAnswers answers;
    HostCalls calls;
};

}  // namespace screens_test
