#include "screens/MenuLayer.h"

#include <string>
#include <vector>

#include "app/GameScene.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/BoardText.h"
#include "game/RandomDice.h"
#include "net/RoomSession.h"
#include "platform/PlatformHandler.h"
#include "screens/ConfirmPanel.h"
#include "screens/FriendsPanel.h"
#include "screens/HelpPanel.h"
#include "screens/JoinPanel.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "stage/action/action.h"
#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/scene/sprite.h"
#include "stage/ui/menu.h"
#include "utils/GameLogic.h"
#include "utils/OroTextManager.h"

namespace {
void playButtonSound() { OroSoundEngine::getInstance()->playButtonEffect(); }

void openSettings() {
    if (SettingPanel* settings = SettingPanel::create()) settings->showPanel();
}
}  // namespace

MenuLayer* MenuLayer::create() { return stage::create<MenuLayer>(); }

// Set in the constructor so that it already holds when init and the later entry to the screen run.
MenuLayer::MenuLayer() { listensBackKey = true; }

bool MenuLayer::init() {
    if (!BaseLayer::init()) return false;
    // Only the height follows the window: the design keeps the width, so what depends on W alone is fixed.
    const float W = stage::Director::getInstance()->getVisibleSize().width;

    background = createBackground();
    addChild(background);

    // The title plane bobs a tenth of its height up and down, resting a second between, on a mount that the
    // layout places.
    titleMount = stage::Node::create();
    addChild(titleMount);
    stage::Sprite* titlePlane = stage::Sprite::createWithSpriteFrameName("plane2.png");
    titleMount->addChild(titlePlane);
    const float ph = titlePlane->getContentSize().height;
    titlePlane->runAction(stage::RepeatForever::create(
        stage::Sequence::create({stage::DelayTime::create(1), stage::MoveBy::create(1, stage::Vec2(0, 0.1f * ph)),
                                 stage::MoveBy::create(1, stage::Vec2(0, -0.1f * ph))})));

    // Every 5.5 s a small plane crosses from below the right edge to beyond the left one, with a launch sound.
    const stage::Vec2 launchPoint(1.5f * W, -0.2f * W);
    stage::Sprite* flyingPlane = stage::Sprite::createWithSpriteFrameName("plane2.png");
    flyingPlane->setPosition(launchPoint);
    flyingPlane->setScale(0.3f);
    addChild(flyingPlane);
    auto launch = [flyingPlane, launchPoint] {
        flyingPlane->setPosition(launchPoint);
        OroSoundEngine::getInstance()->playEffect("sounds/effect_launch.mp3");
    };
    flyingPlane->runAction(stage::RepeatForever::create(stage::Sequence::create(
        {stage::CallFunc::create(launch), stage::MoveTo::create(1.5f, stage::Vec2(-0.5f * W, 0.95f * W)),
         stage::DelayTime::create(4)})));

    stage::Menu* startMenu = stage::Menu::create();
    startMenu->setPosition(0, 0);
    addChild(startMenu);
    startButton = GameLogic::createIconLightBtn("btn_start.png", "btn_start_light.png", "icon_start.png", "");
    startButton->setCallback([this](stage::Ref* sender) { onStart(sender); });
    startButton->setName("start");
    startMenu->addChild(startButton);

    // Offered only where a room can be had: a button that can only say "no server" would be a dead end, and
    // without a server the menu stays as it always was.
    if (LudoNet::roomHost() != nullptr && LudoNet::RoomSession::getInstance()->available()) {
        friendsButton = GameLogic::createIconLightBtn("btn_green.png", "btn_green_light.png", "icon_friends_fill.png",
                                                      OroTextManager::text("str_friends"));
        friendsButton->setCallback([this](stage::Ref* sender) { onFriends(sender); });
        friendsButton->setName("friends");
        startMenu->addChild(friendsButton);
    }
    // An invite link opens the game straight into joining its room, once, when the menu is on screen; the room this
    // device already has a seat in (the invite's page reloaded), or one a run ended under without leaving it, is
    // gone back to at once.
    if (LudoNet::roomHost() != nullptr) {
        LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
        const std::string invite = LudoNet::roomHost()->takeInvite();
        const bool seated = session->available() && session->hasSavedRoom() && session->link() == LudoNet::Link::IDLE;
        if (seated && (invite == session->savedRoomCode() || (invite.empty() && !session->savedRoomLeft()))) {
            scheduleOnce(
                [](float) {
                    LudoNet::RoomSession::getInstance()->resumeSaved();
                    if (RoomPanel* room = RoomPanel::create()) room->showPanel();
                },
                0, "rejoin");
        } else if (!invite.empty()) {
            scheduleOnce(
                [invite](float) {
                    if (JoinPanel* join = JoinPanel::createJoining(invite)) join->showPanel();
                },
                0, "invite");
        }
    }

    initBottomBtns();
    layout();

    RandomDice::reseed();     // a seed given for a replay takes effect here; else the dice goes on as it is
    GameData::getInstance();  // loads the stored data on first use
    return true;
}

void MenuLayer::layout() {
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    const float W = visible.width;
    const float H = visible.height;
    placeBackground(background);
    titleMount->setPosition(0.7f * W, 0.7f * H);
    startButton->setPosition(0.5f * W, 0.46f * H);
    if (friendsButton != nullptr) {
        const float startRight = 0.5f * W + 0.5f * startButton->getContentSize().width;
        friendsButton->setPosition(0.5f * (startRight + W), 0.46f * H);
    }
    // Clear of what the device covers at the bottom (a home indicator).
    const float bottomInset = stage::Director::getInstance()->getSafeAreaInsets().bottom;
    bottomMenu->setPosition(0.5f * W, bottomInset + 0.8f * bottomButtonHeight);
}

void MenuLayer::onVisibleSizeChanged() {
    BaseLayer::onVisibleSizeChanged();
    layout();
}

void MenuLayer::initBottomBtns() {
    const float W = stage::Director::getInstance()->getVisibleSize().width;
    OroTextManager* texts = OroTextManager::getInstance();
    const bool showRate = PlatformHandler::isShowRateGameBtn();
    const bool showAbout = PlatformHandler::isShowAboutBtn();
    const bool showMore = PlatformHandler::isShowMoreGameBtn();

    struct Button {
        bool shown;
        const char* icon;
        const char* caption;
        const char* name;
        void (MenuLayer::*handler)(stage::Ref*);
    };
    const Button table[] = {
        {showRate, "icon_rate_fill.png", "str_rate", "rate", &MenuLayer::onRate},
        {true, "icon_help_fill.png", "str_help", "help", &MenuLayer::onHelp},
        {showAbout, "icon_info_fill.png", "str_about", "about", &MenuLayer::onAbout},
        {showMore, "icon_more_fill.png", "str_more", "more", &MenuLayer::onMore},
    };

    stage::MenuItemToggle* sound =
        GameLogic::createSoundBtn("btn_green.png", "btn_green_light.png", "sound_on_fill.png", "sound_off_fill.png",
                                  texts->getStringByName("str_sound_on"), texts->getStringByName("str_sound_off"));
    sound->setCallback([this](stage::Ref* sender) { onSound(sender); });
    sound->setName("sound");
    sound->setSelectedIndex(OroSoundEngine::getInstance()->isSoundEnable() ? 0 : 1);

    std::vector<stage::MenuItem*> row{sound};
    for (const Button& b : table) {
        if (!b.shown) continue;
        stage::MenuItem* item = GameLogic::createIconLightBtn("btn_green.png", "btn_green_light.png", b.icon,
                                                              texts->getStringByName(b.caption));
        auto handler = b.handler;
        item->setCallback([this, handler](stage::Ref* sender) { (this->*handler)(sender); });
        item->setName(b.name);
        row.push_back(item);
    }

    const stage::Size button = sound->getContentSize();
    const auto n = static_cast<float>(row.size());
    stage::Menu* bottom = stage::Menu::create();
    bottomMenu = bottom;
    bottomButtonHeight = button.height;  // the layout puts the row 0.8 of it above the window's safe bottom
    bottom->setName("bottomMenu");
    for (stage::MenuItem* item : row) bottom->addChild(item);
    // Items as wide as the sound switch leave the same gap at both screen edges as between neighbours.
    bottom->alignItemsHorizontallyWithPadding((W - n * button.width) / (n + 1));
    addChild(bottom);
}

void MenuLayer::onStart(stage::Ref*) {
    playButtonSound();
    LudoNet::RoomSession* session = LudoNet::RoomSession::getInstance();
    if (LudoNet::roomHost() != nullptr && session->available() && session->hasSavedRoom()) {
        askAboutSavedRoom();
        return;
    }
    startLocal();
}

void MenuLayer::askAboutSavedRoom() {
    ConfirmPanel* question = ConfirmPanel::create("room_back", "room_forget");
    if (question == nullptr) return;
    question->setMessage(OroTextManager::text("room_back_question"));
    question->setConfirmCallback([] {
        LudoNet::RoomSession::getInstance()->resumeSaved();
        // The lobby waits for the room's phase: it opens the game itself when the room is playing.
        if (RoomPanel* room = RoomPanel::create()) room->showPanel();
    });
    question->setCancelCallback([] {
        LudoNet::RoomSession::getInstance()->forget();
        startLocal();
    });
    question->showPanel();
}

void MenuLayer::onFriends(stage::Ref*) {
    playButtonSound();
    if (FriendsPanel* friends = FriendsPanel::create()) friends->showPanel();
}

void MenuLayer::startLocal() {
    GameData* data = GameData::getInstance();
    // A store that could not be read before is tried again: the game it holds is offered as soon as it can be.
    data->refresh();
    // Only what the board will resume is offered; the board would discard anything else in the same way.
    if (data->isExistIncompleteGame() && !parseBoardText(data->getInCompleteGame())) {
        stage::log("MenuLayer: the stored unfinished game cannot be resumed; it is discarded");
        data->cleanIncompleteGame();
    }
    if (!data->isExistIncompleteGame()) {
        openSettings();
        return;
    }
    askAboutIncompleteGame();
}

void MenuLayer::askAboutIncompleteGame() {
    GameData::getInstance()->markIncompleteGameOffered();
    const std::string message = OroTextManager::getInstance()->getStringByName("str_continue_game");
    ConfirmPanel* question = ConfirmPanel::create("str_continue", "str_renew");
    if (question == nullptr) return;
    question->setMessage(message);
    // The stored game is left in place here, since it is what the new scene's board resumes from.
    question->setConfirmCallback([] { stage::Director::getInstance()->replaceScene(GameScene::create()); });
    question->setCancelCallback([] {
        // Cleared before the settings open, so a declined game is gone even if the player then
        // leaves the settings without starting.
        GameData::getInstance()->cleanIncompleteGame();
        openSettings();
    });
    question->showPanel();
}

void MenuLayer::onRate(stage::Ref*) {
    playButtonSound();
    PlatformHandler::rateGame();
}

void MenuLayer::onHelp(stage::Ref*) {
    playButtonSound();
    if (HelpPanel* help = HelpPanel::create()) help->showPanel();
}

void MenuLayer::onAbout(stage::Ref*) {
    playButtonSound();
    PlatformHandler::showAbout();
}

void MenuLayer::onMore(stage::Ref*) {
    playButtonSound();
    PlatformHandler::showMoreGame();
}

void MenuLayer::onSound(stage::Ref* sender) {
    // Played before the setting changes, so the click is requested under the old state of the
    // switch.
    playButtonSound();
    auto* toggle = dynamic_cast<stage::MenuItemToggle*>(sender);
    // The switch has already moved on when this runs: index 1 gives false and index 0 gives true.
    // A sender that is not a toggle, or a null one, turns the sound on.
    OroSoundEngine::getInstance()->setSoundEnable(toggle == nullptr || toggle->getSelectedIndex() != 1);
}

// There is no screen to go back to from the menu, so the key is passed to the host's exit view.
void MenuLayer::onLayerKeyBack() { PlatformHandler::showExitView(); }
