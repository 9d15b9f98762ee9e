#include "screens/ConfirmPanel.h"

#include <new>

#include "data/OroSoundEngine.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "utils/OroLabelUtils.h"

namespace {
constexpr stage::Color4B kMessageColor{93, 62, 50, 255};

void runIfSet(const std::function<void()>& callback) {
    if (!callback) return;
    const std::function<void()> copy = callback;  // the callback may replace itself or close the panel
    copy();
}
}  // namespace

ConfirmPanel* ConfirmPanel::create(std::string confirmKey, std::string cancelKey) {
    // The creation step is initPanel rather than init, so stage::create does not fit.
    auto* panel = new (std::nothrow) ConfirmPanel();
    if (panel == nullptr) return nullptr;
    if (!panel->initPanel(std::move(confirmKey), std::move(cancelKey))) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

bool ConfirmPanel::initPanel(std::string confirmKey, std::string cancelKey) {
    if (!BasePanel::init()) return false;
    stage::Sprite* body = buildPromptBox();
    const stage::Size box = body->getContentSize();

    messageLabel = OroLabelUtils::createLabelWithFontSizeAndColor("", 0.06f * box.width, kMessageColor, "");
    messageLabel->setMaxLineWidth(0.8f * box.width);
    messageLabel->setPosition(0.5f * box.width, 0.6f * box.height);
    body->addChild(messageLabel);

    return addPromptButtons(0.25f, {{std::move(confirmKey), [this](stage::Ref* sender) { onConfirm(sender); }},
                                    {std::move(cancelKey), [this](stage::Ref* sender) { onCancel(sender); }}});
}

void ConfirmPanel::setMessage(const std::string& text) {
    if (messageLabel != nullptr) messageLabel->setString(text);
}

void ConfirmPanel::onConfirm(stage::Ref*) { answer(confirmCallback); }

void ConfirmPanel::onCancel(stage::Ref*) { answer(cancelCallback); }

void ConfirmPanel::answer(const std::function<void()>& callback) {
    OroSoundEngine::getInstance()->playButtonEffect();
    // One answer per question: a second press during the pop-out must not run a callback again.
    if (isRemoving()) return;
    stage::Holder<ConfirmPanel> keep(this);  // the callback may take the panel's scene away
    runIfSet(callback);
    removePanel();
}

// As a phone's box: back dismisses the question and answers neither way (the cancel answer may discard a game).
void ConfirmPanel::onKeyBackHandle() {
    if (isRemoving()) return;
    OroSoundEngine::getInstance()->playButtonEffect();
    removePanel();
}
