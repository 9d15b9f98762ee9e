// SDL's GL header must not meet the renderer's: this file uses SDL's window and context calls only, no GL calls.
#include "stage/render/gl_view.h"

#include <cassert>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stage/base/log.h"

namespace stage {

struct GLView::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Surface surface = Surface::Window;
    bool open = true;
    bool gles = false;
    bool counted = false;  // in g_liveViews
};

namespace {

// SDL video and its GL library stay up once started, for the rest of the process: starting EGL or GLX again
// for each view costs a tenth of a second, and unloading the GL driver strands memory it never frees (which leak
// checkers then report).
struct Video {
    bool up = false;
    bool offscreen = false;
};
Video g_video;
int g_liveViews = 0;

void stopVideo() {
    SDL_GL_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_video = Video{};
}

bool startVideoWith(const std::vector<const char*>& drivers, std::string& errors) {
    for (const char* driver : drivers) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            errors += std::string(errors.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
            continue;
        }
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            errors += std::string(errors.empty() ? "" : "; ") + driver + ": no GL library: " + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            continue;
        }
        return true;
    }
    return false;
}

// Starts SDL's video with the driver the surface needs. The offscreen driver is always named: left to itself
// SDL tries Wayland and X11 first. A window uses $SDL_VIDEODRIVER, else X11, else Wayland.
bool startVideo(GLView::Surface surface) {
    const bool offscreen = surface == GLView::Surface::Offscreen;
    const char* what = offscreen ? "an off-screen surface" : "a window";
    if (g_video.up && g_video.offscreen != offscreen) {
        if (g_liveViews > 0) {
            log("GLView: SDL video runs the %s driver for another view; cannot open %s beside it",
                g_video.offscreen ? "offscreen" : "window", what);
            return false;
        }
        stopVideo();
    }
    if (g_video.up) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // The host started video itself: its driver decides.
        const char* current = SDL_GetCurrentVideoDriver();
        const bool currentOffscreen = current != nullptr && std::strcmp(current, "offscreen") == 0;
        if (currentOffscreen != offscreen) {
            log("GLView: the host runs SDL's \"%s\" video driver; cannot open %s with it", current ? current : "?",
                what);
            return false;
        }
    }
#ifdef __EMSCRIPTEN__
    // The page's canvas is the only window there is.
    if (offscreen) {
        log("GLView: a page has no off-screen surface, only its canvas");
        return false;
    }
    const std::vector<const char*> drivers = {"emscripten"};
#else
    std::vector<const char*> drivers;
    const char* env = std::getenv("SDL_VIDEODRIVER");
    if (offscreen) {
        drivers = {"offscreen"};
    } else if (env != nullptr && *env != '\0' && std::strcmp(env, "offscreen") != 0) {
        drivers = {env};
    } else {
        drivers = {"x11", "wayland"};
    }
#endif
    std::string errors;
    if (!startVideoWith(drivers, errors)) {
        log("GLView: no SDL video driver for %s (%s)", what, errors.c_str());
        return false;
    }
    g_video = Video{true, offscreen};
    return true;
}

void requestSurface(const SurfaceAttributes& a) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisampling > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisampling);
#ifdef __EMSCRIPTEN__
    // The page composes the canvas with what lies under it: an opaque canvas shows the frame as drawn (blending
    // leaves alpha below one in places, which the page would show through).
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
#endif
}

bool g_preferGLES = false;

// GL 3.3 core first, then GLES 3.0 (or the other way round when asked): one shader source serves both.
SDL_GLContext createContext(SDL_Window* window, bool& gles, std::string& errors) {
    struct Version {
        int profile, major, minor;
    };
#ifdef __EMSCRIPTEN__
    // WebGL 2 is OpenGL ES 3.0.
    Version versions[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
#else
    Version versions[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    if (g_preferGLES) std::swap(versions[0], versions[1]);
#endif
    for (const Version& v : versions) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, v.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            gles = v.profile == SDL_GL_CONTEXT_PROFILE_ES;
            return context;
        }
        errors += std::string(errors.empty() ? "" : "; ") + SDL_GetError();
    }
    return nullptr;
}

}  // namespace

GLView::GLView() : impl_(std::make_unique<Impl>()) {}

GLView* GLView::create(const std::string& name, Size pixels, Surface surface, bool resizable) {
    return stage::create<GLView>(name, pixels, surface, resizable);
}

bool GLView::init(const std::string& name, Size pixels, Surface surface, bool resizable) {
    impl_->surface = surface;
    if (pixels.width < 1 || pixels.height < 1) {
        log("GLView: a surface of %.0f x %.0f pixels cannot be opened", pixels.width, pixels.height);
        return false;
    }
    if (!startVideo(surface)) return false;
    ++g_liveViews;
    impl_->counted = true;
    const SurfaceAttributes attributes = getSurfaceAttributes();
    requestSurface(attributes);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (surface == Surface::Offscreen) flags |= SDL_WINDOW_HIDDEN;
    impl_->window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(pixels.width), static_cast<int>(pixels.height), flags);
    if (impl_->window == nullptr) {
        log("GLView: cannot open \"%s\": %s", name.c_str(), SDL_GetError());
        return false;
    }
    std::string errors;
    impl_->context = createContext(impl_->window, impl_->gles, errors);
    if (impl_->context == nullptr) {
        log("GLView: no OpenGL 3.3 core or OpenGL ES 3 context for \"%s\": %s", name.c_str(), errors.c_str());
        return false;
    }
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
#ifndef __EMSCRIPTEN__
    // The host paces frames with its clock; waiting for the display as well would skip frames. (In a page the
    // browser's animation frames pace the host, and SDL's swap interval would change their timing.)
    SDL_GL_SetSwapInterval(0);
#endif
    int stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    if (stencil < attributes.stencil) {
        log("GLView: \"%s\" has %d stencil bits of the %d asked for; clipping may not show", name.c_str(), stencil,
            attributes.stencil);
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return View::init(name, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), 1.0f);
}

GLView::~GLView() {
    if (impl_->context != nullptr) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window != nullptr) SDL_DestroyWindow(impl_->window);
    if (impl_->counted) --g_liveViews;
}

void GLView::swapBuffers() {
    if (impl_->window != nullptr) SDL_GL_SwapWindow(impl_->window);
}

bool GLView::isOpen() const { return impl_->open && impl_->window != nullptr; }

void GLView::close() { impl_->open = false; }

void GLView::setFrameSize(float width, float height) {
    if (impl_ == nullptr || impl_->window == nullptr || impl_->surface == Surface::Offscreen) {
        View::setFrameSize(width, height);
        return;
    }
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
    if (static_cast<float>(dw) != width || static_cast<float>(dh) != height) {
        // The frame is in drawable pixels, the window in window units: they differ on high-DPI screens.
        const float sx = dw > 0 ? static_cast<float>(ww) / static_cast<float>(dw) : 1.0f;
        const float sy = dh > 0 ? static_cast<float>(wh) / static_cast<float>(dh) : 1.0f;
        SDL_SetWindowSize(impl_->window, static_cast<int>(std::lround(width * sx)),
                          static_cast<int>(std::lround(height * sy)));
        SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
    }
    View::setFrameSize(static_cast<float>(dw), static_cast<float>(dh));
}

GLView::Surface GLView::getSurface() const { return impl_->surface; }

bool GLView::isGLES() const { return impl_->gles; }

void GLView::setPreferGLES(bool prefer) { g_preferGLES = prefer; }

void GLView::makeCurrent() {
    // Asked every frame; making a context current again is not free on every driver.
    if (impl_->context != nullptr && SDL_GL_GetCurrentContext() != impl_->context) {
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
    }
}

namespace {
KeyCode keyCodeOf(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Back;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Enter;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_MENU: return KeyCode::Menu;
        default: return KeyCode::None;
    }
}
}  // namespace

namespace {

// Mouse positions come in window units; the frame is in drawable pixels (they differ on high-DPI screens).
Vec2 windowToPixels(SDL_Window* window, int x, int y) {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    return Vec2(static_cast<float>(x) * static_cast<float>(dw) / static_cast<float>(ww > 0 ? ww : 1),
                static_cast<float>(y) * static_cast<float>(dh) / static_cast<float>(wh > 0 ? wh : 1));
}

// The left button (a finger) going down or up, or moving while held; false for anything else.
bool pointerEvent(SDL_Window* window, const SDL_Event& e, WindowEvent& event) {
    if (e.type == SDL_MOUSEMOTION) {
        if ((e.motion.state & SDL_BUTTON_LMASK) == 0) return false;
        event.type = WindowEvent::Type::PointerMove;
        event.pixel = windowToPixels(window, e.motion.x, e.motion.y);
        return true;
    }
    if (e.button.button != SDL_BUTTON_LEFT) return false;
    event.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Type::PointerDown : WindowEvent::Type::PointerUp;
    event.pixel = windowToPixels(window, e.button.x, e.button.y);
    return true;
}

// A key pressed or released, without the keyboard's repeats.
bool keyEvent(const SDL_Event& e, WindowEvent& event) {
    if (e.key.repeat != 0) return false;
    event.type = e.type == SDL_KEYDOWN ? WindowEvent::Type::KeyDown : WindowEvent::Type::KeyUp;
    event.rawKey = e.key.keysym.sym;
    event.key = keyCodeOf(e.key.keysym.sym);
    return true;
}

// Closing, resizing (`pixel`: the new drawable size), minimising and restoring; false for the window events the
// game does not hear.
bool windowEvent(SDL_Window* window, bool& open, const SDL_WindowEvent& e, WindowEvent& event) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            open = false;
            event.type = WindowEvent::Type::Quit;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            event.type = WindowEvent::Type::Resized;
            event.pixel = Vec2(static_cast<float>(w), static_cast<float>(h));
            return true;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: event.type = WindowEvent::Type::Hidden; return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: event.type = WindowEvent::Type::Shown; return true;
        default: return false;
    }
}

}  // namespace

bool GLView::pollEvent(WindowEvent& event) {
    SDL_Event e;
    while (impl_->window != nullptr && SDL_PollEvent(&e) != 0) {
        event = WindowEvent{};
        switch (e.type) {
            case SDL_QUIT:
                impl_->open = false;
                event.type = WindowEvent::Type::Quit;
                return true;
            case SDL_WINDOWEVENT:
                if (!windowEvent(impl_->window, impl_->open, e.window, event)) break;
                if (event.type == WindowEvent::Type::Resized) View::setFrameSize(event.pixel.x, event.pixel.y);
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
                if (pointerEvent(impl_->window, e, event)) return true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (keyEvent(e, event)) return true;
                break;
            case SDL_TEXTINPUT:
                event.type = WindowEvent::Type::TextInput;
                event.text = e.text.text;
                return true;
            default: break;
        }
    }
    return false;
}

void GLView::setTitle(const std::string& title) {
    if (impl_->window != nullptr && impl_->surface == Surface::Window) SDL_SetWindowTitle(impl_->window, title.c_str());
}

void GLView::setIcon(const std::vector<uint8_t>& rgba, int width, int height) {
    if (impl_->window == nullptr || impl_->surface != Surface::Window || rgba.empty()) return;
    assert(rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 &&
           "setIcon takes width x height RGBA pixels");
    // SDL copies the pixels; the surface only borrows them for the call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(impl_->window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace stage
