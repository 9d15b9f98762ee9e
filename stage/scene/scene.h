// The root of what the director shows, and full-window layers.
#pragma once

#include "stage/scene/node.h"

namespace stage {

/// The root node of a screen: as large as the visible window, its lower-left corner at the origin.
class Scene : public Node {
public:
    /// Never null (as are the layers' creates below).
    static Scene* create();
    bool init() override;
};

/// A full-window node whose position is its lower-left corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

/// A layer filled with one colour (alpha included); drawn as a rectangle of its content size.
class ColorLayer : public Layer {
public:
    /// Covers the visible window.
    static ColorLayer* create(Color4B color);
    static ColorLayer* create(Color4B color, float width, float height);
    bool init() override { return init(Color4B(0, 0, 0, 0)); }
    bool init(Color4B color);
    bool init(Color4B color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& worldTransform) override;
};

}  // namespace stage
