/*
 * Collects a six-character room code, asks the shared room session to join with it and moves on
 * once the session gives a seat. Typed keys, the page's own input and an invite's code all end in
 * one string, which showCode() mirrors on the cards. onJoin() then sets the joining flag, makes
 * the panel the session's listener and sends the code. The answer comes back through
 * roomUpdated(), which opens the lobby or the running game, or shows the failure and lets the code
 * be edited again. While joining is set the code is frozen, and onExit() gives back the listener
 * and the page input.
 */
#include "screens/JoinPanel.h"

#include <new>

#include "app/GameScene.h"
#include "data/OroSoundEngine.h"
#include "screens/RoomPanel.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/RoomWording.h"

namespace {
constexpr stage::Color4B kJoinOkOutline{250, 76, 126, 255};
constexpr stage::Color4B kJoinStatusColor = stage::Color4B::white();
constexpr stage::Color4B kJoinFailureColor{255, 214, 90, 255};
constexpr float kJoinSlotStep = 0.13f;   // of the box's width
constexpr float kJoinSlotFontSize = 42;  // the settings' number cards'
constexpr stage::Color4B kJoinCodeOutline{40, 117, 0, 255};

bool inRoomAlphabet(char c) { return LudoServer::ROOM_CODE_ALPHABET.find(c) != std::string_view::npos; }
}  // namespace

JoinPanel* JoinPanel::create() { return stage::create<JoinPanel>(); }

JoinPanel* JoinPanel::createJoining(const std::string& code) {
    JoinPanel* panel = create();
    // The invite goes through the same filter as typing, so pendingCode holds at most CODE_LENGTH
    // accepted characters. If nothing survives, it is empty and the panel behaves like one from
    // create().
    if (panel != nullptr) panel->pendingCode = appendTyped("", code);
    return panel;
}

bool JoinPanel::init() {
    if (!BasePanel::init()) return false;
    stage::Menu* menu = buildTallBox("join_title");
    const stage::Size box = panelBody->getContentSize();

    stage::MenuItemSprite* close = OroButtonUtils::createFlashBtn("btn_close.png", "btn_close_light.png", "");
    close->setCallback([this](stage::Ref* sender) { onClose(sender); });
    close->setPosition(0.93f * box.width, 0.95f * box.height);
    close->setName("close");
    menu->addChild(close);

    stage::MenuItemSprite* join =
        GameLogic::createLabelLightBtn("btn_purple.png", "btn_purple_light.png", OroTextManager::text("join_button"),
                                       stage::Color4B::white(), kJoinOkOutline);
    join->setCallback([this](stage::Ref* sender) { onJoin(sender); });
    join->setPosition(0.5f * box.width, 0.1f * box.height);
    join->setName("join");
    menu->addChild(join);

    stage::Label* hint = OroLabelUtils::createLabelWithFontSizeAndColor(OroTextManager::text("join_hint"),
                                                                        0.04f * box.width, kJoinStatusColor, "");
    hint->setMaxLineWidth(0.8f * box.width);
    hint->setPosition(0.5f * box.width, 0.76f * box.height);
    panelBody->addChild(hint, 0, "hint");

    // One card a character, as the settings' number cards: grey while empty, green once typed, so that the length
    // left to type shows before anything is typed.
    const float first = 0.5f - kJoinSlotStep * (static_cast<float>(CODE_LENGTH) - 1) / 2;
    // With six cards the centres run from 0.5 - 0.13 * 5 / 2 = 0.175 to 0.175 + 0.13 * 5 = 0.825
    // of the box's width, so the row stays centred.
    for (std::size_t i = 0; i < CODE_LENGTH; ++i) {
        const stage::Vec2 at((first + kJoinSlotStep * static_cast<float>(i)) * box.width, 0.6f * box.height);
        stage::Sprite* card = stage::Sprite::createWithSpriteFrameName("numbg_dis.png");
        card->setPosition(at);
        panelBody->addChild(card);
        slotCards[i] = card;
        stage::Label* slot = OroLabelUtils::createLabelWithSizeColorAndOutline(
            "", kJoinSlotFontSize, stage::Color4B::white(), 3, kJoinCodeOutline, "");
        slot->setPosition(at);
        slot->setName("slot");
        panelBody->addChild(slot);
        slots[i] = slot;
    }

    statusLabel = OroLabelUtils::createLabelWithFontSizeAndColor("", 0.04f * box.width, kJoinStatusColor, "");
    statusLabel->setMaxLineWidth(0.8f * box.width);
    statusLabel->setPosition(0.5f * box.width, 0.42f * box.height);
    panelBody->addChild(statusLabel, 0, "status");
    return true;
}

void JoinPanel::onEnter() {
    BasePanel::onEnter();
    listenToKeys();
    LudoNet::RoomHost* host = LudoNet::roomHost();
    // The page input is begun only when no invite waits. Its result decides who edits the code:
    // when true, setCode() gets the whole text and the key handlers below change nothing.
    if (pendingCode.empty() && host != nullptr) {
        pageInput = host->beginCodeInput([this](const std::string& text) { setCode(text); },
                                         [this](bool confirmed) {
                                             if (confirmed) onJoin(nullptr);
                                         });
    }
    if (!pendingCode.empty()) {
        // The pending code is moved out and cleared before joining, so entering the scene again
        // does not join a second time. A code that came out too short gets the same toast as a
        // typed one.
        code = pendingCode;
        pendingCode.clear();
        showCode();
        onJoin(nullptr);
    }
}

void JoinPanel::onExit() {
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    // After a successful join the lobby panel may already be listening when this one finally
    // exits, so the listener is cleared only if it is still this panel.
    if (session->listener() == this) session->setListener(nullptr);
    if (pageInput && LudoNet::roomHost() != nullptr) LudoNet::roomHost()->endCodeInput();
    pageInput = false;
    BasePanel::onExit();
}

void JoinPanel::listenToKeys() {
    auto* keys = stage::EventListenerKeyboard::create();
    // Taking typed text makes Backspace delete here rather than close the panel; the page's own input, when shown,
    // is where the text comes from, and the keys the game hears besides it are dropped.
    keys->onTextTyped = [this](const std::string& typed, stage::Event* event) {
        if (!pageInput) typeText(typed);
        event->stopPropagation();
    };
    keys->onKeyPressed = [this](stage::KeyCode key, stage::Event* event) {
        // Backspace is stopped even when it deletes nothing, and Enter even when onJoin() refuses.
        // Other keys are left to travel on to whoever else listens.
        if (key == stage::KeyCode::Backspace) {
            if (!pageInput) deleteLast();
            event->stopPropagation();
        } else if (key == stage::KeyCode::Enter) {
            onJoin(nullptr);
            event->stopPropagation();
        }
    };
    stage::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
}

std::string JoinPanel::appendTyped(std::string code, const std::string& typed) {
    // Raising comes before the alphabet test, so a lower-case letter is judged by its capital. A
    // dropped character takes no place: with five held, the first accepted one fills the code and
    // the rest is ignored.
    for (char c : typed) {
        if (code.size() >= CODE_LENGTH) break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (inRoomAlphabet(c)) code.push_back(c);
    }
    return code;
}

void JoinPanel::typeText(const std::string& typed) {
    // The code stays as it was sent while an answer is awaited, so the cards match the room being
    // asked for.
    if (joining) return;
    code = appendTyped(code, typed);
    showCode();
}

void JoinPanel::deleteLast() {
    if (joining || code.empty()) return;
    code.pop_back();
    showCode();
}

void JoinPanel::setCode(const std::string& text) {
    if (joining) return;
    // Built from empty rather than appended, so text shortened on the page shortens the code too.
    code = appendTyped("", text);
    showCode();
}

void JoinPanel::showCode() {
    // Walks all the cards, not just the typed ones, so deletions are drawn as well: three
    // characters leave cards 0 to 2 green and 3 to 5 grey and blank.
    for (std::size_t i = 0; i < CODE_LENGTH; ++i) {
        const bool typed = i < code.size();
        slots[i]->setString(typed ? std::string(1, code[i]) : std::string());
        slotCards[i]->setSpriteFrame(typed ? "numbg_nor.png" : "numbg_dis.png");
    }
    // A new code makes the last refusal stale.
    if (!joining) showStatus("", false);
}

void JoinPanel::showStatus(const std::string& text, bool failure) {
    statusLabel->setString(text);
    statusLabel->setTextColor(failure ? kJoinFailureColor : kJoinStatusColor);
}

void JoinPanel::onJoin(stage::Ref*) {
    // The button, Enter, the page's confirmation and an invite all lead here, so a second request
    // is dropped while one is on its way.
    if (isRemoving() || joining) return;
    if (code.size() != CODE_LENGTH) {
        OroSoundEngine::getInstance()->playEffect("sounds/effect_alert.mp3");
        OroToastManager::showToastWithPlist("join_short");
        return;
    }
    OroSoundEngine::getInstance()->playButtonEffect();
    // The flag, the listener and the status line are set before join(), because roomUpdated()
    // ignores updates while joining is false and a failure reported during the call must not be
    // overwritten by the waiting text.
    joining = true;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    session->setListener(this);
    showStatus(OroTextManager::text("join_joining"), false);
    session->join(code);
}

void JoinPanel::roomUpdated() {
    if (!joining || isRemoving()) return;
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    // Being in a room is not enough: the panel waits until this device has a seat, as seat numbers
    // start at 0.
    if (session->inRoom() && session->mySeat() >= 0) {
        joining = false;
        // Past the lobby, the game scene replaces the menu and this panel is not popped out. The
        // listener is then left to onExit().
        if (session->room().phase != LudoNet::RoomPhase::LOBBY) {
            if (GameScene* game = GameScene::createInRoom()) stage::Director::getInstance()->replaceScene(game);
            return;
        }
        // The lobby panel registers itself and refreshes on entering, so an update that falls
        // between the two listeners still shows there.
        session->setListener(nullptr);
        removePanel();
        if (RoomPanel* room = RoomPanel::create()) room->showPanel();
        return;
    }
    if (session->link() == LudoNet::Link::FAILED) {
        // Said plainly under the code, which can be typed again.
        joining = false;
        showStatus(RoomWording::linkText(*session), true);
        return;
    }
    // A retry is not a refusal: joining stays set, the code stays locked and the text keeps the
    // plain colour.
    showStatus(session->link() == LudoNet::Link::RETRYING ? RoomWording::linkText(*session)
                                                          : OroTextManager::text("join_joining"),
               false);
}

void JoinPanel::onClose(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    // A second press during the pop-out still sounds but must not forget the room or remove the
    // panel again.
    if (isRemoving()) return;
    // A join on its way is called off: nothing is kept of a room this device never sat in.
    if (joining) LudoNet::RoomSession::getInstance()->forget();
    joining = false;
    removePanel();
}

void JoinPanel::onKeyBackHandle() { onClose(nullptr); }
