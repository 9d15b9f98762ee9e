/*
 * Drives the view, the director and the application object without a real window. The view test
 * works out design sizes by itself, while the director tests step a HeadlessHost through frames
 * and look at which scene runs and how many nodes live. The application tests call the lifecycle
 * entry points directly and compare the order of the hooks.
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

// The width is pinned to 750 units, so the scale is w / 750 and the visible height is h / scale,
// rounded up. For 1440 x 3200 the scale is 1.92 and 3200 / 1.92 = 1666.67 gives 1667.
TEST(View, FixedWidthDesignResolutionFollowsTheScreen) {
    struct Case {
        float w, h;
        Size visible;
    };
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
    // The callback belongs to an action of the scene it replaces, so splash has to stay allocated
    // until the callback returns; the check on splash inside it relies on that.
    splash->runAction(Sequence::create({DelayTime::create(3.5f), CallFunc::create([&] {
                                            menu = Scene::create();
                                            d->replaceScene(menu);
                                            EXPECT_FALSE(splash->isRunning()) << "the old scene exits at once";
                                            EXPECT_TRUE(menu->isRunning());
                                        })}));
    // Counted with splash alive and menu not yet made. One node comes and one goes, so an equal
    // count at the end means splash was freed; one more would be a leak.
    const std::size_t nodes = Node::liveNodes();
    // 3.48 s stops just short of the 3.5 s delay, and the next 0.02 s reaches it.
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
    // One message from runWithScene and one from replaceScene.
    EXPECT_EQ(log.count("no scene"), 2);
    host.frame();
}

TEST(Director, ScenesCoverTheVisibleWindow) {
    // 600 / 750 is a scale of 0.8, and 800 / 0.8 makes the visible height 1000.
    HeadlessHost host(Size(600, 800));
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(750, 1000));
    EXPECT_EQ(Scene::create()->getContentSize(), Size(750, 1000));
    ColorLayer* backdrop = ColorLayer::create(Color4B(0, 0, 0, 180));
    EXPECT_EQ(backdrop->getContentSize(), Size(750, 1000));
    EXPECT_EQ(backdrop->getDisplayedOpacity(), 180);
}

// Records the hooks in call order, so a repeated or misplaced notice shows up in the comparison.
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
    // Constructing the object is enough to make it the instance; no separate registration is
    // needed.
    EXPECT_EQ(Application::getInstance(), &app);
    EXPECT_TRUE(app.launch());
    app.enterBackground();
    app.enterBackground();  // a second minimise notice changes nothing
    app.enterForeground();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
}

// The language part decides and the region does not: zh_CN and zh_TW agree. The bare "C" locale
// counts as English, and a language with no entry of its own, such as fr, becomes Other.
TEST(Application, LanguageFromLocale) {
    EXPECT_EQ(Application::languageFromLocale("zh_CN.UTF-8"), Language::Chinese);
    EXPECT_EQ(Application::languageFromLocale("zh_TW"), Language::Chinese);
    EXPECT_EQ(Application::languageFromLocale("en_GB.UTF-8"), Language::English);
    EXPECT_EQ(Application::languageFromLocale("C"), Language::English);
    EXPECT_EQ(Application::languageFromLocale("fr_FR"), Language::Other);
}

}  // namespace
}  // namespace stage
