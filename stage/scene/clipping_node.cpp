/*
 * Draws a node's children through a mask made by a separate stencil node. The stencil is held by
 * reference count outside the child list, so entering, exiting, cleanup and visiting are passed on
 * to it by hand. A visit draws the stencil first, then the content.
 */
#include "stage/scene/clipping_node.h"

#include "stage/render/renderer.h"

namespace stage {

ClippingNode* ClippingNode::create() { return stage::create<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil) { return stage::create<ClippingNode>(stencil); }

bool ClippingNode::init() { return init(nullptr); }

bool ClippingNode::init(Node* stencil) {
    if (!Node::init()) return false;
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    if (stencil_ != nullptr) stencil_->release();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == stencil_) return;
    // Retained before the old stencil is released, so a new one that only the old one keeps alive
    // survives the swap.
    if (stencil != nullptr) stencil->retain();
    if (stencil_ != nullptr) {
        if (isRunning()) stencil_->onExit();
        stencil_->release();
    }
    stencil_ = stencil;
    // A stencil set while this node runs has missed onEnter(), so it is entered here.
    if (stencil_ != nullptr && isRunning()) stencil_->onEnter();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_ != nullptr) stencil_->onEnter();
}

void ClippingNode::onExit() {
    if (stencil_ != nullptr) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_ != nullptr) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) return;
    const AffineTransform world = parentTransform.after(getNodeToParentTransform());
    if (stencil_ == nullptr) {
        visitSelfAndChildren(renderer, world);
        return;
    }
    // Both early returns come before this call, so neither leaves a clip open without its
    // endClip().
    renderer.beginClip(inverted_, alphaThreshold_);
    // The stencil's own visibility counts: a hidden stencil marks nothing.
    stencil_->visit(renderer, world);
    renderer.beginClipContent();
    visitSelfAndChildren(renderer, world);
    renderer.endClip();
}

}  // namespace stage
