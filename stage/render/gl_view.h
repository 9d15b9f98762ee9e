// A view with a real OpenGL drawing surface: an SDL window, or the same surface off screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stage/app/view.h"
#include "stage/base/geometry.h"
#include "stage/event/event.h"

namespace stage {

/// What a window reports, in drawable pixels (origin top-left, y down).
struct WindowEvent {
    enum class Type {
        None,
        Quit,
        Resized,
        PointerDown,
        PointerMove,
        PointerUp,
        KeyDown,
        KeyUp,
        TextInput,
        Hidden,
        Shown
    };
    Type type = Type::None;
    Vec2 pixel;
    /// Escape and the Android back key map to KeyCode::Back; Backspace, Enter and Space map to theirs.
    KeyCode key = KeyCode::None;
    /// TextInput: the characters typed (UTF-8), after the keyboard layout and any input method.
    std::string text;
    /// The raw SDL key symbol, for hosts that want other keys.
    int rawKey = 0;
};

/// An SDL window (or an off-screen surface through SDL's offscreen driver, which needs no display) with a GL
/// context of the surface attributes from View::getSurfaceAttributes(): OpenGL 3.3 core where available, else
/// OpenGL ES 3. The frame size is the drawable size in pixels.
class GLView : public View {
public:
    enum class Surface { Window, Offscreen };

    /// Null and one log line when `pixels` is under 1 x 1 or no window or GL context can be had (no video
    /// driver, no OpenGL 3.3 core or ES 3); never null otherwise. Autoreleased.
    static GLView* create(const std::string& name, Size pixels, Surface surface, bool resizable = false);
    bool init(const std::string& name, Size pixels, Surface surface, bool resizable);
    ~GLView() override;

    void swapBuffers() override;
    bool isOpen() const override;
    /// Closes the window (isOpen() turns false); the GL context stays until the view is destroyed.
    void close();
    /// Resizes the window (the off-screen surface keeps its first size: SDL cannot resize it).
    void setFrameSize(float width, float height) override;

    Surface getSurface() const;
    /// True on an OpenGL ES context.
    bool isGLES() const;
    /// Views created from now on try OpenGL ES 3 before OpenGL 3.3 core (tests of the phones' dialect).
    static void setPreferGLES(bool prefer);
    /// The GL_VERSION and GL_RENDERER strings of the context.
    std::string describeContext() const;
    /// Makes this view's context current (it is after creation).
    void makeCurrent();
    /// The next pending window event; false when there is none. Resizes also update the frame size.
    bool pollEvent(WindowEvent& event);
    /// The window's title (UTF-8); nothing off screen.
    void setTitle(const std::string& title);
    /// The window's icon from RGBA pixels, `width` x `height`, rows top first; nothing off screen or when empty.
    void setIcon(const std::vector<uint8_t>& rgba, int width, int height);

    GLView();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stage
