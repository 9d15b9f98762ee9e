#include "stage/app/headless_host.h"

#include <cmath>

#include "stage/app/director.h"
#include "stage/app/view.h"

namespace stage {

HeadlessHost::HeadlessHost(Size pixels, float designWidth, float designHeight) {
    Director* d = Director::getInstance();
    d->reset();
    d->setClock(std::make_unique<VirtualClock>(0.02));
    View* v = View::create("headless", Rect(0, 0, pixels.width, pixels.height), 1.0f);
    if (designWidth > 0) v->setDesignResolutionSize(designWidth, designHeight, ResolutionPolicy::FixedWidth);
    d->setView(v);
}

HeadlessHost::~HeadlessHost() { Director::getInstance()->reset(); }

View* HeadlessHost::view() const { return Director::getInstance()->getView(); }

void HeadlessHost::frame() { Director::getInstance()->mainLoop(); }

void HeadlessHost::advance(double seconds) {
    auto* clock = dynamic_cast<VirtualClock*>(&Director::getInstance()->getClock());
    const double step = clock ? clock->step() : Director::getInstance()->getAnimationInterval();
    const long frames = std::lround(seconds / step);
    for (long i = 0; i < frames; ++i) frame();
}

double HeadlessHost::time() const { return Director::getInstance()->getTotalTime(); }

void HeadlessHost::touchDown(Vec2 design, int id) { view()->handleTouchBegan(id, view()->designToWindow(design)); }
void HeadlessHost::touchMove(Vec2 design, int id) { view()->handleTouchMoved(id, view()->designToWindow(design)); }
void HeadlessHost::touchUp(Vec2 design, int id) { view()->handleTouchEnded(id, view()->designToWindow(design)); }

void HeadlessHost::tap(Vec2 design, int id) {
    touchDown(design, id);
    frame();
    touchUp(design, id);
}

void HeadlessHost::pressKey(KeyCode code) { Director::getInstance()->getEventDispatcher().keyPressed(code); }
void HeadlessHost::releaseKey(KeyCode code) { Director::getInstance()->getEventDispatcher().keyReleased(code); }

void HeadlessHost::back() {
    pressKey(KeyCode::Back);
    releaseKey(KeyCode::Back);
}

}  // namespace stage
