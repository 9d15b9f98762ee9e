// The game screen of a room, on the whole module and the server's own rooms: this device's seat rolls and picks by
// taps, the computers' moves come from the server, and the board shows every change with the local game's
// animations, ending each where the server's game does, through a lost connection, to the game-over panel with every
// roll checked against the revealed seed.
#include <gtest/gtest.h>

#include "app/GameScene.h"
#include "fake_room_host.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/GameLayer.h"
#include "screens/GameOverPanel.h"
#include "screens/screen_fixture.h"
#include "stage/scene/label.h"

namespace net_test {
namespace {

using LudoNet::RoomSession;
using LudoServer::SeatKind;

constexpr float kFrame = 0.1f;

struct RoomBoardTest : screens_test::ScreenTest {
    FakeHost rooms;
    RoomSession* session = nullptr;

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(rooms.serveRooms());
        LudoNet::setRoomHost(&rooms);
        boot();
        session = RoomSession::getInstance();
    }
    void TearDown() override {
        session->forget();
        LudoNet::setRoomHost(nullptr);
        ScreenTest::TearDown();
    }

    /// One frame of the device and 100 ms of the server's clock, and the frames between them delivered.
    void frame() {
        host->advance(kFrame);
        rooms.advance(100);
        rooms.pump();
    }
    template <class Check>
    bool frameUntil(Check check, int frames) {
        for (int i = 0; i < frames && !check(); ++i) frame();
        return check();
    }

    /// A room of this device and two computers, begun, on its game screen.
    GameLayer* enterGame() {
        LudoServer::Setup setup;
        setup.seats = {SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::COMPUTER, SeatKind::EMPTY};
        setup.flyNumbers = {1, 1, 1, 1, 1, 1};  // every number takes off: a shorter game
        session->create(setup);
        EXPECT_TRUE(frameUntil([&] { return session->inRoom() && session->link() == LudoNet::Link::ONLINE; }, 50));
        session->start();
        EXPECT_TRUE(frameUntil([&] { return session->inRoom() && session->room().phase == LudoNet::RoomPhase::PLAYING; },
                               400));
        stage::Director::getInstance()->replaceScene(GameScene::createInRoom());
        host->frame();
        return screens_test::findOf<GameLayer>(scene());
    }

    bool offersAPlane(LudoBoard* board) const {
        for (int j = 0; j < 4; ++j) {
            PlanePiece* plane = board->getPlane(LudoRules::planeKey(session->mySeat(), j));
            if (plane != nullptr && plane->isSelectable()) return true;
        }
        return false;
    }

    /// Taps for this device's seat whatever waits for it: the dice, else the first plane offered.
    void decide(LudoBoard* board) {
        if (board->getDice()->isCanClick()) {
            tapNode(board->getDice());
            return;
        }
        for (int j = 0; j < 4; ++j) {
            PlanePiece* plane = board->getPlane(LudoRules::planeKey(session->mySeat(), j));
            if (plane != nullptr && plane->isSelectable()) {
                // A plane's picture and touch area are centred on its position (its content box is not).
                host->tap(plane->getParent()->convertToWorldSpace(plane->getPosition()));
                host->frame();
                return;
            }
        }
    }
};

TEST_F(RoomBoardTest, TheRoomsGamePlaysToItsEndOnTheBoardThroughALostConnection) {
    GameLayer* layer = enterGame();
    ASSERT_NE(layer, nullptr);
    LudoBoard* board = layer->getBoard();
    ASSERT_TRUE(board->isRoomGame());
    std::vector<std::string> moves;
    board->setMoveRecorder([&](int seat, int roll, int plane) {
        moves.push_back(std::to_string(seat) + ":" + std::to_string(roll) + ":" + std::to_string(plane));
    });

    bool dropped = false;
    int myDecisions = 0;
    auto over = [&] { return screens_test::findOf<GameOverPanel>(scene()) != nullptr; };
    for (int i = 0; i < 60'000 && !over(); ++i) {
        // The screen is never set up again: every change fitted the game the board showed.
        ASSERT_EQ(screens_test::findOf<GameLayer>(scene()), layer) << "the board lost the room after " << moves.size();
        if (session->myTurn() && board->restSeconds() >= 0) {
            decide(board);
            ++myDecisions;
        }
        if (!dropped && moves.size() == 30) {
            // The phone's connection goes; the server plays on (its grace), the device comes back and catches up.
            dropped = true;
            rooms.last()->drop(1006);
        }
        frame();
    }
    ASSERT_TRUE(over()) << moves.size() << " moves shown";
    EXPECT_TRUE(dropped);
    EXPECT_GT(myDecisions, 10);
    // The board stands where the server's game ended.
    EXPECT_EQ(board->modelState().routes, session->game().routes);
    EXPECT_EQ(session->game().phase, LudoModel::Phase::OVER);

    GameOverPanel* panel = screens_test::findOf<GameOverPanel>(scene());
    ASSERT_TRUE(frameUntil([&] { return session->diceCheck() != LudoNet::DiceCheck::PENDING; }, 100));
    EXPECT_EQ(session->diceCheck(), LudoNet::DiceCheck::VERIFIED);
    host->frame();
    host->advance(0.3);
    EXPECT_EQ(panel->getDiceCheckLabel()->getString(), OroTextManager::text("dice_verified"));
    EXPECT_FALSE(GameData::getInstance()->isExistIncompleteGame()) << "a room's game is not the local saved game";
}

// A decision the session cannot send is not offered: a tap on it would be lost, and the player's 30 s with it.
TEST_F(RoomBoardTest, TheDiceAndThePlanesAreOfferedOnlyWhileTheLinkCanTakeTheDecision) {
    GameLayer* layer = enterGame();
    ASSERT_NE(layer, nullptr);
    LudoBoard* board = layer->getBoard();
    RandomDice* dice = board->getDice();
    auto diceOffered = [&] { return dice->isCanClick() && dice->getRollLabel()->isVisible(); };
    auto online = [&] { return session->link() == LudoNet::Link::ONLINE; };
    ASSERT_TRUE(frameUntil([&] { return session->myTurn() && board->restSeconds() >= 0; }, 3000));
    ASSERT_TRUE(frameUntil(diceOffered, 20));

    rooms.last()->drop(1006);
    ASSERT_EQ(session->link(), LudoNet::Link::RETRYING);
    EXPECT_FALSE(dice->isCanClick());
    EXPECT_FALSE(dice->getRollLabel()->isVisible());
    ASSERT_TRUE(frameUntil(online, 100));
    ASSERT_TRUE(frameUntil(diceOffered, 5)) << "offered again once back";

    // Every number takes off: the roll offers a plane, and the same holds for it.
    tapNode(dice);
    ASSERT_TRUE(frameUntil([&] { return offersAPlane(board); }, 100));
    rooms.last()->drop(1006);
    EXPECT_FALSE(offersAPlane(board));
    ASSERT_TRUE(frameUntil(online, 100));
    ASSERT_TRUE(frameUntil([&] { return offersAPlane(board); }, 5)) << "the pick offered again once back";
    const LudoModel::GameState before = session->game();
    decide(board);
    ASSERT_TRUE(frameUntil([&] { return session->game().phase != before.phase || session->game().current != before.current; },
                           100))
        << "the pick tapped after the reconnection is the room's";

    // A screen set up again on a computer's turn invites nobody to roll.
    for (int i = 0; i < 3000 && session->myTurn(); ++i) {
        if (board->restSeconds() >= 0) decide(board);  // a six rolls again
        frame();
    }
    ASSERT_FALSE(session->myTurn());
    stage::Director::getInstance()->replaceScene(GameScene::createInRoom());
    host->frame();
    GameLayer* again = screens_test::findOf<GameLayer>(scene());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->getBoard()->getDice()->getRollLabel()->isVisible());
    EXPECT_FALSE(again->getBoard()->getDice()->isCanClick());
}

TEST_F(RoomBoardTest, HomeLeavesTheRoomAndTheBoardTakesTheGameAsTheServerHasItOnReturn) {
    GameLayer* layer = enterGame();
    ASSERT_NE(layer, nullptr);
    LudoBoard* board = layer->getBoard();
    for (int i = 0; i < 400; ++i) {
        if (session->myTurn() && board->restSeconds() >= 0) decide(board);
        frame();
    }
    layer->onBackHome(nullptr);
    host->frame();
    EXPECT_TRUE(session->hasSavedRoom());
    EXPECT_EQ(session->link(), LudoNet::Link::IDLE);
    // The computer plays this seat meanwhile.
    for (int i = 0; i < 300; ++i) frame();
    session->resumeSaved();
    ASSERT_TRUE(frameUntil([&] { return session->link() == LudoNet::Link::ONLINE; }, 100));
    const LudoModel::GameState there = session->game();
    stage::Director::getInstance()->replaceScene(GameScene::createInRoom());
    host->frame();
    GameLayer* back = screens_test::findOf<GameLayer>(scene());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getBoard()->modelState().routes, there.routes);
    EXPECT_EQ(back->getBoard()->getCurPlayerIndex(), there.current);
}

}  // namespace
}  // namespace net_test
