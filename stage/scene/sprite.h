// A node that shows a picture: a whole texture, a part of one, or a sprite-sheet frame.
#pragma once

#include <string>

#include "stage/base/ref.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/node.h"
#include "stage/scene/sprite_frame.h"

namespace stage {

/// Anchor (0.5, 0.5); content size = the picture's untrimmed size. Tinted by its displayed colour and opacity.
/// A picture or frame that cannot be found logs one line naming it and leaves an empty sprite (size 0,
/// draws nothing) rather than null, so the screen still builds: every create below is autoreleased and never
/// null.
class Sprite : public Node {
public:
    /// An empty sprite.
    static Sprite* create();
    /// A picture file, through the texture cache.
    static Sprite* create(const std::string& file);
    /// A frame of the sprite-frame cache (a missing name logs one line).
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    /// A null frame gives an empty sprite.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    /// The whole texture (labels and particles use this); the sprite retains it. A null texture: an empty sprite.
    static Sprite* createWithTexture(Texture* texture);
    /// A region of the texture in pixels (origin top-left).
    static Sprite* createWithTexture(Texture* texture, const Rect& pixels);

    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithSpriteFrameName(const std::string& frameName);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithTexture(Texture* texture);
    bool initWithTexture(Texture* texture, const Rect& pixels);

    /// Shows a frame of the sprite-frame cache; a missing name logs (once per name) and keeps the current picture.
    void setSpriteFrame(const std::string& frameName);
    /// Shows `frame` (its texture, region, rotation and trim); the sprite retains it. Null is ignored.
    void setSpriteFrame(SpriteFrame* frame);
    /// The frame shown, or null when the picture was set another way.
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    /// Whether the sprite shows `frame`'s region of `frame`'s texture.
    bool isFrameDisplayed(const SpriteFrame* frame) const;
    /// The name of the frame shown: the name it was set by, else the cache's name of it (so a frame that an
    /// animation set is named too); empty when the picture is no cached frame. For tools and test drivers.
    const std::string& getSpriteFrameName() const;
    /// The picture file the sprite was made from; empty when its picture came another way.
    const std::string& getFileName() const { return fileName_; }

    /// Shows the whole of `texture` (null: nothing); the content size becomes its size. A texture whose pixels
    /// were replaced by a different size needs setTexture or setTextureRect again.
    void setTexture(Texture* texture);
    Texture* getTexture() const { return texture_.get(); }
    /// Shows a region of the texture (pixels, origin top-left, upright); the content size becomes its size.
    void setTextureRect(const Rect& pixels);
    /// The general form: a region that may be rotated and trimmed out of `originalSize` (see SpriteFrame).
    void setTextureRect(const Rect& pixels, bool rotated, Vec2 offset, Size originalSize);
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rotated_; }

    void setBlendFunc(BlendFunc blend) { blend_ = blend; }
    BlendFunc getBlendFunc() const { return blend_; }
    /// Mirrors the picture within its content size.
    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    /// The quad drawn, in node space (empty sprites: a degenerate one).
    const QuadVertices& getQuad() const { return quad_; }

    void draw(Renderer& renderer, const AffineTransform& worldTransform) override;

    Sprite();

private:
    void updateQuad();

    Holder<Texture> texture_;
    Holder<SpriteFrame> frame_;
    Holder<SpriteFrame> namedFrame_;  // the frame that frameName_ names
    std::string frameName_;
    std::string fileName_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    bool flipX_ = false;
    bool flipY_ = false;
    BlendFunc blend_;
    QuadVertices quad_{};
};

}  // namespace stage
