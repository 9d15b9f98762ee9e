// Every screen and every open panel after a change of the window (a phone turned, a window resized) looks as it
// would had it been opened at the new size: the same play (one dice seed, the same taps, the same virtual time) is
// run twice, once through a table of window shapes (portrait to landscape and back, 3:4 to 9:19.5, safe-area insets
// that come and go) and once opened at the last shape alone; both runs' node trees (world boxes, pictures, texts)
// and drawn pictures must agree. The game's moves in flight, the panels' choices, the tutorial's page and the
// menu's planes go on through the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/LudoApplication.h"
#include "app/SplashScene.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screen_fixture.h"
#include "screens/ConfirmPanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/HelpPanel.h"
#include "screens/MenuLayer.h"
#include "screens/SettingPanel.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/scene/label.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/sprite.h"
#include "stage/ui/page_view.h"
#include "utils/OroToastManager.h"

namespace screens_test {
namespace {

constexpr uint64_t kSeed = 20240611;
constexpr double kStep = 0.1;  // seconds of play after each change of the window
// The off-screen surface cannot be resized: it is opened once as large as every shape, and each shape draws on
// its lower-left part (the frame), which the picture reads back.
constexpr float kSurfaceWidth = 1624;
constexpr float kSurfaceHeight = 1624;

/// A window: its pixels, what the device covers of it (pixels from each edge) and whether the host says notch.
struct Shape {
    const char* name;
    float width, height;
    stage::EdgeInsets insets;
    bool notch;
};

// Portrait at one pixel a unit, the 3:4 and the tall 9:19.5 windows; landscape phones (the design at its least
// height, 1000, between bars); a phone with a notch and a home indicator held upright, and the same turned (its
// insets then fall on the bars).
constexpr Shape kPortrait{"portrait 750x1334", 750, 1334, {}, false};
constexpr Shape kSquat{"3:4 750x1000", 750, 1000, {}, false};
constexpr Shape kTall{"9:19.5 750x1624", 750, 1624, {}, false};
constexpr Shape kLandscape{"landscape 1334x750", 1334, 750, {}, false};
constexpr Shape kWideLandscape{"landscape 1624x750", 1624, 750, {}, false};
constexpr Shape kHalf{"portrait 375x667", 375, 667, {}, false};
constexpr Shape kNotched{"notched portrait 750x1624", 750, 1624, {.top = 90, .bottom = 65}, true};
constexpr Shape kNotchedTurned{"notched landscape 1334x616", 1334, 616, {.left = 90, .right = 90, .bottom = 40}, false};

struct Journey {
    std::vector<Shape> shapes;  // the first opens the screen; each later one follows after kStep more of play
};

std::string describe(const Journey& j) {
    std::string text;
    for (const Shape& s : j.shapes) text += (text.empty() ? "" : " -> ") + std::string(s.name);
    return text;
}

void PrintTo(const Journey& j, std::ostream* os) { *os << describe(j); }

/// What a node shows and where, in world units: enough to tell two layouts apart.
struct Seen {
    std::string what;
    stage::Rect box;
    float rotation, scale;
    bool visible;
    int opacity;
};

void collect(stage::Node* node, std::vector<Seen>& out) {
    node->sortAllChildren();
    std::ostringstream what;
    what << node->className();
    if (!node->getName().empty()) what << " \"" << node->getName() << "\"";
    if (auto* sprite = dynamic_cast<stage::Sprite*>(node)) what << " " << sprite->getSpriteFrameName();
    if (auto* label = dynamic_cast<stage::Label*>(node)) what << " '" << label->getString() << "'";
    const stage::Size size = node->getContentSize();
    const stage::Rect box = node->getNodeToWorldTransform().applyToRect(stage::Rect(0, 0, size.width, size.height));
    out.push_back(
        {what.str(), box, node->getRotation(), node->getScale(), node->isVisible(), node->getDisplayedOpacity()});
    for (stage::Node* child : node->getChildren()) collect(child, out);
}

/// The first place where two trees differ, or empty.
std::string firstDifference(const std::vector<Seen>& a, const std::vector<Seen>& b) {
    constexpr float kUnits = 0.01f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const Seen& x = a[i];
        const Seen& y = b[i];
        const bool same = x.what == y.what && std::abs(x.box.origin.x - y.box.origin.x) <= kUnits &&
                          std::abs(x.box.origin.y - y.box.origin.y) <= kUnits &&
                          std::abs(x.box.size.width - y.box.size.width) <= kUnits &&
                          std::abs(x.box.size.height - y.box.size.height) <= kUnits &&
                          std::abs(x.rotation - y.rotation) <= 0.01f && std::abs(x.scale - y.scale) <= 1e-4f &&
                          x.visible == y.visible && x.opacity == y.opacity;
        if (!same) {
            std::ostringstream os;
            os << "node " << i << ": " << x.what << " at (" << x.box.origin.x << ", " << x.box.origin.y << ") "
               << x.box.size.width << " x " << x.box.size.height << (x.visible ? "" : " hidden") << " opacity "
               << x.opacity << " scale " << x.scale << ", fresh: " << y.what << " at (" << y.box.origin.x << ", "
               << y.box.origin.y << ") " << y.box.size.width << " x " << y.box.size.height
               << (y.visible ? "" : " hidden") << " opacity " << y.opacity << " scale " << y.scale;
            return os.str();
        }
    }
    if (a.size() != b.size()) return std::to_string(a.size()) + " nodes, fresh " + std::to_string(b.size());
    return "";
}

/// Pixels with a channel off by more than 2, and the largest difference of a channel.
struct PictureDifference {
    int pixels = 0;
    int most = 0;
};

PictureDifference compare(const stage::Image& a, const stage::Image& b) {
    PictureDifference d;
    for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgba[i + c] - b.rgba[i + c]));
        d.most = std::max(d.most, worst);
        d.pixels += worst > 2 ? 1 : 0;
    }
    return d;
}

/// One play of a screen: what it does from the module's launch until the window first changes.
struct Screen {
    const char* name;
    std::function<void(class Relayout&)> open;
};

class Relayout : public ScreenTest, public ::testing::WithParamInterface<Journey> {
public:
    // For the screens' plays below.
    using ScreenTest::host;
    using ScreenTest::layer;
    using ScreenTest::panel;
    using ScreenTest::scene;
    using ScreenTest::settle;
    using ScreenTest::tapNode;

    /// The window as `shape` says: its frame on the surface, the device's insets and the host's notch answer.
    void shapeWindow(const Shape& shape) {
        answers.bangs = shape.notch;
        stage::View* view = host->view();
        view->setSafeAreaInsets(shape.insets);
        view->setFrameSize(shape.width, shape.height);
    }

    /// The module launched on a fresh store at `shape`, the dice and the particles on the test's seed.
    void launchAt(const Shape& shape) {
        registerHost();
        host = std::make_unique<stage::HeadlessHost>(stage::Size(kSurfaceWidth, kSurfaceHeight), 0.0f, 0.0f,
                                                     stage::HeadlessDrawing::Offscreen);
        shapeWindow(shape);
        GameData* data = GameData::getInstance();
        data->setIsGuided(guided);
        for (int seat = 0; seat < LudoRules::SEATS; ++seat) data->setPlayerType(seat, LudoRules::PLAYER_COMPUTER);
        data->saveData();
        RandomDice::requestSeed(kSeed);
        stage::ParticleSystem::restartSeedSequence(kSeed);
        ludoModuleEntry();
        ludoModuleApplication()->setCurrentLanguage(stage::Language::English);
        ASSERT_TRUE(ludoModuleApplication()->launch());
    }

    /// Back to a first state: no host, no module, an empty store.
    void startAfresh() {
        host.reset();
        ludoModuleExit();
        resetAll();
        removeStoreFiles();
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        openSilentAudio();
        openStore();
    }

    struct Result {
        std::vector<Seen> tree;
        stage::Image picture;
        bool drawn = false;
    };

    Result look() {
        Result r;
        collect(scene(), r.tree);
        r.drawn = host->renderer() != nullptr && host->renderer()->drawsPixels() && host->capture(r.picture);
        return r;
    }

    /// Plays `screen` through the journey's shapes; then plays it afresh at the last shape alone for as long.
    void check(const Screen& screen) {
        const std::vector<Shape>& shapes = GetParam().shapes;
        SCOPED_TRACE(screen.name);
        startAfresh();
        launchAt(shapes.front());
        screen.open(*this);
        const double opened = host->time();
        for (std::size_t i = 1; i < shapes.size(); ++i) {
            shapeWindow(shapes[i]);
            ASSERT_EQ(visible().width, LudoApplication::DESIGN_WIDTH);
            ASSERT_GE(visible().height, LudoApplication::DESIGN_MIN_HEIGHT);
            host->advance(kStep);
        }
        const Result turned = look();
        const double elapsed = host->time() - opened;

        startAfresh();
        launchAt(shapes.back());
        screen.open(*this);
        host->advance(elapsed);
        const Result fresh = look();

        EXPECT_EQ(firstDifference(turned.tree, fresh.tree), "") << "the node trees differ";
        if (turned.drawn && fresh.drawn) {
            // Kept to be looked at: <build>/screenshots/relayout/<screen>, <journey>.png.
            const std::filesystem::path folder = std::filesystem::path(LUDO_SCREENSHOT_DIR) / "relayout";
            std::filesystem::create_directories(folder);
            turned.picture.savePng(
                (folder / (std::string(screen.name) + ", " + describe(GetParam()) + ".png")).string());
            ASSERT_EQ(turned.picture.width, fresh.picture.width);
            ASSERT_EQ(turned.picture.height, fresh.picture.height);
            const PictureDifference d = compare(turned.picture, fresh.picture);
            EXPECT_EQ(d.pixels, 0) << "pixels off by more than 2 (the largest difference " << d.most << ")";
            if (d.pixels != 0) {
                const std::string fresher = (folder / (std::string(screen.name) + ", fresh.png")).string();
                fresh.picture.savePng(fresher);
                ADD_FAILURE() << "the fresh picture is kept as " << fresher;
            }
        }
    }

    /// Whether the tutorial has been shown (else the first game opens it).
    bool guided = true;
};

// ---- the screens, each played the same way in both runs

void menuMidBob(Relayout& t) {
    // 1.3 s: the title plane is a third of its way up, the small plane half-way across.
    t.host->advance(1.3);
    ASSERT_NE(t.layer<MenuLayer>(), nullptr);
    OroToastManager::showToast("a toast, centred", 4.0f);
}

void splash(Relayout& t) {
    ASSERT_NE(dynamic_cast<SplashScene*>(t.scene()), nullptr);
    t.host->advance(1.0);
}

void settingsWithChoices(Relayout& t) {
    t.host->advance(0.5);
    auto* menu = t.layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    t.tapNode(findNamed(menu, "start"));
    t.settle();
    auto* settings = t.panel<SettingPanel>();
    ASSERT_NE(settings, nullptr);
    // Seat 1 to empty, number 2 on: choices the change must keep.
    t.tapNode(settings->getPlayerToggles()[1].get());
    t.tapNode(settings->getFlyNumberToggles()[1].get());
    t.host->advance(0.1);
}

void settingsPoppingIn(Relayout& t) {
    t.host->advance(0.5);
    t.tapNode(findNamed(t.layer<MenuLayer>(), "start"));
    // Half-way through the 0.15 s pop-in.
    t.host->advance(0.06);
    ASSERT_NE(t.panel<SettingPanel>(), nullptr);
}

void tutorialPageThree(Relayout& t) {
    t.host->advance(0.5);
    t.tapNode(findNamed(t.layer<MenuLayer>(), "help"));
    t.settle();
    auto* help = t.panel<HelpPanel>();
    ASSERT_NE(help, nullptr);
    help->getPageView()->scrollToPage(2);
    t.host->advance(stage::PageView::kScrollSeconds + 1.3);  // the page's plane mid-jump
    ASSERT_EQ(help->getCurrentPage(), 2);
}

void continueQuestion(Relayout& t) {
    t.host->advance(0.5);
    MenuLayer::askAboutIncompleteGame();
    t.settle();
    ASSERT_NE(t.panel<ConfirmPanel>(), nullptr);
}

/// Four computers play until a plane is on its way, and a little more.
void gameMidMove(Relayout& t) {
    t.host->advance(0.5);
    stage::Director::getInstance()->replaceScene(GameScene::create());
    GameLayer* game = t.layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    t.host->advance(2.0);
    auto moving = [game] {
        return findNode(game->getBoard(), [](stage::Node* n) {
                   auto* plane = dynamic_cast<PlanePiece*>(n);
                   return plane != nullptr && plane->getIsMoving();
               }) != nullptr;
    };
    for (int i = 0; i < 3000 && !moving(); ++i) t.host->frame();
    ASSERT_TRUE(moving()) << "a computer's plane set off";
    t.host->advance(0.2);
    ASSERT_TRUE(moving()) << "and is still on its way when the window changes";
}

void tutorialOverTheFirstGame(Relayout& t) {
    t.host->advance(0.5);
    stage::Director::getInstance()->replaceScene(GameScene::create());
    t.host->advance(0.5);  // the tutorial opens 0.1 s in
    ASSERT_NE(t.panel<HelpPanel>(), nullptr);
}

void gameOver(Relayout& t) {
    t.host->advance(0.5);
    stage::Director::getInstance()->replaceScene(GameScene::create());
    GameLayer* game = t.layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    t.host->advance(3.0);
    GameOverPanel::showForBoard(game->getBoard(), 2);
    t.settle();
}

TEST_P(Relayout, Splash) {
    answers.splash = true;
    check({"splash", splash});
}

TEST_P(Relayout, MenuWithItsPlanesAndAToast) { check({"menu", menuMidBob}); }

TEST_P(Relayout, SettingsOverTheMenuKeepTheirChoices) { check({"settings", settingsWithChoices}); }

TEST_P(Relayout, SettingsPoppingIn) { check({"settings popping in", settingsPoppingIn}); }

TEST_P(Relayout, TutorialAtItsThirdPage) { check({"tutorial, page 3", tutorialPageThree}); }

TEST_P(Relayout, ContinueQuestionOverTheMenu) { check({"continue question", continueQuestion}); }

TEST_P(Relayout, GameMidMove) { check({"game mid-move", gameMidMove}); }

TEST_P(Relayout, TutorialOverTheFirstGame) {
    guided = false;
    check({"tutorial over the first game", tutorialOverTheFirstGame});
}

TEST_P(Relayout, GameOverPanelOverTheGame) { check({"game over", gameOver}); }

INSTANTIATE_TEST_SUITE_P(Windows, Relayout,
                         ::testing::Values(Journey{{kPortrait, kLandscape}}, Journey{{kLandscape, kPortrait}},
                                           Journey{{kPortrait, kLandscape, kPortrait}}, Journey{{kSquat, kTall}},
                                           Journey{{kTall, kSquat}}, Journey{{kHalf, kWideLandscape, kTall}},
                                           Journey{{kPortrait, kNotched}},
                                           Journey{{kNotched, kNotchedTurned, kNotched}}),
                         [](const ::testing::TestParamInfo<Journey>& p) {
                             return "journey" + std::to_string(p.index);
                         });

// ---- the view's side of it

using ViewPolicy = ScreenTest;

TEST_F(ViewPolicy, AWideWindowShowsTheLeastHeightBetweenBarsAndTouchesLandWhereTheyShow) {
    boot(stage::Size(1334, 750));
    stage::View* view = host->view();
    EXPECT_EQ(visible(), stage::Size(750, 1000));
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.75f);
    const stage::Rect viewport = view->getViewport();
    EXPECT_FLOAT_EQ(viewport.origin.x, (1334 - 562.5f) / 2);
    EXPECT_FLOAT_EQ(viewport.size.width, 562.5f);
    EXPECT_FLOAT_EQ(viewport.size.height, 750);
    // The window's middle is the design's middle; a bar's pixel lies outside the design area.
    EXPECT_TRUE(view->windowToDesign(stage::Vec2(667, 375)).near(stage::Vec2(375, 500), 1e-3f));
    EXPECT_LT(view->windowToDesign(stage::Vec2(100, 375)).x, 0);
    // The start button takes a tap at its own place.
    auto* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    tapNode(findNamed(menu, "start"));
    settle();
    EXPECT_NE(panel<SettingPanel>(), nullptr);
}

TEST_F(ViewPolicy, InsetsOnTheBarsLeaveTheDesignClearAndTheRestAreDesignUnits) {
    boot(stage::Size(750, 1624));
    stage::View* view = host->view();
    view->setSafeAreaInsets({.left = 0, .right = 0, .top = 90, .bottom = 65});
    EXPECT_EQ(view->getSafeAreaInsets(), (stage::EdgeInsets{.left = 0, .right = 0, .top = 90, .bottom = 65}));
    EXPECT_EQ(view->getSafeArea(), stage::Rect(0, 65, 750, 1624 - 155));
    // Turned: 90 pixels of notch on a bar 386 pixels wide cover nothing of the design.
    view->setSafeAreaInsets({.left = 90, .right = 90, .top = 0, .bottom = 40});
    view->setFrameSize(1334, 750);
    EXPECT_EQ(view->getSafeAreaInsets(), (stage::EdgeInsets{.left = 0, .right = 0, .top = 0, .bottom = 40 / 0.75f}));
    view->setFrameSize(375, 812);  // half the pixels: the same insets are twice the design units
    view->setSafeAreaInsets({.left = 0, .right = 0, .top = 45, .bottom = 0});
    EXPECT_FLOAT_EQ(view->getSafeAreaInsets().top, 90);
}

TEST_F(ViewPolicy, TheRowsKeepClearOfTheInsets) {
    answers.rate = answers.about = answers.more = true;
    boot(stage::Size(750, 1624));
    host->view()->setSafeAreaInsets({.left = 0, .right = 0, .top = 90, .bottom = 65});
    // The menu's captions hang above the home indicator.
    auto* row = findNamed(layer<MenuLayer>(), "bottomMenu");
    ASSERT_NE(row, nullptr);
    findNode(row, [](stage::Node* n) {
        if (auto* label = dynamic_cast<stage::Label*>(n)) {
            // (as on a screen without insets, the caption's box reaches half a unit under its ink's margin)
            EXPECT_GE(worldBox(label).origin.y, 65 - 0.5f)
                << label->getString() << " lies in the home indicator's band";
        }
        return false;
    });
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->frame();
    GameLayer* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    for (const char* name : {"home", "sound"}) {
        const stage::Rect box = worldBox(findNamed(game, name));
        EXPECT_LT(box.origin.y + box.size.height, 1624 - 90) << name << " lies in the notch's band";
    }
    for (stage::Node* n : {findNamed(game, "reset"), static_cast<stage::Node*>(game->getTurnPlaneIcon())}) {
        EXPECT_GT(worldBox(n).origin.y, 65) << n->className() << " lies in the home indicator's band";
    }
    RandomDice* dice = game->getBoard()->getDice();
    EXPECT_GT(dice->getParent()->convertToWorldSpace(dice->getPosition()).y - 60, 65)
        << "the dice lies in the home indicator's band";
}

}  // namespace
}  // namespace screens_test
