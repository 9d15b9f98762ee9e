// What nodes draw into. Back ends (OpenGL, off screen, null) implement it.
#pragma once

#include "stage/base/color.h"
#include "stage/base/geometry.h"

namespace stage {

class Scene;

class Renderer {
public:
    virtual ~Renderer() = default;

    /// Draws one frame of `scene`: visits it in draw order and submits what the nodes emit.
    virtual void renderScene(Scene* scene) = 0;
    /// A rectangle of one colour in node space, placed by `worldTransform`.
    virtual void drawSolidRect(const Rect& rect, const AffineTransform& worldTransform, Color4B color) = 0;
};

}  // namespace stage
