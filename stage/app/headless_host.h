// Boots the director without a window on the virtual clock, for tests and headless runs.
#pragma once

#include <memory>
#include <string>

#include "stage/base/geometry.h"
#include "stage/event/event.h"

namespace stage {

class Renderer;
class View;
struct Image;

/// What a headless host draws with: nothing (the default), the null renderer (batches and counts, no pixels),
/// or the GL renderer off screen (real pixels without a display; falls back to null when there is no GL).
enum class HeadlessDrawing { None, Null, Offscreen };

class HeadlessHost {
public:
    /// A view of `pixels`; with `designWidth` > 0 the fixed-width design resolution is set too
    /// (an application's launch sets its own otherwise).
    explicit HeadlessHost(Size pixels = Size(750, 1334), float designWidth = 750, float designHeight = 1334,
                          HeadlessDrawing drawing = HeadlessDrawing::None);
    /// Resets the director: the running scene ends and every timer, action and listener goes.
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    View* view() const;
    /// One frame of the main loop.
    void frame();
    /// Frames until `seconds` more of virtual time have passed (rounded to whole frames).
    void advance(double seconds);
    /// Virtual seconds run so far.
    double time() const;

    /// Touches at design points of the visible window, sent through the view's pixel conversion.
    void touchDown(Vec2 design, int id = 0);
    void touchMove(Vec2 design, int id = 0);
    void touchUp(Vec2 design, int id = 0);
    /// Down, one frame, up.
    void tap(Vec2 design, int id = 0);
    void pressKey(KeyCode code);
    void releaseKey(KeyCode code);
    /// Presses and releases the back key.
    void back();

    /// The renderer chosen at boot (null with HeadlessDrawing::None). Frames are drawn on demand only.
    Renderer* renderer() const { return renderer_.get(); }
    /// Draws the running scene now.
    void draw();
    /// Draws the running scene and reads the frame back; false when the renderer draws no pixels.
    bool capture(Image& out);
    /// Draws the running scene and writes it as a PNG; false (and one log line) when it cannot.
    bool screenshot(const std::string& pngPath);

private:
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace stage
