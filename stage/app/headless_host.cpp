/*
 * Runs the engine without a window for tests and tools. The constructor resets the shared director
 * and gives it a virtual clock, a view and an optional renderer; the other methods then feed
 * input, step frames or take pictures through that director. Time moves only when a frame is run,
 * and pictures are made on request. Because the director is shared, creating another host resets
 * the state an earlier one set up.
 */
#include "stage/app/headless_host.h"

#include <cmath>

#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/base/log.h"
#include "stage/render/gl_renderer.h"
#include "stage/render/image.h"
#include "stage/scene/scene.h"

namespace stage {

HeadlessHost::HeadlessHost(Size pixels, float designWidth, float designHeight, HeadlessDrawing drawing) {
    Director* d = Director::getInstance();
    // Has to precede the setters below, because reset drops the view and renderer and puts a real
    // clock back.
    d->reset();
    d->setClock(std::make_unique<VirtualClock>(0.02));
    View* v = nullptr;
    if (drawing == HeadlessDrawing::None) {
        v = View::create("headless", Rect(0, 0, pixels.width, pixels.height), 1.0f);
    } else {
        DrawingSurface surface = openDrawingSurface(
            "headless", pixels, drawing == HeadlessDrawing::Offscreen ? DrawingKind::Offscreen : DrawingKind::Null);
        v = surface.view;
        renderer_ = std::move(surface.renderer);
    }
    // A design width of 0 or less leaves the view's own resolution settings alone.
    if (designWidth > 0) v->setDesignResolutionSize(designWidth, designHeight, ResolutionPolicy::FixedWidth);
    d->setView(v);
    d->setRenderer(renderer_.get());
    // Virtual-time runs go as fast as they can: frames are drawn when a test or tool asks.
    d->setDrawEveryFrame(false);
}

// The director lets go of the view first; the renderer, which holds the GL context's view, goes last.
HeadlessHost::~HeadlessHost() { Director::getInstance()->reset(); }

View* HeadlessHost::view() const { return Director::getInstance()->getView(); }

void HeadlessHost::frame() { Director::getInstance()->mainLoop(); }

void HeadlessHost::advance(double seconds) {
    auto* clock = dynamic_cast<VirtualClock*>(&Director::getInstance()->getClock());
    const double step = clock ? clock->step() : Director::getInstance()->getAnimationInterval();
    // Rounded to the nearest whole frame, as the quotient may land just under an integer. One
    // second at 0.02 runs 50 frames, while 0.005 gives 0.25 and runs none.
    const long frames = std::lround(seconds / step);
    for (long i = 0; i < frames; ++i) frame();
}

double HeadlessHost::time() const { return Director::getInstance()->getTotalTime(); }

// Converts to window coordinates first, so simulated touches enter through the view's own touch
// handlers.
void HeadlessHost::touchDown(Vec2 design, int id) { view()->handleTouchBegan(id, view()->designToWindow(design)); }
void HeadlessHost::touchMove(Vec2 design, int id) { view()->handleTouchMoved(id, view()->designToWindow(design)); }
void HeadlessHost::touchUp(Vec2 design, int id) { view()->handleTouchEnded(id, view()->designToWindow(design)); }

void HeadlessHost::tap(Vec2 design, int id) {
    touchDown(design, id);
    // The frame between press and release lets timers and actions see the touch held, so a tap
    // advances time by one step. No frame follows the release.
    frame();
    touchUp(design, id);
}

void HeadlessHost::pressKey(KeyCode code) { Director::getInstance()->getEventDispatcher().keyPressed(code); }
void HeadlessHost::releaseKey(KeyCode code) { Director::getInstance()->getEventDispatcher().keyReleased(code); }

void HeadlessHost::draw() { Director::getInstance()->drawScene(); }

bool HeadlessHost::capture(Image& out) {
    // False without a renderer, as when booted with HeadlessDrawing::None.
    return renderer_ && renderer_->captureFrame(Director::getInstance()->getRunningScene(), out);
}

bool HeadlessHost::screenshot(const std::string& pngPath) {
    if (!renderer_) {
        log("HeadlessHost: no screenshot \"%s\": booted without a renderer", pngPath.c_str());
        return false;
    }
    return renderer_->saveScreenshot(Director::getInstance()->getRunningScene(), pngPath);
}

// Press and release arrive with no frame between them, so time does not advance.
void HeadlessHost::back() {
    pressKey(KeyCode::Back);
    releaseKey(KeyCode::Back);
}

}  // namespace stage
