// Engine work of one frame: timers and actions of many nodes, and touch dispatch through many listeners.
#include <benchmark/benchmark.h>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/scene.h"

namespace {

using namespace stage;

// The workload is periodic, so a frame costs about the same however many iterations the library
// picks.
void BM_FrameWith1000AnimatedNodes(benchmark::State& state) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    for (int i = 0; i < 1000; ++i) {
        Node* n = Node::create();
        // Positions repeat only after many nodes, and the seven z orders interleave the children
        // instead of keeping creation order.
        n->setPosition(float(i % 750), float(i % 1334));
        scene->addChild(n, i % 7);
        // One cycle lasts 0.6 + 0.5 + 0.6 + 0.5 = 2.2 s; the moves cancel out and the scale
        // returns to 1, so nodes never drift.
        n->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.6f, Vec2(10, 5)), ScaleTo::create(0.5f, 1.3f),
                              MoveBy::create(0.6f, Vec2(-10, -5)), ScaleTo::create(0.5f, 1.0f)})));
    }
    host.advance(1.0);  // settle: every sequence is under way
    for (auto _ : state) {
        host.frame();
    }
    // A fixed figure, to be kept equal to the loop bound above.
    state.counters["nodes"] = 1000;
}
BENCHMARK(BM_FrameWith1000AnimatedNodes)->Unit(benchmark::kMicrosecond);

void BM_TouchThrough200Listeners(benchmark::State& state) {
    HeadlessHost host;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    EventDispatcher& dispatcher = Director::getInstance()->getEventDispatcher();
    int taken = 0;
    for (int i = 0; i < 200; ++i) {
        Node* n = Node::create();
        n->setContentSize(Size(30, 30));
        // x stays below 720 and y below 1300, so a 30-unit square reaches at most (749, 1329),
        // short of the timed touch at y 1333.
        n->setPosition(float((i * 37) % 720), float((i * 53) % 1300));
        scene->addChild(n, i % 5);
        auto* l = EventListenerTouchOneByOne::create();
        // The point is taken into the node's own space, so one fixed rectangle serves every node.
        l->onTouchBegan = [n](Touch* t, Event*) {
            const Vec2 p = n->convertTouchToNodeSpace(t);
            return Rect(0, 0, 30, 30).containsPoint(p);
        };
        l->onTouchEnded = [&taken](Touch*, Event*) { ++taken; };
        dispatcher.addEventListenerWithSceneGraphPriority(l, n);
    }
    for (auto _ : state) {
        // A touch that no listener claims is asked of all 200 (the worst case).
        dispatcher.touchBegan(0, Vec2(749, 1333));
        // Ends touch 0, so the next iteration begins it anew.
        dispatcher.touchEnded(0, Vec2(749, 1333));
    }
    benchmark::DoNotOptimize(taken);
}
BENCHMARK(BM_TouchThrough200Listeners)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
