/*
 * Keeps the running scene, the view and the clock, and turns clock deltas into frames. Each
 * mainLoop call updates timers and actions through the scheduler, draws if asked and drains the
 * autorelease pool. A scene change ends the old scene before enter stores and starts the new one.
 * The view reports size changes back through visibleAreaChanged, which walks the running scene's
 * nodes.
 */
#include "stage/app/director.h"

#include "stage/app/services.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/scene/scene.h"

namespace stage {

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach it.
    static Director* director = new Director();
    return director;
}

Director::Director() : clock_(std::make_unique<RealClock>()) {}

Scheduler& Director::getScheduler() { return services::scheduler(); }
ActionManager& Director::getActionManager() { return services::actions(); }
EventDispatcher& Director::getEventDispatcher() { return services::dispatcher(); }

void Director::setView(View* view) {
    // Both values are read before the holder lets the old view go. An equal area stays silent, and
    // so does a null view.
    const Size before = getVisibleSize();
    const EdgeInsets insetsBefore = getSafeAreaInsets();
    view_.reset(view);
    if (view_ && (before != getVisibleSize() || !(insetsBefore == getSafeAreaInsets()))) visibleAreaChanged(view);
}

Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : Size(); }

EdgeInsets Director::getSafeAreaInsets() const { return view_ ? view_->getSafeAreaInsets() : EdgeInsets(); }

void Director::visibleAreaChanged(const View* view) {
    // A view that is not attached yet ends here; setView compares the areas itself once it holds
    // the view.
    if (view == nullptr || view != view_.get() || !runningScene_) return;
    Holder<Scene> scene = runningScene_;  // a layout may replace the scene: this one stays until the walk ends
    tellVisibleAreaChanged(scene.get());
}

void Director::tellVisibleAreaChanged(Node* node) {
    node->onVisibleSizeChanged();
    // The children as the node's own layout left them; one that a sibling's layout took away hears nothing.
    std::vector<Holder<Node>> children(node->getChildren().begin(), node->getChildren().end());
    for (const Holder<Node>& child : children) {
        if (child->getParent() == node) tellVisibleAreaChanged(child.get());
    }
}

Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2(); }

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0) animationInterval_ = seconds;
}

void Director::runWithScene(Scene* scene) {
    if (runningScene_) {
        replaceScene(scene);
        return;
    }
    if (scene == nullptr) {
        log("Director: no scene to run (its creation failed)");
        return;
    }
    enter(scene);
}

void Director::replaceScene(Scene* scene) {
    if (scene == nullptr) {
        log("Director: no scene to replace the running one with (its creation failed)");
        return;
    }
    if (scene == runningScene_.get()) return;
    Holder<Scene> old = runningScene_;
    if (old) {
        old->onExit();
        old->cleanup();
        // The old scene may be in the middle of one of its own callbacks: free it when the frame ends.
        old->retain();
        // The added reference is the one the pool gives back when it drains, so the scene outlives
        // the local holder.
        old->autorelease();
    }
    enter(scene);
}

void Director::enter(Scene* scene) {
    // Stored before onEnter, so a scene that asks for the running scene while entering finds
    // itself.
    runningScene_.reset(scene);
    services::dispatcher().resetTouches();
    scene->onEnter();
}

void Director::stopAnimation() { animating_ = false; }

void Director::startAnimation() {
    // Resuming a loop that already runs would make the real clock return 0 for the next frame and
    // lose its time.
    if (!animating_) clock_->resume();
    animating_ = true;
}

void Director::mainLoop() {
    if (animating_) {
        const double dt = clock_->frameDelta();
        lastDelta_ = dt;
        ++frames_;
        // Compensated sum: a long virtual-clock run reads 1800.00 s, not 1799.9999999997.
        const double y = dt - totalTimeError_;
        const double t = totalTime_ + y;
        // What the addition really added, less what it should have: if 0.02 went in as 0.0201, the
        // error is 0.0001 and the next delta is lowered by it. The order of operations matters;
        // algebraic simplification would reduce this to zero.
        totalTimeError_ = (t - totalTime_) - y;
        totalTime_ = t;
        services::scheduler().update(dt, services::actions());
        if (drawEveryFrame_) drawScene();
    }
    AutoreleasePool::current().drain();
}

void Director::drawScene() {
    if (renderer_ && runningScene_) renderer_->renderScene(runningScene_.get(), view_.get());
}

void Director::setClock(std::unique_ptr<Clock> clock) {
    // A null clock is ignored, because mainLoop dereferences the clock unchecked.
    if (clock) clock_ = std::move(clock);
}

void Director::reset() {
    if (runningScene_) {
        Holder<Scene> old = runningScene_;
        // Cleared before onExit, unlike in replaceScene: code run by the exit sees no running
        // scene, while the local holder keeps this one alive.
        runningScene_.reset();
        old->onExit();
        old->cleanup();
    }
    services::reset();
    // Pooled objects go while the view still exists; the last drain takes what the steps in
    // between may have added.
    AutoreleasePool::current().drain();
    view_.reset();
    renderer_ = nullptr;
    clock_ = std::make_unique<RealClock>();
    animationInterval_ = 0.02;
    displayStats_ = false;
    animating_ = true;
    drawEveryFrame_ = true;
    frames_ = 0;
    totalTime_ = 0;
    totalTimeError_ = 0;
    lastDelta_ = 0;
    AutoreleasePool::current().drain();
}

}  // namespace stage
