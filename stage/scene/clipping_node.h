// A node whose children show only where its stencil node is drawn (or only where it is not).
#pragma once

#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace stage {

/// Children are clipped to the pixels that the stencil node (and its children) cover, placed in this node's
/// space; inverted, to the pixels it does not cover. Stencil pixels whose alpha is at most the threshold do not
/// count; a threshold of 1 (the default) counts whole quads. The stencil is not a child: it is retained, enters
/// and exits with this node, and draws no colour. Without a stencil the children are drawn unclipped.
class ClippingNode : public Node {
public:
    /// Never null; a null stencil clips nothing until one is set.
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    bool init(Node* stencil);
    ~ClippingNode() override;

    void setStencil(Node* stencil);
    Node* getStencil() const { return stencil_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    bool isInverted() const { return inverted_; }
    /// 0..1 of the stencil pixels' alpha.
    void setAlphaThreshold(float threshold) { alphaThreshold_ = threshold; }
    float getAlphaThreshold() const { return alphaThreshold_; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    ClippingNode() = default;

private:
    Node* stencil_ = nullptr;
    bool inverted_ = false;
    float alphaThreshold_ = 1;
};

}  // namespace stage
