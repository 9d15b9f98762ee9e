/*
 * Derives one scale, a design size and a viewport from the frame size in pixels, and uses them to
 * convert between window pixels and design units. Both setters end in the same recalculation, so
 * the frame size and the design resolution may arrive in either order. Touches go through the
 * conversion before they reach the shared dispatcher.
 */
#include "stage/app/view.h"

#include <cmath>

#include "stage/app/services.h"
#include "stage/event/event_dispatcher.h"

namespace stage {

namespace {
SurfaceAttributes g_surfaceAttributes;
}

View* View::create(const std::string& name, Rect frame, float zoom) { return stage::create<View>(name, frame, zoom); }

bool View::init(const std::string& name, Rect frame, float zoom) {
    name_ = name;
    zoom_ = zoom;
    setFrameSize(frame.size.width, frame.size.height);
    return true;
}

void View::setSurfaceAttributes(const SurfaceAttributes& attributes) { g_surfaceAttributes = attributes; }
SurfaceAttributes View::getSurfaceAttributes() { return g_surfaceAttributes; }

void View::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    // Until a design resolution is set, one design unit is one pixel: scale_ keeps its initial 1
    // and the viewport covers the frame.
    if (!hasDesign_) {
        designSize_ = frameSize_;
        viewport_ = Rect(0, 0, width, height);
    }
    updateDesignResolution();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    // A size that is not positive leaves the earlier resolution in force; a zero width would
    // otherwise become a divisor.
    if (width <= 0 || height <= 0) return;
    requestedDesign_ = Size(width, height);
    hasDesign_ = true;
    updateDesignResolution();
}

void View::updateDesignResolution() {
    if (!hasDesign_ || frameSize_.width <= 0 || frameSize_.height <= 0) return;
    // The request is kept apart from designSize_, so repeated resizes don't build on an already
    // rounded height. For a 1080x1920 frame and a 750x1334 request the scale is 1.44, 1920 / 1.44
    // = 1333.33 rounds up to 1334, and the viewport is 1920.96 high, starting at y = -0.48.
    scale_ = frameSize_.width / requestedDesign_.width;
    // Rounded up so that the design area always covers the whole screen. The small epsilon keeps an exact
    // quotient such as 1500.0000001 (float noise) from growing by a unit.
    const double height = static_cast<double>(frameSize_.height) / scale_;
    designSize_ = Size(requestedDesign_.width, static_cast<float>(std::ceil(height - 1e-4)));
    const float w = designSize_.width * scale_;
    const float h = designSize_.height * scale_;
    viewport_ = Rect((frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h);
}

Vec2 View::windowToDesign(Vec2 pixel) const {
    // Window y runs down from the top, so it is flipped against the frame height before the
    // viewport offset comes off.
    const float glY = frameSize_.height - pixel.y;
    return {(pixel.x - viewport_.origin.x) / scale_, (glY - viewport_.origin.y) / scale_};
}

Vec2 View::designToWindow(Vec2 design) const {
    const float glY = design.y * scale_ + viewport_.origin.y;
    return {design.x * scale_ + viewport_.origin.x, frameSize_.height - glY};
}

void View::handleTouchBegan(int id, Vec2 pixel) { services::dispatcher().touchBegan(id, windowToDesign(pixel)); }
void View::handleTouchMoved(int id, Vec2 pixel) { services::dispatcher().touchMoved(id, windowToDesign(pixel)); }
void View::handleTouchEnded(int id, Vec2 pixel) { services::dispatcher().touchEnded(id, windowToDesign(pixel)); }
void View::handleTouchCancelled(int id, Vec2 pixel) {
    services::dispatcher().touchCancelled(id, windowToDesign(pixel));
}

}  // namespace stage
