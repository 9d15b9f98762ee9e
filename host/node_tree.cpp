/*
 * Walks a scene graph depth first and builds one ordered JSON object for each node, nested in its
 * parent's. Position and size go through the node-to-world transform, while rotation and scale
 * come from the node's own getters. The walk sorts each node's children in place, so it changes
 * the tree's bookkeeping and needs a non-const node.
 */
#include "host/node_tree.h"

#include <cmath>

#include "stage/scene/label.h"
#include "stage/scene/node.h"
#include "stage/scene/sprite.h"

namespace host {

namespace {

// Hundredths are finer than a pixel and keep the answers short.
double rounded(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

}  // namespace

nlohmann::ordered_json nodeTree(stage::Node* node) {
    nlohmann::ordered_json j;
    j["class"] = node->className();
    if (!node->getName().empty()) j["name"] = node->getName();
    j["tag"] = node->getTag();
    j["visible"] = node->isVisible();
    j["z"] = node->getLocalZOrder();

    const stage::Size size = node->getContentSize();
    const stage::AffineTransform world = node->getNodeToWorldTransform();
    const stage::Vec2 centre = world.apply(stage::Vec2(size.width / 2, size.height / 2));
    const stage::Rect box = world.applyToRect(stage::Rect(0, 0, size.width, size.height));
    j["x"] = rounded(centre.x);
    j["y"] = rounded(centre.y);
    j["w"] = rounded(box.size.width);
    j["h"] = rounded(box.size.height);
    j["rotation"] = rounded(node->getRotation());
    j["scale"] = rounded(node->getScale());
    j["opacity"] = node->getDisplayedOpacity();

    // A sprite gets one key at most: the frame name wins over the file name, and with both empty
    // neither is written.
    if (const auto* sprite = dynamic_cast<const stage::Sprite*>(node)) {
        if (!sprite->getSpriteFrameName().empty()) {
            j["frame"] = sprite->getSpriteFrameName();
        } else if (!sprite->getFileName().empty()) {
            j["file"] = sprite->getFileName();
        }
    }
    if (const auto* label = dynamic_cast<const stage::Label*>(node)) j["text"] = label->getString();

    // Sorting has to come before the loop, or the array could follow insertion order instead of
    // draw order.
    node->sortAllChildren();
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (stage::Node* child : node->getChildren()) children.push_back(nodeTree(child));
    j["children"] = std::move(children);
    return j;
}

}  // namespace host
