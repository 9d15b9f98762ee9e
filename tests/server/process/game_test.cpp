// Whole games through the real server: devices create, join by code, play every turn, drop and resume, and check
// every roll against the revealed seed.
#include <gtest/gtest.h>

#include <fstream>

#include "device.h"
#include "nats_cluster.h"
#include "server_process.h"

namespace server_test {
namespace {

// Room time 50 times as fast: a decision's 30 s is 0.6 s, a grace's 60 s 1.2 s.
const std::vector<std::string> kFastPace = {"--pace-scale", "0.02"};

/// Seats the creator and its friends, starts, gives every nonce, and waits until play begins.
void startGame(TestDevice& creator, const std::vector<TestDevice*>& friends) {
    for (TestDevice* f : friends) {
        f->join(creator.code);
        ASSERT_TRUE(creator.waitForChange(ChangeKind::JOINED, f->seat).is_object());
    }
    creator.sendJson({{"type", "start"}});
    std::vector<TestDevice*> all = friends;
    all.push_back(&creator);
    for (TestDevice* d : all) ASSERT_TRUE(d->waitForChange(ChangeKind::STARTED).is_object());
    for (TestDevice* d : all) d->sendNonce();
    for (TestDevice* d : all) ASSERT_TRUE(d->waitForChange(ChangeKind::PLAYING).is_object());
}

/// Four seats, one a computer's and one that drops and is stood in for, play to the end on `server`.
void fourSeatsPlayToTheEnd(ServerProcess& server) {
    TestDevice creator(server.port()), friend1(server.port()), friend3(server.port());
    creator.create({"person", "friend", "computer", "friend"}, {2, 4, 6});
    ASSERT_EQ(creator.code.size(), 6u);
    startGame(creator, {&friend1, &friend3});
    EXPECT_EQ(friend1.seat, 1);
    EXPECT_EQ(friend3.seat, 3);

    // Seat 3's phone loses its network: the room waits out the grace, then the computer plays it.
    friend3.ws->drop();
    ASSERT_TRUE(creator.waitForChange(ChangeKind::DISCONNECTED, 3).is_object());
    playToEnd({&creator, &friend1});
    ASSERT_TRUE(creator.over());
    EXPECT_EQ(countKind(creator, ChangeKind::STAND_IN, 3), 1u);
    EXPECT_EQ(LudoModel::toCompact(creator.game), LudoModel::toCompact(friend1.game));
    EXPECT_TRUE(creator.replayProblems.empty()) << creator.replayProblems.front();
    EXPECT_TRUE(friend1.replayProblems.empty()) << friend1.replayProblems.front();
    for (const auto& [r, c] : creator.heard) {
        if (c.seat == 3 && (c.kind == ChangeKind::ROLL || c.kind == ChangeKind::PICK)) {
            EXPECT_TRUE(c.byComputer) << "revision " << r;
        }
    }

    const std::optional<Bytes32> seed = creator.reveal();
    ASSERT_TRUE(seed.has_value());
    EXPECT_TRUE(diceCheckOut(creator, *seed));
    EXPECT_TRUE(diceCheckOut(friend1, *seed));
    EXPECT_GT(creator.rolls().size(), 20u);

    // The stood-in seat comes back after the game: it sees the end, and checks the same seed.
    TestDevice back(server.port());
    back.resume(friend3.token);
    EXPECT_EQ(back.seat, 3);
    EXPECT_TRUE(back.over());
    EXPECT_EQ(LudoModel::toCompact(back.game), LudoModel::toCompact(creator.game));
    EXPECT_EQ(back.reveal(), seed);

    const std::string log = server.log();
    for (const char* event : {"created", "joined", "started", "stand-in", "ended"}) {
        EXPECT_NE(log.find("room " + creator.code + " " + event), std::string::npos) << event << "\n" << log;
    }
    for (const std::string& token : {creator.token, friend1.token, friend3.token}) {
        EXPECT_EQ(log.find(token), std::string::npos) << "a token in the log";
    }
}

TEST(ServerGame, FourSeatsPlayToTheEndWithAStandInAndEveryRollChecksOut) {
    TempDir dir;
    ServerProcess server(dir.path);
    ASSERT_TRUE(server.start(kFastPace)) << server.log();
    fourSeatsPlayToTheEnd(server);
}

TEST(ServerGame, TheSameGameOnANatsClusterWithCredentialsKeptOutOfTheLog) {
    if (natsServerProgram().empty()) GTEST_SKIP() << "nats-server is not installed (Debian: nats-server)";
    NatsCluster cluster;
    std::string why;
    ASSERT_TRUE(cluster.start(why)) << why;
    TempDir dir;
    ServerProcess server(dir.path);
    // The nodes ask for no credentials and ignore them; the server must not print them.
    std::vector<std::string> args = kFastPace;
    args.insert(args.end(), {"--nats", "nats://player:hunter2@" + cluster.url(1).substr(7) + "," + cluster.urls()});
    // A new cluster takes a moment to place the buckets: the first start may find no room for them yet.
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        started = server.start(args);
        if (!started) server.wait(milliseconds(5000));
    }
    ASSERT_TRUE(started) << server.log();
    fourSeatsPlayToTheEnd(server);
    EXPECT_EQ(server.log().find("hunter2"), std::string::npos) << server.log();
    EXPECT_NE(server.log().find("NATS at nats://127.0.0.1:"), std::string::npos) << server.log();
    EXPECT_FALSE(fs::exists(server.store())) << "an SQLite store was made as well";
}

TEST(ServerGame, AResumedTokenAndARepeatedActionIdAndALeaverWhoAsksForTheSeed) {
    TempDir dir;
    ServerProcess server(dir.path);
    ASSERT_TRUE(server.start(kFastPace)) << server.log();
    TestDevice creator(server.port()), friend1(server.port());
    creator.create({"person", "friend", "computer", "empty"}, {1, 2, 3, 4, 5, 6});
    startGame(creator, {&friend1});

    // The creator's roll, sent twice with one action id: one change, heard once by the friend, answered twice.
    playToEnd({&creator, &friend1}, milliseconds(20'000), [&] {
        return creator.myTurn() && creator.pending.empty() && creator.game.phase == LudoModel::Phase::ROLL;
    });
    ASSERT_TRUE(creator.myTurn());
    const std::string frame = creator.decide();
    const std::string id = creator.pending;
    const json first = creator.waitFor([&](const json& m) { return m.value("actionId", json()) == id; });
    ASSERT_TRUE(first.is_object());
    creator.ws->send(frame);
    const json again = creator.waitFor([&](const json& m) { return m["type"] == "change" || m["type"] == "error"; });
    EXPECT_EQ(again, first) << "a repeated action id answers its first result again";
    friend1.waitFor([&](const json& m) { return m["revision"] == first["revision"]; });
    const json more = friend1.waitFor([&](const json& m) { return m.value("actionId", json()) == first["actionId"]; },
                                      milliseconds(300));
    EXPECT_TRUE(more.is_null()) << "the friend heard the roll twice";

    // The friend's connection drops; its token takes the seat back on a new one.
    const std::string token = friend1.token;
    friend1.ws->drop();
    ASSERT_TRUE(creator.waitForChange(ChangeKind::DISCONNECTED, 1).is_object());
    friend1.reconnect(server.port());
    friend1.resume(token);
    EXPECT_EQ(friend1.seat, 1);
    EXPECT_EQ(friend1.token, token);
    ASSERT_TRUE(creator.waitForChange(ChangeKind::CONNECTED, 1).is_object());
    EXPECT_EQ(LudoModel::toCompact(friend1.game), LudoModel::toCompact(creator.game));

    // Then it leaves: the computer plays its seat at once, and after the game it asks for the seed all the same.
    friend1.sendJson({{"type", "leave"}});
    ASSERT_TRUE(friend1.waitFor([](const json& m) { return m["type"] == "ended"; }).is_object());
    EXPECT_EQ(friend1.endedReason, "left");
    playToEnd({&creator});
    ASSERT_TRUE(creator.over());
    const std::optional<Bytes32> seed = friend1.reveal();
    ASSERT_TRUE(seed.has_value());
    EXPECT_TRUE(diceCheckOut(creator, *seed));
    EXPECT_TRUE(creator.replayProblems.empty());
}

TEST(ServerGame, AnIdleRoomExpiresHeldOrNotAndItsCodeAndTokensAreGone) {
    TempDir dir;
    ServerProcess server(dir.path);
    // A day of room time in 8.6 s.
    ASSERT_TRUE(server.start({"--pace-scale", "0.0001"})) << server.log();
    TestDevice waiting(server.port()), gone(server.port());
    waiting.create({"person", "friend", "empty", "empty"}, {6});
    gone.create({"person", "computer", "empty", "empty"}, {6});
    gone.ws->drop();  // its room waits in the store, held by nobody

    const json ended = waiting.waitFor([](const json& m) { return m["type"] == "ended"; }, milliseconds(60'000));
    ASSERT_TRUE(ended.is_object());
    EXPECT_EQ(ended["reason"], "expired");
    // The room nobody holds goes in the store's sweep, with nobody asking for it.
    bool swept = false;
    for (int i = 0; i < 300 && !swept; ++i) {
        std::string error;
        const auto metrics = LudoClient::httpGet({"127.0.0.1", server.port()}, "/metrics", milliseconds(5000), error);
        swept = metrics && metrics->body.find("ludo_rooms_expired_total 2\n") != std::string::npos;
        if (!swept) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(swept);
    const auto refusal = [](TestDevice& d) {
        const json m = d.waitFor([](const json& f) { return f["type"] == "error"; });
        return m.is_object() ? m.value("code", "") : std::string("(none)");
    };
    for (const std::string& token : {waiting.token, gone.token}) {
        TestDevice again(server.port());
        again.sendJson({{"type", "resume"}, {"token", token}});
        EXPECT_EQ(refusal(again), "NO_ROOM");
    }
    TestDevice guest(server.port());
    guest.sendJson({{"type", "join"}, {"code", waiting.code}});
    EXPECT_EQ(refusal(guest), "NO_ROOM");
    EXPECT_NE(server.log().find("room " + gone.code + " expired"), std::string::npos) << server.log();
}

TEST(ServerGame, AStoreFileOfAnotherProgramIsRefusedAndKept) {
    TempDir dir;
    ServerProcess server(dir.path);
    std::ofstream(server.store()) << "somebody's notes\n";
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.wait(milliseconds(10'000)), 1);
    EXPECT_NE(server.log().find(server.store().string() + " is not an SQLite database"), std::string::npos)
        << server.log();
    std::ifstream in(server.store());
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "somebody's notes");
}

}  // namespace
}  // namespace server_test
