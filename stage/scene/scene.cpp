/*
 * Sizes scenes and layers to the director's visible window and paints colour layers as one
 * rectangle. Each init runs the node's own set-up first and stops on failure, then takes the
 * window's current size. The resize hooks read that size afresh, and a layer skips this once its
 * flag says it has its own size.
 */
#include "stage/scene/scene.h"

#include "stage/app/director.h"
#include "stage/render/renderer.h"

namespace stage {

namespace {
// Position places the lower-left corner, while the anchor stays at the centre.
void coverWindow(Node* node) {
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setContentSize(Director::getInstance()->getVisibleSize());
}
}  // namespace

Scene* Scene::create() { return stage::create<Scene>(); }

bool Scene::init() {
    if (!Node::init()) return false;
    coverWindow(this);
    return true;
}

void Scene::onVisibleSizeChanged() { setContentSize(Director::getInstance()->getVisibleSize()); }

Layer* Layer::create() { return stage::create<Layer>(); }

bool Layer::init() {
    if (!Node::init()) return false;
    coverWindow(this);
    return true;
}

void Layer::onVisibleSizeChanged() {
    if (coversWindow) setContentSize(Director::getInstance()->getVisibleSize());
}

ColorLayer* ColorLayer::create(Color4B color) { return stage::create<ColorLayer>(color); }

ColorLayer* ColorLayer::create(Color4B color, float width, float height) {
    return stage::create<ColorLayer>(color, width, height);
}

bool ColorLayer::init(Color4B color) {
    const Size s = Director::getInstance()->getVisibleSize();
    if (!init(color, s.width, s.height)) return false;
    // Must follow the sized init, which clears the flag; set earlier, the layer would keep its
    // first size.
    coversWindow = true;
    return true;
}

bool ColorLayer::init(Color4B color, float width, float height) {
    if (!Layer::init()) return false;
    coversWindow = false;
    // Replaces the window size that Layer::init has just set.
    setContentSize(Size(width, height));
    setColor(color.rgb());
    setOpacity(color.a);
    return true;
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& worldTransform) {
    renderer.drawSolidRect(Rect(0, 0, getContentSize().width, getContentSize().height), worldTransform,
                           Color4B(getDisplayedColor(), getDisplayedOpacity()));
}

}  // namespace stage
