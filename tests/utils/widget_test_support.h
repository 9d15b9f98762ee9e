// Sprite frames of known sizes for the widget, toast and animation tests, and finding nodes by type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/render/texture.h"
#include "stage/scene/node.h"
#include "stage/scene/sprite_frame.h"
#include "stage/scene/sprite_frame_cache.h"

namespace ludo_test {

/// Puts a plain frame of `width` x `height` under `name` in the sprite-frame cache and returns it.
inline stage::SpriteFrame* addFrame(const std::string& name, int width, int height) {
    const std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    stage::Texture* texture = stage::Texture::createWithPixels(pixels.data(), width, height);
    stage::SpriteFrame* frame =
        stage::SpriteFrame::create(texture, stage::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    stage::SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
    return frame;
}

/// The direct children of `parent` that are a `T`, in child order.
template <class T>
std::vector<T*> childrenOf(const stage::Node* parent) {
    std::vector<T*> found;
    for (stage::Node* child : parent->getChildren()) {
        if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    }
    return found;
}

/// Every `T` in the tree under `root` (root included).
template <class T>
std::vector<T*> descendantsOf(stage::Node* root) {
    std::vector<T*> found;
    root->visitInDrawOrder([&found](stage::Node* node) {
        if (auto* typed = dynamic_cast<T*>(node)) found.push_back(typed);
    });
    return found;
}

}  // namespace ludo_test
