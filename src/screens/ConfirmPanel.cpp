#include "screens/ConfirmPanel.h"

#include <new>

#include "data/OroSoundEngine.h"
#include "stage/app/director.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"

namespace {
constexpr stage::Color4B kMessageColor{93, 62, 50, 255};
constexpr stage::Color4B kButtonOutline{138, 204, 0, 255};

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
    const stage::Size window = stage::Director::getInstance()->getVisibleSize();
    stage::Sprite* body = stage::Sprite::create("imgs/prompt_bg.png");
    body->setPosition(window.width / 2, window.height / 2);
    addChild(body);
    panelBody = body;
    const stage::Size box = body->getContentSize();

    stage::Sprite* inner = stage::Sprite::create("imgs/prompt_inner_bg.png");
    inner->setPosition(0.5f * box.width, 0.6f * box.height);
    body->addChild(inner);

    messageLabel = OroLabelUtils::createLabelWithFontSizeAndColor("", 0.06f * box.width, kMessageColor, "");
    messageLabel->setMaxLineWidth(0.8f * box.width);
    messageLabel->setPosition(0.5f * box.width, 0.6f * box.height);
    body->addChild(messageLabel);

    stage::Menu* menu = stage::Menu::create();
    menu->setPosition(0.5f * box.width, 0.25f * box.height);
    body->addChild(menu);
    const struct {
        const std::string& key;
        void (ConfirmPanel::*handler)(stage::Ref*);
    } buttons[] = {{confirmKey, &ConfirmPanel::onConfirm}, {cancelKey, &ConfirmPanel::onCancel}};
    for (const auto& b : buttons) {
        stage::MenuItemSprite* item =
            GameLogic::createLabelLightBtn("btn_prompt.png", "btn_prompt_light.png",
                                           OroTextManager::getInstance()->getStringByName(b.key),
                                           stage::Color4B::white(), kButtonOutline);
        if (item == nullptr) return false;
        auto handler = b.handler;
        item->setCallback([this, handler](stage::Ref* sender) { (this->*handler)(sender); });
        menu->addChild(item);
    }
    menu->alignItemsHorizontallyWithPadding(0.08f * box.width);
    return true;
}

void ConfirmPanel::setMessage(const std::string& text) {
    if (messageLabel != nullptr) messageLabel->setString(text);
}

void ConfirmPanel::onConfirm(stage::Ref*) { answer(confirmCallback); }

void ConfirmPanel::onCancel(stage::Ref*) { answer(cancelCallback); }

void ConfirmPanel::answer(const std::function<void()>& callback) {
    OroSoundEngine::getInstance()->playEffect("sounds/effect_button.wav");
    // One answer per question: a second press during the pop-out must not run a callback again.
    if (isRemoving()) return;
    stage::Holder<ConfirmPanel> keep(this);  // the callback may take the panel's scene away
    runIfSet(callback);
    removePanel();
}

void ConfirmPanel::onKeyBackHandle() { onCancel(nullptr); }
