// The OpenGL back end of the renderer (GL 3.3 core or GLES 3, one shader source), and how hosts get drawing.
#pragma once

#include <memory>
#include <string>

#include "stage/render/renderer.h"

namespace stage {

class GLView;
class View;

/// Draws into a GLView's context. Vertices are transformed on the CPU and streamed each frame into one reused
/// buffer; an orthographic projection maps the design area onto the view's viewport.
class GLRenderer : public Renderer {
public:
    /// Null and one log line when the context cannot run our shaders. The renderer retains `view`.
    static std::unique_ptr<GLRenderer> create(GLView* view);
    ~GLRenderer() override;

    bool drawsPixels() const override { return true; }
    bool captureFrame(Scene* scene, Image& out) override;
    GLView* getView() const;

protected:
    void beginFrame() override;
    void submit(std::span<const Vertex> vertices, std::span<const Command> commands) override;

private:
    struct Impl;
    explicit GLRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// A view and the renderer that draws it.
struct DrawingSurface {
    View* view = nullptr;  // autoreleased: give it to the director
    std::unique_ptr<Renderer> renderer;
};

enum class DrawingKind {
    Window,     // an SDL window with GL, falling back to off screen, then to null
    Offscreen,  // SDL's offscreen driver with GL, falling back to null
    Null,       // no GL at all: a plain view and the null renderer
};

/// The best drawing of `kind` the machine offers; a fallback is logged in one line.
DrawingSurface openDrawingSurface(const std::string& name, Size pixels, DrawingKind kind, bool resizable = false);

}  // namespace stage
