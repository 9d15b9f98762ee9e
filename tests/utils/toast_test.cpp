/*
 * Checks the toasts that the toast manager puts on the running scene: their label and box,
 * wrapping, position, draw order and lifetime. Each test shows a toast through the static manager
 * calls, finds it again among the scene's children by type and reads its parts. Time passes only
 * when the headless host is advanced, so lifetimes are tested without waiting. Expected sizes are
 * measured from a separate label with the same font, not written down as numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/base/ref.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/system/file_utils.h"
#include "utils/MessageToast.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/module_test_support.h"
#include "utils/widget_test_support.h"

namespace {

using ludo_test::childrenOf;
using stage::ColorLayer;
using stage::Director;
using stage::Label;

// Has to match the width of the headless director, since the wrap limit and the centre position
// are worked out from it.
constexpr float kWindowWidth = 750;
const char* const kLong =
    "This message is far too long to stand on one line of a phone screen, so it has to wrap onto several lines";

// Formats a size with two decimals, exactly as it appears in the toast's log line, so that whole
// lines can be compared.
std::string sizeText(stage::Size size) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(size.width), static_cast<double>(size.height));
    return text;
}

// A running scene on the headless director (750 wide), the committed font and texts.
class ToastTest : public ::testing::Test {
protected:
    // The search path comes first because the font and the texts are found through it. A released
    // text manager makes sure that no dictionary from an earlier test is reused.
    void SetUp() override {
        stage::FileUtils::getInstance()->setSearchPaths({ludo_test::repoResources()});
        OroTextManager::releaseInstance();
        scene_ = stage::Scene::create();
        Director::getInstance()->runWithScene(scene_);
        // One frame passes before the test body, so each test starts with the scene already
        // running.
        host_.frame();
    }
    void TearDown() override { OroTextManager::releaseInstance(); }

    std::vector<MessageToast*> toasts() const { return childrenOf<MessageToast>(scene_); }
    // The only toast on the scene.
    MessageToast* toast() const {
        // A wrong count is reported without stopping the test, as a fatal assertion cannot be used
        // in a function that returns a value. Callers get null for an empty scene and the first
        // toast if there are several.
        const auto all = toasts();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.front();
    }
    // The size of `text` on a label without any width limit, in the toast's own font and size; it
    // stands for the size before wrapping.
    static stage::Size naturalSize(const std::string& text) {
        return Label::createWithTTF(text, "fonts/redocn.ttf", 46)->getContentSize();
    }

    stage::HeadlessHost host_;
    stage::Scene* scene_ = nullptr;
};

// A pointer stays null when the toast has no such child, so tests check it before use.
struct Parts {
    Label* label = nullptr;
    ColorLayer* box = nullptr;
};

Parts partsOf(MessageToast* toast) {
    Parts parts;
    const auto labels = childrenOf<Label>(toast);
    const auto boxes = childrenOf<ColorLayer>(toast);
    EXPECT_EQ(labels.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u);
    if (!labels.empty()) parts.label = labels[0];
    if (!boxes.empty()) parts.box = boxes[0];
    return parts;
}

// The fatal checks here leave only this helper, not the calling test.
void expectBoxAroundLabel(const Parts& parts) {
    ASSERT_NE(parts.label, nullptr);
    ASSERT_NE(parts.box, nullptr);
    const stage::Size label = parts.label->getContentSize();
    const stage::Size box = parts.box->getContentSize();
    // The box is one fifth larger in both directions: a label 100 wide needs a box 120 wide, which
    // starts at x = -60.
    EXPECT_NEAR(box.width, 1.2f * label.width, 1e-3);
    EXPECT_NEAR(box.height, 1.2f * label.height, 1e-3);
    // Centred on the toast's origin, like the label.
    EXPECT_NEAR(parts.box->getPositionX(), -0.5f * box.width, 1e-3);
    EXPECT_NEAR(parts.box->getPositionY(), -0.5f * box.height, 1e-3);
    EXPECT_EQ(parts.label->getPosition(), stage::Vec2(0, 0));
    EXPECT_EQ(parts.label->getLocalZOrder(), 0);
    // Below the label's 0, so the opaque black box is drawn behind the text and does not cover it.
    EXPECT_EQ(parts.box->getLocalZOrder(), -1);
    EXPECT_EQ(parts.box->getColor(), stage::Color3B::black());
    EXPECT_EQ(parts.box->getOpacity(), 255);
}

TEST_F(ToastTest, ShortMessageKeepsItsWidthInABoxOneFifthLarger) {
    stage::LogCapture log;
    OroToastManager::showToast("Six! Roll again.", 4.0f);
    MessageToast* shown = toast();
    ASSERT_NE(shown, nullptr);
    const Parts parts = partsOf(shown);
    ASSERT_NE(parts.label, nullptr);
    EXPECT_EQ(parts.label->getString(), "Six! Roll again.");
    EXPECT_EQ(parts.label->getContentSize(), naturalSize("Six! Roll again."));
    EXPECT_EQ(parts.label->getLineCount(), 1u);
    EXPECT_FLOAT_EQ(parts.label->getFontSize(), 46);
    EXPECT_EQ(parts.label->getFontFile(), "fonts/redocn.ttf");
    EXPECT_EQ(parts.label->getTextColor(), stage::Color4B::white());
    expectBoxAroundLabel(parts);
    // Without a given position the toast stands in the middle of the visible area: 375 is half of
    // 750.
    EXPECT_EQ(shown->getPosition(), stage::Vec2(375, Director::getInstance()->getVisibleSize().height / 2));
    EXPECT_EQ(log.count("Toast msg ---> Six! Roll again.  =========size:" + sizeText(naturalSize("Six! Roll again."))),
              1);
}

TEST_F(ToastTest, MessageWiderThanSixTenthsOfTheWindowWrapsAndTheBoxGrowsWithIt) {
    const stage::Size natural = naturalSize(kLong);
    // Makes sure that the message really exceeds the limit of 0.6 * 750 = 450; otherwise the
    // checks below would prove nothing about wrapping.
    ASSERT_GT(natural.width, 0.6f * kWindowWidth);
    stage::LogCapture log;
    OroToastManager::showToast(kLong, 4.0f);
    const Parts parts = partsOf(toast());
    ASSERT_NE(parts.label, nullptr);
    EXPECT_GT(parts.label->getLineCount(), 1u);
    EXPECT_LE(parts.label->getContentSize().width, 0.6f * kWindowWidth + 1e-3f);
    EXPECT_GT(parts.label->getContentSize().height, natural.height);
    expectBoxAroundLabel(parts);
    // The log reports the size before wrapping.
    EXPECT_EQ(log.count(std::string("Toast msg ---> ") + kLong + "  =========size:" + sizeText(natural)), 1);
}

TEST_F(ToastTest, ToastGoesAfterItsOwnTime) {
    const auto expectGoneAfter = [this](float duration) {
        SCOPED_TRACE(duration);
        ASSERT_EQ(toasts().size(), 1u);
        EXPECT_FLOAT_EQ(toast()->getDuration(), duration);
        // Brackets the end of the lifetime: for 2.5 seconds the toast is checked at 2.44, where it
        // must still stand, and at 2.54, where it must be gone.
        host_.advance(duration - 0.06);
        EXPECT_EQ(toasts().size(), 1u) << "still up just before its time";
        host_.advance(0.1);
        EXPECT_TRUE(toasts().empty()) << "gone just after its time";
    };
    OroToastManager::showToast("short", 2.5f);
    expectGoneAfter(2.5f);
    // Without a duration the toast stays for 4 seconds. The previous toast has to be gone by now,
    // because the helper expects exactly one.
    OroToastManager::showToast("default time");
    expectGoneAfter(4.0f);
}

TEST_F(ToastTest, ToastsLieAbovePanelsAndLaterOnesInFront) {
    stage::Node* panel = stage::Node::create();
    // A panel with a high z-order, which the toasts still have to cover.
    scene_->addChild(panel, 900);
    OroToastManager::showToast("first", stage::Vec2(100, 200), 4.0f);
    OroToastManager::showToast("second", stage::Vec2(100, 200), 2.5f);
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 2u);
    for (MessageToast* t : shown) {
        EXPECT_EQ(t->getLocalZOrder(), OroToastManager::kToastZOrder);
        EXPECT_EQ(t->getPosition(), stage::Vec2(100, 200));
    }
    std::vector<stage::Node*> order;
    scene_->visitInDrawOrder([&order](stage::Node* node) { order.push_back(node); });
    auto at = [&order](stage::Node* node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
    // Nodes visited later are drawn in front. Both toasts have the same z-order, so the order in
    // which they were added decides between them.
    EXPECT_LT(at(panel), at(shown[0]));
    EXPECT_LT(at(shown[0]), at(shown[1]));

    // Each goes after its own time.
    host_.advance(2.6);
    // After 2.6 seconds the second toast (2.5) is over while the first (4.0) still stands, so the
    // one shown later goes first.
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(partsOf(toasts()[0]).label->getString(), "first");
}

TEST_F(ToastTest, KeyedToastShowsTheTextOfItsKeyAndAnUnknownKeyAnEmptyBox) {
    OroToastManager::showToastWithPlist("dice_once_more", 2.5f);
    const Parts known = partsOf(toast());
    ASSERT_NE(known.label, nullptr);
    // Compared with the text manager's answer and not with a fixed wording, so the committed text
    // may change. The next check rules out that both are merely empty.
    EXPECT_EQ(known.label->getString(), OroTextManager::getInstance()->getStringByName("dice_once_more"));
    EXPECT_FALSE(known.label->getString().empty());
    // Outlasts the 2.5 seconds of the first toast, so that the next one is alone on the scene.
    host_.advance(3);

    OroToastManager::showToastWithPlist("no_such_key", stage::Vec2(10, 20), 4.0f);
    MessageToast* empty = toast();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getPosition(), stage::Vec2(10, 20));
    const Parts parts = partsOf(empty);
    ASSERT_NE(parts.label, nullptr);
    // An unknown key gives an empty text, yet the toast is still created with its label and box.
    EXPECT_EQ(parts.label->getString(), "");
    expectBoxAroundLabel(parts);
}

TEST_F(ToastTest, WithoutARunningSceneNothingIsShownOrKept) {
    Director::getInstance()->reset();
    ASSERT_EQ(Director::getInstance()->getRunningScene(), nullptr);
    const std::size_t before = stage::Node::liveNodes();
    {
        // The pool ends before the nodes are counted again, so a toast that was created but found
        // no scene would be released by then. A higher count means that something still holds it.
        stage::AutoreleasePool pool;
        OroToastManager::showToast("nobody sees this", 4.0f);
    }
    EXPECT_EQ(stage::Node::liveNodes(), before);
}

}  // namespace
