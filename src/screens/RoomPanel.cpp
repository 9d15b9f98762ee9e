/*
 * Shows the lobby of a room: its code, four seats, a status line and the Invite and Start buttons.
 * The room session owns the state, and refresh() redraws the panel from it when the panel is
 * built, on entering, on a short timer and on session updates. The buttons only ask the session or
 * the host for something; what comes of a start is seen when the room's phase changes. Once that
 * phase is no longer the lobby, refresh() opens the game a single time. The panel listens to the
 * session from onEnter() until onExit().
 */
#include "screens/RoomPanel.h"

#include "app/GameScene.h"
#include "data/OroSoundEngine.h"
#include "game/LudoRules.h"
#include "stage/app/director.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroButtonUtils.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroToastManager.h"
#include "utils/RoomWording.h"
#include "utils/TextPlate.h"

namespace {
using LudoNet::RoomSession;
using LudoNet::SeatKind;

constexpr stage::Color4B kLobbyStartOutline{250, 76, 126, 255};
constexpr stage::Color4B kLobbyShareOutline{138, 204, 0, 255};
constexpr stage::Color4B kLobbyCodeOutline{0, 92, 178, 255};
constexpr stage::Color4B kLobbyFailureColor{255, 214, 90, 255};
// Indexed by seat and used inside sprite frame names, so the order must agree with the outline
// colours below and the spelling with the frames.
constexpr const char* kLobbySeatColourNames[LudoRules::SEATS] = {"green", "red", "yellow", "blue"};
// The lobby's own seat colours, as the settings' cards have them.
constexpr stage::Color4B kLobbySeatOutline[LudoRules::SEATS] = {
    {0, 167, 46, 255}, {255, 23, 41, 255}, {255, 126, 0, 255}, {0, 150, 255, 255}};
constexpr float kLobbySeatX[LudoRules::SEATS] = {0.2f, 0.4f, 0.6f, 0.8f};
// A seat whose device is not there (yet, or any more) is drawn faded.
constexpr std::uint8_t kLobbyAbsentOpacity = 110;
constexpr float kLobbyRefreshSeconds = 0.25f;  // the retry countdown's whole seconds change under it
constexpr const char* kLobbyAlertSound = "sounds/effect_alert.mp3";
constexpr const char* kLobbyNoCode = "------";  // before the server gave one

// Seat 2 with "icon_ai_" gives "icon_ai_yellow.png". The seat must lie in 0 to SEATS - 1, as it
// indexes the table unchecked.
std::string lobbyFrame(const char* prefix, int seat) {
    return std::string(prefix) + kLobbySeatColourNames[seat] + ".png";
}

// Only these kinds have a device that can be missing; computer and empty seats have no connection
// to judge.
bool holdsDevice(SeatKind kind) { return kind == SeatKind::PERSON || kind == SeatKind::FRIEND; }
}  // namespace

RoomPanel* RoomPanel::create() { return stage::create<RoomPanel>(); }

bool RoomPanel::init() {
    if (!BasePanel::init()) return false;
    stage::Menu* menu = buildTallBox("room_title");
    const stage::Size box = panelBody->getContentSize();
    const float W = box.width;
    const float H = box.height;

    stage::MenuItemSprite* close = OroButtonUtils::createFlashBtn("btn_close.png", "btn_close_light.png", "");
    close->setCallback([this](stage::Ref* sender) { onClose(sender); });
    close->setPosition(0.93f * W, 0.95f * H);
    close->setName("close");
    menu->addChild(close);

    stage::Label* heading = OroLabelUtils::createLabelWithFontSizeAndColor(OroTextManager::text("room_code_label"),
                                                                           0.05f * W, stage::Color4B::white(), "");
    heading->setPosition(0.5f * W, 0.83f * H);
    panelBody->addChild(heading);

    codeLabel = OroLabelUtils::createLabelWithSizeColorAndOutline(kLobbyNoCode, 0.13f * W, stage::Color4B::white(), 6,
                                                                  kLobbyCodeOutline, "");
    codeLabel->setPosition(0.5f * W, 0.74f * H);
    codeLabel->setName("code");
    panelBody->addChild(codeLabel);

    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        const auto i = static_cast<std::size_t>(seat);
        stage::Sprite* card = stage::Sprite::createWithSpriteFrameName(lobbyFrame("setting_player_", seat));
        card->setPosition(kLobbySeatX[seat] * W, 0.58f * H);
        panelBody->addChild(card);
        seatCards[i] = card;
        // The cross shares the card's position and is made for each seat up front; refresh() shows
        // it only on an empty one.
        stage::Sprite* mark = stage::Sprite::createWithSpriteFrameName(lobbyFrame("icon_x_", seat));
        mark->setPosition(card->getPosition());
        panelBody->addChild(mark);
        seatMarks[i] = mark;
        stage::Label* caption = OroLabelUtils::createLabelWithSizeColorAndOutline(
            "", 0.035f * W, stage::Color4B::white(), 3, kLobbySeatOutline[seat], "");
        // 0.6 of the card's height reaches a tenth below its lower edge, and 0.02 of the box's
        // width is added as a gap.
        caption->setPosition(kLobbySeatX[seat] * W, 0.58f * H - 0.6f * card->getContentSize().height - 0.02f * W);
        caption->setName("seat");
        panelBody->addChild(caption);
        seatCaptions[i] = caption;
    }

    statusLabel = OroLabelUtils::createLabelWithFontSizeAndColor("", 0.04f * W, stage::Color4B::white(), "");
    statusLabel->setMaxLineWidth(0.8f * W);
    statusLabel->setPosition(0.5f * W, 0.33f * H);
    statusLabel->setName("status");
    panelBody->addChild(statusLabel);

    // Neither button gets a position here, since the row depends on whether this device is the
    // creator; refresh() places both.
    shareButton =
        GameLogic::createLabelLightBtn("btn_prompt.png", "btn_prompt_light.png", OroTextManager::text("room_share"),
                                       stage::Color4B::white(), kLobbyShareOutline);
    shareButton->setCallback([this](stage::Ref* sender) { onShare(sender); });
    shareButton->setName("share");
    menu->addChild(shareButton);
    startButton =
        GameLogic::createLabelLightBtn("btn_purple.png", "btn_purple_light.png", OroTextManager::text("room_start"),
                                       stage::Color4B::white(), kLobbyStartOutline);
    startButton->setCallback([this](stage::Ref* sender) { onStart(sender); });
    startButton->setName("start");
    menu->addChild(startButton);

    // Must come last, as it touches the labels, cards and buttons made above. If the room is
    // already past its lobby, this call opens the game.
    refresh();
    return true;
}

void RoomPanel::onEnter() {
    BasePanel::onEnter();
    // Listening starts before the refresh below, so a change made before this point is drawn by
    // that refresh and a later one arrives through roomUpdated().
    RoomSession::getInstance()->setListener(this);
    schedule([this](float) { refresh(); }, kLobbyRefreshSeconds, "refresh");
    refresh();
}

void RoomPanel::onExit() {
    unschedule("refresh");
    RoomSession* session = RoomSession::getInstance();
    // Another listener may have taken over by now, and clearing it would cut that one off from the
    // session.
    if (session->listener() == this) session->setListener(nullptr);
    BasePanel::onExit();
}

const char* RoomPanel::seatCaptionKey(const LudoNet::RoomView& room, int seat, int mySeat) {
    const LudoServer::SeatView& s = room.seats[static_cast<std::size_t>(seat)];
    // Tested before the kind, so this device's own seat reads "you" whatever its kind or
    // connection flags say.
    if (seat == mySeat) return "room_seat_you";
    switch (s.kind) {
        case SeatKind::PERSON:
        case SeatKind::FRIEND:
            // taken is checked before connected: a seat nobody has claimed is waiting, while a
            // claimed one whose device dropped out is offline.
            if (!s.taken) return "room_seat_waiting";
            return s.connected ? "room_seat_friend" : "room_seat_offline";
        case SeatKind::COMPUTER: return "room_seat_computer";
        case SeatKind::EMPTY: return "room_seat_empty";
    }
    // Reached only by a kind value that none of the cases names; it reads as empty.
    return "room_seat_empty";
}

// Returns the text key of the reason a start is refused, or null when it may go ahead. A person, a
// computer and two empty seats count 2 and pass; a person alone counts 1 and gives
// "room_need_two". An unclaimed friend's seat refuses at once, however many others are filled.
// refresh() and onStart() both use it, so the button's look and its answer agree.
const char* RoomPanel::startRefusalKey(const LudoNet::RoomView& room) {
    int filled = 0;
    for (const LudoServer::SeatView& s : room.seats) {
        // The server refuses a start while a friend's seat waits for its device.
        if (s.kind == SeatKind::FRIEND && !s.taken) return "room_seats_open";
        if (s.kind != SeatKind::EMPTY) ++filled;
    }
    return filled >= 2 ? nullptr : "room_need_two";
}

void RoomPanel::refresh() {
    RoomSession* session = RoomSession::getInstance();
    const stage::Size box = panelBody->getContentSize();
    const bool inRoom = session->inRoom();
    // The timer and the listener can both call this again before the scene is gone, so gameOpened
    // is set first and keeps a second game scene from being made.
    if (inRoom && session->room().phase != LudoNet::RoomPhase::LOBBY && !gameOpened) {
        // The lobby closed (here or, for a friend, on the creator's device): the game replaces the menu.
        gameOpened = true;
        if (GameScene* game = GameScene::createInRoom()) stage::Director::getInstance()->replaceScene(game);
        return;
    }

    codeLabel->setString(inRoom ? session->room().code : kLobbyNoCode);
    for (int seat = 0; seat < LudoRules::SEATS; ++seat) {
        const auto i = static_cast<std::size_t>(seat);
        stage::Sprite* card = seatCards[i];
        // Without a room there are no seats to read, so the row is blanked; visibility is set
        // again for each card once the room is there.
        if (!inRoom) {
            card->setVisible(false);
            seatMarks[i]->setVisible(false);
            seatCaptions[i]->setString("");
            continue;
        }
        const LudoServer::SeatView& s = session->room().seats[i];
        card->setVisible(true);
        card->setSpriteFrame(lobbyFrame(s.kind == SeatKind::COMPUTER ? "icon_ai_" : "setting_player_", seat));
        // This device's own seat counts as present whatever its flags. A friend who took a seat
        // and lost the connection is not, and fades to 110. An empty seat passes as present
        // because it holds no device, which is why the opacity below tests for it separately.
        const bool present = !holdsDevice(s.kind) || seat == session->mySeat() || (s.taken && s.connected);
        card->setOpacity(s.kind == SeatKind::EMPTY || !present ? kLobbyAbsentOpacity : 255);
        seatMarks[i]->setVisible(s.kind == SeatKind::EMPTY);
        seatCaptions[i]->setString(OroTextManager::text(seatCaptionKey(session->room(), seat, session->mySeat())));
    }

    const bool creator = session->isCreator();
    startButton->setVisible(creator);
    startButton->setEnabled(creator);
    // Start is faded but stays enabled while a start would be refused, so that pressing it can
    // tell the creator why.
    startButton->setOpacity(creator && startRefusalKey(session->room()) != nullptr ? kLobbyAbsentOpacity : 255);
    shareButton->setVisible(inRoom);
    shareButton->setEnabled(inRoom);
    // The creator's row: Invite and Start side by side; a friend's: Invite alone.
    shareButton->setPosition((creator ? 0.3f : 0.5f) * box.width, 0.1f * box.height);
    // Placed even when hidden, so it is already right of centre when this device turns out to be
    // the creator.
    startButton->setPosition(0.7f * box.width, 0.1f * box.height);

    // Word about the link comes first. Only when there is none does the line say what the room
    // waits for, and for a creator who can start it stays empty.
    std::string status = RoomWording::linkText(*session);
    const bool failed = session->link() == LudoNet::Link::FAILED;
    if (status.empty() && inRoom) {
        if (!creator) {
            status = OroTextManager::text("room_wait_creator");
        } else if (startRefusalKey(session->room()) != nullptr) {
            status = OroTextManager::text("room_wait_friends");
        }
    }
    statusLabel->setString(status);
    statusLabel->setTextColor(failed ? kLobbyFailureColor : stage::Color4B::white());
}

void RoomPanel::roomUpdated() {
    // An update that arrives during the pop-out is ignored, so it cannot open the game from a
    // panel being closed.
    if (!isRemoving()) refresh();
}

void RoomPanel::onShare(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    RoomSession* session = RoomSession::getInstance();
    LudoNet::RoomHost* host = LudoNet::roomHost();
    if (!session->inRoom() || host == nullptr) return;
    // A copy of the code, used both in the text and for the link.
    const std::string code = session->room().code;
    std::string text = OroTextManager::text("room_invite_text");
    // The code, then the link (empty where the host has none).
    const auto first = text.find("%s");
    if (first != std::string::npos) text.replace(first, 2, code);
    // The search starts over because the first placeholder is gone by now. "Join %s %s" takes the
    // code, then the link; with an empty link a blank is left at the end, which the loop below
    // trims. A text with a single placeholder carries the code alone.
    const auto second = text.find("%s");
    if (second != std::string::npos) text.replace(second, 2, host->inviteLink(code));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The callback captures nothing of the panel, so the toast can still be shown if the answer
    // comes after the panel has closed.
    host->share(
        text, [](bool done) { OroToastManager::showToastWithPlist(done ? "room_invite_done" : "room_invite_failed"); });
}

void RoomPanel::onStart(stage::Ref*) {
    RoomSession* session = RoomSession::getInstance();
    if (!session->isCreator()) return;
    // Checked here before the session is asked, so a refusal costs no request and the toast names
    // the exact reason.
    if (const char* refusal = startRefusalKey(session->room())) {
        OroSoundEngine::getInstance()->playEffect(kLobbyAlertSound);
        OroToastManager::showToastWithPlist(refusal);
        return;
    }
    OroSoundEngine::getInstance()->playButtonEffect();
    // Only asks for the start. The game scene is opened by refresh() when the room's phase has
    // changed, the same way for the creator as for the friends.
    session->start();
}

void RoomPanel::onClose(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    // A repeated press during the pop-out sounds again but must not leave the room or remove the
    // panel twice.
    if (isRemoving()) return;
    RoomSession* session = RoomSession::getInstance();
    // A room over for good is not kept to return to.
    if (session->link() == LudoNet::Link::FAILED) {
        session->forget();
    } else {
        session->leave();
    }
    removePanel();
}

void RoomPanel::onKeyBackHandle() { onClose(nullptr); }
