/*
 * Checks the factories that build labels, buttons, toggles and the on/off switch from sprite
 * frames and texts. The fixture puts frames of known sizes in the sprite-frame cache, so expected
 * positions, scales and font sizes follow from the button's 200 x 80. Each test calls a factory,
 * then walks the children of the item and of its normal, pressed and disabled pictures to see what
 * was attached where. It matters whether a part hangs on a picture or on the item, since only the
 * pictures are exchanged when the button is pressed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/base/log.h"
#include "stage/base/ref.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/system/file_utils.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/module_test_support.h"
#include "utils/widget_test_support.h"

namespace {

using ludo_test::childrenOf;
using ludo_test::descendantsOf;
using stage::Color3B;
using stage::Color4B;
using stage::Label;
using stage::MenuItemSprite;
using stage::Sprite;
using stage::Vec2;

constexpr float kW = 200, kH = 80;  // the button picture "t_bg.png"

// The font from the resources; pictures of known sizes put in the frame cache by the test.
class WidgetFactoriesTest : public ::testing::Test {
protected:
    // The returned frames are kept so that tests can tell by pointer which picture a sprite shows.
    // The icons differ in height, 32 and 40, so that their scales differ too. The two "switch_"
    // frames are found by name, as the switch factory takes no arguments.
    void SetUp() override {
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        bg_ = ludo_test::addFrame("t_bg.png", static_cast<int>(kW), static_cast<int>(kH));
        light_ = ludo_test::addFrame("t_light.png", 180, 60);
        flash_ = ludo_test::addFrame("t_flash.png", 50, 30);
        disabled_ = ludo_test::addFrame("t_disabled.png", 200, 80);
        ludo_test::addFrame("t_icon.png", 64, 32);
        ludo_test::addFrame("t_icon_off.png", 40, 40);
        ludo_test::addFrame("switch_bg.png", 120, 50);
        ludo_test::addFrame("switch_point.png", 44, 44);
    }

    // Reports a node that is not a sprite and returns null for it. The failure is not fatal, so a
    // caller that uses the result directly goes on with that null.
    static Sprite* picture(stage::Node* node) {
        auto* sprite = dynamic_cast<Sprite*>(node);
        EXPECT_NE(sprite, nullptr);
        return sprite;
    }

    // The children of `parent` as they are drawn (the parent itself left out).
    static std::vector<stage::Node*> drawOrderBelow(stage::Node* parent) {
        // The visit goes through the whole subtree, so the filter on the parent drops both
        // `parent` itself and deeper descendants. What comes later in the list is drawn on top.
        std::vector<stage::Node*> order;
        parent->visitInDrawOrder([&order, parent](stage::Node* node) {
            if (node->getParent() == parent) order.push_back(node);
        });
        return order;
    }

    // As a member it spans the setup and the whole test body, so the frames made in the setup and
    // the widgets made in the test fall under the same pool.
    stage::AutoreleasePool pool_;
    stage::SpriteFrame* bg_ = nullptr;
    stage::SpriteFrame* light_ = nullptr;
    stage::SpriteFrame* flash_ = nullptr;
    stage::SpriteFrame* disabled_ = nullptr;
};

TEST_F(WidgetFactoriesTest, LabelsUseTheHouseFontUnlessAnotherIsGiven) {
    // Four different components, so that a swapped channel or a lost alpha value would show.
    const Color4B translucent(10, 20, 30, 40);
    Label* label = OroLabelUtils::createLabelWithFontSizeAndColor("Roll", 30, translucent, "");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFontFile(), "fonts/redocn.ttf");
    EXPECT_TRUE(label->hasFont());
    EXPECT_EQ(label->getString(), "Roll");
    EXPECT_FLOAT_EQ(label->getFontSize(), 30);
    EXPECT_EQ(label->getTextColor(), translucent);
    EXPECT_EQ(label->getHorizontalAlignment(), stage::TextHAlignment::Left);
    EXPECT_EQ(label->getVerticalAlignment(), stage::TextVAlignment::Top);
    // Zero dimensions and no maximum line width mean that the label is neither boxed nor wrapped
    // and takes its size from the text.
    EXPECT_EQ(label->getDimensions(), stage::Size(0, 0));
    EXPECT_FLOAT_EQ(label->getMaxLineWidth(), 0);
    EXPECT_GT(label->getContentSize().width, 0);

    stage::LogCapture log;
    // A font that cannot be found still gives a label, which keeps the requested file name but
    // reports that it has no font.
    Label* other = OroLabelUtils::createLabelWithFontSizeAndColor("Roll", 30, translucent, "fonts/missing.ttf");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getFontFile(), "fonts/missing.ttf");
    EXPECT_FALSE(other->hasFont());
}

TEST_F(WidgetFactoriesTest, OutlineOnlyForAPositiveSize) {
    const Color4B outline(87, 163, 5, 255);
    struct Case {
        int size;
        int expected;
    };
    // Zero and negative sizes both end as 0, that is, no outline; -3 must not be passed through.
    // The colour is checked only where an outline exists.
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-3, 0}}) {
        Label* label =
            OroLabelUtils::createLabelWithSizeColorAndOutline("Go", 24, Color4B::white(), c.size, outline, "");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getOutlineSize(), c.expected) << "outline " << c.size;
        if (c.expected > 0) {
            EXPECT_EQ(label->getOutlineColor(), outline);
        }
        EXPECT_EQ(label->getFontFile(), "fonts/redocn.ttf");
    }
}

TEST_F(WidgetFactoriesTest, FlashButtonLaysTheFlashOverThePressedPictureAndDisablesOnlyWithAFrame) {
    MenuItemSprite* item = OroButtonUtils::createFlashBtn("t_bg.png", "t_flash.png", "");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), stage::Size(kW, kH));
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // The flash belongs to the pressed picture alone, so the normal one must have no overlay.
    EXPECT_TRUE(childrenOf<Sprite>(item->getNormalImage()).empty());
    const auto overlays = childrenOf<Sprite>(item->getSelectedImage());
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0]->getSpriteFrame(), flash_);
    // The middle of the button, (100, 40). The flash is placed by its centre and keeps its own
    // size of 50 x 30.
    EXPECT_EQ(overlays[0]->getPosition(), Vec2(0.5f * kW, 0.5f * kH));
    item->setEnabled(false);
    EXPECT_TRUE(item->getNormalImage()->isVisible()) << "without a disabled picture the normal one stands in";

    MenuItemSprite* withDisabled = OroButtonUtils::createFlashBtn("t_bg.png", "t_flash.png", "t_disabled.png");
    ASSERT_NE(withDisabled->getDisabledImage(), nullptr);
    EXPECT_EQ(picture(withDisabled->getDisabledImage())->getSpriteFrame(), disabled_);
    // With a disabled picture the item exchanges the two: the normal one has to vanish, not merely
    // be covered.
    withDisabled->setEnabled(false);
    EXPECT_TRUE(withDisabled->getDisabledImage()->isVisible());
    EXPECT_FALSE(withDisabled->getNormalImage()->isVisible());
}

TEST_F(WidgetFactoriesTest, ScaleButtonPressedPictureIsNinetyPercentAndCentred) {
    MenuItemSprite* item = OroButtonUtils::createScaleBtn("t_bg.png", "");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), stage::Size(kW, kH));
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    const stage::Rect normal = item->getNormalImage()->getBoundingBox();
    EXPECT_FLOAT_EQ(normal.origin.x, 0);
    EXPECT_FLOAT_EQ(normal.size.width, kW);

    // The pressed picture is measured only after the item has switched to it.
    item->selected();
    ASSERT_TRUE(item->getSelectedImage()->isVisible());
    const stage::Rect pressed = item->getSelectedImage()->getBoundingBox();
    // At 90 percent the picture is 180 x 72, which leaves 20 and 8 units free. Half of that on
    // each side puts its corner at (10, 4).
    EXPECT_NEAR(pressed.origin.x, 0.05f * kW, 1e-3);
    EXPECT_NEAR(pressed.origin.y, 0.05f * kH, 1e-3);
    EXPECT_NEAR(pressed.size.width, 0.9f * kW, 1e-3);
    EXPECT_NEAR(pressed.size.height, 0.9f * kH, 1e-3);
    // Centred: the same middle as the normal picture.
    EXPECT_NEAR(pressed.origin.x + 0.5f * pressed.size.width, 0.5f * kW, 1e-3);
    EXPECT_NEAR(pressed.origin.y + 0.5f * pressed.size.height, 0.5f * kH, 1e-3);

    // The disabled picture depends on the last argument alone: an empty name gives none, a known
    // frame name gives one.
    MenuItemSprite* withDisabled = OroButtonUtils::createScaleBtn("t_bg.png", "t_disabled.png");
    EXPECT_NE(withDisabled->getDisabledImage(), nullptr);
}

TEST_F(WidgetFactoriesTest, ScaleButtonCaptionSitsOnTheItemAtItsFractionOrNotAtAll) {
    const Color4B gold(255, 200, 0, 255);
    MenuItemSprite* item =
        OroButtonUtils::createScaleBtnWithLabel("t_bg.png", "OK", 32, gold, 2, Color4B::black(), Vec2(0.5f, 0.55f));
    ASSERT_NE(item, nullptr);
    const auto captions = childrenOf<Label>(item);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0]->getString(), "OK");
    // The fraction is taken of the button's size: (0.5 * 200, 0.55 * 80) = (100, 44), slightly
    // above the middle.
    EXPECT_EQ(captions[0]->getPosition(), Vec2(0.5f * kW, 0.55f * kH));
    EXPECT_FLOAT_EQ(captions[0]->getFontSize(), 32);
    EXPECT_EQ(captions[0]->getTextColor(), gold);
    EXPECT_EQ(captions[0]->getOutlineSize(), 2);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // Not on the pressed picture, so it does not shrink with it.
    EXPECT_TRUE(descendantsOf<Label>(item->getSelectedImage()).empty());
    // Pressing exchanges the pictures, but the caption is a child of the item and stays at full
    // size.
    item->selected();
    EXPECT_FLOAT_EQ(captions[0]->getScale(), 1);

    // An empty text creates no label at all, not an empty one. The search covers the whole item,
    // so a caption on one of the pictures would be found as well.
    MenuItemSprite* bare =
        OroButtonUtils::createScaleBtnWithLabel("t_bg.png", "", 32, gold, 2, Color4B::black(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(descendantsOf<Label>(bare).empty());
}

TEST_F(WidgetFactoriesTest, LabelLightButtonHasTheCaptionOnBothPicturesUnderTheLight) {
    const Color4B text(255, 255, 255, 255), outline(200, 80, 0, 255);
    MenuItemSprite* item = GameLogic::createLabelLightBtn("t_bg.png", "t_light.png", "Start", text, outline);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // The caption exists twice, once on each picture, because the normal picture and its children
    // are not shown while the button is pressed.
    for (stage::Node* pic : {item->getNormalImage(), item->getSelectedImage()}) {
        const auto captions = childrenOf<Label>(pic);
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(captions[0]->getString(), "Start");
        EXPECT_EQ(captions[0]->getPosition(), Vec2(0.5f * kW, 0.5f * kH));
        // The font size follows the height of the button: 0.4 * 80 = 32.
        EXPECT_FLOAT_EQ(captions[0]->getFontSize(), 0.4f * kH);
        EXPECT_EQ(captions[0]->getOutlineSize(), 2);
        EXPECT_EQ(captions[0]->getOutlineColor(), outline);
    }
    // The order matters here: the caption comes first and the light second, so the light shines
    // over the text.
    const auto pressedOrder = drawOrderBelow(item->getSelectedImage());
    ASSERT_EQ(pressedOrder.size(), 2u);
    EXPECT_NE(dynamic_cast<Label*>(pressedOrder[0]), nullptr);
    EXPECT_EQ(picture(pressedOrder[1])->getSpriteFrame(), light_) << "the light lies over the caption";
    EXPECT_EQ(pressedOrder[1]->getPosition(), Vec2(0.5f * kW, 0.5f * kH));
    EXPECT_TRUE(childrenOf<Sprite>(item->getNormalImage()).empty()) << "no light on the normal picture";

    MenuItemSprite* bare = GameLogic::createLabelLightBtn("t_bg.png", "t_light.png", "", text, outline);
    EXPECT_TRUE(descendantsOf<Label>(bare).empty());
    // Leaving out the caption must not take the light away from the pressed picture.
    EXPECT_EQ(childrenOf<Sprite>(bare->getSelectedImage()).size(), 1u);
}

TEST_F(WidgetFactoriesTest, IconLightButtonScalesTheIconAndHangsItsCaptionBelow) {
    MenuItemSprite* item = GameLogic::createIconLightBtn("t_bg.png", "t_light.png", "t_icon.png", "Help");
    ASSERT_NE(item, nullptr);
    for (stage::Node* pic : {item->getNormalImage(), item->getSelectedImage()}) {
        const auto sprites = childrenOf<Sprite>(pic);
        ASSERT_GE(sprites.size(), 1u);
        // The pressed picture holds the icon and the light, both sprites. The icon is expected
        // first in child order; the draw order is checked separately below.
        Sprite* icon = sprites.front();
        // The icon is scaled to half the height of the button: 40 / 32 = 1.25, so the 64 x 32
        // picture becomes 80 x 40. Both axes use the same factor, which keeps its proportions.
        EXPECT_FLOAT_EQ(icon->getScale(), 0.5f * kH / 32);
        EXPECT_FLOAT_EQ(icon->getScaleY(), 0.5f * kH / 32);
        EXPECT_EQ(icon->getPosition(), Vec2(0.5f * kW, 0.5f * kH));
        EXPECT_TRUE(childrenOf<Label>(pic).empty()) << "the caption is not on a picture";
    }
    const auto pressedOrder = drawOrderBelow(item->getSelectedImage());
    ASSERT_EQ(pressedOrder.size(), 2u);
    EXPECT_EQ(picture(pressedOrder[1])->getSpriteFrame(), light_) << "the light lies over the icon";

    const auto captions = childrenOf<Label>(item);
    ASSERT_EQ(captions.size(), 1u);
    Label* caption = captions[0];
    EXPECT_EQ(caption->getString(), "Help");
    // The negative fraction puts the caption below the button's lower edge, at (100, -8). Its font
    // size is a quarter of the height, 20.
    EXPECT_EQ(caption->getPosition(), Vec2(0.5f * kW, -0.1f * kH));
    EXPECT_FLOAT_EQ(caption->getFontSize(), 0.25f * kH);
    EXPECT_EQ(caption->getTextColor(), Color4B::white());
    EXPECT_EQ(caption->getOutlineSize(), 2);
    EXPECT_EQ(caption->getOutlineColor(), Color4B(87, 163, 5, 255));
    // The caption hangs on the item, so pressing must neither hide nor move it.
    item->selected();
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->getPosition(), Vec2(0.5f * kW, -0.1f * kH));

    MenuItemSprite* bare = GameLogic::createIconLightBtn("t_bg.png", "t_light.png", "t_icon.png", "");
    EXPECT_TRUE(descendantsOf<Label>(bare).empty());
}

TEST_F(WidgetFactoriesTest, SoundToggleShowsOnFirstAndFlipsBeforeItsHandler) {
    stage::MenuItemToggle* toggle =
        GameLogic::createSoundBtn("t_bg.png", "t_light.png", "t_icon.png", "t_icon_off.png", "On", "Off");
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->getSubItems().size(), 2u);
    const char* captions[] = {"On", "Off"};
    // The heights of the two icons. Each is fitted to 40 units on its own, so the scales are 1.25
    // for "On" and 1.0 for "Off".
    const float iconHeights[] = {32, 40};
    for (unsigned i = 0; i < 2; ++i) {
        stage::MenuItem* sub = toggle->getSubItems()[i];
        const auto labels = childrenOf<Label>(sub);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->getString(), captions[i]);
        auto* pictures = dynamic_cast<MenuItemSprite*>(sub);
        ASSERT_NE(pictures, nullptr);
        // The normal picture carries no light, so its first sprite is the icon.
        EXPECT_FLOAT_EQ(childrenOf<Sprite>(pictures->getNormalImage()).front()->getScale(), 0.5f * kH / iconHeights[i]);
    }
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);

    // A value that no index can have, so a handler that is never called does not pass for a
    // correct one.
    unsigned seen = 99;
    // The handler reads the index while it runs. It must already see the new state: 1 after the
    // first activation and 0 after the second, which wraps back to the start.
    toggle->setCallback([&seen, toggle](stage::Ref*) { seen = toggle->getSelectedIndex(); });
    toggle->activate();
    EXPECT_EQ(seen, 1u);
    toggle->activate();
    EXPECT_EQ(seen, 0u);
}

TEST_F(WidgetFactoriesTest, SwitchStartsOffWithAGreyTrackAndTheKnobLeft) {
    stage::MenuItemToggle* toggle = GameLogic::createSwitchBtn();
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->getSubItems().size(), 2u);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);

    struct Look {
        Color3B tint;
        float knobX;
    };
    // The look of each state by index: grey with the knob on the left for 0, green with the knob
    // on the right for 1. The knob's x is a fraction of the track's width.
    const Look looks[] = {{Color3B{142, 142, 142}, 0.28f}, {Color3B{150, 240, 70}, 0.72f}};
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "off" : "on");
        auto* item = dynamic_cast<MenuItemSprite*>(toggle->getSubItems()[i]);
        ASSERT_NE(item, nullptr);
        // The switch has no pressed or disabled picture; its look changes only with the selected
        // item.
        EXPECT_EQ(item->getSelectedImage(), nullptr);
        EXPECT_EQ(item->getDisabledImage(), nullptr);
        Sprite* track = picture(item->getNormalImage());
        EXPECT_EQ(track->getColor(), looks[i].tint);
        const auto knobs = childrenOf<Sprite>(track);
        ASSERT_EQ(knobs.size(), 1u);
        // The track is 120 x 50, so the knob's centre lies at x = 33.6 when off and 86.4 when on,
        // equally far from both ends, and at half the height, 25.
        EXPECT_NEAR(knobs[0]->getPositionX(), looks[i].knobX * 120, 1e-4);
        EXPECT_FLOAT_EQ(knobs[0]->getPositionY(), 25);
        // Reads the colour after any influence of the parent. A tint handed down from the track
        // would colour the knob as well.
        EXPECT_EQ(knobs[0]->getDisplayedColor(), Color3B::white()) << "only the track is tinted";
    }
    // The state can also be set from code, without an activation; the shown item must follow the
    // index.
    toggle->setSelectedIndex(1);
    EXPECT_EQ(toggle->getSelectedItem(), toggle->getSubItems()[1]);
}

}  // namespace
