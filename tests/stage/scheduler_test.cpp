/*
 * Runs timers on a headless host whose virtual clock moves only through advance, so that firing
 * times can be checked closely without waiting. Each test makes the host first, hands a scene to
 * the shared director, then advances the clock and counts callbacks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

TEST(Scheduler, OnceAndIntervalTimersFireOnTheVirtualClock) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    std::vector<double> once, polls;
    scene->scheduleOnce([&](float) { once.push_back(host.time()); }, 0.1f, "checkGuide");
    scene->schedule(
        [&](float dt) {
            polls.push_back(host.time());
            EXPECT_NEAR(dt, 0.1, 1e-6) << "the callback is told the time since it last fired";
        },
        0.1f, "gameLoop");
    // 0.55 s holds five whole periods of 0.1 s, so the poll fires at 0.1 to 0.5 and the one-shot
    // once.
    host.advance(0.55);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NEAR(once[0], 0.1, 1e-9);
    ASSERT_EQ(polls.size(), 5u);
    for (std::size_t i = 0; i < polls.size(); ++i) EXPECT_NEAR(polls[i], 0.1 * double(i + 1), 1e-9);

    scene->unschedule("gameLoop");
    EXPECT_FALSE(scene->isScheduled("gameLoop"));
    host.advance(1.0);
    EXPECT_EQ(polls.size(), 5u);
}

TEST(Scheduler, TimersRunOnlyWhileTheirNodeIsInTheRunningScene) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Node* node = Node::create();
    // This reference keeps the node alive while no scene holds it; the release at the end balances
    // it.
    node->retain();
    int fired = 0;
    node->scheduleOnce([&](float) { ++fired; }, 0.2f, "later");
    host.advance(1.0);
    EXPECT_EQ(fired, 0);
    scene->addChild(node);
    // 0.18 and then 0.02 add up to the 0.2 delay; the second spent outside the scene does not
    // count.
    host.advance(0.18);
    EXPECT_EQ(fired, 0) << "the delay counts from entering";
    host.advance(0.02);
    EXPECT_EQ(fired, 1);

    node->schedule([&](float) { ++fired; }, 0, "every frame");
    node->removeFromParent();  // clean-up unschedules
    scene->addChild(node);
    host.advance(0.2);
    EXPECT_EQ(fired, 1);
    node->release();
}

TEST(Scheduler, ACallbackMayUnscheduleOrReplaceItsOwnTimer) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    int first = 0, second = 0;
    scene->schedule(
        [&](float) {
            ++first;
            scene->schedule([&](float) { ++second; }, 0.1f, "t");  // same key: replaces this timer
        },
        0.1f, "t");
    // The first timer fires at 0.1, which leaves 0.4 s, or four periods, for its replacement.
    host.advance(0.5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 4) << "the replacement starts counting at the next frame";
}

TEST(Scheduler, StoppedDrawingLoopFreezesTimeTimersAndActions) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    int fired = 0;
    scene->schedule([&](float) { ++fired; }, 0.1f, "poll");
    host.advance(0.2);
    Director::getInstance()->stopAnimation();
    host.advance(5.0);
    // Both firings come from the first 0.2 s; the 5 s add none.
    EXPECT_EQ(fired, 2);
    EXPECT_NEAR(host.time(), 0.2, 1e-9) << "no time passes while the drawing loop is stopped";
    Director::getInstance()->startAnimation();
    host.advance(0.1);
    EXPECT_EQ(fired, 3);
}

}  // namespace
}  // namespace stage
