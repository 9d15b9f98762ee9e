// The window the game draws into: its size in pixels and the design resolution laid over it.
#pragma once

#include <string>

#include "stage/base/geometry.h"
#include "stage/base/ref.h"

namespace stage {

/// Bits per channel of the drawing surface, as the application asks for them before a view exists.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisampling = 0;
};

enum class ResolutionPolicy {
    /// Scale = frame width / design width on both axes; the design height follows the screen, rounded up, down to
    /// the view's minimum design height: a wider frame shows the design area at that height, centred between bars.
    FixedWidth,
};

/// A view without a native window (headless runs); window back ends derive from it.
class View : public Ref {
public:
    /// Never null.
    static View* create(const std::string& name, Rect frame, float zoom = 1.0f);
    bool init(const std::string& name, Rect frame, float zoom);

    static void setSurfaceAttributes(const SurfaceAttributes& attributes);
    static SurfaceAttributes getSurfaceAttributes();

    const std::string& getName() const { return name_; }
    /// The drawable size in pixels.
    virtual void setFrameSize(float width, float height);
    Size getFrameSize() const { return frameSize_; }
    float getZoom() const { return zoom_; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return designSize_; }
    /// The design height the visible area never goes below (0, the default: none). Kept across
    /// setDesignResolutionSize calls.
    void setMinDesignHeight(float height);
    float getMinDesignHeight() const { return minDesignHeight_; }
    Size getVisibleSize() const { return designSize_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }

    /// What the device covers of the frame (a notch, rounded corners, a home indicator), in pixels from the
    /// frame's edges; set by the host, zero by default.
    void setSafeAreaInsets(EdgeInsets pixels);
    EdgeInsets getSafeAreaInsetsInPixels() const { return insetPixels_; }
    /// The same in design units from the visible area's edges (what lies in the bars beside it does not count).
    EdgeInsets getSafeAreaInsets() const { return insets_; }
    /// The visible area less the safe-area insets, in design units.
    Rect getSafeArea() const;
    float getScaleX() const { return scale_; }
    float getScaleY() const { return scale_; }
    /// Where the design area lies on the drawable, in pixels from its lower-left corner.
    Rect getViewport() const { return viewport_; }

    /// A window pixel (origin top-left, y down) to design units (origin bottom-left).
    Vec2 windowToDesign(Vec2 pixel) const;
    Vec2 designToWindow(Vec2 design) const;

    /// Input in window pixels; converted and handed to the director's event dispatcher.
    void handleTouchBegan(int id, Vec2 pixel);
    void handleTouchMoved(int id, Vec2 pixel);
    void handleTouchEnded(int id, Vec2 pixel);
    void handleTouchCancelled(int id, Vec2 pixel);

    /// Window back ends: show the frame, and whether the window is still open.
    virtual void swapBuffers() {}
    virtual bool isOpen() const { return true; }

    View() = default;

private:
    void updateDesignResolution();
    /// Recomputes the design insets; when they or the visible size changed, tells the director.
    void visibleAreaMayHaveChanged(Size visibleBefore);

    std::string name_;
    Size frameSize_;
    float zoom_ = 1;
    Size requestedDesign_;
    Size designSize_;
    bool hasDesign_ = false;
    float scale_ = 1;
    Rect viewport_;
    float minDesignHeight_ = 0;
    EdgeInsets insetPixels_;
    EdgeInsets insets_;
};

}  // namespace stage
