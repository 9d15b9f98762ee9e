/*
 * Checks how window pixels map to design units, how the Director swaps scenes and announces a new
 * visible area, and how Application handles lifecycle notices and locales. The View tests build a
 * view by hand, while most Director tests start a HeadlessHost first and then use the Director
 * singleton. A frame size set on the host's view reaches the Director and from there the nodes of
 * the running scene. Time passes when a test calls advance() or frame().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stage/action/basic_actions.h"
#include "stage/app/application.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

TEST(View, FixedWidthDesignResolutionFollowsTheScreen) {
    struct Case {
        float w, h;
        Size visible;
    };
    // The scale is the width over 750, and the visible height is the window height divided by it,
    // rounded up: 600 x 800 gives 0.8 and 800 / 0.8 = 1000, while 1440 x 3200 gives 1.92 and
    // 1666.67 becomes 1667.
    const Case cases[] = {
        {750, 1334, {750, 1334}},  {375, 750, {750, 1500}},    // twice as high as wide
        {600, 800, {750, 1000}},   {1080, 1920, {750, 1334}},  // 1333.33 rounds up, never down
        {1440, 3200, {750, 1667}}, {720, 1281, {750, 1335}},   // 1334.375
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        AutoreleasePool pool;
        View* v = View::create("ludo-vexal", Rect(0, 0, c.w, c.h), 1.0f);
        v->setDesignResolutionSize(750, 1334, ResolutionPolicy::FixedWidth);
        EXPECT_EQ(v->getVisibleSize(), c.visible);
        EXPECT_FLOAT_EQ(v->getScaleX(), c.w / 750);
        EXPECT_FLOAT_EQ(v->getScaleY(), v->getScaleX());
        // The corners of the window map to the edges of the design area (the rounding leaves under a unit).
        EXPECT_TRUE(v->windowToDesign(Vec2(0, c.h)).near(Vec2(0, 0), 1.0f));
        // Window y grows downwards and design y upwards, so the top right corner maps to the full
        // visible height. At 1080 x 1920 that is 1333.33 exactly against a visible 1334, hence the
        // tolerance.
        EXPECT_TRUE(v->windowToDesign(Vec2(c.w, 0)).near(Vec2(750, c.visible.height), 1.0f));
        const Vec2 p(123, 456);
        EXPECT_TRUE(v->windowToDesign(v->designToWindow(p)).near(p, 1e-3f));
    }
}

TEST(Director, ReplacingTheSceneFromItsOwnCallbackExitsTheOldAndEntersTheNew) {
    HeadlessHost host;
    Director* d = Director::getInstance();
    Scene* splash = Scene::create();
    d->runWithScene(splash);
    Scene* menu = nullptr;
    // The callback runs inside an action of the very scene it replaces, so splash has to stay
    // alive until the callback has returned.
    splash->runAction(Sequence::create({DelayTime::create(3.5f), CallFunc::create([&] {
                                            menu = Scene::create();
                                            d->replaceScene(menu);
                                            EXPECT_FALSE(splash->isRunning()) << "the old scene exits at once";
                                            EXPECT_TRUE(menu->isRunning());
                                        })}));
    // Counted while splash is up and menu is not yet made. Menu then adds one node and the freed
    // splash takes one away, so an equal total shows that nothing leaked.
    const std::size_t nodes = Node::liveNodes();
    host.advance(3.48);
    EXPECT_EQ(d->getRunningScene(), splash);
    host.advance(0.02);
    EXPECT_EQ(d->getRunningScene(), menu);
    EXPECT_EQ(Node::liveNodes(), nodes) << "splash freed at the end of the frame, menu alive";
}

TEST(Director, ANullSceneIsLoggedAndIgnored) {
    HeadlessHost host;
    LogCapture log;
    Director* d = Director::getInstance();
    d->runWithScene(nullptr);
    EXPECT_EQ(d->getRunningScene(), nullptr);
    Scene* s = Scene::create();
    d->runWithScene(s);
    d->replaceScene(nullptr);
    EXPECT_EQ(d->getRunningScene(), s);
    EXPECT_EQ(log.count("no scene"), 2);
    host.frame();
}

TEST(Director, ScenesCoverTheVisibleWindow) {
    HeadlessHost host(Size(600, 800));
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(750, 1000));
    EXPECT_EQ(Scene::create()->getContentSize(), Size(750, 1000));
    ColorLayer* backdrop = ColorLayer::create(Color4B(0, 0, 0, 180));
    EXPECT_EQ(backdrop->getContentSize(), Size(750, 1000));
    EXPECT_EQ(backdrop->getDisplayedOpacity(), 180);
}

TEST(View, AMinimumDesignHeightShowsAWiderFrameBetweenBars) {
    struct Case {
        float w, h;
        Size visible;
        float scale, left;  // the design area's scale and its left edge on the frame
    };
    // Where the window is too low for 1000 units at full width, the height sets the scale and the
    // spare width is split evenly: 1334 x 750 gives 750 / 1000 = 0.75, an area 562.5 pixels wide
    // and a left edge at (1334 - 562.5) / 2 = 385.75. At 877 x 1170 the width still rules, as 1170
    // / (877 / 750) = 1000.57 is above the minimum.
    const Case cases[] = {
        {750, 1334, {750, 1334}, 1, 0},           {750, 1000, {750, 1000}, 1, 0},  // 3 : 4 exactly: no bars
        {1334, 750, {750, 1000}, 0.75f, 385.75f}, {2532, 1170, {750, 1000}, 1.17f, 827.25f},
        {1000, 1000, {750, 1000}, 1, 125},        {877, 1170, {750, 1001}, 877 / 750.0f, 0},  // rounding up, as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        AutoreleasePool pool;
        View* v = View::create("ludo-vexal", Rect(0, 0, c.w, c.h), 1.0f);
        v->setDesignResolutionSize(750, 1334, ResolutionPolicy::FixedWidth);
        v->setMinDesignHeight(1000);
        EXPECT_EQ(v->getVisibleSize(), c.visible);
        EXPECT_FLOAT_EQ(v->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(v->getViewport().origin.x, c.left);
        EXPECT_NEAR(v->getViewport().origin.y, 0, 0.5f) << "(the rounded-up height overhangs under a unit)";
        // The design area's corners are the viewport's; a point maps there and back.
        EXPECT_TRUE(v->windowToDesign(Vec2(c.left, c.h)).near(Vec2(0, 0), 0.5f));
        EXPECT_TRUE(v->designToWindow(Vec2(750, 0)).near(Vec2(c.w - c.left, c.h), 0.5f));
        const Vec2 p(123, 456);
        EXPECT_TRUE(v->windowToDesign(v->designToWindow(p)).near(p, 1e-3f));
    }
}

/// Records the order in which nodes hear that the visible area changed.
class LayoutProbe : public Node {
public:
    // The probe keeps the bare pointer, so the vector must outlive it. Probes have to be made
    // here, since the hook writes through heard_, which is null until this sets it.
    static LayoutProbe* create(std::vector<std::string>* heard, std::string name) {
        auto* probe = stage::create<LayoutProbe>();
        probe->heard_ = heard;
        probe->setName(std::move(name));
        return probe;
    }
    void onVisibleSizeChanged() override {
        // The height is asked of the Director during the call, so an entry also shows that the new
        // size was in force before the node was told.
        heard_->push_back(getName() + " " +
                          std::to_string(static_cast<int>(Director::getInstance()->getVisibleSize().height)));
    }

private:
    std::vector<std::string>* heard_ = nullptr;
};

TEST(Director, EveryNodeOfTheRunningSceneHearsThatTheVisibleAreaChangedParentsFirst) {
    HeadlessHost host(Size(750, 1334));
    Director* d = Director::getInstance();
    std::vector<std::string> heard;
    Scene* scene = Scene::create();
    LayoutProbe* panel = LayoutProbe::create(&heard, "panel");
    panel->addChild(LayoutProbe::create(&heard, "body"));
    Layer* layer = Layer::create();
    layer->addChild(LayoutProbe::create(&heard, "button"));
    ColorLayer* cover = ColorLayer::create(Color4B(0, 0, 0, 180));
    ColorLayer* strip = ColorLayer::create(Color4B(0, 0, 0, 255), 750, 75);
    scene->addChild(layer);
    scene->addChild(panel);
    scene->addChild(cover);
    scene->addChild(strip);
    d->runWithScene(scene);
    LayoutProbe* outside = LayoutProbe::create(&heard, "not in the scene");
    outside->retain();

    host.view()->setFrameSize(750, 1624);
    // Layer was added before panel, so its button hears first; body follows its parent. The plain
    // layer passes the notice down without an entry of its own.
    EXPECT_EQ(heard, (std::vector<std::string>{"button 1624", "panel 1624", "body 1624"}));
    EXPECT_EQ(scene->getContentSize(), Size(750, 1624)) << "the scene covers the window";
    EXPECT_EQ(layer->getContentSize(), Size(750, 1624)) << "and so do its full-window layers";
    EXPECT_EQ(cover->getContentSize(), Size(750, 1624));
    EXPECT_EQ(strip->getContentSize(), Size(750, 75)) << "a colour layer of a size of its own keeps it";

    heard.clear();
    host.view()->setFrameSize(375, 812);  // the same design area at half the pixels: nothing to lay out
    EXPECT_TRUE(heard.empty());
    host.view()->setSafeAreaInsets({.left = 0, .right = 0, .top = 20, .bottom = 0});  // but insets are news
    EXPECT_EQ(heard.size(), 3u);
    // Insets are set in frame pixels and read in design units: 20 / 0.5 = 40.
    EXPECT_FLOAT_EQ(d->getSafeAreaInsets().top, 40);
    heard.clear();
    host.view()->setSafeAreaInsets({.left = 0, .right = 0, .top = 20, .bottom = 0});
    EXPECT_TRUE(heard.empty()) << "the same insets again are no change";
    // Turned on its side: the least height, between bars.
    host.view()->setMinDesignHeight(1000);
    // The minimum set above changes nothing while the height is 1624, so the three entries below
    // come from this turn alone. Now 375 / 1000 = 0.375 is the scale.
    host.view()->setFrameSize(812, 375);
    EXPECT_EQ(d->getVisibleSize(), Size(750, 1000));
    EXPECT_EQ(heard.size(), 3u);
    outside->release();
}

class CountingApp : public Application {
public:
    std::vector<std::string> calls;
    bool onLaunchFinished() override {
        calls.push_back("launch");
        return true;
    }
    void onEnterBackground() override { calls.push_back("background"); }
    void onEnterForeground() override { calls.push_back("foreground"); }
};

TEST(Application, LifecycleNoticesReachTheHooksOnce) {
    CountingApp app;
    EXPECT_EQ(Application::getInstance(), &app);
    EXPECT_TRUE(app.launch());
    app.enterBackground();
    app.enterBackground();  // a second minimise notice changes nothing
    app.enterForeground();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
}

// The language code in front decides; region and encoding make no difference. The bare "C" locale
// counts as English, and a language that is neither Chinese nor English as Other.
TEST(Application, LanguageFromLocale) {
    EXPECT_EQ(Application::languageFromLocale("zh_CN.UTF-8"), Language::Chinese);
    EXPECT_EQ(Application::languageFromLocale("zh_TW"), Language::Chinese);
    EXPECT_EQ(Application::languageFromLocale("en_GB.UTF-8"), Language::English);
    EXPECT_EQ(Application::languageFromLocale("C"), Language::English);
    EXPECT_EQ(Application::languageFromLocale("fr_FR"), Language::Other);
}

}  // namespace
}  // namespace stage
