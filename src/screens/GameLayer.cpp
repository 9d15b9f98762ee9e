#include "screens/GameLayer.h"

#include <algorithm>
#include <cmath>

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "platform/PlatformHandler.h"
#include "screens/GameOverPanel.h"
#include "screens/HelpPanel.h"
#include "stage/app/director.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroLabelUtils.h"
#include "utils/OroTextManager.h"
#include "utils/OroTools.h"
#include "utils/TextPlate.h"

namespace {
constexpr float kPollSeconds = 0.1f;
// What a person has for each decision in a room; the server counts it from the same moment the board does.
constexpr float kDecisionSeconds = 30.0f;

/// A new game screen of the room, at the next frame: the board being replaced may be mid-callback.
void showRoomAgain() {
    stage::Director::getInstance()->getScheduler().scheduleOnce(
        [](float) {
            if (GameScene* scene = GameScene::createInRoom()) {
                stage::Director::getInstance()->replaceScene(scene);
            } else {
                stage::Director::getInstance()->replaceScene(MenuScene::create());
            }
        },
        nullptr, 0, "GameLayer.roomAgain");
}
}  // namespace

GameLayer* GameLayer::create() { return stage::create<GameLayer>(); }

GameLayer* GameLayer::createInRoom(LudoNet::RoomSession* session) { return stage::create<GameLayer>(session); }

bool GameLayer::init(LudoNet::RoomSession* session) {
    if (session == nullptr || !session->inRoom()) return false;
    room = session;
    return init();
}

// Set in the constructor so that it holds before onEnter decides whether to register the key
// listener.
GameLayer::GameLayer() { listensBackKey = true; }

bool GameLayer::init() {
    if (!BaseLayer::init()) return false;
    const float W = stage::Director::getInstance()->getVisibleSize().width;

    // A room's planes look alike on every device; a local game's follow the setting.
    PlanePiece::setRoomStyle(room != nullptr ? room->room().setup.planeStyle : -1);
    background = createBackground();
    addChild(background);

    board = room != nullptr ? LudoBoard::createForRoom(room) : LudoBoard::create();
    if (board == nullptr) return false;
    if (room != nullptr) {
        board->setWinnerCallback([room = room](int seat) { GameOverPanel::showForRoom(room, seat); });
        board->setLostCallback(showRoomAgain);
    } else {
        board->setWinnerCallback([board = board](int seat) { GameOverPanel::showForBoard(board, seat); });
        board->setSettledCallback([this] { storeGame(); });
    }
    addChild(board);

    addButtons();
    addTurnIndicator(W);
    if (room != nullptr) {
        roomStatus = OroLabelUtils::createLabelWithSizeColorAndOutline("", 0.032f * W, stage::Color4B::white(), 3,
                                                                       stage::Color4B(40, 40, 40, 255), "");
        roomStatus->setAnchorPoint(stage::Vec2(0, 0.5f));
        TextPlate::addUnder(this, roomStatus, TextPlate::kDark, TextPlate::kDarkOpacity);
    }
    layout();
    return true;
}

void GameLayer::layout() {
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    const float W = visible.width;
    const float H = visible.height;
    const stage::EdgeInsets insets = stage::Director::getInstance()->getSafeAreaInsets();
    const bool bannerRoom = PlatformHandler::isCanHoldBanner() && PlatformHandler::isShowBanner();

    placeBackground(background);
    const float boardY = bannerRoom ? 0.6f * H : 0.54f * H;
    board->setPosition(0.5f * W, boardY);
    const float B = board->getContentSize().height;

    // The top row hangs 0.1 W under the top edge: lower on a screen with a notch, and under whatever the device
    // covers there.
    const float drop = std::max(PlatformHandler::isBangsScreen() ? 0.03f * H : 0.0f, insets.top);
    const float topBelowEdge = H - 0.1f * W - drop;
    const float topY = std::max(topBelowEdge, boardY + 0.56f * B);
    // Without a banner the bottom row sits half-way between the safe area's lower edge and the board's.
    const float bottomY = bannerRoom ? boardY - 0.66f * B : (insets.bottom + boardY - 0.5f * B) / 2;

    homeButton->setPosition(0.12f * W, topY);
    soundButton->setPosition(0.88f * W, topY);
    resetButton->setPosition(0.88f * W, bottomY);
    board->setDiceWorldPos(stage::Vec2(0.5f * W, bottomY));
    turnPlaneIcon->setPosition(0.08f * W, bottomY);
    turnLabel->setPosition(0.14f * W, bottomY);
    if (roomStatus != nullptr) roomStatus->setPosition(0.04f * W, bottomY - 0.07f * W);
}

void GameLayer::onVisibleSizeChanged() {
    BaseLayer::onVisibleSizeChanged();
    layout();
}

void GameLayer::addButtons() {
    stage::Menu* menu = stage::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu);

    const struct {
        const char* icon;
        const char* name;
        stage::MenuItem** item;
        void (GameLayer::*handler)(stage::Ref*);
    } icons[] = {
        {"icon_back_fill.png", "home", &homeButton, &GameLayer::onBackHome},
        {"icon_reset_fill.png", "reset", &resetButton, &GameLayer::onReset},
    };
    for (const auto& b : icons) {
        stage::MenuItem* item = GameLogic::createIconLightBtn("btn_green.png", "btn_green_light.png", b.icon, "");
        auto handler = b.handler;
        item->setCallback([this, handler](stage::Ref* sender) { (this->*handler)(sender); });
        item->setName(b.name);
        menu->addChild(item);
        *b.item = item;
    }

    stage::MenuItemToggle* sound = GameLogic::createSoundBtn("btn_green.png", "btn_green_light.png",
                                                             "sound_on_fill.png", "sound_off_fill.png", "", "");
    sound->setCallback([this](stage::Ref* sender) { onSound(sender); });
    sound->setName("sound");
    menu->addChild(sound);
    sound->setSelectedIndex(OroSoundEngine::getInstance()->isSoundEnable() ? 0 : 1);
    soundButton = sound;
}

void GameLayer::addTurnIndicator(float W) {
    turnPlaneIcon = stage::Sprite::createWithSpriteFrameName("game_plane_0_0.png");
    addChild(turnPlaneIcon);

    turnLabel = OroLabelUtils::createLabelWithSizeColorAndOutline("", 0.045f * W, LudoBoard::SEAT_COLORS[0], 4,
                                                                  stage::Color4B(255, 255, 255, 255), "");
    turnLabel->setAnchorPoint(stage::Vec2(0, 0.5f));  // the text grows to the right
    // The seats' colours and the white outline melt into the sky: a dark plate carries them.
    TextPlate::addUnder(this, turnLabel, TextPlate::kDark, TextPlate::kDarkOpacity);
}

void GameLayer::onEnter() {
    BaseLayer::onEnter();
    if (room != nullptr) room->setListener(this);
    // A room's game does not wait for the tutorial: its clock runs.
    if (room == nullptr) scheduleOnce([this](float dt) { checkGuide(dt); }, kPollSeconds, "checkGuide");
    schedule([this](float dt) { gameLoop(dt); }, kPollSeconds, "gameLoop");
}

void GameLayer::onExit() {
    unschedule("gameLoop");
    if (room != nullptr && room->listener() == this) room->setListener(nullptr);
    // The program's end ends the scene too (a closed window, a signal): what is stored here is flushed after.
    storeGame();
    BaseLayer::onExit();
}

void GameLayer::storeGame() {
    if (room != nullptr) return;  // the server keeps a room's game
    GameData::getInstance()->setInCompleteGame(board->getBoardData(), board->getDiceState());
}

// Runs once per entry, but shows the tutorial only until the guided flag is set.
void GameLayer::checkGuide(float) {
    GameData* data = GameData::getInstance();
    if (data->getIsGuided()) return;
    if (HelpPanel* help = HelpPanel::create()) help->showPanel();
    // Stored at once: closing the application while the tutorial shows must not bring it back.
    data->setIsGuided(true);
    data->saveData();
}

void GameLayer::gameLoop(float) {
    setCurPlayer(board->getCurPlayerIndex());
    if (roomStatus != nullptr) {
        const std::string text = roomStatusText();
        if (text != roomStatus->getString()) roomStatus->setString(text);
    }
}

std::string GameLayer::roomStatusText() const {
    if (room->link() == LudoNet::Link::RETRYING) return OroTextManager::text("room_reconnecting");
    if (room->link() == LudoNet::Link::FAILED) return OroTextManager::text("failure_gone");
    const int seat = board->getCurPlayerIndex();
    if (!room->inRoom() || seat < 0 || seat >= LudoRules::SEATS) return "";
    // A finished game waits for nobody: no clock under the game-over panel.
    if (room->room().phase == LudoNet::RoomPhase::OVER) return "";
    const LudoServer::SeatView& view = room->room().seats[static_cast<std::size_t>(seat)];
    const bool human = view.kind == LudoNet::SeatKind::PERSON || view.kind == LudoNet::SeatKind::FRIEND;
    if (!human) return "";
    if (view.standIn) return OroTextManager::text("room_stand_in");
    if (!view.connected) return OroTextManager::text("room_offline");
    if (board->restSeconds() < 0) return "";
    const int left = static_cast<int>(std::ceil(std::max(0.0f, kDecisionSeconds - board->restSeconds())));
    std::string text = OroTextManager::text("room_seconds_left");
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(left));
    return text;
}

void GameLayer::roomUpdated() {
    board->roomChanged();
    gameLoop(0);
}

void GameLayer::moveReceived(const LudoNet::Change& change) { board->moveArrived(change); }

void GameLayer::gameReplaced() { showRoomAgain(); }

void GameLayer::setCurPlayer(int seat) {
    // The board answers -1 before its first turn; nothing past the four seats names a colour either.
    if (seat < 0 || seat >= LudoRules::SEATS || seat == curPlayer) return;
    curPlayer = seat;
    turnPlaneIcon->setSpriteFrame(PlanePiece::pictureName(seat));
    const bool mine = room != nullptr && seat == room->mySeat();
    turnLabel->setString(OroTextManager::text(mine ? std::string("room_your_turn")
                                                   : OroTools::oroFormat("turn_seat_%d", seat)));
    turnLabel->setTextColor(LudoBoard::SEAT_COLORS[seat]);
}

void GameLayer::onBackHome(stage::Ref*) {
    OroSoundEngine::getInstance()->playButtonEffect();
    storeGame();
    // The others play on; the computer plays this seat until the menu's way back to the room is taken.
    if (room != nullptr) room->leave();
    stage::Director::getInstance()->replaceScene(MenuScene::create());
}

void GameLayer::onReset(stage::Ref*) { OroSoundEngine::getInstance()->playButtonEffect(); }

void GameLayer::onSound(stage::Ref* sender) {
    OroSoundEngine::getInstance()->playButtonEffect();
    auto* toggle = dynamic_cast<stage::MenuItemToggle*>(sender);
    // Only index 1 turns the sound off; a sender that is not a toggle turns it on. The button
    // sound above is requested under the previous setting.
    OroSoundEngine::getInstance()->setSoundEnable(toggle == nullptr || toggle->getSelectedIndex() != 1);
}

// The handler ignores its sender, so null is fine here.
void GameLayer::onLayerKeyBack() { onBackHome(nullptr); }
