// The director: the running scene, the view, the clock and the frame loop.
#pragma once

#include <memory>

#include "stage/action/action_manager.h"
#include "stage/action/scheduler.h"
#include "stage/app/clock.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/event/event_dispatcher.h"

namespace stage {

class Node;
class Renderer;
class Scene;
class View;

class Director {
public:
    /// The process-wide director, created on first use.
    static Director* getInstance();

    /// A view of another visible area than the last one tells the running scene (see visibleAreaChanged).
    void setView(View* view);
    View* getView() const { return view_.get(); }
    /// The visible window in design units; (0, 0) without a view.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// The view's safe-area insets in design units (View::getSafeAreaInsets); zero without a view.
    EdgeInsets getSafeAreaInsets() const;
    /// The view's visible size or safe-area insets changed (the view calls it): when it is the director's view,
    /// every node of the running scene hears Node::onVisibleSizeChanged at once, each before its children.
    void visibleAreaChanged(const View* view);

    /// Seconds between frames of the real clock (0.02 for 50 frames per second).
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return animationInterval_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    /// Runs the first scene. A null scene is logged and ignored.
    void runWithScene(Scene* scene);
    /// Replaces the running scene at once: the old one exits and is released at the end of the frame,
    /// the new one enters. A null scene is logged and ignored.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_.get(); }

    /// Stops the drawing loop: no frame, timer or action advances until startAnimation().
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    /// One frame: timers and actions advance by the clock's delta, the scene is drawn, the pool drains.
    /// Input is dispatched by the host before it calls this.
    void mainLoop();
    /// Frames advanced so far and their summed time (seconds of scene time).
    uint64_t getFrameCount() const { return frames_; }
    double getTotalTime() const { return totalTime_; }
    /// Delta of the last frame advanced.
    double getDeltaTime() const { return lastDelta_; }

    void setClock(std::unique_ptr<Clock> clock);
    Clock& getClock() { return *clock_; }
    /// The renderer that draws each frame; null draws nothing. Not owned.
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }
    /// Whether mainLoop draws; headless virtual-time runs draw only on demand.
    void setDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    /// Draws the running scene now, without advancing time.
    void drawScene();

    /// The frame's timers, actions and input listeners: process-wide, the director only hands them out.
    Scheduler& getScheduler();
    ActionManager& getActionManager();
    EventDispatcher& getEventDispatcher();

    /// Ends the running scene and forgets every timer, action, listener and the view: a fresh start.
    void reset();

private:
    Director();
    void enter(Scene* scene);
    static void tellVisibleAreaChanged(Node* node);

    Holder<View> view_;
    Holder<Scene> runningScene_;
    std::unique_ptr<Clock> clock_;
    Renderer* renderer_ = nullptr;
    double animationInterval_ = 0.02;
    bool displayStats_ = false;
    bool animating_ = true;
    bool drawEveryFrame_ = true;
    uint64_t frames_ = 0;
    double totalTime_ = 0;
    double totalTimeError_ = 0;
    double lastDelta_ = 0;
};

}  // namespace stage
