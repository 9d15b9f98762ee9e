/*
 * Turns a pixel region of a texture into a quad with texture coordinates, and holds the frames
 * that describe such regions. The shorter create() overloads fill in an upright, untrimmed region
 * and lead to init(), which refuses a null texture. quad() takes the corners from
 * trimmedRectInNode() and the texture coordinates from regionQuad().
 */
#include "stage/scene/sprite_frame.h"

#include <utility>

namespace stage {

QuadVertices regionQuad(const Texture* texture, const Rect& region, bool rotated, const Rect& nodeRect, bool flipX,
                        bool flipY) {
    QuadVertices q = QuadVertices::rect(nodeRect);
    const float tw = texture ? static_cast<float>(texture->getPixelsWide()) : 0.0f;
    const float th = texture ? static_cast<float>(texture->getPixelsHigh()) : 0.0f;
    // With no pixel size to divide by, the quad keeps its corners and whatever texture coordinates
    // rect() gave it.
    if (tw <= 0 || th <= 0) return q;
    const float w = region.size.width, h = region.size.height;
    const float left = region.origin.x / tw, top = region.origin.y / th;
    if (!rotated) {
        // Pixel rows count downwards, so the bottom corners take the larger v. Region (10, 20, 30,
        // 40) of a 100x200 texture gives u from 0.1 to 0.4 and v from 0.1 at the top to 0.3 at the
        // bottom.
        const float right = (region.origin.x + w) / tw, bottom = (region.origin.y + h) / th;
        q.bl.texCoord = {left, bottom};
        q.br.texCoord = {right, bottom};
        q.tl.texCoord = {left, top};
        q.tr.texCoord = {right, top};
    } else {
        // Turned clockwise, the picture's left column became the region's top row (read left to right from
        // the picture's bottom), and its bottom row the region's left column (read top to bottom).
        const float right = (region.origin.x + h) / tw, bottom = (region.origin.y + w) / th;
        // Width and height trade places in the texture: an upright 30x40 picture stored at (10,
        // 20) covers x from 10 to 50 and y from 20 to 50.
        q.bl.texCoord = {left, top};
        q.br.texCoord = {left, bottom};
        q.tl.texCoord = {right, top};
        q.tr.texCoord = {right, bottom};
    }
    // Swapping comes after the rotation is resolved, so it mirrors the upright picture in both
    // cases.
    if (flipX) {
        std::swap(q.bl.texCoord, q.br.texCoord);
        std::swap(q.tl.texCoord, q.tr.texCoord);
    }
    if (flipY) {
        std::swap(q.bl.texCoord, q.tl.texCoord);
        std::swap(q.br.texCoord, q.tr.texCoord);
    }
    return q;
}

SpriteFrame* SpriteFrame::create(Texture* texture) {
    // Checked here as well as in init(), because the size is read from the texture first.
    if (texture == nullptr) return nullptr;
    const Size s = texture->getContentSize();
    return create(texture, Rect(Vec2(), s), false, Vec2(), s);
}

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect) {
    return create(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
    return stage::create<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
    if (texture == nullptr) return false;
    texture_.reset(texture);
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

Rect SpriteFrame::trimmedRectInNode() const {
    // The same placement that Sprite::updateQuad() computes before mirroring; the two must agree
    // for a frame to look the same through either.
    return Rect((originalSize_.width - rect_.size.width) / 2 + offset_.x,
                (originalSize_.height - rect_.size.height) / 2 + offset_.y, rect_.size.width, rect_.size.height);
}

QuadVertices SpriteFrame::quad() const { return regionQuad(texture_.get(), rect_, rotated_, trimmedRectInNode()); }

}  // namespace stage
