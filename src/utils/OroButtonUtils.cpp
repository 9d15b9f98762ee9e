/*
 * Makes each button from two sprites of the same normal frame, so that the pressed picture can be
 * changed without touching the normal one. The flash button adds a child to the pressed sprite,
 * the scale button shrinks it, and the captioned button starts from a scale button and adds a
 * label.
 */
#include "utils/OroButtonUtils.h"

#include <cassert>

#include "stage/scene/sprite.h"
#include "utils/OroLabelUtils.h"

namespace {
constexpr float kPressedScale = 0.9f;

// An empty name gives null, which stands for no disabled picture; a sprite is created only for a
// real name.
stage::Sprite* optionalSprite(const std::string& frame) {
    return frame.empty() ? nullptr : stage::Sprite::createWithSpriteFrameName(frame);
}
}  // namespace

stage::MenuItemSprite* OroButtonUtils::createFlashBtn(std::string normalFrame, std::string flashFrame,
                                                      std::string disabledFrame) {
    stage::Sprite* normal = stage::Sprite::createWithSpriteFrameName(normalFrame);
    stage::Sprite* pressed = stage::Sprite::createWithSpriteFrameName(normalFrame);
    stage::Sprite* flash = stage::Sprite::createWithSpriteFrameName(flashFrame);
    const stage::Size size = pressed->getContentSize();
    // Half the picture's size is its middle: on an 80 x 40 picture the flash sits at (40, 20).
    flash->setPosition(0.5f * size.width, 0.5f * size.height);
    pressed->addChild(flash);
    return stage::MenuItemSprite::create(normal, pressed, optionalSprite(disabledFrame));
}

stage::MenuItemSprite* OroButtonUtils::createScaleBtn(std::string normalFrame, std::string disabledFrame) {
    stage::Sprite* normal = stage::Sprite::createWithSpriteFrameName(normalFrame);
    stage::Sprite* pressed = stage::Sprite::createWithSpriteFrameName(normalFrame);
    const stage::Size size = normal->getContentSize();
    stage::MenuItemSprite* item = stage::MenuItemSprite::create(normal, pressed, optionalSprite(disabledFrame));
    // The item puts every picture's lower left corner at its own; moving the shrunk one in by 5 % centres it.
    pressed->setScale(kPressedScale);
    // For a width of 200 the pressed picture is 180 wide and starts at 0.5 x 0.1 x 200 = 10, which
    // leaves 10 on either side.
    pressed->setPosition(0.5f * (1 - kPressedScale) * size.width, 0.5f * (1 - kPressedScale) * size.height);
    return item;
}

stage::MenuItemSprite* OroButtonUtils::createScaleBtnWithLabel(std::string normalFrame, std::string text,
                                                               float fontSize, const stage::Color4B& color,
                                                               int outlineSize, const stage::Color4B& outlineColor,
                                                               const stage::Vec2& labelPos) {
    stage::MenuItemSprite* item = createScaleBtn(std::move(normalFrame), "");
    assert(item != nullptr && "sprites are never null, so neither is an item of them");
    if (text.empty()) return item;
    const stage::Size size = item->getContentSize();
    stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(std::move(text), fontSize, color,
                                                                              outlineSize, outlineColor, "");
    // The fractions scale with the item: (0.5, 0.25) on a 200 x 80 button gives (100, 20).
    caption->setPosition(size.width * labelPos.x, size.height * labelPos.y);
    // The label hangs on the item and not on the pressed sprite, so the 0.9 scale does not reach
    // it.
    item->addChild(caption);
    return item;
}
