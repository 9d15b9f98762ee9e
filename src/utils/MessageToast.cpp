/*
 * Lays a label over a box around the node's own origin and removes the node through an action
 * sequence. setData has to run before the toast enters a scene, because onEnter reads the duration
 * when it builds that sequence. centreOnWindow also sets a flag that makes later window changes
 * centre the toast again.
 */
#include "utils/MessageToast.h"

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "utils/OroLabelUtils.h"

namespace {
constexpr float kFontSize = 46;
constexpr float kMaxWidthOfWindow = 0.6f;
constexpr float kBoxScale = 1.2f;
}  // namespace

bool MessageToast::init() { return Node::init(); }

void MessageToast::onEnter() {
    Node::onEnter();
    runAction(stage::Sequence::create({stage::DelayTime::create(duration), stage::RemoveSelf::create()}));
}

void MessageToast::centreOnWindow() {
    centred = true;
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    setPosition(0.5f * window.width, 0.5f * window.height);
}

void MessageToast::onVisibleSizeChanged() {
    if (centred) centreOnWindow();
}

void MessageToast::setData(std::string text, float seconds) {
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    stage::Label* label = OroLabelUtils::createLabelWithFontSizeAndColor(text, kFontSize, stage::Color4B::white(), "");
    const stage::Size natural = label->getContentSize();
    if (natural.width > kMaxWidthOfWindow * window.width) {
        label->setDimensions(kMaxWidthOfWindow * window.width, label->getDimensions().height);
    }
    stage::log("Toast msg ---> %s  =========size:(%.2f, %.2f)", text.c_str(), static_cast<double>(natural.width),
               static_cast<double>(natural.height));
    addChild(label);
    duration = seconds;

    // Measured again because setDimensions may have wrapped the text, and the box must fit the
    // wrapped size. A 300 x 50 label gets a 360 x 60 box at (-180, -30), which centres it on the
    // origin.
    const stage::Size wrapped = label->getContentSize();
    const float boxWidth = kBoxScale * wrapped.width;
    const float boxHeight = kBoxScale * wrapped.height;
    stage::ColorLayer* box = stage::ColorLayer::create(stage::Color4B::black(), boxWidth, boxHeight);
    box->setPosition(-0.5f * boxWidth, -0.5f * boxHeight);
    addChild(box, -1);
}
