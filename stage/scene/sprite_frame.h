// A named region of a texture, as sprite sheets describe their pictures.
#pragma once

#include <string>

#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"

namespace stage {

/// The quad that shows `region` of `texture` (pixels, top-left origin, upright size; stored turned 90 degrees
/// clockwise when `rotated`) over `nodeRect`, optionally mirrored.
QuadVertices regionQuad(const Texture* texture, const Rect& region, bool rotated, const Rect& nodeRect,
                        bool flipX = false, bool flipY = false);

/// Where one picture lies in a texture. `rect` is in texture pixels (origin top-left) with the picture's
/// upright width and height; a rotated frame is stored turned 90 degrees clockwise, so it covers
/// rect.size.height x rect.size.width pixels of the texture. A trimmed frame keeps its untrimmed
/// `originalSize`; `offset` is the centre of the trimmed picture minus the centre of the original (y up).
class SpriteFrame : public Ref {
public:
    /// The whole texture, untrimmed. Autoreleased; null without a texture.
    static SpriteFrame* create(Texture* texture);
    /// An upright, untrimmed region.
    static SpriteFrame* create(Texture* texture, const Rect& rect);
    static SpriteFrame* create(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize);
    bool init(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize);
    /// Retained by the frame.
    Texture* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 getOffset() const { return offset_; }
    Size getOriginalSize() const { return originalSize_; }
    /// The name the sprite-frame cache first stored the frame under (empty for a frame it never held): what a
    /// sprite showing it reports, also when an animation set it.
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    /// Where the trimmed picture lies in a node of the original size (node space, y up).
    Rect trimmedRectInNode() const;
    /// The quad that shows this frame in a node of the original size, texture coordinates included.
    QuadVertices quad() const;

    SpriteFrame() = default;

private:
    Holder<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

}  // namespace stage
