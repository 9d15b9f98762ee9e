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
    /// Covers the visible window again.
    void onVisibleSizeChanged() override;
};

/// A full-window node whose position is its lower-left corner; it follows the visible window's size.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    /// A layer that covers the visible window covers it again (one given a size of its own keeps it).
    void onVisibleSizeChanged() override;

protected:
    /// Whether the layer keeps the visible window's size (true unless it was given a size of its own).
    bool coversWindow = true;
};

/// A layer filled with one colour (alpha included); drawn as a rectangle of its content size.
class ColorLayer : public Layer {
public:
    /// Covers the visible window, and follows it.
    static ColorLayer* create(Color4B color);
    /// Keeps the size given.
    static ColorLayer* create(Color4B color, float width, float height);
    bool init() override { return init(Color4B(0, 0, 0, 0)); }
    bool init(Color4B color);
    bool init(Color4B color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& worldTransform) override;
};

}  // namespace stage
