// The way into rooms: the menu's friends button (only where rooms can be had) at every window shape, the friends
// panel, the settings' room form (a friend's seat, one person, nothing of the local game's settings touched), the
// code's input (typed keys and the page's own input, Backspace deleting there), the lobby's words for its seats and
// why it cannot start, and a sentence for every failure in both languages.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/MenuScene.h"
#include "data/GameData.h"
#include "panel_fixture.h"
#include "room_fixture.h"
#include "screens/FriendsPanel.h"
#include "screens/JoinPanel.h"
#include "screens/MenuLayer.h"
#include "screens/RoomPanel.h"
#include "screens/SettingPanel.h"
#include "stage/app/application.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/label.h"
#include "stage/ui/menu.h"
#include "stage/ui/radio_button.h"
#include "utils/RoomWording.h"

namespace screens_test::room_panels {
namespace {

using LudoNet::Failure;
using LudoNet::SeatKind;

// The window's width is the same for every shape below, so a case differs only in height, notch
// and language.
constexpr float W = 750;

stage::EventDispatcher& events() { return stage::Director::getInstance()->getEventDispatcher(); }

// A whole key stroke: the release follows at once, so two calls in a row reach the dispatcher as
// two strokes and not as one key held down.
void pressAndRelease(stage::KeyCode key) {
    events().keyPressed(key);
    events().keyReleased(key);
}

/// The visible label under `root` showing `text`, or null.
stage::Label* shownLabel(stage::Node* root, const std::string& text) {
    // The search hands back a plain node; since the condition lets only labels through, the cast
    // gives null only when nothing was found. Visibility is asked of the label itself, not of the
    // nodes above it.
    return dynamic_cast<stage::Label*>(findNode(root, [&](stage::Node* n) {
        auto* l = dynamic_cast<stage::Label*>(n);
        return l != nullptr && l->getString() == text && l->isVisible();
    }));
}

// Walks depth first: a child, then everything under it, then the next child. `root` itself is not
// tested, a match is still searched further down, and a null root gives an empty list. The slots'
// test depends on this order to read the code from left to right.
std::vector<stage::Node*> allUnder(stage::Node* root, const std::function<bool(stage::Node*)>& wanted) {
    std::vector<stage::Node*> found;
    if (root == nullptr) return found;
    for (stage::Node* child : root->getChildren()) {
        if (wanted(child)) found.push_back(child);
        for (stage::Node* n : allUnder(child, wanted)) found.push_back(n);
    }
    return found;
}

// The comparisons are strict, so boxes that only touch do not overlap: with one from 0 to 10 and
// the other from 10 to 20, 10 < 10 is false.
bool overlap(const stage::Rect& a, const stage::Rect& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// ---- the menu's entry ----

struct MenuShape {
    float height;
    bool notch;
    stage::Language language;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MenuShape. A failing case then reads "H 1667, notch, en" and not as a row of bytes.
void PrintTo(const MenuShape& c, std::ostream* os) {
    *os << "H " << c.height << (c.notch ? ", notch" : "") << (c.language == stage::Language::Chinese ? ", zh" : ", en");
}

// Leaves the boot to the test, because the room host, the answers and the case's size and language
// must be in place before the menu is built.
class FriendsEntry : public ScreenTest, public ::testing::WithParamInterface<MenuShape> {
protected:
    void TearDown() override {
        ScreenTest::TearDown();
        // The cases come in two languages, so the text manager is dropped after each one, once the
        // screens are down; the next boot then starts with a manager of its own.
        OroTextManager::releaseInstance();
    }
    FakeRoomHost rooms;
};

TEST_P(FriendsEntry, StandsBesideTheStartButtonWithItsCaptionClearOfEverything) {
    const MenuShape c = GetParam();
    // Comes before boot(), as the menu decides while it is built whether to show the friends
    // button. The scope ends with the test's body, so the host is already unset when TearDown
    // runs.
    RoomHostScope scope(&rooms);
    answers.bangs = c.notch;
    answers.rate = answers.about = answers.more = true;
    boot(stage::Size(W, c.height), stage::HeadlessDrawing::None, c.language);
    auto* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    stage::Node* friends = findNamed(menu, "friends");
    stage::Node* start = findNamed(menu, "start");
    ASSERT_NE(friends, nullptr) << "a host with a server offers rooms";
    ASSERT_NE(start, nullptr);
    // Centres are compared, not origins, so two buttons of different heights still count as level;
    // half a unit is left for rounding.
    EXPECT_NEAR(centreOf(friends).y, centreOf(start).y, 0.5f) << "level with the start button";
    EXPECT_GT(centreOf(friends).x, centreOf(start).x);

    // Looked for under the button only, so the same words elsewhere in the menu would not do.
    stage::Label* caption = shownLabel(friends, textOf("str_friends"));
    ASSERT_NE(caption, nullptr);
    const stage::Rect text = worldBox(caption);
    const stage::Rect safe = stage::Director::getInstance()->getView()->getSafeArea();
    EXPECT_GE(text.origin.x, safe.origin.x) << "inside the safe area";
    EXPECT_LE(text.origin.x + text.size.width, safe.origin.x + safe.size.width) << "inside the safe area";
    EXPECT_FALSE(overlap(text, worldBox(start))) << "clear of the start button";
    EXPECT_FALSE(overlap(worldBox(friends), worldBox(start))) << "the two buttons apart";
    // Clear of every caption of the bottom row.
    for (stage::Node* n : allUnder(findNamed(menu, "bottomMenu"),
                                   [](stage::Node* x) { return dynamic_cast<stage::Label*>(x) != nullptr; })) {
        // A hidden label covers nothing on screen, so its box does not count.
        if (!n->isVisible()) continue;
        EXPECT_FALSE(overlap(text, worldBox(n))) << static_cast<stage::Label*>(n)->getString();
    }

    // A change of the window keeps it beside the start button.
    host->view()->setFrameSize(W, c.height + 200);
    // Positions are read only after a frame has run at the new size, for example 1200 after 1000.
    // The same two nodes are asked again, so the menu has to move them rather than build new ones.
    host->frame();
    EXPECT_NEAR(centreOf(friends).y, centreOf(start).y, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Windows, FriendsEntry,
                         ::testing::Values(MenuShape{1000, false, stage::Language::English},
                                           MenuShape{1334, false, stage::Language::English},
                                           MenuShape{1667, true, stage::Language::English},
                                           MenuShape{1000, true, stage::Language::Chinese},
                                           MenuShape{1334, false, stage::Language::Chinese},
                                           MenuShape{1667, false, stage::Language::Chinese}));

// ---- the panels over the menu, with rooms on offer ----

class RoomPanelsTest : public PanelTest {
protected:
    void SetUp() override {
        // Set before the base class puts up the menu, which would otherwise be built without its
        // friends button.
        LudoNet::setRoomHost(&rooms);
        PanelTest::SetUp();
    }
    void TearDown() override {
        // The session outlives the test, so the listener goes first: forgetting the room then
        // reports to no panel, and the next test starts with no room.
        LudoNet::RoomSession::getInstance()->setListener(nullptr);
        LudoNet::RoomSession::getInstance()->forget();
        PanelTest::TearDown();
        // Last, because panels taken down above may still call the host, as the code panel does to
        // hide the page's input. It must be unset all the same: `rooms` dies with the fixture and
        // the module holds a bare pointer to it.
        LudoNet::setRoomHost(nullptr);
    }

    /// The panel of type P lying on the running scene, not on its way out; null when none.
    template <class P>
    P* openPanel() const {
        for (stage::Node* child : scene()->getChildren()) {
            auto* p = dynamic_cast<P*>(child);
            if (p != nullptr && !p->isRemoving()) return p;
        }
        return nullptr;
    }

    FakeRoomHost rooms;
};

TEST_F(RoomPanelsTest, TheFriendsPanelLeadsToTheRoomSettingsOrTheCodeAndBackCloses) {
    auto* menu = layer<MenuLayer>();
    ASSERT_NE(menu, nullptr);
    tapNode(findNamed(menu, "friends"));
    settle();
    auto* friends = openPanel<FriendsPanel>();
    ASSERT_NE(friends, nullptr);
    tapNode(findNamed(friends, "create"));
    settle();
    // Asked of the scene again and not through `friends`, which may point at a deleted panel once
    // the closing has settled.
    EXPECT_EQ(openPanel<FriendsPanel>(), nullptr);
    auto* settings = openPanel<SettingPanel>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isRoomMode());
    EXPECT_EQ(panelCount(), 1) << "one panel at a time, so the back key reaches the one shown";
    settings->onClose(nullptr);
    settle();

    friends = show(FriendsPanel::create());
    tapNode(findNamed(friends, "join"));
    settle();
    EXPECT_NE(openPanel<JoinPanel>(), nullptr);
    openPanel<JoinPanel>()->onClose(nullptr);
    settle();

    show(FriendsPanel::create());
    host->back();
    settle();
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(RoomPanelsTest, WithoutAServerTheMenuIsAsItWas) {
    // Clearing the addresses does not change a menu already standing, so a new one is put up. The
    // second half does the same with no host at all, which the menu must stand as well.
    rooms.urls.clear();
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->frame();
    ASSERT_NE(layer<MenuLayer>(), nullptr);
    EXPECT_EQ(findNamed(layer<MenuLayer>(), "friends"), nullptr);
    LudoNet::setRoomHost(nullptr);
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->frame();
    EXPECT_EQ(findNamed(layer<MenuLayer>(), "friends"), nullptr);
    LudoNet::setRoomHost(&rooms);
}

// ---- the settings' room form ----

using Seats = std::array<unsigned, 4>;

// The selected index of each seat's toggle, seat 0 first. Returning the whole row lets one
// comparison also catch a change in a seat that was not meant.
Seats shownSeats(SettingPanel* p) {
    Seats s{};
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = p->getPlayerToggles()[i]->getSelectedIndex();
    return s;
}

// Indexes of a seat toggle's looks: person, computer, empty, friend. The first three equal the
// player types that GameData keeps; the friend's look exists only in the room form, so it has no
// local type.
constexpr unsigned P = 0, C = 1, E = 2, F = SettingPanel::FRIEND_INDEX;

TEST_F(RoomPanelsTest, TheRoomFormPresetsOnePersonAndFriendsForTheOtherPersons) {
    struct Case {
        // Player types as GameData keeps them. In the first row seats 0 and 1 are both persons:
        // the first stays this device's and the second becomes a friend, while computer and empty
        // carry over.
        std::array<int, 4> local;
        Seats room;
    } cases[] = {
        {{0, 0, 1, 2}, {P, F, C, E}},
        {{1, 0, 0, 0}, {C, P, F, F}},
        {{1, 1, 2, 2}, {P, C, E, E}},  // no person: seat 0 is this device's
        {{0, 2, 2, 2}, {P, C, E, E}},  // one seat alone makes no game
    };
    for (const Case& c : cases) {
        // Written before either form is created, since both take their seats from GameData at that
        // moment.
        for (int seat = 0; seat < 4; ++seat) GameData::getInstance()->setPlayerType(seat, c.local[seat]);
        SettingPanel* p = show(SettingPanel::createForRoom());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(shownSeats(p), c.room);
        // Taken off at once instead of closed, so the next form is alone on the scene; `p` must
        // not be used after this.
        p->removeFromParent();
        // The local form, from the same settings, shows them as they are and has no friend's look.
        SettingPanel* local = show(SettingPanel::create());
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_EQ(local->getPlayerToggles()[seat]->getSelectedIndex(), static_cast<unsigned>(c.local[seat]));
            // Three looks only: a fourth would let a local game cycle to a friend's seat.
            EXPECT_EQ(local->getPlayerToggles()[seat]->getSubItems().size(), 3u);
        }
        local->removeFromParent();
    }
}

TEST_F(RoomPanelsTest, RoomSeatsCycleComputerFriendEmptyAndThePersonStays) {
    for (int seat = 0; seat < 4; ++seat) GameData::getInstance()->setPlayerType(seat, seat == 0 ? 0 : 1);
    SettingPanel* p = show(SettingPanel::createForRoom());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(shownSeats(p), (Seats{P, C, C, C}));
    // Gives back all four seats after the tap, so each check below also proves that the other
    // three stayed put.
    auto tapSeat = [&](int seat) {
        tapNode(p->getPlayerToggles()[seat].get());
        return shownSeats(p);
    };
    EXPECT_EQ(tapSeat(1), (Seats{P, F, C, C}));
    EXPECT_EQ(tapSeat(1), (Seats{P, E, C, C}));
    EXPECT_EQ(tapSeat(1), (Seats{P, C, C, C}));
    // One button sound a tap, with no alert among them.
    EXPECT_EQ(effects.take(), (std::vector<std::string>{kButtonSound, kButtonSound, kButtonSound}));

    // The person's seat is this device's: it stays, and a toast says whose it is.
    EXPECT_EQ(tapSeat(0), (Seats{P, C, C, C}));
    EXPECT_EQ(toastTexts().back(), textOf("room_your_seat"));

    // Emptying all but the person's is refused at the last one, as in a local game.
    tapSeat(2), tapSeat(2);  // friend, empty
    tapSeat(3), tapSeat(3);
    EXPECT_EQ(shownSeats(p), (Seats{P, C, E, E}));
    // Drops the sounds of the taps so far, so the alert checked below can only come from the two
    // that follow.
    effects.forget();
    // The first tap makes the computer a friend, which still leaves two seats. The second would
    // empty it and leave the person alone, so the toggle skips empty and lands on computer again.
    tapSeat(1);
    EXPECT_EQ(tapSeat(1), (Seats{P, C, E, E})) << "one seat alone makes no game";
    EXPECT_EQ(effects.take().back(), kAlertSound);
    EXPECT_EQ(toastTexts().back(), textOf("least_two_player"));

    // Tapping neither adds a second person nor loses the one there is.
    int persons = 0;
    for (unsigned s : shownSeats(p)) persons += s == P ? 1 : 0;
    EXPECT_EQ(persons, 1);
}

TEST_F(RoomPanelsTest, TheRoomFormLeavesTheLocalSettingsAsTheyAre) {
    GameData* data = GameData::getInstance();
    // Each local setting gets a value that the form is then moved away from, so anything written
    // back would show in the checks at the end.
    for (int seat = 0; seat < 4; ++seat) data->setPlayerType(seat, seat < 2 ? 0 : 1);
    for (int i = 0; i < 6; ++i) data->setFlyNumberState(i, i == 5);
    data->setPlaneStyle(1);
    data->setIsStractMove(false);

    SettingPanel* p = show(SettingPanel::createForRoom());
    ASSERT_NE(p, nullptr);
    tapNode(p->getPlayerToggles()[2].get());     // computer -> friend
    // Toggle 0 stands for the number 1, so with the 6 set above the setup holds {1, 0, 0, 0, 0,
    // 1}.
    tapNode(p->getFlyNumberToggles()[0].get());  // 1 takes off too
    tapNode(p->getPlaneGroup()->getRadioButtonByIndex(3));
    tapNode(p->getEndSwitch());

    // Read before "ok" closes the panel. Seat 1 is a friend without a tap: it was the second local
    // person, and the form presets those as friends.
    const LudoServer::Setup setup = p->roomSetup();
    EXPECT_EQ(setup.seats,
              (std::array<SeatKind, 4>{SeatKind::PERSON, SeatKind::FRIEND, SeatKind::FRIEND, SeatKind::COMPUTER}));
    EXPECT_EQ(setup.flyNumbers, (std::array<int, 6>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(setup.planeStyle, 3);
    EXPECT_TRUE(setup.exactFinish);

    tapNode(findNamed(p, "ok"));
    settle();
    EXPECT_NE(dynamic_cast<MenuScene*>(scene()), nullptr) << "no local game starts";
    EXPECT_NE(openPanel<RoomPanel>(), nullptr) << "the lobby opens for the room asked for";
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(data->getPlayerType(seat), seat < 2 ? 0 : 1) << seat;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data->getFlyNumberState(i), i == 5) << i;
    EXPECT_EQ(data->getPlaneStyle(), 1);
    EXPECT_FALSE(data->getIsStractMove());
    // The default is false, so a key that was never written passes as well as one written false.
    EXPECT_FALSE(storeOnDisk()->getBoolForKey("isHaveSaveData", false)) << "nothing was saved";
}

// ---- the code's input ----

TEST(JoinCode, TypedTextKeepsTheRoomsAlphabetInUpperCaseUpToSixCharacters) {
    struct Case {
        // What the input already holds. Room is counted from here: after "ABCDE" only the f of
        // "fg" fits, as the sixth character.
        const char* before;
        // One literal is split before its "d" because a hex escape takes in every hex digit after
        // it: "\xa9d" would be read as a single character too large for a char.
        const char* typed;
        const char* after;
    } cases[] = {
        {"", "k7m", "K7M"},
        {"", "01IOLio", ""},  // the characters a code never has, that read like others
        {"", "2345678", "234567"},
        {"ABCDE", "fg", "ABCDEF"},
        {"",
         "a-b c\xc3\xa9"
         "d",
         "ABCD"},  // punctuation, spaces and a non-ASCII letter are dropped
        {"ABCDEF", "G", "ABCDEF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPanel::appendTyped(c.before, c.typed), c.after) << c.before << " + " << c.typed;
    }
}

TEST_F(RoomPanelsTest, TypedKeysFillTheCodeAndBackspaceDeletesWithoutClosing) {
    JoinPanel* join = show(JoinPanel::create());
    ASSERT_NE(join, nullptr);
    // The pieces add up to K, then K7MP2; of "QRS" only the Q still fits.
    events().textTyped("k");
    events().textTyped("7mP2");
    events().textTyped("QRS");
    EXPECT_EQ(join->getCode(), "K7MP2Q");
    std::string slots;
    // The labels come in tree order, so this holds only while the slots are added from the first
    // character to the last.
    for (stage::Node* n : allUnder(join, [](stage::Node* x) { return x->getName() == "slot"; })) {
        slots += static_cast<stage::Label*>(n)->getString();
    }
    EXPECT_EQ(slots, "K7MP2Q") << "one slot a character";

    pressAndRelease(stage::KeyCode::Backspace);
    pressAndRelease(stage::KeyCode::Backspace);
    // Lets a closing panel get under way, so that a Backspace wrongly taken as the back key would
    // show below.
    settle();
    EXPECT_EQ(join->getCode(), "K7MP");
    EXPECT_FALSE(join->isRemoving()) << "Backspace deletes in the input, it does not go back";

    // A short code is refused with a toast, and nothing is asked of the session.
    tapNode(findNamed(join, "join"));
    EXPECT_EQ(toastTexts().back(), textOf("join_short"));
    // The host notes every transport it is asked for, so an empty list means no connection was
    // even begun.
    EXPECT_EQ(rooms.transports.size(), 0u);

    // Escape is still the back key.
    pressAndRelease(stage::KeyCode::Back);
    settle();
    EXPECT_EQ(panelCount(), 0);

    // With no input on screen Backspace is the back key, as it always was on the desktop.
    SettingPanel* settings = show(SettingPanel::create());
    ASSERT_NE(settings, nullptr);
    pressAndRelease(stage::KeyCode::Backspace);
    settle();
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(RoomPanelsTest, ThePagesOwnInputIsMirroredAndHiddenWithThePanel) {
    // Must be set before the panel is created: beginCodeInput is asked then, and answers false
    // without it.
    rooms.pageInput = true;
    JoinPanel* join = show(JoinPanel::create());
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(rooms.inputShown);
    // Calling an empty std::function throws, so the test stops here if the panel never handed one
    // over.
    ASSERT_TRUE(rooms.inputChanged);
    rooms.inputChanged("k7");
    // Each call carries the full text, which replaces what was there: k7-mp 2qz9 gives K7MP2Q,
    // with the dash, the space and the surplus z9 dropped. Appended to the earlier K7 it would
    // have given K7K7MP.
    rooms.inputChanged("k7-mp 2qz9");
    EXPECT_EQ(join->getCode(), "K7MP2Q") << "the page's text as a whole, filtered as typed keys are";
    events().textTyped("X");
    pressAndRelease(stage::KeyCode::Backspace);
    EXPECT_EQ(join->getCode(), "K7MP2Q") << "the page's input is the one source; its keys are not typed twice";
    EXPECT_FALSE(join->isRemoving());
    join->onClose(nullptr);
    settle();
    EXPECT_FALSE(rooms.inputShown);
}

TEST_F(RoomPanelsTest, AnInviteOpensTheMenuStraightIntoJoiningItsRoom) {
    rooms.invite = "k7mp2q";
    // The invite is taken when a menu comes up, and the fixture's menu is already standing, so a
    // new one is needed.
    stage::Director::getInstance()->replaceScene(MenuScene::create());
    host->advance(0.3);
    auto* join = openPanel<JoinPanel>();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->getCode(), "K7MP2Q");
    // The test never accepts the transport, so the session stays on its way and these words stay
    // up.
    EXPECT_EQ(join->getStatusLabel()->getString(), textOf("join_joining"));
    EXPECT_EQ(rooms.invite, "") << "taken once";
}

// ---- the lobby's words ----

LudoServer::RoomView roomOf(std::array<SeatKind, 4> kinds, std::array<bool, 4> taken, std::array<bool, 4> online) {
    // A list shorter than four leaves the remaining seats false: {true} means that only seat 0 is
    // taken, or online.
    LudoServer::RoomView room;
    room.code = "K7MP2Q";
    for (std::size_t i = 0; i < 4; ++i) {
        room.seats[i].kind = kinds[i];
        room.seats[i].taken = taken[i];
        room.seats[i].connected = online[i];
    }
    return room;
}

TEST(LobbyWords, EachSeatSaysWhoHoldsItAndStartWaitsForEveryFriend) {
    constexpr auto PE = SeatKind::PERSON, FR = SeatKind::FRIEND, CO = SeatKind::COMPUTER, EM = SeatKind::EMPTY;
    // One seat of each sort: the creator present, a friend who joined but is offline, a friend's
    // seat nobody has taken, and the computer.
    const auto room = roomOf({PE, FR, FR, CO}, {true, true, false, false}, {true, false, false, false});
    const std::array<std::string, 4> creatorSees = {"room_seat_you", "room_seat_offline", "room_seat_waiting",
                                                    "room_seat_computer"};
    // Seat 1 is not connected in this view, yet its own player reads "you": whose seat it is
    // counts before whether it is online.
    const std::array<std::string, 4> friendSees = {"room_seat_friend", "room_seat_you", "room_seat_waiting",
                                                   "room_seat_computer"};
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(RoomPanel::seatCaptionKey(room, seat, 0), creatorSees[static_cast<std::size_t>(seat)]);
        EXPECT_EQ(RoomPanel::seatCaptionKey(room, seat, 1), friendSees[static_cast<std::size_t>(seat)]);
    }
    EXPECT_STREQ(RoomPanel::seatCaptionKey(roomOf({PE, EM, EM, EM}, {}, {}), 3, 0), "room_seat_empty");

    struct Case {
        LudoServer::RoomView room;
        // Null means the game may start. A computer's seat needs nobody to take it, while a single
        // free friend's seat is enough to refuse, even when the others could already play.
        const char* refusal;
    } cases[] = {
        {roomOf({PE, CO, EM, EM}, {true}, {true}), nullptr},
        {roomOf({PE, FR, EM, EM}, {true, true}, {true, true}), nullptr},
        {roomOf({PE, FR, EM, EM}, {true, false}, {true}), "room_seats_open"},
        {roomOf({PE, FR, FR, CO}, {true, true, false}, {true, true}), "room_seats_open"},
        {roomOf({PE, EM, EM, EM}, {true}, {true}), "room_need_two"},
    };
    for (const Case& c : cases) {
        const char* refusal = RoomPanel::startRefusalKey(c.room);
        // Null is turned into "none" first, since a std::string cannot be made from a null
        // pointer; with a string on one side the texts are compared, not the addresses.
        EXPECT_EQ(refusal == nullptr ? std::string("none") : refusal, c.refusal == nullptr ? "none" : c.refusal);
    }
}

// ---- the failures, said in both languages ----

class FailureWords : public ScreenTest {
protected:
    void TearDown() override {
        ScreenTest::TearDown();
        OroTextManager::releaseInstance();
    }
};

TEST_F(FailureWords, EveryFailureHasASentenceOfItsOwnInBothLanguages) {
    // Kept by hand: a new Failure has to be added here to be covered. NONE is left out because it
    // has no sentence, which is checked on its own below.
    const Failure all[] = {Failure::NO_SERVER, Failure::NO_ROOM, Failure::ROOM_FULL, Failure::STARTED,
                           Failure::VERSION,   Failure::GONE,    Failure::INTERNAL};
    // Filled by the first pass and read by the second, so English has to stay first in the list of
    // languages.
    std::set<std::string> english;
    for (stage::Language language : {stage::Language::English, stage::Language::Chinese}) {
        // Drops the manager of the pass before, so the texts are loaded anew for the language
        // about to boot.
        OroTextManager::releaseInstance();
        boot(stage::Size(750, 1334), stage::HeadlessDrawing::None, language);
        std::set<std::string> seen;
        for (Failure f : all) {
            const std::string text = RoomWording::failureText(f);
            EXPECT_FALSE(text.empty()) << RoomWording::failureKey(f);
            // insert() reports false when the set already holds the text, which means two failures
            // share a sentence.
            EXPECT_TRUE(seen.insert(text).second) << "told apart from the others: " << text;
            if (language == stage::Language::English) {
                english.insert(text);
            } else {
                EXPECT_EQ(english.count(text), 0u) << "translated: " << text;
            }
        }
        EXPECT_EQ(RoomWording::failureText(Failure::NONE), "");
        // Ends this pass's host before the next pass boots another in the same test.
        host.reset();
    }
}

}  // namespace
}  // namespace screens_test::room_panels
