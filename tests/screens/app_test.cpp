// Start-up and lifecycle: the module entry, the launch steps, background and foreground, and the scenes' own
// behaviour (splash, music, banner).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "app/SplashScene.h"
#include "screen_fixture.h"
#include "screens/MenuLayer.h"
#include "stage/app/clock.h"
#include "stage/base/log.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/scene/texture_cache.h"

namespace screens_test {
namespace {

using AppTest = ScreenTest;

// Drives the application through its module entry, its launch and its lifecycle calls on a
// headless host, then inspects the resulting scene, view, sounds and recorded host calls. What the
// host answers is set before boot() or start(), because the first scene is chosen during launch.
// Time moves as the tests ask for frames, so a scene change can be pinned to a single frame. The
// parameterised suites vary the screen size or the host's answers and leave the rest of the
// start-up alone.
TEST_F(AppTest, ModuleEntryLogsAndKeepsOneApplication) {
    // Has to exist before the entry runs, or the first line would go uncounted and the total of 2
    // below could not be reached.
    stage::LogCapture log;
    ludoModuleEntry();
    LudoApplication* first = ludoModuleApplication();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stage::Application::getInstance(), first);
    EXPECT_TRUE(log.contains("main: ")) << "the entry logs under the tag \"main\"";

    // A second load replaces the application: the engine's one-application rule holds throughout.
    ludoModuleEntry();
    // Fetched anew, because first belongs to the application that was replaced and must not be
    // used any more.
    EXPECT_NE(ludoModuleApplication(), nullptr);
    EXPECT_EQ(stage::Application::getInstance(), ludoModuleApplication());
    EXPECT_EQ(log.count("main: "), 2);

    ludoModuleExit();
    EXPECT_EQ(stage::Application::getInstance(), nullptr);
}

TEST_F(AppTest, LaunchAsksForTheSurfaceAndSetsTheLoop) {
    // Seven different values, none equal to what launch must set in that place, so an attribute
    // that launch left alone would show up in the comparison below.
    stage::View::setSurfaceAttributes(stage::SurfaceAttributes{1, 2, 3, 4, 5, 6, 7});
    registerHost();
    // The host is built by hand so that the director can be put into a wrong state between the
    // creation of the view and the launch.
    host = std::make_unique<stage::HeadlessHost>(stage::Size(750, 1334), 0.0f, 0.0f);
    stage::Director* director = stage::Director::getInstance();
    // Both settings are the opposite of what launch must leave behind: statistics shown, and half
    // a second per frame. Without this the checks could pass on defaults.
    director->setDisplayStats(true);
    director->setAnimationInterval(0.5);
    stage::View* hostView = director->getView();

    ludoModuleEntry();
    ASSERT_TRUE(ludoModuleApplication()->launch());

    const stage::SurfaceAttributes a = stage::View::getSurfaceAttributes();
    EXPECT_EQ((std::vector<int>{a.red, a.green, a.blue, a.alpha, a.depth, a.stencil, a.multisampling}),
              (std::vector<int>{8, 8, 8, 8, 24, 8, 0}));
    EXPECT_FALSE(director->isDisplayStats());
    // 0.02 s a frame is 50 frames a second; the splash timing further down is counted in the same
    // step.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.02);
    EXPECT_EQ(director->getView(), hostView) << "the host's view is kept";
}

TEST_F(AppTest, LaunchWithoutAViewOpensItsOwn) {
    registerHost();
    stage::Director* director = stage::Director::getInstance();
    // The first reset leaves launch without a view to find, so it has to open one. The reset at
    // the end keeps that view from reaching the next test.
    director->reset();
    director->setClock(std::make_unique<stage::VirtualClock>(0.02));
    ludoModuleEntry();
    ASSERT_TRUE(ludoModuleApplication()->launch());

    stage::View* view = director->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "ludo-vexal");
    EXPECT_EQ(view->getFrameSize(), stage::Size(750, 1334));
    // At zoom 1 a 750 x 1334 frame matches the design size exactly, so frame size and visible size
    // must come out equal.
    EXPECT_FLOAT_EQ(view->getZoom(), 1.0f);
    EXPECT_EQ(director->getVisibleSize(), stage::Size(750, 1334));
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    director->reset();
}

// Fixed width: always 750 design units across; the height follows the screen's aspect, rounded up.
struct ScreenCase {
    float pixelsWide, pixelsHigh;
    // In design units, from pixelsHigh / (pixelsWide / 750), rounded up. For 1080 x 2160 the scale
    // is 1.44 and 2160 / 1.44 = 1500; for 1080 x 1921 the quotient is 1334.03, hence 1335.
    float visibleHigh;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of ScreenCase.
// Without it, failures would show the parameter as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.pixelsWide << " x " << c.pixelsHigh << " pixels"; }

class DesignResolution : public ScreenTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DesignResolution, IsFixedWidth) {
    const ScreenCase c = GetParam();
    boot(stage::Size(c.pixelsWide, c.pixelsHigh));
    EXPECT_EQ(visible(), stage::Size(750, c.visibleHigh));
    // Both axes take the width's ratio, so nothing is stretched: a screen 375 pixels wide gives
    // 0.5 across and 0.5 upward, whatever its height.
    EXPECT_FLOAT_EQ(host->view()->getScaleX(), c.pixelsWide / 750);
    EXPECT_FLOAT_EQ(host->view()->getScaleY(), c.pixelsWide / 750);
}

INSTANTIATE_TEST_SUITE_P(Screens, DesignResolution,
                         ::testing::Values(ScreenCase{750, 1334, 1334},   // the design screen itself
                                           ScreenCase{1080, 2160, 1500},  // twice as high as wide
                                           ScreenCase{900, 1200, 1000},   // 3 : 4
                                           ScreenCase{1080, 1921, 1335},  // 1334.03: rounded up, never down
                                           ScreenCase{375, 667, 1334}));  // a small phone at 16 : 9

// NoHost is not a third reply but the lack of anyone to reply. It must lead to the same scene as
// No.
enum class SplashAnswer { Yes, No, NoHost };

void PrintTo(SplashAnswer a, std::ostream* os) {
    *os << (a == SplashAnswer::Yes ? "splash" : a == SplashAnswer::No ? "no splash" : "no host class");
}

class FirstScene : public ScreenTest, public ::testing::WithParamInterface<SplashAnswer> {};

TEST_P(FirstScene, IsTheHostsChoice) {
    // False for NoHost as well as for No. The registrations are then cleared after registerHost()
    // and before start(); in any other order the launch would still find a host.
    answers.splash = GetParam() == SplashAnswer::Yes;
    registerHost();
    // A host without the class: every query fails and reads as false.
    if (GetParam() == SplashAnswer::NoHost) stage::HostBridge::clearRegistrations();
    start();
    // The two casts are checked against opposite conditions, so exactly one of the two scenes must
    // be running.
    EXPECT_EQ(dynamic_cast<SplashScene*>(scene()) != nullptr, GetParam() == SplashAnswer::Yes);
    EXPECT_EQ(dynamic_cast<MenuScene*>(scene()) != nullptr, GetParam() != SplashAnswer::Yes);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, FirstScene,
                         ::testing::Values(SplashAnswer::Yes, SplashAnswer::No, SplashAnswer::NoHost));

TEST_F(AppTest, BackgroundStopsTheLoopAndPausesTheSoundsUntilForeground) {
    boot();
    host->advance(0.1);
    // Kept for the whole test: the same id after the return to the foreground shows that the
    // playback was resumed and not started anew.
    const int music = OroSoundEngine::getInstance()->getBgmAudioId();
    ASSERT_NE(music, stage::AudioEngine::INVALID_AUDIO_ID) << "the menu plays its music";
    ASSERT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Playing);

    ludoModuleApplication()->enterBackground();
    EXPECT_FALSE(stage::Director::getInstance()->isAnimating());
    EXPECT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Paused);
    // Read after the pause. The full second requested next would be 50 frames if the loop were
    // still running, yet the time must not move at all.
    const double before = host->time();
    host->advance(1.0);
    EXPECT_DOUBLE_EQ(host->time(), before) << "no frame advances in the background";
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);

    ludoModuleApplication()->enterForeground();
    EXPECT_TRUE(stage::Director::getInstance()->isAnimating());
    EXPECT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Playing);
    host->advance(0.1);
    EXPECT_GT(host->time(), before);
    EXPECT_EQ(OroSoundEngine::getInstance()->getBgmAudioId(), music) << "the same music goes on";
}

// ---- Splash ----

using SplashTest = ScreenTest;

// Compared character for character by labelWithText(), so changing a single punctuation mark here
// or in the splash makes the search come back null.
const char* const kNotice =
    "抵制不良游戏，拒绝盗版游戏。\n\n注意自我保护，谨防受骗上当。\n\n适度游戏益脑，沉迷游戏伤身。\n\n"
    "合理安排时间，享受健康生活。";

// Null when no label carries exactly this text; a dynamic_cast of null is null, so a failed search
// needs no check of its own.
stage::Label* labelWithText(stage::Node* root, const std::string& text) {
    return dynamic_cast<stage::Label*>(findNode(root, [&text](stage::Node* n) {
        auto* label = dynamic_cast<stage::Label*>(n);
        return label && label->getString() == text;
    }));
}

TEST_F(SplashTest, ShowsTheAgeRatingAndTheNotice) {
    answers.splash = true;
    // 750 wide makes the scale 1, and the height of 1000 differs from the design's 1334, so a
    // position computed from a hard-coded height would be caught.
    boot(stage::Size(750, 1000));
    auto* splash = dynamic_cast<SplashScene*>(scene());
    ASSERT_NE(splash, nullptr);
    const float W = 750, H = 1000;

    auto* white = findOf<stage::ColorLayer>(splash);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getColor(), (stage::Color3B{255, 255, 255}));
    EXPECT_EQ(white->getOpacity(), 255);
    EXPECT_EQ(white->getContentSize(), stage::Size(W, H));

    // The picture is recognised by its texture, not by its place. The check for a null texture
    // matters: the cache returns null for an unknown key, and a sprite without a texture would
    // then match it.
    auto* age = dynamic_cast<stage::Sprite*>(findNode(splash, [](stage::Node* n) {
        auto* s = dynamic_cast<stage::Sprite*>(n);
        return s && s->getTexture() &&
               s->getTexture() == stage::TextureCache::getInstance()->getTextureForKey(img_game_age);
    }));
    ASSERT_NE(age, nullptr) << "the age picture is \"res/game_age.png\"";
    EXPECT_EQ(age->getParent(), splash);
    EXPECT_EQ(age->getPosition(), stage::Vec2(0.8f * W, 0.8f * H));
    const stage::Size p = age->getContentSize();
    // The badge's label positions and font sizes are fractions of this size; at zero width they
    // would collapse to zero and prove nothing.
    ASSERT_GT(p.width, 0);

    const stage::Color4B brown(83, 51, 38, 255);
    // position is in the space of parent: fractions of the picture for the two labels on the
    // badge, fractions of the screen for the others.
    struct Expected {
        const char* text;
        stage::Node* parent;
        stage::Vec2 position;
        float fontSize;
        stage::Color4B color;
        const char* font;
    };
    // With W = 750 and H = 1000 the heading stands at y = 725 in size 48 and the notice at y = 450
    // in size 32.25. The badge's sizes follow the width of its picture.
    const Expected labels[] = {
        {"8+",
         age,
         {0.5f * p.width, 0.56f * p.height},
         0.56f * p.width,
         stage::Color4B(255, 255, 255, 255),
         "fonts/redocn.ttf"},
        {"适龄提示",
         age,
         {0.5f * p.width, 0.14f * p.height},
         0.2f * p.width,
         stage::Color4B(0, 0, 0, 255),
         splash_font},
        {"健康游戏忠告", splash, {0.5f * W, 0.725f * H}, 0.064f * W, brown, splash_font},
        {kNotice, splash, {0.5f * W, 0.45f * H}, 0.043f * W, brown, splash_font},
    };
    for (const Expected& e : labels) {
        SCOPED_TRACE(e.text);
        stage::Label* label = labelWithText(splash, e.text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getParent(), e.parent);
        EXPECT_NEAR(label->getPosition().x, e.position.x, 1e-3);
        EXPECT_NEAR(label->getPosition().y, e.position.y, 1e-3);
        EXPECT_FLOAT_EQ(label->getFontSize(), e.fontSize);
        EXPECT_EQ(label->getTextColor(), e.color);
        EXPECT_EQ(label->getFontFile(), e.font);
        EXPECT_TRUE(label->hasFont());
    }
    EXPECT_EQ(labelWithText(splash, kNotice)->getLineCount(), 7u) << "four sentences, a blank line between each two";
}

TEST_F(SplashTest, ShowsTheHostsAgeText) {
    answers.splash = true;
    answers.age = "12+";
    boot();
    // Both halves are needed: the host's text must be shown, and it must replace the "8+" instead
    // of standing beside it.
    EXPECT_NE(labelWithText(scene(), "12+"), nullptr);
    EXPECT_EQ(labelWithText(scene(), "8+"), nullptr);
}

TEST_F(SplashTest, LastsExactlyThreeAndAHalfSecondsWhateverThePlayerDoes) {
    answers.splash = true;
    boot();
    auto* splash = dynamic_cast<SplashScene*>(scene());
    ASSERT_NE(splash, nullptr);

    host->advance(1.0);
    host->tap(stage::Vec2(375, 667));
    // Lands on the age picture, at (600, 1067.2), after a first tap in the middle of the screen.
    host->tap(stage::Vec2(0.8f * 750, 0.8f * 1334));
    host->back();
    // Worked out from the current time, so it holds even if the taps and the back key used up
    // frames. It stops at 3.48, one 0.02 s frame short of the change.
    host->advance(3.48 - host->time());
    EXPECT_EQ(scene(), splash) << "touches and the back key do nothing during the splash";
    EXPECT_EQ(calls.exitView, 0);

    host->frame();
    EXPECT_NEAR(host->time(), 3.5, 1e-9);
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_NE(layer<MenuLayer>(), nullptr);

    // The splash is released at the end of that frame and takes its age picture out of the texture cache.
    host->frame();
    EXPECT_EQ(stage::TextureCache::getInstance()->getTextureForKey(img_game_age), nullptr);
}

// ---- Music and banner of the menu and game scenes ----

using SceneTest = ScreenTest;

TEST_F(SceneTest, MenuAndGameShareTheMusicWithoutARestart) {
    boot();
    auto* menu = dynamic_cast<MenuScene*>(scene());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getBgm(), "sounds/ludo.mp3");
    EXPECT_TRUE(menu->isBgmLoop());
    OroSoundEngine* sound = OroSoundEngine::getInstance();
    EXPECT_EQ(sound->getBgmFile(), "sounds/ludo.mp3");
    // The id stands for one playback. Comparing file names alone would also pass if the game scene
    // had stopped the music and started it again.
    const int music = sound->getBgmAudioId();
    ASSERT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Playing);
    EXPECT_TRUE(stage::AudioEngine::isLoop(music));
    EXPECT_FLOAT_EQ(stage::AudioEngine::getVolume(music), 1.0f);

    host->advance(0.5);
    // The replacement takes effect with the next frame, so host->frame() has to come before
    // scene() is asked for the new one.
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->frame();
    auto* game = dynamic_cast<GameScene*>(scene());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getBgm(), "sounds/ludo.mp3");
    EXPECT_EQ(sound->getBgmAudioId(), music);
    EXPECT_EQ(stage::AudioEngine::getState(music), stage::AudioEngine::State::Playing);
}

TEST_F(SceneTest, WithSoundOffTheScenesStillAskForTheirMusic) {
    registerHost();
    // Switched off before boot() so that the menu asks for its music while sound is disabled. The
    // file name must be remembered though nothing plays, since switching the sound on later starts
    // that very file.
    OroSoundEngine::getInstance()->setSoundEnable(false);
    boot();
    OroSoundEngine* sound = OroSoundEngine::getInstance();
    EXPECT_EQ(sound->getBgmFile(), "sounds/ludo.mp3");
    EXPECT_EQ(sound->getBgmAudioId(), stage::AudioEngine::INVALID_AUDIO_ID);
    sound->setSoundEnable(true);
    EXPECT_EQ(stage::AudioEngine::getState(sound->getBgmAudioId()), stage::AudioEngine::State::Playing);
}

// The banner follows the scene only when the host shows banners and the screen can hold one.
struct BannerCase {
    bool banner, canHold;
};

void PrintTo(const BannerCase& c, std::ostream* os) {
    *os << (c.banner ? "banner" : "no banner") << (c.canHold ? ", room" : ", no room");
}

class BannerTest : public ScreenTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, MenuHidesAndGameShowsIt) {
    answers.banner = GetParam().banner;
    answers.canHoldBanner = GetParam().canHold;
    const bool managed = answers.banner && answers.canHoldBanner;
    boot();
    // Goes from menu to game and back, with one frame after each replacement so that every scene
    // really enters.
    stage::Director::getInstance()->replaceScene(GameScene::create());
    host->frame();
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->frame();
    // One call per scene entered: hidden, shown, hidden. In the other three cases the list must be
    // empty, so even a call to hide the banner counts as a failure.
    EXPECT_EQ(calls.bannerVisible, managed ? (std::vector<bool>{false, true, false}) : std::vector<bool>{});
}

// All four combinations of the two flags, since either one being false must be enough to keep the
// scenes from touching the banner.
INSTANTIATE_TEST_SUITE_P(HostAnswers, BannerTest,
                         ::testing::Values(BannerCase{true, true}, BannerCase{true, false}, BannerCase{false, true},
                                           BannerCase{false, false}));

}  // namespace
}  // namespace screens_test
