// The NATS store on a real three-node JetStream cluster: compare-and-set, the token index, a second server's watch,
// buckets that are not ours, and the faults it is there for: a node killed mid-writes loses no acknowledged write,
// and without a majority every write is FAILED and the server's /healthz says so until the majority is back.
#include <gtest/gtest.h>

#include <nats/nats.h>

#include <functional>
#include <mutex>
#include <set>

#include "nats_cluster.h"
#include "server/NatsRoomStore.h"

namespace server_test {
namespace {

using namespace LudoServer;
using Clock = std::chrono::steady_clock;

Bytes32 hashOf(std::uint8_t fill) {
    Bytes32 hash;
    hash.fill(fill);
    return hash;
}

/// Opens the store, retrying for 30 s while the cluster settles (a new cluster places its first stream only once
/// every peer has joined the meta group; after a node's death the feed's consumer waits for an election).
std::unique_ptr<NatsRoomStore> openStore(const NatsStoreOptions& options) {
    std::string error;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (auto store = NatsRoomStore::open(options, error)) return store;
        std::this_thread::sleep_for(milliseconds(200));
    }
    ADD_FAILURE() << "the store did not open: " << error;
    return nullptr;
}

std::unique_ptr<NatsRoomStore> openStore(const std::vector<std::string>& urls, const std::string& bucket = "rooms",
                                         int replicas = 3, int timeoutMs = 2000) {
    NatsStoreOptions options;
    options.urls = urls;
    options.bucket = bucket;
    options.replicas = replicas;
    options.timeoutMs = timeoutMs;
    return openStore(options);
}

/// For the tests that judge each answer (compare-and-set, the index, the feed) rather than what a fault does: on a
/// loaded machine a stream's Raft group may re-elect its leader (missed heartbeats) for longer than the server's
/// 2 s, and a write that waited so long is FAILED, which is right for the server and no answer for these tests.
std::unique_ptr<NatsRoomStore> openPatientStore(const std::vector<std::string>& urls) {
    return openStore(urls, "rooms", 3, 15'000);
}

int healthStatus(std::uint16_t port) {
    std::string error;
    const auto answer = LudoClient::httpGet({"127.0.0.1", port}, "/healthz", milliseconds(10'000), error);
    return answer ? answer->status : 0;
}

/// Polls `check` every 100 ms for at most `limit`.
template <class Check>
bool eventually(Check check, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (check()) return true;
        std::this_thread::sleep_for(milliseconds(100));
    }
    return check();
}

struct NatsStore : ::testing::Test {
    NatsCluster cluster;
    void SetUp() override {
        if (natsServerProgram().empty()) GTEST_SKIP() << "nats-server is not installed (Debian: nats-server)";
        std::string why;
        ASSERT_TRUE(cluster.start(why)) << why;
    }
};

TEST_F(NatsStore, WritesOnlyOverTheRevisionReadAndTokensFindTheirRoom) {
    auto store = openPatientStore(cluster.urlList());
    ASSERT_TRUE(store);
    const StoreWrite created = store->create("ABCDEF", "one", {hashOf(1)}, 0);
    ASSERT_EQ(created.status, StoreStatus::OK);
    EXPECT_EQ(store->create("ABCDEF", "other", {hashOf(7)}, 0).status, StoreStatus::EXISTS);
    std::string code;
    EXPECT_EQ(store->codeOfToken(hashOf(7), code), StoreStatus::MISSING) << "a refused create indexes no token";

    const StoredRecord first = store->read("ABCDEF");
    ASSERT_EQ(first.status, StoreStatus::OK);
    EXPECT_EQ(first.record, "one");
    EXPECT_EQ(first.revision, created.revision);
    const std::string bytes("after\0with a nul\n", 17);
    const StoreWrite second = store->update("ABCDEF", bytes, first.revision, {hashOf(2)}, 0);
    ASSERT_EQ(second.status, StoreStatus::OK);
    EXPECT_GT(second.revision, first.revision);
    // A writer that read the first revision is refused, told where the record stands, and changes nothing.
    const StoreWrite stale = store->update("ABCDEF", "stale", first.revision, {hashOf(9)}, 0);
    EXPECT_EQ(stale.status, StoreStatus::CONFLICT);
    EXPECT_EQ(stale.revision, second.revision);
    EXPECT_EQ(store->read("ABCDEF").record, bytes);
    EXPECT_EQ(store->codeOfToken(hashOf(9), code), StoreStatus::MISSING) << "a refused write indexes no token";
    EXPECT_EQ(store->update("GHJKMN", "none", 1, {}, 0).status, StoreStatus::MISSING);
    EXPECT_EQ(store->read("GHJKMN").status, StoreStatus::MISSING);

    ASSERT_EQ(store->create("GHJKMN", "s", {hashOf(3)}, 0).status, StoreStatus::OK);
    for (const auto& [fill, room] :
         std::vector<std::pair<int, std::string>>{{1, "ABCDEF"}, {2, "ABCDEF"}, {3, "GHJKMN"}}) {
        EXPECT_EQ(store->codeOfToken(hashOf(static_cast<std::uint8_t>(fill)), code), StoreStatus::OK) << fill;
        EXPECT_EQ(code, room);
    }
    std::vector<std::string> codes;
    ASSERT_EQ(store->codes(codes), StoreStatus::OK);
    EXPECT_EQ(codes.size(), 2u);

    EXPECT_EQ(store->remove("ABCDEF"), StoreStatus::OK);
    EXPECT_EQ(store->remove("ABCDEF"), StoreStatus::OK) << "removing what is gone is no failure";
    EXPECT_EQ(store->read("ABCDEF").status, StoreStatus::MISSING);
    EXPECT_EQ(store->codeOfToken(hashOf(1), code), StoreStatus::MISSING);
    EXPECT_EQ(store->codeOfToken(hashOf(2), code), StoreStatus::MISSING);
    EXPECT_EQ(store->codeOfToken(hashOf(3), code), StoreStatus::OK);
    // The code is free again, and a room made there is a new one.
    EXPECT_EQ(store->create("ABCDEF", "again", {}, 0).status, StoreStatus::OK);
    // A view of the moment: the leader may be between two heartbeats of a loaded machine.
    EXPECT_TRUE(eventually([&] { return store->healthy(); }, milliseconds(10'000)));
}

TEST_F(NatsStore, ASecondServersStoreHearsEveryChangeUntilItStops) {
    auto writer = openPatientStore(cluster.urlList());
    auto other = openPatientStore(cluster.urlList());
    ASSERT_TRUE(writer && other);
    std::mutex mutex;
    std::vector<std::pair<std::string, StoreRevision>> heard;
    const int id = other->watch([&](const std::string& code, StoreRevision revision) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.emplace_back(code, revision);
    });
    const StoreWrite a = writer->create("ABCDEF", "a", {hashOf(1)}, 0);
    const StoreWrite b = writer->update("ABCDEF", "b", a.revision, {}, 0);
    writer->update("ABCDEF", "refused", a.revision, {}, 0);
    ASSERT_EQ(writer->remove("ABCDEF"), StoreStatus::OK);
    const std::vector<std::pair<std::string, StoreRevision>> expected = {
        {"ABCDEF", a.revision}, {"ABCDEF", b.revision}, {"ABCDEF", 0}};
    const auto snapshot = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    };
    EXPECT_TRUE(eventually([&] { return snapshot().size() >= expected.size(); }, milliseconds(10'000)));
    EXPECT_EQ(snapshot(), expected);

    other->unwatch(id);
    writer->create("GHJKMN", "c", {}, 0);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(snapshot(), expected) << "heard after unwatch";
}

TEST_F(NatsStore, ABucketThatIsNotOursIsRefusedAndLeftAlone) {
    ASSERT_TRUE(openStore(cluster.urlList(), "ours", 3));
    // Somebody else's bucket of the same name, made with the client library itself.
    natsConnection* nc = nullptr;
    jsCtx* js = nullptr;
    kvStore* kv = nullptr;
    ASSERT_EQ(natsConnection_ConnectTo(&nc, cluster.urls().c_str()), NATS_OK);
    ASSERT_EQ(natsConnection_JetStream(&js, nc, nullptr), NATS_OK);
    kvConfig config;
    kvConfig_Init(&config);
    config.Bucket = "theirs";
    config.Description = "somebody's settings";
    config.Replicas = 3;
    ASSERT_EQ(js_CreateKeyValue(&kv, js, &config), NATS_OK);
    ASSERT_EQ(kvStore_PutString(nullptr, kv, "colour", "blue"), NATS_OK);

    struct Case {
        const char* bucket;
        int replicas;
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{{"theirs", 3, "somebody's settings"}, {"ours", 1, "replicated 3 times"}}) {
        SCOPED_TRACE(c.bucket);
        NatsStoreOptions options;
        options.urls = cluster.urlList();
        options.bucket = c.bucket;
        options.replicas = c.replicas;
        std::string error;
        EXPECT_FALSE(NatsRoomStore::open(options, error));
        EXPECT_NE(error.find("not this server's"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    kvEntry* entry = nullptr;
    ASSERT_EQ(kvStore_Get(&entry, kv, "colour"), NATS_OK);
    EXPECT_STREQ(kvEntry_ValueString(entry), "blue");
    kvEntry_Destroy(entry);
    kvStore_Destroy(kv);
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
}

TEST_F(NatsStore, APlayedRoomsTokensOutliveItAndBothGoByTheirTtl) {
    // A day made seconds: the room's TTL 2 s after its last write, its tokens written again every 400 ms of play.
    NatsStoreOptions options;
    options.urls = cluster.urlList();
    options.bucket = "short";
    options.roomTtl = milliseconds(2000);
    options.tokenRefresh = milliseconds(400);
    auto store = openStore(options);
    ASSERT_TRUE(store);
    StoreWrite last = store->create("ABCDEF", "created", {hashOf(1)}, 0);
    ASSERT_EQ(last.status, StoreStatus::OK);
    const auto resumable = [&](std::uint8_t token) {
        std::string code;
        return store->codeOfToken(hashOf(token), code) == StoreStatus::OK && code == "ABCDEF";
    };
    // Played for 8 s, four times the TTL that the tokens of the create and of the first join had: a seat of a room
    // still played stays resumable.
    const auto playedUntil = Clock::now() + milliseconds(8000);
    for (int i = 0; i < 100 && Clock::now() < playedUntil; ++i) {
        last = store->update("ABCDEF", "move " + std::to_string(i), last.revision, i == 0 ? std::vector{hashOf(2)}
                                                                                          : std::vector<Bytes32>{},
                             0);
        ASSERT_EQ(last.status, StoreStatus::OK) << i;
        EXPECT_TRUE(resumable(1)) << "the creator's seat, after " << i << " moves";
        EXPECT_TRUE(resumable(2)) << "the joiner's seat, after " << i << " moves";
        std::this_thread::sleep_for(milliseconds(250));
    }
    // Left alone, the room goes by its TTL; while it is there its seats resume, and after it their tokens go too.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = store->read("ABCDEF").status == StoreStatus::MISSING;
        if (!gone) {
            EXPECT_TRUE(resumable(1) && resumable(2)) << "a token expired before its room";
            std::this_thread::sleep_for(milliseconds(50));
        }
    }
    EXPECT_TRUE(gone) << "the room outlived its TTL";
    EXPECT_TRUE(eventually([&] { return !resumable(1) && !resumable(2); }, milliseconds(10'000)));
}

/// Rooms written over and over by one writer: what it was told was stored, and what it tried since without an
/// answer. A write whose answer timed out may still be stored, even much later: a leader that lost its majority
/// keeps the entry in its log, and commits it once a majority is back.
struct Writes {
    static constexpr int kRooms = 6;
    NatsRoomStore& store;
    std::vector<StoredRecord> acked = std::vector<StoredRecord>(kRooms);
    std::vector<std::set<std::string>> unanswered = std::vector<std::set<std::string>>(kRooms);
    int ok = 0, failed = 0;

    static std::string code(int room) { return "ROOM0" + std::to_string(room); }

    void create() {
        for (int r = 0; r < kRooms; ++r) {
            const StoreWrite w = store.create(code(r), "created", {hashOf(static_cast<std::uint8_t>(r))}, 0);
            ASSERT_EQ(w.status, StoreStatus::OK);
            acked[static_cast<std::size_t>(r)] = {StoreStatus::OK, "created", w.revision};
        }
    }
    /// One write; the status it got.
    StoreStatus write(int r, const std::string& record) {
        StoredRecord& last = acked[static_cast<std::size_t>(r)];
        const StoreWrite w = store.update(code(r), record, last.revision, {}, 0);
        if (w.status == StoreStatus::OK) {
            last = {StoreStatus::OK, record, w.revision};
            unanswered[static_cast<std::size_t>(r)].clear();
            ++ok;
        } else if (w.status == StoreStatus::CONFLICT) {
            // Nobody else writes these rooms: only our own unanswered write can have moved one on.
            const StoredRecord now = store.read(code(r));
            EXPECT_EQ(unanswered[static_cast<std::size_t>(r)].count(now.record), 1u) << "a record nobody wrote";
            if (now.status == StoreStatus::OK) last = now;
            unanswered[static_cast<std::size_t>(r)].clear();
        } else {
            EXPECT_EQ(w.status, StoreStatus::FAILED);
            unanswered[static_cast<std::size_t>(r)].insert(record);
            ++failed;
        }
        return w.status;
    }
    /// Every room reads back as its last acknowledged write, or as the unanswered one after it.
    void expectAllStored() {
        for (int r = 0; r < kRooms; ++r) {
            const StoredRecord now = store.read(code(r));
            const StoredRecord& last = acked[static_cast<std::size_t>(r)];
            ASSERT_EQ(now.status, StoreStatus::OK) << code(r);
            if (now.revision == last.revision) {
                EXPECT_EQ(now.record, last.record) << code(r);
            } else {
                EXPECT_GT(now.revision, last.revision) << code(r) << ": an acknowledged write was lost";
                EXPECT_EQ(unanswered[static_cast<std::size_t>(r)].count(now.record), 1u) << code(r) << ": " << now.record;
            }
            // The tokens' bucket is a Raft group of its own that no write of the phase above woke: on a slow
            // machine it may still be electing a leader after a node's death, and a read meanwhile is FAILED.
            std::string found;
            StoreStatus status = StoreStatus::FAILED;
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            do {
                status = store.codeOfToken(hashOf(static_cast<std::uint8_t>(r)), found);
            } while (status == StoreStatus::FAILED && Clock::now() < deadline);
            EXPECT_EQ(status, StoreStatus::OK) << code(r) << ": status " << static_cast<int>(status);
            EXPECT_EQ(found, code(r));
        }
    }
};

TEST_F(NatsStore, ANodeKilledMidWritesLosesNoAcknowledgedWrite) {
    auto store = openStore(cluster.urlList());
    ASSERT_TRUE(store);
    Writes writes{*store};
    writes.create();
    // Each fault, then writes until 100 more were acknowledged (some fail while the cluster elects a new leader).
    struct Phase {
        const char* fault;
        std::function<bool()> apply;
    };
    const std::vector<Phase> phases = {
        {"none", [] { return true; }},
        {"node 1 killed", [&] { return cluster.stop(0), true; }},
        {"node 1 back", [&] { return cluster.restart(0); }},
        // The restarted node is one of the two that hold the majority now.
        {"node 2 killed", [&] { return cluster.stop(1), true; }},
    };
    int i = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.fault);
        ASSERT_TRUE(phase.apply());
        const int before = writes.ok;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (int tries = 0; tries < 3000 && writes.ok - before < 100 && Clock::now() < deadline; ++tries, ++i) {
            if (writes.write(i % Writes::kRooms, "write " + std::to_string(i)) != StoreStatus::OK) {
                std::this_thread::sleep_for(milliseconds(10));
            }
        }
        EXPECT_EQ(writes.ok - before, 100) << writes.failed << " writes failed in all";
        EXPECT_TRUE(store->healthy()) << "two of three nodes make a majority";
    }
    writes.expectAllStored();
    // A store that connects afresh, to the restarted node alone, reads the same.
    auto fresh = openStore({cluster.url(0)});
    ASSERT_TRUE(fresh);
    Writes again{*fresh, writes.acked, writes.unanswered};
    again.expectAllStored();
}

TEST_F(NatsStore, WithoutAMajorityWritesFailAndHealthzSaysSoUntilItIsBack) {
    auto store = openStore(cluster.urlList());
    ASSERT_TRUE(store);
    TempDir dir;
    ServerProcess server(dir.path);
    ASSERT_TRUE(server.start({"--nats", cluster.urls()})) << server.log();
    EXPECT_EQ(healthStatus(server.port()), 200);
    Writes writes{*store};
    writes.create();

    cluster.stop(1);
    cluster.stop(2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(writes.write(i, "without a majority"), StoreStatus::FAILED);
    }
    EXPECT_EQ(store->create("NEWONE", "x", {}, 0).status, StoreStatus::FAILED);
    EXPECT_TRUE(eventually([&] { return !store->healthy(); }, milliseconds(10'000)));
    EXPECT_TRUE(eventually([&] { return healthStatus(server.port()) == 503; }, milliseconds(30'000)));

    ASSERT_TRUE(cluster.restart(1)) << cluster.log(1);
    // Each room takes a write again (a room whose unanswered write was stored after all answers CONFLICT first).
    for (int r = 0; r < Writes::kRooms; ++r) {
        EXPECT_TRUE(eventually([&] { return writes.write(r, "majority back") == StoreStatus::OK; },
                               milliseconds(30'000)))
            << Writes::code(r);
    }
    EXPECT_TRUE(store->healthy());
    EXPECT_TRUE(eventually([&] { return healthStatus(server.port()) == 200; }, milliseconds(30'000)));
    writes.expectAllStored();
    const StoredRecord unanswered = store->read("NEWONE");
    EXPECT_TRUE(unanswered.status == StoreStatus::MISSING || unanswered.record == "x") << unanswered.record;
}

TEST(NatsStoreUrl, ALoggedUrlShowsNoCredentials) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"nats://alice:s3cret@10.0.0.1:4222", "nats://10.0.0.1:4222"},
                                           {"nats://token@host:4222", "nats://host:4222"},
                                           {"tls://u:p@host", "tls://host"},
                                           {"nats://host:4222", "nats://host:4222"},
                                           {"host:4222", "host:4222"}}) {
        EXPECT_EQ(NatsRoomStore::redact(c.url), c.shown) << c.url;
    }
}

}  // namespace
}  // namespace server_test
