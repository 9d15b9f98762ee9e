// The server stopped mid-game, killed or asked to drain, and started again on the same store (its SQLite file, or
// the same NATS cluster): the game goes on from the last change any device heard, and every action happened exactly
// once.
#include <gtest/gtest.h>

#include <set>

#include "device.h"
#include "nats_cluster.h"
#include "server_process.h"

namespace server_test {
namespace {

const std::vector<std::string> kFastPace = {"--pace-scale", "0.02"};

struct RestartGame : ::testing::TestWithParam<const char*> {
    // Before the server: it is stopped first.
    std::optional<NatsCluster> cluster;
    TempDir dir;
    ServerProcess server{dir.path};
    std::optional<TestDevice> creator, friend1;

    std::vector<std::string> args() const {
        std::vector<std::string> out = kFastPace;
        if (cluster) out.insert(out.end(), {"--nats", cluster->urls()});
        return out;
    }

    void SetUp() override {
        if (std::string(GetParam()) == "nats") {
            if (natsServerProgram().empty()) GTEST_SKIP() << "nats-server is not installed (Debian: nats-server)";
            cluster.emplace();
            std::string why;
            ASSERT_TRUE(cluster->start(why)) << why;
        }
        // A new cluster may take a moment to place the buckets.
        bool started = false;
        for (int attempt = 0; attempt < 10 && !started; ++attempt) {
            started = server.start(args());
            if (!started) server.wait(milliseconds(5000));
        }
        ASSERT_TRUE(started) << server.log();
        creator.emplace(server.port());
        friend1.emplace(server.port());
        creator->create({"person", "friend", "computer", "empty"}, {2, 4, 6});
        friend1->join(creator->code);
        ASSERT_TRUE(creator->waitForChange(ChangeKind::JOINED, 1).is_object());
        creator->sendJson({{"type", "start"}});
        for (TestDevice* d : devices()) ASSERT_TRUE(d->waitForChange(ChangeKind::STARTED).is_object());
        for (TestDevice* d : devices()) d->sendNonce();
        for (TestDevice* d : devices()) ASSERT_TRUE(d->waitForChange(ChangeKind::PLAYING).is_object());
    }
    std::vector<TestDevice*> devices() { return {&*creator, &*friend1}; }

    /// Plays on until the creator is to roll, some way into the game.
    void playUntilCreatorRolls(std::int64_t revision) {
        playToEnd(devices(), milliseconds(60'000), [&] {
            return creator->revision >= revision && creator->myTurn() && creator->pending.empty() &&
                   creator->game.phase == LudoModel::Phase::ROLL;
        });
        ASSERT_TRUE(creator->myTurn());
    }

    void restartAndResume() {
        ASSERT_TRUE(server.start(args())) << server.log();
        for (TestDevice* d : devices()) {
            const std::string token = d->token;
            d->reconnect(server.port());
            d->resume(token);
        }
    }

    /// The end: both devices' games alike and followed move by move, and the changes the two heard one log in
    /// which every revision means one change and every action id one revision; the rolls are the seed's.
    void checkTheEnd() {
        playToEnd(devices());
        ASSERT_TRUE(creator->over());
        EXPECT_EQ(LudoModel::toCompact(creator->game), LudoModel::toCompact(friend1->game));
        std::map<std::int64_t, Change> all = creator->heard;
        std::map<std::string, std::set<std::int64_t>> revisionsOfAction;
        for (TestDevice* d : devices()) {
            EXPECT_TRUE(d->replayProblems.empty()) << d->replayProblems.front();
            for (const auto& [r, change] : d->heard) {
                const auto [known, added] = all.emplace(r, change);
                EXPECT_EQ(known->second, change) << "two changes of revision " << r;
                if (!change.actionId.empty()) revisionsOfAction[change.actionId].insert(r);
            }
        }
        for (const auto& [id, revisions] : revisionsOfAction) EXPECT_EQ(revisions.size(), 1u) << id;
        TestDevice merged = std::move(*creator);
        merged.heard = all;
        const std::optional<Bytes32> seed = merged.reveal();
        ASSERT_TRUE(seed.has_value());
        EXPECT_TRUE(diceCheckOut(merged, *seed)) << "a roll lost, repeated or changed across the restart";
    }
};

TEST_P(RestartGame, KilledMidGameItGoesOnFromTheLastAcknowledgedAction) {
    playUntilCreatorRolls(30);
    const std::int64_t heardBefore = creator->revision;
    const std::string game = LudoModel::toCompact(creator->game);
    // The roll is on its way when the server dies: stored and unanswered, or never read. Either way the device
    // sends it again under the same action id, and it happens once.
    const std::string roll = creator->decide();
    const std::string id = creator->pending;
    server.kill(SIGKILL);
    restartAndResume();
    EXPECT_GE(creator->revision, heardBefore);
    creator->ws->send(roll);
    const json answer = creator->waitFor(
        [&](const json& m) { return (m["type"] == "change" && m["actionId"] == id) || m["type"] == "error"; });
    ASSERT_TRUE(answer.is_object());
    if (answer["type"] == "error") {
        EXPECT_EQ(answer["code"], "STALE_REVISION") << answer.dump();
        EXPECT_EQ(LudoModel::toCompact(creator->game), game) << "the roll was stored but not answered again";
    }
    checkTheEnd();
}

TEST_P(RestartGame, SigtermDrainsTellsEveryDeviceToReconnectAndLosesNothing) {
    playUntilCreatorRolls(20);
    server.kill(SIGTERM);
    for (TestDevice* d : devices()) {
        d->waitFor([](const json&) { return false; }, milliseconds(10'000));
        EXPECT_TRUE(d->ws->closed());
        EXPECT_EQ(d->ws->closeCode(), 1012) << "service restart: reconnect and resume";
    }
    EXPECT_EQ(server.wait(milliseconds(10'000)), 0);
    EXPECT_NE(server.log().find("drained"), std::string::npos);
    const std::string creatorGame = LudoModel::toCompact(creator->game);
    const std::int64_t heardBefore = creator->revision;
    restartAndResume();
    EXPECT_EQ(LudoModel::toCompact(creator->game), creatorGame) << "every change heard is in the store";
    EXPECT_GT(creator->revision, heardBefore);
    checkTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Stores, RestartGame, ::testing::Values("sqlite", "nats"),
                         [](const ::testing::TestParamInfo<const char*>& store) { return std::string(store.param); });

}  // namespace
}  // namespace server_test
