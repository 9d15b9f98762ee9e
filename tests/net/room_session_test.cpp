// The session against scripted frames (errors, a change that does not follow, lost connections, the dice with
// DICE.md's worked example) and against the server's own rooms in process (create, join, a whole game, resuming).
#include <gtest/gtest.h>

#include <set>

#include "fake_room_host.h"
#include "game/model/GameStep.h"

namespace {

using namespace net_test;
using namespace LudoNet;
using LudoServer::Bytes32;

// Seat order matters to the tests that use this: the creator lands in seat 0, the friend who joins
// in seat 1, the computer holds seat 2 and seat 3 stays empty.
Setup friendsSetup() {
    Setup setup;
    setup.seats = {SeatKind::PERSON, SeatKind::FRIEND, SeatKind::COMPUTER, SeatKind::EMPTY};
    setup.flyNumbers = {1, 1, 1, 1, 1, 1};  // every roll takes off: short games
    return setup;
}

// One repeated byte makes a nonce that is easy to recognise in text: filled(0xaa) prints as 64
// letters a, which is what the digest checks of the dice test search for.
Bytes32 filled(std::uint8_t value) {
    Bytes32 bytes;
    bytes.fill(value);
    return bytes;
}

/// A room of a scripted server: the real model's game, played change by change.
struct ScriptedRoom {
    // The view is what goes out in a room frame, the game is the full state the next step is
    // computed from. record() moves both on together; setting one alone would make the room frame
    // and the changes disagree.
    LudoServer::RoomView view;
    LudoModel::GameState game;

    // Starts a two-person game with both nonces already given, whatever the phase. The phase
    // decides only what the session is told: PLAYING for a game under way, NONCES for one whose
    // start it will still hear.
    explicit ScriptedRoom(RoomPhase phase) {
        Setup setup;
        setup.seats = {SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY};
        setup.flyNumbers = {1, 1, 1, 1, 1, 1};
        view.code = "ABCDEF";
        view.phase = phase;
        // Changes are numbered on from here, so the first one recorded goes out as revision 11.
        view.revision = 10;
        view.setup = setup;
        view.seats[0] = {SeatKind::PERSON, true, true, false, filled(0xaa)};
        view.seats[1] = {SeatKind::FRIEND, true, true, false, filled(0xbb)};
        // This commitment belongs to the seed 00 01 02 ... 1f that the dice test reveals. Changing
        // either one alone turns its VERIFIED case into a mismatch.
        view.commitment =
            *LudoServer::bytes32FromHex("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
        game = LudoModel::newGame(
            {LudoRules::PLAYER_PERSON, LudoRules::PLAYER_PERSON, LudoRules::PLAYER_EMPTY, LudoRules::PLAYER_EMPTY},
            setup.flyNumbers, false);
        view.game = LudoModel::toCompact(game);
    }
    // Writes the view as it stands now, so a frame asked for after rollAndMove() already holds
    // those moves. Resume tests use this to stand for a room that was played on meanwhile.
    std::string roomFrame(int seat = 0) const { return LudoServer::writeRoom(view, seat, std::string(32, 'c')); }
    /// The seat to move rolls `value`; when the roll offers a plane, that seat picks its first one too.
    std::vector<std::string> rollAndMove(int value) {
        // Returns one frame or two: a roll that offers no plane gives just the roll, any other
        // gives the roll and then the pick. The local game has moved on when this returns, even if
        // the caller throws the frames away.
        std::vector<std::string> frames;
        LudoServer::Change roll;
        roll.kind = ChangeKind::ROLL;
        roll.seat = game.current;
        roll.value = value;
        LudoModel::StepResult r = LudoModel::step(game, LudoModel::Action::roll(value));
        // A roll without a move does not get a pass frame of its own. The pass is stepped here and
        // folded into the roll: its events are appended after the roll's, and the change carries
        // the state after the pass.
        if (r.outcome.has(LudoModel::EventKind::NO_MOVE)) {
            const LudoModel::StepResult pass = LudoModel::step(r.state, LudoModel::Action::pass());
            r.state = pass.state;
            r.outcome.events.insert(r.outcome.events.end(), pass.outcome.events.begin(), pass.outcome.events.end());
        }
        frames.push_back(record(roll, r));
        // This has to come after record(), which stores the state after the roll in game. Read
        // earlier, the mask would describe the position before the roll.
        const unsigned offered = LudoModel::offeredPlanes(game);
        if (offered == 0) return frames;
        LudoServer::Change pick;
        pick.kind = ChangeKind::PICK;
        pick.seat = game.current;
        // Bit p of the mask stands for plane p, and the lowest set bit wins: a mask of binary 0110
        // picks plane 1.
        for (int p = 0; p < 4; ++p) {
            if ((offered >> p) & 1u) {
                pick.value = p;
                break;
            }
        }
        frames.push_back(record(pick, LudoModel::step(game, LudoModel::Action::pick(pick.value))));
        return frames;
    }
    // Gives the change the next revision, adopts the result as the current game and copies its
    // compact form into both the change and the view. The view's phase is left alone, even when
    // the game ends.
    std::string record(LudoServer::Change change, const LudoModel::StepResult& result) {
        change.revision = ++view.revision;
        change.events = result.outcome.events;
        game = result.state;
        change.game = LudoModel::toCompact(game);
        view.game = change.game;
        return LudoServer::writeChange(change);
    }
};

struct SessionTest : ::testing::Test {
    FakeHost host;
    // Declaration order counts here: the store's file lies in the host's directory and the session
    // holds a pointer to the store, so each must be built after, and destroyed before, the one it
    // uses.
    TestStore store{host.dir / "a.sqlite"};
    RoomSession session{&store.store};
    Recorder heard;

    // The fake host is registered before a test makes its first connection, and TearDown() takes
    // it out again while the host member still exists, so no pointer to a destroyed host is left
    // behind.
    void SetUp() override {
        setRoomHost(&host);
        session.setListener(&heard);
    }
    void TearDown() override { setRoomHost(nullptr); }

    /// A frame or so of the game: the host delivers, the sessions run their timers.
    void settle(std::initializer_list<RoomSession*> sessions, int frames = 4, float seconds = 0.016f) {
        // The host delivers before the sessions update, so a session's timers run on what has just
        // arrived. The default four frames add up to 0.064 s, well short of the shortest ordinary
        // retry delay of 0.35 s, so settling does not by itself bring a dropped session back.
        for (int i = 0; i < frames; ++i) {
            host.pump();
            for (RoomSession* s : sessions) s->update(seconds);
        }
    }
    void settle(int frames = 4) { settle({&session}, frames); }

    /// The scripted server's side of the handshake on the newest connection, up to what the session asks.
    json handshake() {
        FakeTransport* t = host.last();
        // The method returns a value, so the ASSERT macros, which return nothing, cannot be used
        // here. The check is followed by a plain return to keep a null transport from being
        // dereferenced.
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        t->accept();
        EXPECT_EQ(t->lastSent()["type"], "hello");
        EXPECT_EQ(t->lastSent()["version"], 1);
        // The session sends its request in answer to the welcome, so the last message sent after
        // this line is the create, join or resume itself, which the caller can inspect.
        t->listener->transportText(LudoServer::writeWelcome());
        return t->lastSent();
    }
};

// ---- Scripted ----

TEST_F(SessionTest, RefusalsAreFailuresInThePlayersTerms) {
    // The expected failure depends on the question as well as on the error: NO_ROOM after a join
    // means the code is wrong for the player, while after a resume it means the held room is GONE.
    struct Case {
        const char* ask;  // "join" or "resume"
        LudoServer::ErrorCode error;
        Failure failure;
    };
    const Case cases[] = {
        {"join", LudoServer::ErrorCode::NO_ROOM, Failure::NO_ROOM},
        {"join", LudoServer::ErrorCode::ROOM_FULL, Failure::ROOM_FULL},
        {"join", LudoServer::ErrorCode::WRONG_PHASE, Failure::STARTED},
        {"join", LudoServer::ErrorCode::VERSION, Failure::VERSION},
        {"join", LudoServer::ErrorCode::BAD_SETUP, Failure::INTERNAL},
        {"resume", LudoServer::ErrorCode::BAD_TOKEN, Failure::GONE},
        {"resume", LudoServer::ErrorCode::NO_ROOM, Failure::GONE},
    };
    // One session goes through all the rows, so this also shows that a FAILED link does not stop
    // the next join or resume from connecting.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ask) + " " + LudoServer::errorName(c.error));
        if (std::string(c.ask) == "join") {
            session.join("abcdef");
        } else {
            // The seat is written straight into the store, as an earlier run would have left it.
            // It has to be written again for each resume row, because a GONE failure clears it.
            store.store.setStringForKey("roomCode", "ABCDEF");
            store.store.setStringForKey("roomToken", std::string(32, 'a'));
            store.store.setIntegerForKey("roomSeat", 1);
            ASSERT_TRUE(session.hasSavedRoom());
            session.resumeSaved();
        }
        EXPECT_EQ(session.link(), Link::CONNECTING);
        const json ask = handshake();
        EXPECT_EQ(ask["type"], c.ask);
        if (ask["type"] == "join") {
            EXPECT_EQ(ask["code"], "ABCDEF") << "codes are sent in upper case";
        }
        host.last()->listener->transportText(LudoServer::writeError(c.error, "test"));
        EXPECT_EQ(session.link(), Link::FAILED);
        EXPECT_EQ(session.failure(), c.failure);
        EXPECT_TRUE(host.last()->closedBySession);
        if (c.failure == Failure::GONE) {
            EXPECT_FALSE(session.hasSavedRoom()) << "a room that is gone is not offered";
        }
        settle();
    }

    // A welcome of another version is the same as an error VERSION.
    session.join("ABCDEF");
    // handshake() would send a welcome of the right version, so this connection is accepted and
    // answered by hand.
    host.last()->accept();
    host.last()->listener->transportText(R"({"type":"welcome","version":2})");
    EXPECT_EQ(session.failure(), Failure::VERSION);
}

TEST_F(SessionTest, ACreateThatReachesNoServerFailsAfterThreeRoundsOverEveryAddress) {
    host.urls = {"ws://one.test/ws", "ws://two.test/ws"};
    session.create(friendsSetup());
    std::vector<std::string> tried;
    // Each turn notes the address being tried and drops it before it opens. The limit of 20 lies
    // above the six tries expected, so a session that never gave up would end the loop and fail
    // the comparison below.
    for (int attempt = 0; attempt < 20 && session.link() == Link::CONNECTING; ++attempt) {
        ASSERT_NE(host.last(), nullptr);
        tried.push_back(host.last()->url);
        host.last()->drop(1006);
        EXPECT_EQ(session.retryIn(), 0) << "a create is not RETRYING: it has no room yet";
        // Gives the session up to 200 steps of 0.1 s, 20 s of its own time, to open the next
        // connection or give up.
        for (int i = 0; i < 200 && host.transports.size() < 2 && session.link() == Link::CONNECTING; ++i) {
            session.update(0.1f);
        }
    }
    EXPECT_EQ(session.link(), Link::FAILED);
    EXPECT_EQ(session.failure(), Failure::NO_SERVER);
    // Two addresses over three rounds make six tries. The order shows that a round goes through
    // the whole list before starting again, rather than trying one address three times.
    EXPECT_EQ(tried, (std::vector<std::string>{"ws://one.test/ws", "ws://two.test/ws", "ws://one.test/ws",
                                               "ws://two.test/ws", "ws://one.test/ws", "ws://two.test/ws"}));

    // With no address at all there is nothing to wait for: the failure is there as soon as
    // create() returns, without an update.
    host.urls.clear();
    EXPECT_FALSE(session.available());
    session.create(friendsSetup());
    EXPECT_EQ(session.failure(), Failure::NO_SERVER);
}

TEST_F(SessionTest, AHeldRoomRetriesForEverWithGrowingCappedJitteredDelays) {
    store.store.setStringForKey("roomCode", "ABCDEF");
    store.store.setStringForKey("roomToken", std::string(32, 'b'));
    store.store.setIntegerForKey("roomSeat", 0);
    session.resumeSaved();
    std::vector<double> delays;
    // The delay doubles from half a second up to 8 s and is then held at 15 s instead of 16. The
    // repeated 15s show that the retries neither grow further nor stop.
    const double bases[] = {0.5, 1, 2, 4, 8, 15, 15, 15, 15, 15, 15, 15};
    for (const double base : bases) {
        host.last()->drop(1006);
        EXPECT_EQ(session.link(), Link::RETRYING);
        const double delay = session.retryIn();
        // Jitter may move a delay by 30 percent either way: a base of 0.5 s gives 0.35 to 0.65 s,
        // one of 15 s gives 10.5 to 19.5 s. The tiny extra margin absorbs floating-point rounding.
        EXPECT_GE(delay, base * 0.7 - 1e-9);
        EXPECT_LE(delay, base * 1.3 + 1e-9);
        delays.push_back(delay);
        const int before = host.made;
        // Not before its time, and then at once.
        session.update(static_cast<float>(delay * 0.9));
        EXPECT_EQ(host.made, before);
        session.update(static_cast<float>(delay * 0.1 + 0.01));
        ASSERT_EQ(host.made, before + 1) << "the retry did not come";
    }
    EXPECT_EQ(session.link(), Link::RETRYING);
    // Index 5 is the first delay with the 15 s base, so the set holds the seven capped ones. They
    // share a base, so differences among them can come only from the jitter.
    const std::set<double> distinct(delays.begin() + 5, delays.end());
    EXPECT_GT(distinct.size(), 3u) << "the capped delays carry no jitter: a room's devices would come back at once";

    // A server restart (1012) is tried again at once.
    host.last()->drop(1012);
    EXPECT_LE(session.retryIn(), 0.25);

    // A resume that succeeds starts the delays over.
    session.update(0.3f);
    // The update of 0.3 s above covers the 0.25 s allowed after a restart, so a new connection is
    // waiting for this handshake.
    const json ask = handshake();
    EXPECT_EQ(ask["type"], "resume");
    EXPECT_EQ(ask["token"], std::string(32, 'b'));
    EXPECT_FALSE(ask.contains("since")) << "a run that never heard the room has no game to catch up from";
    ScriptedRoom room(RoomPhase::PLAYING);
    host.last()->listener->transportText(room.roomFrame(0));
    EXPECT_EQ(session.link(), Link::ONLINE);
    host.last()->drop(1006);
    // This is the range of the first base again, 0.5 s give or take 30 percent. Had the room frame
    // not reset the delays, the wait would be at least 10.5 s.
    EXPECT_GE(session.retryIn(), 0.35);
    EXPECT_LE(session.retryIn(), 0.65);
}

TEST_F(SessionTest, TheDiceCheckOfDiceMdsWorkedExample) {
    Bytes32 seed;
    // The seed of the worked example is the bytes 0 to 31 in order, which the digest shows as
    // 000102 up to 1f.
    for (int i = 0; i < 32; ++i) seed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* name;
        bool joinedMidGame;  // the room came already playing: the rolls before it were never heard
        int tamperedRoll;    // index of a roll told otherwise than the stream gives, or -1
        bool tamperedSeed;
        DiceCheck expected;
    };
    const Case cases[] = {
        {"every roll heard and right", false, -1, false, DiceCheck::VERIFIED},
        {"a roll that is not the stream's", false, 4, false, DiceCheck::MISMATCH},
        {"a seed that is not the committed one", false, -1, true, DiceCheck::MISMATCH},
        {"rolls missed before the room came", true, -1, false, DiceCheck::INCOMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session and its store are shared by the cases, so the room of the case before is
        // dropped first; otherwise its rolls could count towards this check.
        session.forget();
        settle();
        ScriptedRoom room(c.joinedMidGame ? RoomPhase::PLAYING : RoomPhase::NONCES);
        session.join("ABCDEF");
        EXPECT_EQ(handshake()["type"], "join");
        FakeTransport* t = host.last();
        t->listener->transportText(room.roomFrame(0));
        ASSERT_EQ(session.link(), Link::ONLINE);
        if (!c.joinedMidGame) {
            // The session must hear play begin to know that it heard every roll. This change is
            // not made through record(), so the revision is raised by hand: 10 becomes 11 and the
            // first roll follows as 12.
            LudoServer::Change playing;
            playing.kind = ChangeKind::PLAYING;
            playing.revision = ++room.view.revision;
            t->listener->transportText(LudoServer::writeChange(playing));
        }
        // The whole game on the example's stream (the server's own functions make it).
        stage::Random stream =
            LudoServer::FairDice::generatorOf(LudoServer::FairDice::streamSeed(seed, {filled(0xaa), filled(0xbb)}));
        std::vector<int> rolls;
        for (int i = 0; i < 5000 && room.game.phase != LudoModel::Phase::OVER; ++i) {
            int value = LudoServer::FairDice::nextRoll(stream);
            // The list keeps the value from the stream, not the altered one told to the session,
            // so the comparison with the example's first ten rolls holds in each case.
            rolls.push_back(value);
            // Turns a roll into the next one and 6 into 1, so it stays a legal die value but
            // always differs. Index 4 is the fifth roll: the stream gives 4 and the session is
            // told 5. The game is really played with that 5, so the session follows it and only
            // the dice check can notice.
            if (i == c.tamperedRoll) value = value % 6 + 1;
            for (const std::string& frame : room.rollAndMove(value)) t->listener->transportText(frame);
        }
        ASSERT_EQ(std::vector<int>(rolls.begin(), rolls.begin() + 10),
                  (std::vector<int>{3, 5, 2, 4, 4, 2, 1, 3, 4, 5}));
        ASSERT_FALSE(t->closedBySession) << "the scripted game was not followed";
        EXPECT_EQ(session.room().phase, RoomPhase::OVER);
        // The session asks for the seed by itself once the game is over. Until it arrives there is
        // nothing to compare, so the check is PENDING.
        EXPECT_EQ(t->lastSent()["type"], "reveal");
        EXPECT_EQ(session.diceCheck(), DiceCheck::PENDING);
        Bytes32 revealed = seed;
        // The first byte was 0, so this seed no longer matches the commitment given with the room.
        if (c.tamperedSeed) revealed[0] = 0xff;
        t->listener->transportText(LudoServer::writeReveal(revealed));
        settle();
        EXPECT_EQ(session.diceCheck(), c.expected);
        if (c.expected == DiceCheck::VERIFIED) {
            // The lines DICE.md shows, for a person to check by hand.
            const std::string digest = session.digestText();
            EXPECT_NE(digest.find("seed         000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
                      std::string::npos)
                << digest;
            EXPECT_NE(digest.find("nonce 1      " + std::string(64, 'a')), std::string::npos) << digest;
            EXPECT_NE(digest.find("nonce 2      " + std::string(64, 'b')), std::string::npos) << digest;
            EXPECT_NE(digest.find("commitment   630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd"),
                      std::string::npos)
                << digest;
            EXPECT_NE(digest.find("stream seed  7a174c76ec19baf4be550a6631a5fee41ba86ea32cce8d426364caa1e8021cd2"),
                      std::string::npos)
                << digest;
            EXPECT_NE(digest.find("rolls        3 5 2 4 4 2 1 3 4 5 "), std::string::npos) << digest;
        }
    }
}

TEST_F(SessionTest, ACatchUpWhoseChangesNeverComeTakesTheRoomAsItIs) {
    ScriptedRoom room(RoomPhase::PLAYING);
    session.join("ABCDEF");
    handshake();
    host.last()->listener->transportText(room.roomFrame(0));
    const LudoModel::GameState before = session.game();
    const int replacedBefore = heard.replaced;
    host.last()->drop(1006);
    // One second is more than the longest first delay, 0.65 s, so the retry has been made when the
    // handshake follows.
    session.update(1.0f);
    const json ask = handshake();
    ASSERT_EQ(ask["type"], "resume");
    EXPECT_EQ(ask["since"], room.view.revision);
    // The roll and the pick raise the scripted revision from 10 to 12. This has to stay below the
    // check of "since", which compares with the revision the session last heard. The frames are
    // dropped on purpose.
    room.rollAndMove(6);  // played meanwhile; the server then sends the room alone
    host.last()->listener->transportText(room.roomFrame(0));
    EXPECT_EQ(session.game(), before) << "the game moved before its changes came";
    EXPECT_FALSE(session.myTurn()) << "a decision on a game not caught up yet";
    // The first second of waiting changes nothing; by 2.5 s in all the session has given up on the
    // changes and replaced its game once with the room's.
    session.update(1.0f);
    EXPECT_EQ(heard.replaced, replacedBefore);
    session.update(1.5f);
    EXPECT_EQ(heard.replaced, replacedBefore + 1);
    EXPECT_EQ(LudoModel::toCompact(session.game()), room.view.game);
}

TEST_F(SessionTest, OneIntentInFlightRetriedWithItsIdAndDroppedWhenStale) {
    ScriptedRoom room(RoomPhase::PLAYING);
    session.join("ABCDEF");
    handshake();
    FakeTransport* t = host.last();
    t->listener->transportText(room.roomFrame(0));
    ASSERT_TRUE(session.myTurn());
    // The game waits for a roll, so the pick is refused on the spot: the last message sent is
    // still the join.
    EXPECT_FALSE(session.pick(0)) << "not a pick's turn";
    EXPECT_EQ(t->lastSent()["type"], "join");
    EXPECT_TRUE(session.roll());
    EXPECT_TRUE(session.intentPending());
    const json first = t->lastSent();
    ASSERT_EQ(first["type"], "roll");
    EXPECT_EQ(first["revision"], room.view.revision);
    const std::size_t sent = t->sent.size();
    EXPECT_FALSE(session.roll()) << "a second intent while one is in flight";
    EXPECT_EQ(t->sent.size(), sent);

    // Stale: dropped without a failure, and the next roll is a new action.
    t->listener->transportText(LudoServer::writeError(LudoServer::ErrorCode::STALE_REVISION, "stale", 10));
    EXPECT_EQ(session.link(), Link::ONLINE);
    EXPECT_EQ(session.failure(), Failure::NONE);
    EXPECT_FALSE(session.intentPending());
    EXPECT_TRUE(session.roll());
    const json second = t->lastSent();
    ASSERT_EQ(second["type"], "roll");
    EXPECT_NE(second["actionId"], first["actionId"]);

    // Its answer is lost with the connection: the same action goes again on the next one; meanwhile nothing more
    // is taken.
    t->drop(1006);
    EXPECT_TRUE(session.intentPending());
    EXPECT_FALSE(session.roll());
    session.update(1.0f);
    const json ask = handshake();
    EXPECT_EQ(ask["type"], "resume");
    EXPECT_EQ(ask["since"], room.view.revision);
    host.last()->listener->transportText(room.roomFrame(0));
    // The room came back at the revision the roll was made for, so the roll is still valid and is
    // sent again. Keeping its id lets a server that had already taken it recognise the repeat.
    EXPECT_EQ(host.last()->lastSent()["type"], "roll");
    EXPECT_EQ(host.last()->lastSent()["actionId"], second["actionId"]);

    // Its change answers it: the pick that follows is free to go.
    std::vector<std::string> frames = room.rollAndMove(6);
    // ScriptedRoom writes changes without an action id, so the id is put into the JSON here. It is
    // what ties the change to the roll in flight and frees the session for its next intent.
    json roll = json::parse(frames[0]);
    roll["actionId"] = second["actionId"];
    host.last()->listener->transportText(roll.dump());
    ASSERT_EQ(heard.moves.size(), 1u);
    EXPECT_EQ(heard.moves[0].actionId, second["actionId"]);
    ASSERT_TRUE(session.myTurn());
    session.pick(0);
    EXPECT_EQ(host.last()->lastSent()["type"], "pick");
}

TEST_F(SessionTest, AServerFromBeforeSinceIsResumedWithoutIt) {
    ScriptedRoom room(RoomPhase::PLAYING);
    session.join("ABCDEF");
    handshake();
    host.last()->listener->transportText(room.roomFrame(0));
    host.last()->drop(1006);
    session.update(1.0f);
    ASSERT_TRUE(handshake().contains("since"));
    host.last()->listener->transportText(
        LudoServer::writeError(LudoServer::ErrorCode::BAD_FIELD, "unknown field \"since\""));
    EXPECT_EQ(session.link(), Link::RETRYING);
    // The refused resume was no success, so the delays were not started over. The second one lies
    // between 0.7 and 1.3 s, which 1.5 s covers.
    session.update(1.5f);  // the second delay: 1 s, give or take its jitter
    const json ask = handshake();
    EXPECT_EQ(ask["type"], "resume");
    EXPECT_FALSE(ask.contains("since"));
    host.last()->listener->transportText(room.roomFrame(0));
    EXPECT_EQ(session.link(), Link::ONLINE);
}

TEST_F(SessionTest, AListenerThatForgetsTheRoomOnAMoveHearsNothingMoreOfIt) {
    // Calls back into the session while that session is still handing out a move, which is what a
    // view does when it leaves the room in reaction to one.
    struct Forgetful : Recorder {
        RoomSession* session = nullptr;
        void moveReceived(const Change& change) override {
            Recorder::moveReceived(change);
            session->forget();
        }
    } forgetful;
    forgetful.session = &session;
    session.setListener(&forgetful);
    ScriptedRoom room(RoomPhase::PLAYING);
    session.join("ABCDEF");
    handshake();
    FakeTransport* t = host.last();
    t->listener->transportText(room.roomFrame(0));
    ASSERT_TRUE(session.hasSavedRoom());
    // Two moves in one frame's worth: the roll and its pick.
    const std::vector<std::string> frames = room.rollAndMove(6);
    ASSERT_EQ(frames.size(), 2u);
    // Both frames are queued before a single pump, so the pick is already waiting when the roll's
    // callback forgets the room. Only the roll may be heard.
    t->inbox.assign(frames.begin(), frames.end());
    t->isOpen = true;
    host.pump(false);
    settle();
    EXPECT_EQ(forgetful.moves.size(), 1u);
    EXPECT_EQ(session.link(), Link::IDLE);
    EXPECT_FALSE(session.hasSavedRoom());
    for (const char* key : {"roomCode", "roomToken", "roomRevision", "roomGame", "roomRolls"}) {
        EXPECT_FALSE(store.store.hasKey(key)) << key << " written back after the room was forgotten";
    }
}

// ---- Against the server's rooms, in process ----

struct RoomsTest : SessionTest {
    // The friend gets a store file of its own: two sessions on one store would overwrite each
    // other's code, token and seat.
    TestStore storeB{host.dir / "b.sqlite"};
    RoomSession friendSession{&storeB.store};
    Recorder heardB;

    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(host.serveRooms());
        friendSession.setListener(&heardB);
    }
    void both(int frames = 4) { settle({&session, &friendSession}, frames); }

    /// Creator and friend in one lobby.
    void lobby() {
        // The room code exists only once the server has answered the create, so the creator is
        // settled before the friend can join with it.
        session.create(friendsSetup());
        both();
        ASSERT_EQ(session.link(), Link::ONLINE);
        friendSession.join(session.room().code);
        both();
        ASSERT_EQ(friendSession.link(), Link::ONLINE);
    }

    /// Whoever's turn it is decides (the first plane offered), the room's clock runs so the computer moves too.
    void playStep() {
        // Each session decides from its own copy of the game, and at most one of them has the
        // turn. What they send comes back as changes in the frames settled at the end of the step.
        for (RoomSession* s : {&session, &friendSession}) {
            if (!s->myTurn()) continue;
            const LudoModel::GameState g = s->game();
            if (g.phase == LudoModel::Phase::ROLL) {
                s->roll();
            } else {
                const unsigned offered = LudoModel::offeredPlanes(g);
                for (int p = 0; p < 4; ++p) {
                    if ((offered >> p) & 1u) {
                        s->pick(p);
                        break;
                    }
                }
            }
        }
        host.advance(1'500);
        both(2);
    }
};

TEST_F(RoomsTest, TwoDevicesMeetPlayAWholeGameAndCheckEveryRoll) {
    lobby();
    const std::string code = session.room().code;
    EXPECT_TRUE(session.isCreator());
    EXPECT_EQ(session.mySeat(), 0);
    EXPECT_EQ(friendSession.mySeat(), 1);
    EXPECT_FALSE(friendSession.isCreator());
    EXPECT_TRUE(session.room().seats[1].taken) << "the creator did not hear the friend join";
    EXPECT_EQ(session.room().phase, RoomPhase::LOBBY);
    // The seat is kept for a reload: flushed to the file, with the token.
    for (stage::UserStore* s : {&store.store, &storeB.store}) {
        EXPECT_EQ(s->getStringForKey("roomCode"), code);
        EXPECT_EQ(s->getStringForKey("roomToken").size(), 32u);
    }
    EXPECT_EQ(storeB.store.getIntegerForKey("roomSeat", -1), 1);
    EXPECT_NE(store.store.getStringForKey("roomToken"), storeB.store.getStringForKey("roomToken"));
    EXPECT_TRUE(friendSession.hasSavedRoom());

    friendSession.start();  // not the creator's: nothing is asked
    both();
    EXPECT_EQ(session.room().phase, RoomPhase::LOBBY);
    session.start();
    both(6);
    // Both devices gave their nonce without being asked: the rolls are fixed.
    ASSERT_EQ(session.room().phase, RoomPhase::PLAYING);
    EXPECT_TRUE(session.room().seats[0].nonce && session.room().seats[1].nonce);
    EXPECT_NE(*session.room().seats[0].nonce, *session.room().seats[1].nonce);

    // The limit only keeps a game that hangs from running for ever; the phase check after it tells
    // a finished game from one that ran out of steps.
    for (int i = 0; i < 6000 && session.room().phase != RoomPhase::OVER; ++i) playStep();
    ASSERT_EQ(session.room().phase, RoomPhase::OVER) << "the game did not end";
    // The extra frames leave time for both devices to ask for the seed and receive it, which the
    // dice checks further down need.
    both(6);
    EXPECT_EQ(friendSession.room().phase, RoomPhase::OVER);
    EXPECT_EQ(session.game(), friendSession.game());
    EXPECT_EQ(session.game().phase, LudoModel::Phase::OVER);
    // Every move once each, in revision order, the same on both devices.
    ASSERT_EQ(heard.moves.size(), heardB.moves.size());
    EXPECT_GT(heard.moves.size(), 20u);
    for (std::size_t i = 0; i < heard.moves.size(); ++i) {
        EXPECT_EQ(heard.moves[i], heardB.moves[i]);
        if (i > 0) {
            EXPECT_GT(heard.moves[i].revision, heard.moves[i - 1].revision);
        }
    }
    EXPECT_EQ(session.diceCheck(), DiceCheck::VERIFIED) << session.digestText();
    EXPECT_EQ(friendSession.diceCheck(), DiceCheck::VERIFIED) << friendSession.digestText();

    // Forgetting a finished game drops the saved seat.
    session.forget();
    EXPECT_EQ(session.link(), Link::IDLE);
    EXPECT_FALSE(session.inRoom());
    EXPECT_FALSE(session.hasSavedRoom());
    for (const char* key : {"roomCode", "roomToken", "roomSeat", "roomRevision", "roomGame", "roomRolls"}) {
        EXPECT_FALSE(store.store.hasKey(key)) << key;
    }
}

TEST_F(RoomsTest, ADroppedDeviceCatchesUpMoveByMoveOrTakesTheWholeRoomWhenTooFarBehind) {
    lobby();
    session.start();
    both(6);
    ASSERT_EQ(session.room().phase, RoomPhase::PLAYING);

    // The friend's connection drops; the creator and the computer play on until it is the friend's turn.
    FakeTransport* friendLink = nullptr;
    for (FakeTransport* t : host.transports) {
        // The first message on a connection is the hello, the second what the session asks. The
        // creator's second is a create, so the open link whose second message is a join is the
        // friend's.
        if (t->isOpen && t->sent.size() > 1 && t->sentJson()[1]["type"] == "join") friendLink = t;
    }
    ASSERT_NE(friendLink, nullptr);
    const std::size_t movesBefore = heardB.moves.size();
    friendLink->drop(1006);
    EXPECT_EQ(friendSession.link(), Link::RETRYING);
    // Stops when the friend has to roll and the creator has heard at least three moves more than
    // the friend. Stopping on the friend's turn means no further move is due while it reconnects.
    for (int i = 0; i < 200 && !(session.game().current == 1 && session.game().phase == LudoModel::Phase::ROLL &&
                                 heard.moves.size() > movesBefore + 2);
         ++i) {
        if (session.myTurn()) {
            const LudoModel::GameState g = session.game();
            if (g.phase == LudoModel::Phase::ROLL) {
                session.roll();
            } else {
                for (int p = 0; p < 4; ++p) {
                    if ((LudoModel::offeredPlanes(g) >> p) & 1u) {
                        session.pick(p);
                        break;
                    }
                }
            }
        }
        host.advance(1'500);
        host.pump(false);
        // Only the creator is updated, so the friend's retry timer stands still and it stays away
        // for the whole loop, however many turns that takes.
        session.update(0.016f);
    }
    const std::size_t missed = heard.moves.size() - movesBefore;
    ASSERT_GT(missed, 2u);
    const int replacedBefore = heardB.replaced;
    both(1);  // the friend's retry comes
    for (int i = 0; i < 100 && friendSession.link() != Link::ONLINE; ++i) both(1);
    both(4);
    ASSERT_EQ(friendSession.link(), Link::ONLINE);
    // Two counters tell the ways of catching up apart: replaced counts whole rooms taken, moves
    // counts changes played one by one. Here the first must stand still and the second must reach
    // the creator's.
    EXPECT_EQ(heardB.replaced, replacedBefore) << "a device a few moves behind was given the whole room";
    ASSERT_EQ(heardB.moves.size(), heard.moves.size()) << "the missed moves were not played to the view";
    for (std::size_t i = 0; i < heard.moves.size(); ++i) EXPECT_EQ(heardB.moves[i], heard.moves[i]);
    EXPECT_EQ(friendSession.game(), session.game());

    // Now far behind: the friend gone past its grace, the computer plays its seat for more than the room keeps.
    for (FakeTransport* t : host.transports) {
        // The friend's present link is the one it came back on, so it is now recognised by a
        // resume as its second message.
        if (t->isOpen && t->sentJson().size() > 1 && t->sentJson()[1]["type"] == "resume") friendLink = t;
    }
    friendLink->drop(1006);
    host.advance(61'000);
    const std::size_t creatorMoves = heard.moves.size();
    for (int i = 0; i < 2000 && heard.moves.size() < creatorMoves + 70 && session.room().phase == RoomPhase::PLAYING;
         ++i) {
        if (session.myTurn()) {
            const LudoModel::GameState g = session.game();
            if (g.phase == LudoModel::Phase::ROLL) {
                session.roll();
            } else {
                for (int p = 0; p < 4; ++p) {
                    if ((LudoModel::offeredPlanes(g) >> p) & 1u) {
                        session.pick(p);
                        break;
                    }
                }
            }
        }
        host.advance(1'500);
        host.pump(false);
        session.update(0.016f);
    }
    const std::size_t friendMoves = heardB.moves.size();
    // Updates the friend alone in steps of 0.25 s, up to 50 s, enough for its retry delay to run
    // out. The room's clock is not advanced here as it is in the loops that play.
    for (int i = 0; i < 200 && friendSession.link() != Link::ONLINE; ++i) settle({&friendSession}, 1, 0.25f);
    both(4);
    ASSERT_EQ(friendSession.link(), Link::ONLINE);
    EXPECT_EQ(heardB.replaced, replacedBefore + 1) << "the whole room was not taken";
    EXPECT_EQ(heardB.moves.size(), friendMoves) << "moves played to the view that its game already holds";
    EXPECT_EQ(friendSession.game(), session.game());
    EXPECT_FALSE(friendSession.room().seats[1].standIn) << "the friend is back: the computer stops";
}

TEST_F(RoomsTest, AChangeThatDoesNotFollowResumesFromTheWholeRoom) {
    lobby();
    session.start();
    both(6);
    ASSERT_TRUE(session.myTurn());
    FakeTransport* creatorLink = host.transports.front();
    session.roll();
    ASSERT_EQ(creatorLink->lastSent()["type"], "roll");
    const std::string actionId = creatorLink->lastSent()["actionId"];
    EXPECT_TRUE(LudoServer::isActionId(actionId));
    // The change comes with another game than the one its roll makes.
    bool tampered = false;
    // The server in this process has already answered the roll, but the change lies in the link's
    // inbox until the next pump. That gap is where it can be altered, so nothing may settle
    // between the roll and this loop.
    for (std::string& frame : creatorLink->inbox) {
        json change = json::parse(frame);
        if (change["kind"] != "roll") continue;
        // The session works out the result of a roll itself and compares it with the game sent
        // along. The position before the roll is well formed but cannot be that result.
        change["game"] = session.room().game;  // the game before the roll
        frame = change.dump();
        tampered = true;
    }
    ASSERT_TRUE(tampered);
    const int replacedBefore = heard.replaced;
    const int made = host.made;
    both(6);
    // Exactly one new connection: the session neither carries on with a game that differs from the
    // server's nor keeps reconnecting.
    EXPECT_EQ(host.made, made + 1) << "no new connection";
    FakeTransport* again = host.last();
    const std::vector<json> sent = again->sentJson();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1]["type"], "resume");
    EXPECT_FALSE(sent[1].contains("since")) << "a game that went wrong cannot be caught up from";
    EXPECT_EQ(session.link(), Link::ONLINE);
    EXPECT_EQ(heard.replaced, replacedBefore + 1);
    EXPECT_EQ(session.game(), friendSession.game());

    // Leaving keeps the seat, and another run of the game on the same store comes back into it.
    session.leave();
    EXPECT_EQ(again->lastSent()["type"], "leave");
    EXPECT_TRUE(session.hasSavedRoom());
    both(80);
    EXPECT_TRUE(friendSession.room().seats[0].standIn) << "the computer did not take the seat that left";
    // The room plays on meanwhile (the computer for the seat that left, the friend's own moves).
    const std::size_t movesBefore = heardB.moves.size();
    for (int i = 0; i < 200 && heardB.moves.size() < movesBefore + 6; ++i) {
        if (friendSession.myTurn()) {
            const LudoModel::GameState g = friendSession.game();
            if (g.phase == LudoModel::Phase::ROLL) {
                friendSession.roll();
            } else {
                for (int p = 0; p < 4; ++p) {
                    if ((LudoModel::offeredPlanes(g) >> p) & 1u) {
                        friendSession.pick(p);
                        break;
                    }
                }
            }
        }
        host.advance(1'500);
        // The session that left is no longer updated: from here its store belongs to the reloaded
        // session, which resumes the same seat.
        settle({&friendSession}, 1);
    }
    ASSERT_GE(heardB.moves.size(), movesBefore + 6);
    RoomSession reloaded{&store.store};
    Recorder heardReloaded;
    reloaded.setListener(&heardReloaded);
    reloaded.resumeSaved();
    // Nothing has been delivered yet, so this game can only come from the store. Starting from it
    // is what lets the missed moves be played one by one instead of the whole room being taken.
    EXPECT_EQ(reloaded.game(), session.game()) << "a reload does not start from the game it saved";
    settle({&reloaded, &friendSession}, 8);
    EXPECT_EQ(reloaded.link(), Link::ONLINE);
    EXPECT_EQ(reloaded.mySeat(), 0);
    EXPECT_EQ(reloaded.game(), friendSession.game());
    EXPECT_EQ(heardReloaded.replaced, 0) << "a reload a few moves behind was given the whole room";
    EXPECT_EQ(heardReloaded.moves.size(), heardB.moves.size() - movesBefore) << "the moves missed were not played";
    EXPECT_FALSE(friendSession.room().seats[0].standIn);
}

}  // namespace
