/*
 * Lays a design area of fixed width over a frame in pixels and converts points between the two.
 * The setters of size and minimum height first recompute scale, design size and viewport, then let
 * visibleAreaMayHaveChanged derive the insets from them and tell the director if something
 * differs. Touches pass through the same scale and viewport on their way to the dispatcher.
 */
#include "stage/app/view.h"

#include <algorithm>
#include <cmath>

#include "stage/app/director.h"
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
    const Size before = designSize_;
    frameSize_ = Size(width, height);
    // Until a design resolution is set, one design unit is one pixel: the scale stays 1 and the
    // design area is the whole frame.
    if (!hasDesign_) {
        designSize_ = frameSize_;
        viewport_ = Rect(0, 0, width, height);
    }
    updateDesignResolution();
    visibleAreaMayHaveChanged(before);
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    if (width <= 0 || height <= 0) return;
    const Size before = designSize_;
    // Kept apart from designSize_, whose height is recomputed for each frame size. Only the
    // requested width enters the calculation.
    requestedDesign_ = Size(width, height);
    hasDesign_ = true;
    updateDesignResolution();
    visibleAreaMayHaveChanged(before);
}

void View::setMinDesignHeight(float height) {
    const Size before = designSize_;
    minDesignHeight_ = std::max(0.0f, height);
    updateDesignResolution();
    visibleAreaMayHaveChanged(before);
}

void View::setSafeAreaInsets(EdgeInsets pixels) {
    // NaN, infinite and negative insets all become 0.
    auto clean = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
    insetPixels_ = {clean(pixels.left), clean(pixels.right), clean(pixels.top), clean(pixels.bottom)};
    // The design size cannot change here, so only a difference in the insets leads to a notice.
    visibleAreaMayHaveChanged(designSize_);
}

Rect View::getSafeArea() const {
    return Rect(insets_.left, insets_.bottom, std::max(0.0f, designSize_.width - insets_.left - insets_.right),
                std::max(0.0f, designSize_.height - insets_.bottom - insets_.top));
}

void View::updateDesignResolution() {
    if (!hasDesign_ || frameSize_.width <= 0 || frameSize_.height <= 0) return;
    scale_ = frameSize_.width / requestedDesign_.width;
    // Rounded up so that the design area always covers the whole screen. The small epsilon keeps an exact
    // quotient such as 1500.0000001 (float noise) from growing by a unit.
    const double height = static_cast<double>(frameSize_.height) / scale_;
    float designHeight = static_cast<float>(std::ceil(height - 1e-4));
    if (minDesignHeight_ > 0 && designHeight < minDesignHeight_) {
        // Too wide for the width alone: the minimum height fills the frame's height, and bars fill its sides.
        designHeight = minDesignHeight_;
        // For example, a 2000 x 1000 frame with design width 750 and minimum height 1000 would get
        // height 375; instead the scale becomes 1 and the area takes 750 pixels, leaving bars of
        // 625 on each side.
        scale_ = frameSize_.height / minDesignHeight_;
    }
    designSize_ = Size(requestedDesign_.width, designHeight);
    const float w = designSize_.width * scale_;
    const float h = designSize_.height * scale_;
    // Rounding up can push the area slightly past the frame: 1080 x 1921 at design width 750 gives
    // scale 1.44 and height 1334.03, rounded to 1335, which is 1922.4 pixels, so the origin's y is
    // -0.7.
    viewport_ = Rect((frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h);
}

void View::visibleAreaMayHaveChanged(Size visibleBefore) {
    // The device's insets, less what the bars beside (or above) the design area already keep clear.
    const EdgeInsets before = insets_;
    const float s = scale_ > 0 ? scale_ : 1;
    const float right = frameSize_.width - viewport_.origin.x - viewport_.size.width;
    const float top = frameSize_.height - viewport_.origin.y - viewport_.size.height;
    // With a left bar of 625 pixels at scale 1, an inset of 40 counts as 0 and one of 700 as 75. A
    // negative origin enlarges the inset, since the area then begins outside the frame.
    insets_ = {std::max(0.0f, insetPixels_.left - viewport_.origin.x) / s,
               std::max(0.0f, insetPixels_.right - right) / s, std::max(0.0f, insetPixels_.top - top) / s,
               std::max(0.0f, insetPixels_.bottom - viewport_.origin.y) / s};
    // The new insets are already stored, so nodes that lay themselves out during the notice read
    // current values.
    if (visibleBefore == designSize_ && before == insets_) return;
    Director::getInstance()->visibleAreaChanged(this);
}

Vec2 View::windowToDesign(Vec2 pixel) const {
    // Window y runs down and design y runs up, hence the flip before the viewport's offset is
    // removed. Points in the bars are not clamped: they come out negative or beyond the design
    // size.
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
