// The game's room session on the desktop's own host: two sessions, each through DesktopRoomHost's WebSockets and
// OpenSSL's hashes, meet on build/ludo-vexal-server (a free port of 127.0.0.1), play a whole game with a computer
// seat and check every roll. The test's thread is the main thread: each round pumps the host, as a frame does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "game/model/GameStep.h"
#include "host/desktop_room_host.h"
#include "net/RoomSession.h"
#include "net/fake_room_host.h"
#include "server/process/server_process.h"

namespace {

using namespace LudoNet;
using std::chrono::milliseconds;

/// The seat to move decides at once: a roll, or the first plane offered; whether the session took it.
bool decide(RoomSession& s) {
    if (!s.myTurn()) return false;
    const LudoModel::GameState g = s.game();
    if (g.phase == LudoModel::Phase::ROLL) return s.roll();
    const unsigned offered = LudoModel::offeredPlanes(g);
    for (int p = 0; p < 4; ++p) {
        if ((offered >> p) & 1u) return s.pick(p);
    }
    return false;
}

TEST(DesktopHostSession, TwoSessionsMeetPlayAWholeGameAndCheckEveryRoll) {
    server_test::TempDir dir;
    server_test::ServerProcess server(dir.path);
    ASSERT_TRUE(server.start({"--pace-scale", "0.02"})) << server.log();
    host::DesktopRoomHost rooms({"ws://127.0.0.1:" + std::to_string(server.port()) + "/ws"}, "", nullptr);
    setRoomHost(&rooms);
    net_test::TestStore storeA(dir.path / "a.sqlite"), storeB(dir.path / "b.sqlite");
    RoomSession a(&storeA.store), b(&storeB.store);
    net_test::Recorder heardA, heardB;
    a.setListener(&heardA);
    b.setListener(&heardB);

    auto last = std::chrono::steady_clock::now();
    // Frames until `done`, for at most `limit` of real time; the sessions hear the time that passed.
    const auto runUntil = [&](const std::function<bool()>& done, milliseconds limit, bool play = false) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            rooms.pump();
            const auto now = std::chrono::steady_clock::now();
            a.update(std::chrono::duration<float>(now - last).count());
            b.update(std::chrono::duration<float>(now - last).count());
            last = now;
            if (play) {
                decide(a);
                decide(b);
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
        return done();
    };

    LudoNet::Setup setup;
    setup.seats = {SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::FRIEND, SeatKind::EMPTY};
    setup.flyNumbers = {0, 0, 0, 1, 1, 1};
    a.create(setup);
    ASSERT_TRUE(runUntil([&] { return a.link() == Link::ONLINE; }, milliseconds(10'000))) << server.log();
    b.join(a.room().code);
    ASSERT_TRUE(runUntil([&] { return b.link() == Link::ONLINE && a.room().seats[2].taken; }, milliseconds(10'000)));
    EXPECT_EQ(b.mySeat(), 2);
    a.start();
    ASSERT_TRUE(runUntil([&] { return a.room().phase == RoomPhase::OVER && b.room().phase == RoomPhase::OVER; },
                         milliseconds(120'000), true))
        << "the game did not end";
    ASSERT_TRUE(runUntil([&] { return a.diceCheck() != DiceCheck::PENDING && b.diceCheck() != DiceCheck::PENDING; },
                         milliseconds(10'000)));
    EXPECT_EQ(a.diceCheck(), DiceCheck::VERIFIED) << a.digestText();
    EXPECT_EQ(b.diceCheck(), DiceCheck::VERIFIED) << b.digestText();
    EXPECT_EQ(a.game(), b.game());
    EXPECT_EQ(heardA.moves, heardB.moves);
    setRoomHost(nullptr);
}

}  // namespace
