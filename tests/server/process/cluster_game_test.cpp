// One room shared by two servers on a three-node NATS cluster, its four devices spread over both: a phone gone until
// the computer stands in and back on the other server, then one server killed (SIGKILL) and its devices on the
// other, then a NATS node killed; the game ends, and every device heard every change once, in order.
//
// The first test is the store's own: two servers writing one room over one revision at the same moment, where
// nats-server before 2.9.21 took both (it checked the expected revision as the write arrived, not as the cluster
// ordered it). The game's four nonces, given at once on two servers, are such writes.
#include <gtest/gtest.h>

#include <thread>

#include "device.h"
#include "nats_cluster.h"
#include "server/NatsRoomStore.h"
#include "server_process.h"
#include "shared_game.h"

namespace server_test {
namespace {

using LudoServer::NatsRoomStore;
using LudoServer::StoreStatus;
using LudoServer::StoreWrite;

const std::vector<std::string> kFastPace = {"--pace-scale", "0.02"};

std::string metric(std::uint16_t port, const std::string& name) {
    std::string error;
    const auto answer = LudoClient::httpGet({"127.0.0.1", port}, "/metrics", milliseconds(5000), error);
    if (!answer) return "(no answer: " + error + ")";
    const std::size_t at = answer->body.find("\n" + name + " ");
    if (at == std::string::npos) return "(none)";
    return answer->body.substr(at + name.size() + 2, answer->body.find('\n', at + 1) - at - name.size() - 2);
}

/// The store, opened while the new cluster settles (30 s at most).
std::unique_ptr<NatsRoomStore> openStore(const NatsCluster& cluster) {
    LudoServer::NatsStoreOptions options;
    options.urls = cluster.urlList();
    std::string error;
    for (int i = 0; i < 150; ++i) {
        if (auto store = NatsRoomStore::open(options, error)) return store;
        std::this_thread::sleep_for(milliseconds(200));
    }
    ADD_FAILURE() << "the store did not open: " << error;
    return nullptr;
}

TEST(SharedRoomStore, TwoServersWritingOneRoomOverOneRevisionAtOnceOneWinsTheOtherIsRefused) {
    if (natsServerProgram().empty()) GTEST_SKIP() << "nats-server is not installed (Debian: nats-server)";
    NatsCluster cluster;
    std::string why;
    ASSERT_TRUE(cluster.start(why)) << why;
    const auto first = openStore(cluster), second = openStore(cluster);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->create("ABCDEF", "0", {}, 0).status, StoreStatus::OK);
    for (int round = 0; round < 30; ++round) {
        const LudoServer::StoredRecord read = first->read("ABCDEF");
        ASSERT_EQ(read.status, StoreStatus::OK);
        StoreWrite a, b;
        std::thread other([&] { b = second->update("ABCDEF", "b" + std::to_string(round), read.revision, {}, 0); });
        a = first->update("ABCDEF", "a" + std::to_string(round), read.revision, {}, 0);
        other.join();
        ASSERT_EQ((a.status == StoreStatus::OK) + (b.status == StoreStatus::OK), 1)
            << "round " << round << ": statuses " << static_cast<int>(a.status) << " and "
            << static_cast<int>(b.status);
        EXPECT_EQ(a.status == StoreStatus::OK ? b.status : a.status, StoreStatus::CONFLICT) << "round " << round;
        // A read may come from a replica a moment behind; the loser's record is never there.
        const std::string winner = (a.status == StoreStatus::OK ? "a" : "b") + std::to_string(round);
        const std::string loser = (a.status == StoreStatus::OK ? "b" : "a") + std::to_string(round);
        std::string seen;
        for (int i = 0; i < 50 && seen != winner; ++i) {
            seen = first->read("ABCDEF").record;
            ASSERT_NE(seen, loser) << "round " << round << ": the refused write is stored";
            if (seen != winner) std::this_thread::sleep_for(milliseconds(20));
        }
        EXPECT_EQ(seen, winner) << "round " << round;
    }
}

TEST(SharedGame, TwoServersOnThreeNatsNodesOneServerKilledThenANodeAndTheGameEnds) {
    if (natsServerProgram().empty()) GTEST_SKIP() << "nats-server is not installed (Debian: nats-server)";
    NatsCluster cluster;
    std::string why;
    ASSERT_TRUE(cluster.start(why)) << why;
    TempDir dir;
    fs::create_directories(dir.path / "a");
    fs::create_directories(dir.path / "b");
    ServerProcess a(dir.path / "a"), b(dir.path / "b");
    std::vector<std::string> args = kFastPace;
    args.insert(args.end(), {"--nats", cluster.urls()});
    ASSERT_TRUE(a.start(args)) << a.log();
    ASSERT_TRUE(b.start(args)) << b.log();

    SharedGame game;
    bool aAlive = true;
    // Until server a dies a device goes back to where it was; then everyone is on b.
    std::array<std::uint16_t, 4> first = {a.port(), b.port(), a.port(), b.port()};
    game.home = [&](int seat) { return aAlive ? first[static_cast<std::size_t>(seat)] : b.port(); };
    game.seat(first);
    ASSERT_TRUE(game.playUntilRevision(30));
    // Both servers ran the grace of seat 3 and the computer's moves for it; its phone comes back on a.
    game.dropSeat3UntilStoodIn(a.port());
    first[3] = a.port();
    ASSERT_TRUE(game.playUntilRevision(game.creator().revision + 40));
    EXPECT_NE(metric(a.port(), "ludo_changes_caught_up_total"), "0") << "server a heard nothing of b";
    EXPECT_NE(metric(b.port(), "ludo_changes_caught_up_total"), "0") << "server b heard nothing of a";

    aAlive = false;
    a.kill(SIGKILL);
    ASSERT_TRUE(game.playUntilRevision(game.creator().revision + 40));
    EXPECT_EQ(game.moves, 3) << "the three devices of server a moved once each";
    // Server b's own node, or a replica, or the leader of the rooms' stream: whichever it is, the store rides it out.
    cluster.stop(0, SIGKILL);
    game.checkTheEnd();
    EXPECT_EQ(metric(b.port(), "ludo_rooms_resent_total"), "0") << "a device was sent the whole room";
}

}  // namespace
}  // namespace server_test
