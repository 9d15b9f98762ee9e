/*
 * Assembles menu items from named sprite frames. A light button gets two sprites of one
 * background, one per state; what hangs on a sprite shows in that state alone, while what hangs on
 * the item shows in both. The sound toggle wraps two such icon buttons, and the switch wraps two
 * tinted copies of one track. Sizes and places are fractions of the background's content size, so
 * proportions hold for a frame of another size. Nothing is kept between calls, and no handler is
 * set here.
 */
#include "utils/GameLogic.h"

#include <cassert>

#include "stage/scene/sprite.h"
#include "utils/OroLabelUtils.h"
#include "utils/TextPlate.h"

namespace {
constexpr int kCaptionOutline = 2;
constexpr stage::Color4B kIconCaptionOutline{87, 163, 5, 255};
constexpr stage::Color3B kSwitchOffTint{142, 142, 142};
constexpr stage::Color3B kSwitchOnTint{150, 240, 70};
// Fractions of the track's width, mirrored about its middle (0.28 + 0.72 = 1): on a track 100 wide
// the knob sits at 28 when off and at 72 when on.
constexpr float kKnobOffX = 0.28f;
constexpr float kKnobOnX = 0.72f;

// One factor scales both directions, taken from the height alone: an icon 120 high on a button 90
// high gets 0.5 * 90 / 120 = 0.375 and shows 45 high. Its width is not limited, so a very wide
// icon can reach past the button.
stage::Sprite* iconFor(const std::string& iconFrame, float buttonHeight) {
    stage::Sprite* icon = stage::Sprite::createWithSpriteFrameName(iconFrame);
    const float height = icon->getContentSize().height;
    if (height > 0) icon->setScale(0.5f * buttonHeight / height);  // a missing frame has no height to scale by
    return icon;
}

// The track alone takes the tint: the knob keeps its own colours. The knob is placed on `trackSize`.
stage::MenuItemSprite* switchItem(stage::Sprite* track, stage::Color3B tint, float knobX, stage::Size trackSize) {
    track->setColor(tint);
    stage::Sprite* knob = stage::Sprite::createWithSpriteFrameName("switch_point.png");
    knob->setCascadeColorEnabled(false);
    knob->setPosition(knobX * trackSize.width, 0.5f * trackSize.height);
    track->addChild(knob);
    // Without a second picture there is no pressed look; the state shows through which of the
    // toggle's two items is selected.
    return stage::MenuItemSprite::create(track, nullptr);
}
}  // namespace

stage::MenuItemSprite* GameLogic::createLabelLightBtn(std::string bgFrame, std::string lightFrame, std::string text,
                                                      const stage::Color4B& textColor,
                                                      const stage::Color4B& outlineColor) {
    stage::Sprite* normal = stage::Sprite::createWithSpriteFrameName(bgFrame);
    stage::Sprite* pressed = stage::Sprite::createWithSpriteFrameName(bgFrame);
    stage::Sprite* light = stage::Sprite::createWithSpriteFrameName(lightFrame);
    const stage::Size size = normal->getContentSize();
    const stage::Vec2 centre(0.5f * size.width, 0.5f * size.height);
    if (!text.empty()) {
        // A node hangs under one parent, so each picture needs its own caption. The text is copied
        // on each turn, since moving it would leave the second caption empty.
        for (stage::Sprite* picture : {normal, pressed}) {
            stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(
                text, 0.4f * size.height, textColor, kCaptionOutline, outlineColor, "");
            caption->setPosition(centre);
            picture->addChild(caption);
        }
    }
    light->setPosition(centre);
    pressed->addChild(light);  // after the caption, so the light lies over it
    return stage::MenuItemSprite::create(normal, pressed);
}

stage::MenuItemSprite* GameLogic::createIconLightBtn(std::string bgFrame, std::string lightFrame, std::string iconFrame,
                                                     std::string text) {
    stage::Sprite* normal = stage::Sprite::createWithSpriteFrameName(bgFrame);
    stage::Sprite* pressed = stage::Sprite::createWithSpriteFrameName(bgFrame);
    stage::Sprite* light = stage::Sprite::createWithSpriteFrameName(lightFrame);
    const stage::Size size = normal->getContentSize();
    const stage::Vec2 centre(0.5f * size.width, 0.5f * size.height);
    for (stage::Sprite* picture : {normal, pressed}) {
        stage::Sprite* icon = iconFor(iconFrame, size.height);
        icon->setPosition(centre);
        picture->addChild(icon);
    }
    light->setPosition(centre);
    // Added after the icon, so the light covers the icon as well as the background.
    pressed->addChild(light);
    stage::MenuItemSprite* item = stage::MenuItemSprite::create(normal, pressed);
    assert(item != nullptr && "sprites are never null, so neither is an item of them");
    if (!text.empty()) {
        // On the item, not on a picture: the caption stays the same while the button is pressed.
        stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(
            std::move(text), 0.25f * size.height, stage::Color4B::white(), kCaptionOutline, kIconCaptionOutline, "");
        // The negative y puts the caption below the item's lower edge: on a 200 x 100 background
        // it sits at (100, -10) in a font size of 25.
        caption->setPosition(0.5f * size.width, -0.1f * size.height);
        // White on the grass or the sky would not read: the caption stands on a dark plate.
        TextPlate::addUnder(item, caption, TextPlate::kDark, TextPlate::kDarkOpacity);
    }
    return item;
}

stage::MenuItemToggle* GameLogic::createSoundBtn(std::string bgFrame, std::string lightFrame, std::string iconOn,
                                                 std::string iconOff, std::string textOn, std::string textOff) {
    // The two frame names are copied here because the second button still needs them; only that
    // last use may move them.
    stage::MenuItemSprite* on = createIconLightBtn(bgFrame, lightFrame, std::move(iconOn), std::move(textOn));
    stage::MenuItemSprite* off =
        createIconLightBtn(std::move(bgFrame), std::move(lightFrame), std::move(iconOff), std::move(textOff));
    stage::MenuItemToggle* toggle = stage::MenuItemToggle::create(on);
    assert(toggle != nullptr && "a toggle of a button is never null");
    // The order of adding fixes the indices: on is 0 and off is 1, the reverse of createSwitchBtn.
    // Code that reads the selected index must not treat the two toggles alike.
    toggle->addSubItem(off);
    return toggle;
}

stage::MenuItemToggle* GameLogic::createSwitchBtn() {
    stage::Sprite* offTrack = stage::Sprite::createWithSpriteFrameName("switch_bg.png");
    const stage::Size trackSize = offTrack->getContentSize();  // both knobs are placed on the off track's measures
    stage::MenuItemSprite* off = switchItem(offTrack, kSwitchOffTint, kKnobOffX, trackSize);
    stage::MenuItemSprite* on =
        switchItem(stage::Sprite::createWithSpriteFrameName("switch_bg.png"), kSwitchOnTint, kKnobOnX, trackSize);
    // The toggle is created with the off item, so off is index 0 and on, added next, is index 1.
    stage::MenuItemToggle* toggle = stage::MenuItemToggle::create(off);
    assert(toggle != nullptr && "a toggle of a button is never null");
    toggle->addSubItem(on);
    return toggle;
}
