// The flow between the screens as a player drives it: touches where the widgets stand and the back key, on the
// virtual clock. Menu -> settings -> game -> home -> continue or start afresh, the back-key chain at every step,
// the first game's tutorial, and the buttons of both screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/MenuScene.h"
#include "game/LudoBoard.h"
#include "screen_fixture.h"
#include "screens/BaseLayer.h"
#include "screens/ConfirmPanel.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/HelpPanel.h"
#include "screens/MenuLayer.h"
#include "screens/SettingPanel.h"
#include "stage/scene/label.h"
#include "stage/scene/sprite.h"

namespace screens_test {
namespace {

// The helpers look layers and panels up afresh at each call, since a scene change replaces them
// and a kept pointer would be stale. An ASSERT inside a void helper returns from that helper
// alone, so the test body runs on after it fails; tests that go on to use a layer or panel mostly
// assert it again themselves.
class FlowTest : public ScreenTest {
protected:
    /// Boots to the menu with the tutorial already seen, so that a game screen opens bare.
    void bootToMenu(bool tutorialSeen = true) {
        registerHost();
        if (tutorialSeen) {
            // Set and saved ahead of start(), so the flag is in place before the first screen is
            // built and no HelpPanel opens over the game and takes the touches meant for it.
            GameData::getInstance()->setIsGuided(true);
            GameData::getInstance()->saveData();
        }
        start();
        ASSERT_NE(layer<MenuLayer>(), nullptr);
        host->advance(0.1);
    }

    // The button is found by place, not by name: the item nearest to the expected point must lie
    // less than one unit from it. On a 640 x 960 view, for example, that point is (320, 441.6).
    // The nearest item is returned even when the check fails, so a moved button shows as a failed
    // expectation while the test still runs.
    stage::MenuItem* startButton() {
        const stage::Size v = visible();
        auto [item, distance] = itemNearest(layer<MenuLayer>(), stage::Vec2(0.5f * v.width, 0.46f * v.height));
        EXPECT_LT(distance, 1.0f) << "the start button stands at (0.5 W, 0.46 H)";
        return item;
    }

    // The cast gives null both when nothing bears the name and when the node is not a menu item.
    // The failure prints the name, and the null goes on to the caller.
    stage::MenuItem* gameButton(const char* name) {
        auto* item = dynamic_cast<stage::MenuItem*>(findNamed(layer<GameLayer>(), name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    /// Start on the menu, with whatever the store holds: the settings or the question opens.
    void pressStart() {
        tapNode(startButton());
        settle();
    }

    // Both presses aim at a fraction of the panel, with y counted upwards: OK is at the bottom
    // centre, close near the top right corner. They act on whichever panel is found, so the
    // settings must be the open one.
    void pressOk() { tapPanelItem(panel(), 0.5f, 0.1f); }
    void pressSettingsClose() { tapPanelItem(panel(), 0.93f, 0.95f); }

    /// The question's buttons: confirm on the left, cancel on the right.
    void answerQuestion(bool confirm) {
        auto* question = panel<ConfirmPanel>();
        ASSERT_NE(question, nullptr);
        // Tree order does not tell which button stands on which side, so the items are sorted by
        // their x. The count is asserted first because items[0] and items[1] are both read below.
        std::vector<stage::MenuItem*> items = menuItemsIn(question);
        ASSERT_EQ(items.size(), 2u);
        std::sort(items.begin(), items.end(),
                  [](stage::MenuItem* a, stage::MenuItem* b) { return centreOf(a).x < centreOf(b).x; });
        tapNode(confirm ? items[0] : items[1]);
    }

    /// From the menu: a new game of two computer seats (green switched from person to computer, yellow already
    /// the computer), which then plays itself.
    void startComputerGame() {
        // This needs a store without an unfinished game. With one, start opens the question
        // instead and the settings assertion below fails.
        pressStart();
        auto* settings = panel<SettingPanel>();
        ASSERT_NE(settings, nullptr);
        // The toggles are indexed by seat, 0 green, 1 red, 2 yellow, 3 blue, and their states are
        // 0 person, 1 computer, 2 empty. One tap moves green from 0 to 1.
        tapNode(settings->getPlayerToggles()[0].get());
        ASSERT_EQ(settings->getPlayerToggles()[0]->getSelectedIndex(), 1u);
        pressOk();
        ASSERT_NE(layer<GameLayer>(), nullptr);
    }

    /// Lets the computers play until a plane stands on a square (the board text is no longer empty).
    std::string playUntilAPlaneIsOut() {
        LudoBoard* board = layer<GameLayer>()->getBoard();
        // At most 600 steps of 0.5 s, which is 300 s of virtual time. The loop ends at the first
        // text that is not empty. The computers play on whenever the clock runs, so the returned
        // text soon goes out of date; tests that compare boards read it again at the moment of
        // leaving.
        for (int i = 0; i < 600 && board->getBoardData().empty(); ++i) host->advance(0.5);
        EXPECT_FALSE(board->getBoardData().empty()) << "no plane took off in five minutes of play";
        return board->getBoardData();
    }

    /// What the store file holds under `key`, read through a second connection (what a restart would find).
    std::string storedString(const char* key) {
        // Reading the file rather than asking GameData shows that a value was really written, not
        // just held in memory.
        stage::UserStore disk;
        disk.openFile(storePath);
        return disk.getStringForKey(key);
    }
    bool storedBool(const char* key) {
        stage::UserStore disk;
        disk.openFile(storePath);
        // A missing key reads as false, so an expectation of true cannot pass merely because
        // nothing was stored.
        return disk.getBoolForKey(key, false);
    }
};

TEST_F(FlowTest, StartWithoutAStoredGameOpensTheSettingsAndOkStartsTheChosenSeats) {
    bootToMenu();
    // A stored game would make start ask its question first, and the settings would not open
    // directly.
    ASSERT_FALSE(GameData::getInstance()->isExistIncompleteGame());
    pressStart();
    auto* settings = panel<SettingPanel>();
    ASSERT_NE(settings, nullptr) << "the settings open directly";
    // The panel hangs on the scene itself, beside the menu layer and not inside it.
    EXPECT_EQ(settings->getParent(), scene());
    EXPECT_EQ(settings->getLocalZOrder(), 900);

    // Red from empty to person: three seats play.
    tapNode(settings->getPlayerToggles()[1].get());
    // Red starts at 2, empty, and the tap wraps it round to 0, person.
    ASSERT_EQ(settings->getPlayerToggles()[1]->getSelectedIndex(), 0u);
    pressOk();

    ASSERT_NE(dynamic_cast<GameScene*>(scene()), nullptr);
    LudoBoard* board = layer<GameLayer>()->getBoard();
    ASSERT_NE(board, nullptr);
    const int expected[4] = {0, 0, 1, 2};  // green person, red person, yellow computer, blue empty
    for (int seat = 0; seat < 4; ++seat) {
        // The choice is checked in both places: GameData, which the settings fill, and the board,
        // which must have taken its seats from there.
        EXPECT_EQ(GameData::getInstance()->getPlayerType(seat), expected[seat]) << "seat " << seat;
        EXPECT_EQ(board->getPlayerType(seat), expected[seat]) << "seat " << seat;
    }
    EXPECT_EQ(storedBool("isHaveSaveData"), true) << "OK saved the settings";
}

TEST_F(FlowTest, HomeStoresTheGameAndContinueResumesExactlyThatBoard) {
    bootToMenu();
    startComputerGame();
    playUntilAPlaneIsOut();

    stage::MenuItem* home = gameButton("home");
    LudoBoard* board = layer<GameLayer>()->getBoard();
    // The touch is split in two so that the board can be read between its halves. The frame after
    // the press may still let the computers move, and the text must be the one that stands when
    // the lift stores the game.
    host->touchDown(centreOf(home));
    host->frame();
    const std::string text = board->getBoardData();  // what the board holds as the finger lifts
    // The lift itself changes the scene, so the old board must not be read from here on.
    host->touchUp(centreOf(home));
    ASSERT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_EQ(GameData::getInstance()->getInCompleteGame(), text);
    EXPECT_EQ(storedString(data_InCompleteGame), text) << "the whole record is written at once";
    host->advance(0.1);

    pressStart();
    auto* question = panel<ConfirmPanel>();
    ASSERT_NE(question, nullptr) << "a stored game makes start ask first";
    EXPECT_EQ(question->getMessageLabel()->getString(),
              OroTextManager::getInstance()->getStringByName("str_continue_game"));
    answerQuestion(true);

    ASSERT_NE(dynamic_cast<GameScene*>(scene()), nullptr);
    // The layer is fetched again because this is a new board. It is compared without settling
    // first, as the computer seats play on by themselves and would change the text.
    EXPECT_EQ(layer<GameLayer>()->getBoard()->getBoardData(), text);
}

TEST_F(FlowTest, StartAfreshClearsTheStoredGameBeforeTheSettingsOpen) {
    bootToMenu();
    startComputerGame();
    playUntilAPlaneIsOut();
    tapNode(gameButton("home"));
    ASSERT_TRUE(GameData::getInstance()->isExistIncompleteGame());

    pressStart();
    // Cancel means starting afresh here. The record must be gone right after the tap, before the
    // panels have settled.
    answerQuestion(false);
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame());
    EXPECT_EQ(storedString(data_InCompleteGame), "");
    settle();
    ASSERT_EQ(panelCount(), 1) << "the question has popped out";
    ASSERT_NE(panel<SettingPanel>(), nullptr);

    // Closing the settings without OK leaves nothing to continue: the next start opens the settings directly.
    pressSettingsClose();
    settle();
    EXPECT_EQ(panelCount(), 0);
    pressStart();
    EXPECT_NE(panel<SettingPanel>(), nullptr);
    EXPECT_EQ(panelCount(), 1);
}

TEST_F(FlowTest, LeavingBeforeAnyTakeOffLeavesNothingToContinue) {
    bootToMenu();
    pressStart();
    pressOk();  // green person against yellow computer: green has not rolled yet
    ASSERT_NE(layer<GameLayer>(), nullptr);
    // The text stays empty until a plane stands on a square, so leaving now has nothing worth
    // storing and the next start goes straight to the settings.
    ASSERT_EQ(layer<GameLayer>()->getBoard()->getBoardData(), "");
    tapNode(gameButton("home"));
    ASSERT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame());
    pressStart();
    EXPECT_NE(panel<SettingPanel>(), nullptr);
}

// ---- The back-key chain ----

using BackKeyTest = FlowTest;

TEST_F(BackKeyTest, OnTheMenuAsksTheHostForItsExitView) {
    bootToMenu();
    stage::Scene* menu = scene();
    host->back();
    host->frame();
    EXPECT_EQ(calls.exitView, 1);
    EXPECT_EQ(scene(), menu);
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(BackKeyTest, OnlyAPressedBackKeyCounts) {
    bootToMenu();
    // The key acts on its release. The calls that follow show that neither the press nor the
    // release of another key reaches the host, and that the release of Back then counts exactly
    // once.
    host->pressKey(stage::KeyCode::Back);  // the press alone does nothing
    host->pressKey(stage::KeyCode::Menu);
    host->releaseKey(stage::KeyCode::Menu);
    host->releaseKey(stage::KeyCode::Enter);
    EXPECT_EQ(calls.exitView, 0);
    host->releaseKey(stage::KeyCode::Back);
    EXPECT_EQ(calls.exitView, 1);
}

TEST_F(BackKeyTest, ClosesTheSettingsLikeTheirCloseButton) {
    bootToMenu();
    pressStart();
    ASSERT_NE(panel<SettingPanel>(), nullptr);
    host->back();
    settle();
    EXPECT_EQ(panelCount(), 0);
    EXPECT_EQ(calls.exitView, 0) << "the menu beneath does not hear it";
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
}

TEST_F(BackKeyTest, ClosesTheHelpOpenedFromTheMenu) {
    bootToMenu();
    tapNode(findNamed(layer<MenuLayer>(), "help"));
    settle();
    ASSERT_NE(panel<HelpPanel>(), nullptr);
    host->back();
    settle();
    EXPECT_EQ(panelCount(), 0);
    EXPECT_EQ(calls.exitView, 0);
}

TEST_F(BackKeyTest, OnTheQuestionClosesItAndKeepsTheGame) {
    bootToMenu();
    startComputerGame();
    playUntilAPlaneIsOut();
    tapNode(gameButton("home"));
    // Kept to show later that backing out of the question is neither of its answers: confirming
    // would open the game, cancelling would clear this record.
    const std::string stored = GameData::getInstance()->getInCompleteGame();
    ASSERT_FALSE(stored.empty());
    pressStart();
    ASSERT_NE(panel<ConfirmPanel>(), nullptr);

    host->back();
    settle();
    EXPECT_EQ(panelCount(), 0) << "the question is gone and nothing opens in its place";
    EXPECT_EQ(GameData::getInstance()->getInCompleteGame(), stored);
    EXPECT_EQ(calls.exitView, 0);
    pressStart();
    EXPECT_NE(panel<ConfirmPanel>(), nullptr) << "the game is offered again";
}

TEST_F(BackKeyTest, OnTheGameStoresItAndGoesHome) {
    bootToMenu();
    startComputerGame();
    playUntilAPlaneIsOut();
    LudoBoard* board = layer<GameLayer>()->getBoard();
    // Press and release are sent apart so that the text can be read just before the release stores
    // the game and leaves.
    host->pressKey(stage::KeyCode::Back);
    const std::string now = board->getBoardData();
    host->releaseKey(stage::KeyCode::Back);
    ASSERT_NE(dynamic_cast<MenuScene*>(scene()), nullptr);
    EXPECT_FALSE(now.empty());
    EXPECT_EQ(GameData::getInstance()->getInCompleteGame(), now);
    EXPECT_EQ(storedString(data_InCompleteGame), now);
    EXPECT_EQ(calls.exitView, 0) << "the new menu does not hear the same key";
}

TEST_F(BackKeyTest, ClosesOnlyTheTutorialOverTheGame) {
    bootToMenu(false);
    pressStart();
    pressOk();
    stage::Scene* game = scene();
    // Twice the 0.1 s after which the tutorial opens, so it is certain to be there.
    host->advance(0.2);
    ASSERT_NE(panel<HelpPanel>(), nullptr);
    host->back();
    settle();
    EXPECT_EQ(scene(), game) << "the game is not left";
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(BackKeyTest, OnTheGameOverPanelRestarts) {
    bootToMenu();
    startComputerGame();
    stage::Scene* game = scene();
    LudoBoard* board = layer<GameLayer>()->getBoard();
    // Called directly, which spares the test from playing a whole game to its end.
    board->showGameOver(2);
    host->frame();
    ASSERT_NE(panel<GameOverPanel>(), nullptr);
    EXPECT_EQ(calls.interstitial, 1);

    host->back();
    settle();
    EXPECT_EQ(scene(), game) << "restart stays in the game scene";
    EXPECT_EQ(panelCount(), 0);
    EXPECT_EQ(board->getBoardData(), "") << "every plane is back in its park";
}

TEST_F(BackKeyTest, TwoPanelsAtOnceTheFirstAddedAnswers) {
    bootToMenu();
    pressStart();
    auto* settings = panel<SettingPanel>();
    ASSERT_NE(settings, nullptr);
    HelpPanel* help = HelpPanel::create();
    ASSERT_NE(help, nullptr);
    // Shown while the settings are still open, so the scene holds two panels with the settings
    // added first.
    help->showPanel();
    settle();
    host->back();
    // Checked without settling: panels take time to pop out, and once that is over the settings
    // pointer could no longer be used.
    EXPECT_TRUE(settings->isRemoving());
    EXPECT_FALSE(help->isRemoving());
}

TEST_F(BackKeyTest, APlainBaseLayerNeverListensNorDoesALayerThatLeft) {
    bootToMenu();
    stage::Scene* bare = stage::Scene::create();
    BaseLayer* plain = BaseLayer::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isListensBackKey());
    bare->addChild(plain);
    stage::Director::getInstance()->replaceScene(bare);
    host->frame();
    // Zero listeners proves both halves at once, as either layer would have left one behind.
    EXPECT_EQ(stage::Director::getInstance()->getEventDispatcher().listenerCount(), 0u)
        << "the menu layer took its key listener away when it left; the plain layer installed none";
    HelpPanel* help = HelpPanel::create();
    ASSERT_NE(help, nullptr);
    help->showPanel();
    settle();
    host->back();
    // The panel installs no listener of its own: it closes on the back key only when a listening
    // layer beneath hands the key over.
    EXPECT_FALSE(help->isRemoving()) << "no layer here passes the key on, not even to a panel";
    EXPECT_EQ(calls.exitView, 0) << "the menu's listener went with the menu";
}

// ---- The first game's tutorial ----

TEST_F(FlowTest, TheFirstGameEverOpensTheTutorialAfterATenthOfASecondAndNeverAgain) {
    bootToMenu(false);
    pressStart();
    // Tapped straight through the host, without the settling of the other helpers, because the
    // loop below counts frames from the moment the game scene enters.
    host->tap(pointIn(panel()->getPanelBody(), 0.5f, 0.1f));  // OK: the game scene enters as the finger lifts
    ASSERT_NE(layer<GameLayer>(), nullptr);
    // The tutorial is due on the fifth frame, so the first four must show no panel. The count
    // hangs on the host's frame step and changes with it.
    for (int frame = 1; frame <= 4; ++frame) {
        host->frame();
        EXPECT_EQ(panelCount(), 0) << "frame " << frame;
    }
    host->frame();
    EXPECT_NE(panel<HelpPanel>(), nullptr) << "0.1 s after the game screen appeared";
    EXPECT_TRUE(GameData::getInstance()->getIsGuided());
    EXPECT_TRUE(storedBool(data_IsGuided)) << "stored at once, while the tutorial shows";

    host->back();
    settle();
    tapNode(gameButton("home"));
    pressStart();
    pressOk();
    // Ten times the tutorial's delay, long enough for a second opening to show if there were one.
    host->advance(1.0);
    EXPECT_EQ(panelCount(), 0) << "the tutorial opens by itself only once";

    // Nor after a restart of the application.
    GameData::releaseInstance();
    // With the GameData instance released, the next one has to get the guided flag from the store,
    // as after a real restart.
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->frame();
    pressStart();
    pressOk();
    host->advance(1.0);
    EXPECT_EQ(panelCount(), 0);
}

// ---- The game screen's own widgets ----

TEST_F(FlowTest, TurnIndicatorFollowsTheBoard) {
    bootToMenu();
    // A style other than 0 tells the two states of the icon apart: it shows game_plane_0_0.png
    // until the first poll, then the seat's plane in style 2, such as game_plane_1_2.png for seat
    // 1.
    GameData::getInstance()->setPlaneStyle(2);
    pressStart();
    pressOk();
    GameLayer* game = layer<GameLayer>();
    ASSERT_NE(game, nullptr);
    stage::SpriteFrameCache* frames = stage::SpriteFrameCache::getInstance();
    EXPECT_EQ(game->getCurPlayer(), -1);
    EXPECT_TRUE(game->getTurnPlaneIcon()->isFrameDisplayed(frames->getSpriteFrameByName("game_plane_0_0.png")));
    EXPECT_EQ(game->getTurnLabel()->getString(), "") << "before the first poll";

    host->advance(0.2);
    const int seat = game->getBoard()->getCurPlayerIndex();
    // Asserted because the seat indexes SEAT_COLORS below, and -1 would read outside it.
    ASSERT_GE(seat, 0);
    EXPECT_EQ(game->getCurPlayer(), seat);
    EXPECT_TRUE(game->getTurnPlaneIcon()->isFrameDisplayed(
        frames->getSpriteFrameByName("game_plane_" + std::to_string(seat) + "_2.png")));
    EXPECT_EQ(game->getTurnLabel()->getString(),
              OroTextManager::getInstance()->getStringByName("turn_seat_" + std::to_string(seat)));
    EXPECT_FALSE(game->getTurnLabel()->getString().empty());
    EXPECT_EQ(game->getTurnLabel()->getTextColor(), LudoBoard::SEAT_COLORS[seat]);
    EXPECT_EQ(game->getTurnLabel()->getOutlineColor(), stage::Color4B::white());

    // A negative seat, or the seat shown, leaves the indicator alone.
    game->setCurPlayer(-1);
    EXPECT_EQ(game->getCurPlayer(), seat);
    // Two seats on is always another seat: 0 gives 2, and 3 gives 1. The colour is read at once,
    // before a later poll can bring back the board's own seat.
    game->setCurPlayer((seat + 2) % 4);
    EXPECT_EQ(game->getTurnLabel()->getTextColor(), LudoBoard::SEAT_COLORS[(seat + 2) % 4]);
}

TEST_F(FlowTest, SoundSwitchesFollowAndChangeTheMasterSwitch) {
    bootToMenu();
    auto* menuSound = dynamic_cast<stage::MenuItemToggle*>(findNamed(layer<MenuLayer>(), "sound"));
    ASSERT_NE(menuSound, nullptr);
    // Index 0 shows sound on and index 1 sound off, in the menu's switch and in the game's alike.
    EXPECT_EQ(menuSound->getSelectedIndex(), 0u);
    tapNode(menuSound);
    EXPECT_EQ(menuSound->getSelectedIndex(), 1u);
    EXPECT_FALSE(OroSoundEngine::getInstance()->isSoundEnable());
    EXPECT_EQ(OroSoundEngine::getInstance()->getBgmAudioId(), stage::AudioEngine::INVALID_AUDIO_ID);

    pressStart();
    pressOk();
    auto* gameSound = dynamic_cast<stage::MenuItemToggle*>(gameButton("sound"));
    ASSERT_NE(gameSound, nullptr);
    EXPECT_EQ(gameSound->getSelectedIndex(), 1u) << "built showing sound off";
    tapNode(gameSound);
    EXPECT_EQ(gameSound->getSelectedIndex(), 0u);
    EXPECT_TRUE(OroSoundEngine::getInstance()->isSoundEnable());
    EXPECT_EQ(stage::AudioEngine::getState(OroSoundEngine::getInstance()->getBgmAudioId()),
              stage::AudioEngine::State::Playing)
        << "the game scene's music starts with the sound";
    tapNode(gameSound);
    EXPECT_FALSE(OroSoundEngine::getInstance()->isSoundEnable());
}

TEST_F(FlowTest, ResetOnlySounds) {
    bootToMenu();
    startComputerGame();
    playUntilAPlaneIsOut();
    stage::Scene* game = scene();
    LudoBoard* board = layer<GameLayer>()->getBoard();
    // Split like the home touch, so that a move made by the computers during the frame is not
    // mistaken for an effect of the button.
    host->touchDown(centreOf(gameButton("reset")));
    host->frame();
    const std::string before = board->getBoardData();
    host->touchUp(centreOf(gameButton("reset")));
    EXPECT_EQ(board->getBoardData(), before);
    EXPECT_EQ(scene(), game);
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(FlowTest, BottomRowButtonsReachTheHostAndTheHelp) {
    answers.rate = answers.about = answers.more = true;
    bootToMenu();
    MenuLayer* menu = layer<MenuLayer>();
    tapNode(findNamed(menu, "rate"));
    tapNode(findNamed(menu, "about"));
    tapNode(findNamed(menu, "more"));
    EXPECT_EQ(calls.rate, 1);
    EXPECT_EQ(calls.about, 1);
    EXPECT_EQ(calls.more, 1);
    EXPECT_EQ(panelCount(), 0);
    tapNode(findNamed(menu, "help"));
    EXPECT_NE(panel<HelpPanel>(), nullptr);

    // While a panel is open the menu beneath takes no touch.
    settle();
    // The button still stands where it was, but the open help panel takes the touch, so the count
    // stays at 1.
    tapNode(findNamed(menu, "rate"));
    EXPECT_EQ(calls.rate, 1);
}

}  // namespace
}  // namespace screens_test
