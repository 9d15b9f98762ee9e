/*
 * Builds a prompt box with a title, a hint, a close button and two wide buttons, and hands the
 * player on to another panel. All the building happens in init(), in fractions of the box, so the
 * layout follows its size. The create and join handlers share one pattern: the sound, a stop if
 * the pop-out is already running, the pop-out, then the next panel.
 */
#include "screens/FriendsPanel.h"

#include "data/OroSoundEngine.h"
#include "screens/JoinPanel.h"
#include "screens/SettingPanel.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/TextPlate.h"

namespace {
constexpr stage::Color4B kFriendsMessageColor{93, 62, 50, 255};
constexpr stage::Color4B kFriendsTitleOutline{0, 192, 255, 255};
constexpr stage::Color4B kFriendsWideOutline{250, 76, 126, 255};
// The wide captions are longer than the prompt buttons': letters 0.36 of the button's height (not 0.4) keep them
// inside.
constexpr float kFriendsWideCaptionScale = 0.9f;

// Searches the button's whole tree, since a caption may sit below an inner node, and stops at each
// label without entering its children. The scale is set, not multiplied, so a second call changes
// nothing: 0.4 x 0.9 = 0.36 of the button's height.
void shrinkWideCaptions(stage::Node* node) {
    for (stage::Node* child : node->getChildren()) {
        if (dynamic_cast<stage::Label*>(child) != nullptr) {
            child->setScale(kFriendsWideCaptionScale);
        } else {
            shrinkWideCaptions(child);
        }
    }
}
}  // namespace

FriendsPanel* FriendsPanel::create() { return stage::create<FriendsPanel>(); }

bool FriendsPanel::init() {
    if (!BasePanel::init()) return false;
    stage::Sprite* body = buildPromptBox();
    const stage::Size box = body->getContentSize();

    stage::Label* title = OroLabelUtils::createLabelWithSizeColorAndOutline(
        OroTextManager::text("friends_title"), 0.07f * box.width, stage::Color4B::white(), 4, kFriendsTitleOutline, "");
    title->setPosition(0.5f * box.width, 0.9f * box.height);
    TextPlate::addUnder(body, title, TextPlate::kTitleBlue, TextPlate::kTitleOpacity);

    stage::Label* hint = OroLabelUtils::createLabelWithFontSizeAndColor(OroTextManager::text("friends_hint"),
                                                                        0.05f * box.width, kFriendsMessageColor, "");
    hint->setMaxLineWidth(0.8f * box.width);
    hint->setPosition(0.5f * box.width, 0.6f * box.height);
    body->addChild(hint, 0, "hint");

    stage::Menu* menu = stage::Menu::create();
    // With the menu at the box's origin, the items below can be placed in fractions of the box.
    menu->setPosition(0, 0);
    body->addChild(menu);

    stage::MenuItemSprite* close = OroButtonUtils::createFlashBtn("btn_close.png", "btn_close_light.png", "");
    close->setCallback([this](stage::Ref* sender) { onClose(sender); });
    close->setPosition(0.95f * box.width, 0.93f * box.height);
    close->setName("close");
    menu->addChild(close);

    struct Wide {
        const char* key;
        const char* name;
        float x;
        void (FriendsPanel::*handler)(stage::Ref*);
    };
    // The two x fractions mirror each other about the middle: 0.5 - 0.23 = 0.27 and 0.5 + 0.23 =
    // 0.73.
    for (const Wide& w : {Wide{"friends_create", "create", 0.27f, &FriendsPanel::onCreate},
                          Wide{"friends_join", "join", 0.73f, &FriendsPanel::onJoin}}) {
        stage::MenuItemSprite* item =
            GameLogic::createLabelLightBtn("btn_purple.png", "btn_purple_light.png", OroTextManager::text(w.key),
                                           stage::Color4B::white(), kFriendsWideOutline);
        shrinkWideCaptions(item);
        // The lambda needs its own copy: w refers into a temporary list that is gone once the loop
        // ends, long before a press.
        auto handler = w.handler;
        item->setCallback([this, handler](stage::Ref* sender) { (this->*handler)(sender); });
        item->setPosition(w.x * box.width, 0.2f * box.height);
        item->setName(w.name);
        menu->addChild(item);
    }
    return true;
}

void FriendsPanel::onCreate(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    // Without this stop, a second press during the pop-out would open another settings panel.
    if (isRemoving()) return;
    removePanel();
    if (SettingPanel* settings = SettingPanel::createForRoom()) settings->showPanel();
}

void FriendsPanel::onJoin(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    if (isRemoving()) return;
    removePanel();
    // If creation fails nothing opens, yet this panel is closing all the same.
    if (JoinPanel* join = JoinPanel::create()) join->showPanel();
}

void FriendsPanel::onClose(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    removePanel();
}

void FriendsPanel::onKeyBackHandle() { onClose(nullptr); }
