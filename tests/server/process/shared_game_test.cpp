// Whole games of four devices through faults: a phone gone until the computer stands in for it and back with what it
// missed, a server killed mid-game (SIGKILL) and its devices on again with their tokens and the last revision they
// heard; on the embedded store the server is started again on its file.
#include <gtest/gtest.h>

#include "device.h"
#include "server_process.h"
#include "shared_game.h"

namespace server_test {
namespace {

// Room time 50 times as fast: a decision's 30 s is 0.6 s, a grace's 60 s 1.2 s.
const std::vector<std::string> kFastPace = {"--pace-scale", "0.02"};

TEST(SharedGame, OnTheEmbeddedStoreItsServerKilledAndStartedAgainMidGame) {
    TempDir dir;
    ServerProcess server(dir.path);
    ASSERT_TRUE(server.start(kFastPace)) << server.log();
    SharedGame game;
    game.home = [&](int) { return server.port(); };
    const std::uint16_t port = server.port();
    game.seat({port, port, port, port});
    ASSERT_TRUE(game.playUntilRevision(30));
    game.dropSeat3UntilStoodIn(port);

    ASSERT_TRUE(game.playUntilRevision(game.creator().revision + 40));
    server.kill(SIGKILL);
    ASSERT_TRUE(server.start(kFastPace)) << server.log();
    game.checkTheEnd();
    EXPECT_EQ(game.moves, 4) << "every device moved once, to the server started again";
}

}  // namespace
}  // namespace server_test
