/*
 * Runs actions on nodes frame by frame on a virtual clock and checks where each node ends up and
 * when. The fixture puts one node into a running scene; a test attaches an action with runAction,
 * lets time pass through the host, and reads the node's position, scale or count of running
 * actions. No time passes between those calls, so results can be checked to the frame. A node that
 * a test still needs while it is outside the scene is held with retain and given back with
 * release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

// A running scene with one node in it, on the virtual clock (0.02 s a frame).
class ActionTest : public ::testing::Test {
protected:
    // `host` is a member, so it is already built when the scene starts running, and it outlives
    // the test body.
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        node = Node::create();
        scene->addChild(node);
    }

    /// Frames until `predicate` holds; the virtual time at which it first held, or -1.
    template <class F>
    double timeWhen(F predicate, double limit = 10.0) {
        // `limit` is a reading of the host's clock, not a time from the call, so calls in one test
        // share it. The small slack absorbs rounding in the summed frame times. The predicate is
        // first asked after a frame, not on entry.
        while (host.time() < limit + 1e-9) {
            host.frame();
            if (predicate()) return host.time();
        }
        return -1;
    }

    HeadlessHost host;
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, IntervalActionsLastExactlyTheirDurationAndEndOnTarget) {
    struct Case {
        const char* name;
        // A function, so that the action is created when its case runs and not when the table is
        // built.
        std::function<FiniteTimeAction*()> make;
        double seconds;
        std::function<bool(Node*)> atEnd;
    };
    const Case cases[] = {
        {"move to", [] { return MoveTo::create(0.6f, Vec2(300, 400)); }, 0.6,
         [](Node* n) { return n->getPosition() == Vec2(300, 400); }},
        {"move by", [] { return MoveBy::create(1.0f, Vec2(-50, 25)); }, 1.0,
         [](Node* n) { return n->getPosition().near(Vec2(50, 125)); }},
        {"rotate to", [] { return RotateTo::create(0.25f, 90); }, 0.25, [](Node* n) { return n->getRotation() == 90; }},
        {"scale to", [] { return ScaleTo::create(0.5f, 1.3f); }, 0.5,
         [](Node* n) { return n->getScale() == 1.3f && n->getScaleY() == 1.3f; }},
        {"scale by", [] { return ScaleBy::create(0.15f, 2.0f, 3.0f); }, 0.15,
         [](Node* n) { return n->getScaleX() == 2.0f && n->getScaleY() == 3.0f; }},
        {"wait", [] { return DelayTime::create(3.5f); }, 3.5, [](Node*) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Later cases rely on this start: moving by (-50, 25) from (100, 100) ends at (50, 125),
        // and scaling by 2 and 3 from 1 ends at 2 and 3.
        node->stopAllActions();
        node->setPosition(100, 100);
        node->setRotation(0);
        node->setScale(1);
        const double start = host.time();
        node->runAction(c.make());
        // Ends are expected on a frame boundary: 0.25 s is 12.5 frames, so the action takes 13, or
        // 0.26 s. The 1e-9 below keeps a quotient a hair above 30 from being rounded up to 31.
        const double end = timeWhen([&] { return node->getNumberOfRunningActions() == 0; });
        // Time advances in whole frames: an action ends in the first frame that reaches its duration.
        EXPECT_NEAR(end - start, std::ceil(c.seconds / 0.02 - 1e-9) * 0.02, 1e-6);
        EXPECT_TRUE(c.atEnd(node));
    }
}

TEST_F(ActionTest, JumpLandsOnTargetAtItsEndAndPeaksHalfWay) {
    node->setPosition(0, 0);
    node->runAction(JumpTo::create(0.6f, Vec2(60, 0), 30, 1));
    host.advance(0.3);
    EXPECT_NEAR(node->getPositionY(), 30, 1e-3) << "highest half-way";
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    // Brings the clock to 0.58 s, frame 29 of 30.
    host.advance(0.28);
    EXPECT_GT(node->getPositionY(), 0) << "still in the air one frame before the end";
    host.advance(0.02);
    EXPECT_EQ(node->getPosition(), Vec2(60, 0)) << "exactly on the target at 0.6 s";
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// A frame lost between two steps would put a callback 0.02 s late, far outside the 1e-6 tolerance.
TEST_F(ActionTest, SequenceRunsStepsInOrderAndCarriesTimeAcrossThem) {
    std::vector<std::pair<std::string, double>> calls;
    auto mark = [&](std::string what) {
        // `what` is copied because the callback runs long after mark has returned; `calls` can be
        // a reference, as it lives until the test ends.
        return CallFunc::create([&, what] { calls.emplace_back(what, host.time()); });
    };
    // The dice's roll: three frames of 0.08 s, three times, a callback, 0.8 s, a callback.
    node->runAction(Sequence::create(
        {Repeat::create(DelayTime::create(0.24f), 3), mark("face"), DelayTime::create(0.8f), mark("done")}));
    // The first callback is due after 3 × 0.24 = 0.72 s, the second 0.8 s later at 1.52 s. Two
    // seconds leave room to notice a callback that runs twice.
    host.advance(2.0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, "face");
    EXPECT_NEAR(calls[0].second, 0.72, 1e-6);
    EXPECT_EQ(calls[1].first, "done");
    EXPECT_NEAR(calls[1].second, 1.52, 1e-6);
}

TEST_F(ActionTest, RepeatForeverRunsUntilStoppedByTag) {
    auto* pulse = RepeatForever::create(Sequence::create({ScaleTo::create(0.5f, 1.3f), ScaleTo::create(0.5f, 1.0f)}));
    pulse->setTag(17);
    node->runAction(pulse);
    host.advance(0.5);
    EXPECT_FLOAT_EQ(node->getScale(), 1.3f);
    host.advance(0.5);
    EXPECT_FLOAT_EQ(node->getScale(), 1.0f);
    // The clock is now at 11.2 s, 0.2 s into a one-second cycle. Growing from 1.0 to 1.3 takes 0.5
    // s, so the scale is 1 + 0.3 × 0.2 / 0.5 = 1.12.
    host.advance(10.2);
    EXPECT_NEAR(node->getScale(), 1.12f, 1e-4) << "still pulsing, a fifth into a cycle";
    EXPECT_EQ(node->getActionByTag(17), pulse);

    node->stopActionByTag(17);
    EXPECT_EQ(node->getActionByTag(17), nullptr);
    const float frozen = node->getScale();
    host.advance(1.0);
    EXPECT_EQ(node->getScale(), frozen);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheSceneWaitUntilItEnters) {
    Node* later = Node::create();
    // Without a parent, nothing in the test but this reference keeps the node; it also covers the
    // time between its removal and its return.
    later->retain();
    later->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    host.advance(2.0);
    EXPECT_EQ(later->getPosition(), Vec2(0, 0)) << "not in the running scene: nothing advances";
    scene->addChild(later);
    host.advance(0.5);
    EXPECT_NEAR(later->getPositionX(), 50, 1e-3);
    later->removeFromParentAndCleanup(false);  // leaves without clean-up: paused, not stopped
    host.advance(1.0);
    EXPECT_NEAR(later->getPositionX(), 50, 1e-3);
    // The action goes on from where it was held: half of its second has run, so another 0.5 s
    // brings it to the target.
    scene->addChild(later);
    host.advance(0.5);
    EXPECT_EQ(later->getPosition(), Vec2(100, 0));
    later->release();
}

TEST_F(ActionTest, CleanupOnRemovalStopsActions) {
    node->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    // Keeps the node alive through its removal, so that it can be added again. Its move must not
    // come back with it.
    node->retain();
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    scene->addChild(node);
    host.advance(1.0);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    node->release();
}

// The callback changes the set of running actions while the frame is still stepping through them,
// and removes the very node whose sequence called it. The second callback takes no time, so it
// would run in the same frame if the sequence went on.
TEST_F(ActionTest, CallbacksMayRemoveTheirNodeAndStartNewActions) {
    Node* other = Node::create();
    scene->addChild(other);
    bool started = false;
    node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                                          other->runAction(MoveBy::create(0.2f, Vec2(10, 0)));
                                          node->removeFromParent();  // drops the last reference but ours
                                          started = true;
                                      }),
                                      CallFunc::create([] { FAIL() << "a removed node's sequence must stop"; })}));
    host.advance(0.1);
    EXPECT_TRUE(started);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    host.advance(0.2);
    EXPECT_NEAR(other->getPositionX(), 10, 1e-4) << "an action started in a callback begins at the next frame";
}

TEST_F(ActionTest, RemoveSelfAndVisibilityActions) {
    node->runAction(Sequence::create({Hide::create(), DelayTime::create(0.2f), Show::create(), RemoveSelf::create()}));
    host.frame();
    EXPECT_FALSE(node->isVisible());
    // Counted before the removal and compared as a difference, since the scene and other nodes are
    // counted too.
    const std::size_t before = Node::liveNodes();
    host.advance(0.2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(Node::liveNodes(), before - 1) << "the removed node is freed at the end of the frame";
}

}  // namespace
}  // namespace stage
