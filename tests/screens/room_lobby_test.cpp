// The room's panels against the server's own rooms in process (the net tests' host with a hub behind it): the
// settings' room form creates a room and its lobby shows it, a friend's device joins from its own session, Start
// waits for every friend and then the game replaces the menu; a code no room has is refused in the join panel;
// a room left is offered again from the menu's start button, and forgotten when the player says no.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "net/fake_room_host.h"
#include "panel_fixture.h"
#include "screens/ConfirmPanel.h"
#include "screens/JoinPanel.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "app/MenuScene.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/label.h"
#include "stage/ui/menu.h"

namespace screens_test::room_lobby {
namespace {

using LudoNet::RoomSession;

class LobbyTest : public PanelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.serveRooms());
        LudoNet::setRoomHost(&server);
        PanelTest::SetUp();
    }
    void TearDown() override {
        RoomSession::getInstance()->setListener(nullptr);
        RoomSession::getInstance()->forget();
        friendSession.forget();
        PanelTest::TearDown();
        LudoNet::setRoomHost(nullptr);
    }

    /// Frames of the host and the server until `done` holds (at most `frames` of them).
    bool runUntil(const std::function<bool()>& done, int frames = 200) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            server.pump();
            RoomSession::getInstance()->update(0.05f);
            friendSession.update(0.05f);
            host->advance(0.05);
        }
        return done();
    }

    template <class P>
    P* openPanel() const {
        for (stage::Node* child : scene()->getChildren()) {
            auto* p = dynamic_cast<P*>(child);
            if (p != nullptr && !p->isRemoving()) return p;
        }
        return nullptr;
    }

    /// A room made from the settings' room form: this device, a friend's seat, the computer, an empty seat.
    RoomPanel* createRoom() {
        for (int seat = 0; seat < 4; ++seat) GameData::getInstance()->setPlayerType(seat, seat == 0 ? 0 : 1);
        SettingPanel* settings = show(SettingPanel::createForRoom());
        if (settings == nullptr) return nullptr;
        tapNode(settings->getPlayerToggles()[1].get());  // computer -> friend
        tapNode(settings->getPlayerToggles()[3].get());  // computer -> friend
        tapNode(settings->getPlayerToggles()[3].get());  // friend -> empty
        tapNode(findNamed(settings, "ok"));
        settle();
        RoomPanel* lobby = openPanel<RoomPanel>();
        EXPECT_NE(lobby, nullptr);
        EXPECT_TRUE(runUntil([] { return RoomSession::getInstance()->inRoom(); })) << "no room was made";
        return lobby;
    }

    std::vector<std::string> captions(RoomPanel* lobby) const {
        std::vector<std::string> out;
        for (int seat = 0; seat < 4; ++seat) out.push_back(lobby->getSeatCaption(seat)->getString());
        return out;
    }

    net_test::FakeHost server;
    net_test::TestStore friendStore{server.dir / "friend.sqlite"};
    RoomSession friendSession{&friendStore.store};
};

TEST_F(LobbyTest, TheLobbyShowsTheRoomWaitsForTheFriendAndOpensTheGame) {
    RoomPanel* lobby = createRoom();
    ASSERT_NE(lobby, nullptr);
    RoomSession* session = RoomSession::getInstance();
    ASSERT_TRUE(session->isCreator());
    const std::string code = session->room().code;
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(lobby->getCodeLabel()->getString(), code) << "the code in large letters";
    EXPECT_EQ(captions(lobby), (std::vector<std::string>{textOf("room_seat_you"), textOf("room_seat_waiting"),
                                                         textOf("room_seat_computer"), textOf("room_seat_empty")}));
    EXPECT_EQ(lobby->getStatusLabel()->getString(), textOf("room_wait_friends"));

    // Start while the friend's seat is free: said, and nothing asked of the server.
    ASSERT_TRUE(lobby->getStartButton()->isVisible());
    tapNode(lobby->getStartButton());
    EXPECT_EQ(toastTexts().back(), textOf("room_seats_open"));
    runUntil([] { return false; }, 5);
    EXPECT_EQ(session->room().phase, LudoNet::RoomPhase::LOBBY);

    // The invitation: the code and the link, to the host's share sheet.
    tapNode(findNamed(lobby, "share"));
    EXPECT_EQ(toastTexts().back(), textOf("room_invite_failed")) << "the test's host shares nothing";

    // The friend joins from a device of their own.
    friendSession.join(code);
    ASSERT_TRUE(runUntil([&] { return session->room().seats[1].taken; }));
    EXPECT_EQ(captions(lobby)[1], textOf("room_seat_friend"));
    EXPECT_EQ(lobby->getStatusLabel()->getString(), "") << "nothing left to wait for";

    tapNode(lobby->getStartButton());
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<GameScene*>(scene()) != nullptr; }))
        << "the game replaces the menu once the lobby closes";
    EXPECT_NE(session->room().phase, LudoNet::RoomPhase::LOBBY);
}

TEST_F(LobbyTest, ALostConnectionIsSaidWithItsCountdownUntilTheRoomIsBack) {
    RoomPanel* lobby = createRoom();
    ASSERT_NE(lobby, nullptr);
    RoomSession* session = RoomSession::getInstance();
    ASSERT_NE(server.last(), nullptr);
    server.last()->drop(1006);
    session->update(0.01f);
    host->advance(0.3);  // the panel reads the countdown a few times a second
    ASSERT_EQ(session->link(), LudoNet::Link::RETRYING);
    const int seconds = std::max(1, static_cast<int>(std::ceil(session->retryIn())));
    std::string expected = textOf("room_retrying");
    OroTextManager::replaceAll(expected, "%d", std::to_string(seconds));
    EXPECT_EQ(lobby->getStatusLabel()->getString(), expected);
    EXPECT_EQ(expected.find("%d"), std::string::npos);

    ASSERT_TRUE(runUntil([&] { return session->link() == LudoNet::Link::ONLINE; }, 400)) << "the room comes back";
    host->advance(0.3);
    EXPECT_EQ(lobby->getStatusLabel()->getString(), textOf("room_wait_friends"));
}

TEST_F(LobbyTest, AFriendJoinsByTypingTheCodeAndAnUnknownCodeIsSaidPlainly) {
    // The friend's device creates nothing: another session (a second device) holds the room.
    LudoServer::Setup setup;
    setup.seats = {LudoServer::SeatKind::PERSON, LudoServer::SeatKind::FRIEND, LudoServer::SeatKind::EMPTY,
                   LudoServer::SeatKind::EMPTY};
    friendSession.create(setup);
    ASSERT_TRUE(runUntil([&] { return friendSession.inRoom(); }));
    const std::string code = friendSession.room().code;

    JoinPanel* join = show(JoinPanel::create());
    ASSERT_NE(join, nullptr);
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();
    // A code whose characters are right but no room has.
    const std::string other = code.substr(0, 5) + (code[5] == '2' ? "3" : "2");
    events.textTyped(other);
    tapNode(findNamed(join, "join"));
    ASSERT_TRUE(runUntil([&] { return RoomSession::getInstance()->link() == LudoNet::Link::FAILED; }));
    host->frame();
    EXPECT_EQ(join->getStatusLabel()->getString(), textOf("failure_no_room"));
    EXPECT_FALSE(join->isRemoving()) << "the code can be typed again";

    for (int i = 0; i < 6; ++i) {
        events.keyPressed(stage::KeyCode::Backspace);
        events.keyReleased(stage::KeyCode::Backspace);
    }
    events.textTyped(code);
    tapNode(findNamed(join, "join"));
    ASSERT_TRUE(runUntil([this] { return openPanel<RoomPanel>() != nullptr; }));
    RoomPanel* lobby = openPanel<RoomPanel>();
    EXPECT_EQ(lobby->getCodeLabel()->getString(), code);
    EXPECT_EQ(captions(lobby)[0], textOf("room_seat_friend")) << "the creator, seen from the friend's device";
    EXPECT_EQ(captions(lobby)[1], textOf("room_seat_you"));
    EXPECT_FALSE(lobby->getStartButton()->isVisible()) << "only the creator starts";
    EXPECT_EQ(lobby->getStatusLabel()->getString(), textOf("room_wait_creator"));
}

TEST_F(LobbyTest, ARoomLeftIsOfferedFromTheStartButtonAndForgottenOnNo) {
    RoomPanel* lobby = createRoom();
    ASSERT_NE(lobby, nullptr);
    host->back();
    settle();
    EXPECT_EQ(panelCount(), 0);
    RoomSession* session = RoomSession::getInstance();
    ASSERT_TRUE(session->hasSavedRoom()) << "a room left is kept to go back to";

    tapNode(findNamed(layer<MenuLayer>(), "start"));
    settle();
    auto* question = openPanel<ConfirmPanel>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getMessageLabel()->getString(), textOf("room_back_question"));
    question->onConfirm(nullptr);
    settle();
    ASSERT_NE(openPanel<RoomPanel>(), nullptr) << "yes: back into the lobby";
    ASSERT_TRUE(runUntil([&] { return session->link() == LudoNet::Link::ONLINE && session->inRoom(); }));
    openPanel<RoomPanel>()->onClose(nullptr);
    settle();

    tapNode(findNamed(layer<MenuLayer>(), "start"));
    settle();
    question = openPanel<ConfirmPanel>();
    ASSERT_NE(question, nullptr);
    question->onCancel(nullptr);
    settle();
    EXPECT_FALSE(session->hasSavedRoom()) << "no: the room is forgotten";
    auto* settings = openPanel<SettingPanel>();
    ASSERT_NE(settings, nullptr) << "and the start button goes on as for a local game";
    EXPECT_FALSE(settings->isRoomMode());
}

TEST_F(LobbyTest, ARunThatEndedInTheRoomGoesBackAtOnceAndOneLeftOnPurposeWaitsToBeAsked) {
    ASSERT_NE(createRoom(), nullptr);
    RoomSession* session = RoomSession::getInstance();
    host->back();  // left on purpose
    settle();
    ASSERT_TRUE(session->savedRoomLeft());
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->advance(0.3);
    EXPECT_EQ(panelCount(), 0) << "a room left on purpose is only offered by the start button";

    // A reload or a killed program ends the run in the room without leaving it: what the store then holds.
    stage::UserStore::getInstance()->removeKey("roomLeft");
    stage::UserStore::getInstance()->flush();
    ASSERT_FALSE(session->savedRoomLeft());
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->advance(0.3);
    EXPECT_NE(openPanel<RoomPanel>(), nullptr) << "the next run goes back into the room by itself";
    EXPECT_TRUE(runUntil([&] { return session->link() == LudoNet::Link::ONLINE && session->inRoom(); }));
}

}  // namespace
}  // namespace screens_test::room_lobby
