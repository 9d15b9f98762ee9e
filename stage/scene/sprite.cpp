/*
 * Shows a region of a texture as one quad, computed when the picture or its mirroring changes and
 * reused by each draw. Setting a frame, a texture or a region ends in the four-argument
 * setTextureRect(), which stores the region, sets the content size and calls updateQuad(). The
 * initWith methods run init() first and still succeed when no picture is found, which leaves an
 * empty sprite.
 */
#include "stage/scene/sprite.h"

#include "stage/scene/sprite_frame_cache.h"
#include "stage/scene/texture_cache.h"

namespace stage {

Sprite::Sprite() = default;

Sprite* Sprite::create() { return stage::create<Sprite>(); }

Sprite* Sprite::create(const std::string& file) {
    return createWith<Sprite>([&](Sprite& s) { return s.initWithFile(file); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    return createWith<Sprite>([&](Sprite& s) { return s.initWithSpriteFrameName(frameName); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createWith<Sprite>([&](Sprite& s) { return s.initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    return createWith<Sprite>([&](Sprite& s) { return s.initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& pixels) {
    return createWith<Sprite>([&](Sprite& s) { return s.initWithTexture(texture, pixels); });
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    if (!init()) return false;
    // A missing picture was logged by the cache; the sprite stays empty.
    if (Texture* texture = TextureCache::getInstance()->addImage(file)) {
        setTexture(texture);
        // Stored after setTexture(), which clears the file name.
        fileName_ = file;
    }
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    if (!init()) return false;
    setSpriteFrame(frameName);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!init()) return false;
    setTexture(texture);
    return true;
}

bool Sprite::initWithTexture(Texture* texture, const Rect& pixels) {
    if (!init()) return false;
    texture_.reset(texture);
    setTextureRect(pixels);
    return true;
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
        setSpriteFrame(frame);
        // Recorded after the call above has changed the frame. Setting another frame by pointer
        // later leaves both fields alone; getSpriteFrameName() sees that they no longer match.
        namedFrame_.reset(frame);
        frameName_ = frameName;
    }
}

const std::string& Sprite::getSpriteFrameName() const {
    static const std::string none;
    if (!frame_) return none;
    // A sprite set by an alias reports that alias: if frame "a" was asked for as "b", the result
    // is "b". When an animation then sets a different frame, that frame's own name is returned.
    return frame_ == namedFrame_ ? frameName_ : frame_->getName();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (frame == nullptr) return;
    Holder<SpriteFrame> keep(frame);  // `frame` may be the one we are about to let go
    frame_ = keep;
    fileName_.clear();
    texture_.reset(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    // Compares what the frame describes and not the pointer, so two frame objects for the same
    // region both match. The original size is not compared.
    return frame != nullptr && frame->getTexture() == texture_.get() && frame->getRect() == rect_ &&
           frame->isRotated() == rotated_ && frame->getOffset() == offset_;
}

void Sprite::setTexture(Texture* texture) {
    frame_.reset();
    fileName_.clear();
    texture_.reset(texture);
    // A null texture gives an empty region, so the content size drops to zero as well.
    setTextureRect(texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

void Sprite::setTextureRect(const Rect& pixels) { setTextureRect(pixels, false, Vec2(), pixels.size); }

void Sprite::setTextureRect(const Rect& pixels, bool rotated, Vec2 offset, Size originalSize) {
    rect_ = pixels;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    setContentSize(originalSize);
    updateQuad();
}

void Sprite::setFlippedX(bool flipped) {
    flipX_ = flipped;
    updateQuad();
}

void Sprite::setFlippedY(bool flipped) {
    flipY_ = flipped;
    updateQuad();
}

void Sprite::updateQuad() {
    // Centres the trimmed picture in the untrimmed box and then applies the offset. A 60x40
    // picture trimmed from 100x100 with offset (10, -5) starts at x = 20 + 10 = 30 and y = 30 - 5
    // = 25. Flipped in x, it spans 30 to 90 before mirroring and so starts at 100 - 90 = 10.
    Rect inNode((originalSize_.width - rect_.size.width) / 2 + offset_.x,
                (originalSize_.height - rect_.size.height) / 2 + offset_.y, rect_.size.width, rect_.size.height);
    // Mirroring also mirrors where a trimmed picture sits in the untrimmed box.
    if (flipX_) inNode.origin.x = originalSize_.width - inNode.maxX();
    if (flipY_) inNode.origin.y = originalSize_.height - inNode.maxY();
    // The flips are passed on because the code above mirrors just the position; regionQuad()
    // mirrors the picture itself.
    quad_ = regionQuad(texture_.get(), rect_, rotated_, inNode, flipX_, flipY_);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& worldTransform) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    renderer.drawQuad(texture_.get(), quad_, worldTransform, Color4B(getDisplayedColor(), getDisplayedOpacity()),
                      blend_);
}

}  // namespace stage
