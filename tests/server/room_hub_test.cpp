// The hub between devices and the store, in process: what the store refuses is never broadcast, and a room read
// back from the store holds none of the connections of the server that wrote it.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "server/RoomHub.h"
#include "server/RoomRecord.h"
#include "server/SqliteRoomStore.h"

namespace {

using namespace LudoServer;
using nlohmann::json;
namespace fs = std::filesystem;

/// The real store, whose updates fail while `failing` is set (a full disk, a lock held by a backup).
class FailingStore final : public RoomStore {
public:
    // Keeps a reference and owns nothing, so the wrapped store has to outlive this object.
    explicit FailingStore(RoomStore& store) : store_(store) {}
    // Tests flip this between two intents. It touches `update` and `healthy` alone; reading,
    // creating and removing still reach the real store.
    bool failing = false;
    StoredRecord read(const std::string& code) override { return store_.read(code); }
    StoreWrite create(const std::string& code, std::string_view record, const std::vector<Bytes32>& t,
                      std::int64_t expiresAt) override {
        return store_.create(code, record, t, expiresAt);
    }
    StoreWrite update(const std::string& code, std::string_view record, StoreRevision expected,
                      const std::vector<Bytes32>& t, std::int64_t expiresAt) override {
        // While failing, the real store is not called at all, so its record stays as it was. The
        // empty `StoreWrite` is what the hub must take for a failed write.
        return failing ? StoreWrite{} : store_.update(code, record, expected, t, expiresAt);
    }
    StoreStatus remove(const std::string& code) override { return store_.remove(code); }
    StoreStatus codeOfToken(const Bytes32& h, std::string& code) override { return store_.codeOfToken(h, code); }
    StoreStatus codes(std::vector<std::string>& out) override { return store_.codes(out); }
    StoreStatus expiredCodes(std::int64_t now, std::size_t limit, std::vector<std::string>& out) override {
        return store_.expiredCodes(now, limit, out);
    }
    int watch(Watcher w) override { return store_.watch(std::move(w)); }
    void unwatch(int id) override { store_.unwatch(id); }
    bool healthy() override { return !failing; }

private:
    RoomStore& store_;
};

// Stands in for a connection and keeps each frame, parsed, in the order it was sent. A frame that
// is not JSON makes `json::parse` throw, which fails the test.
struct FakeDevice final : Device {
    std::vector<json> heard;
    void send(std::string frame) override { heard.push_back(json::parse(frame)); }
    void end() override {}
    // Gives a null value when nothing was heard, so looking up a field in it makes a comparison
    // fail instead of reading past an empty vector.
    json last() const { return heard.empty() ? json() : heard.back(); }
};

// Goes through the real parser, so the hub gets what a device's frame would give it. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
ClientMessage parse(const std::string& frame) {
    const ParsedMessage parsed = parseClientMessage(frame);
    EXPECT_TRUE(parsed.ok()) << parsed.reason;
    return parsed.message;
}

// Gives each test a room in the lobby with the creator as device 1 and a friend as device 2. The
// order of the members matters: the hub uses the stores, metrics and log declared before it, and
// members are destroyed in reverse.
struct Hub : ::testing::Test {
    fs::path dir;
    std::unique_ptr<SqliteRoomStore> sqlite;
    // Optional because it needs the opened store, which exists only once `SetUp` has run.
    std::optional<FailingStore> store;
    Metrics metrics;
    std::vector<std::string> log;
    std::optional<RoomHub> hub;
    FakeDevice creator, friend1;
    // A fixed room time, handed in with every intent, so that times in a record can be compared
    // exactly.
    TimeMs now = 1'700'000'000'000;

    void SetUp() override {
        // `mkdtemp` writes the final name over the X's in place, so it needs a buffer it may
        // change. Each test gets a directory of its own.
        std::string pattern = (fs::temp_directory_path() / "ludo-hub-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::string error;
        sqlite = SqliteRoomStore::open((dir / "rooms.sqlite").string(), error);
        ASSERT_TRUE(sqlite) << error;
        store.emplace(*sqlite);
        hub.emplace(*store, metrics, [this](const std::string& line) { log.push_back(line); });
        hub->connect(1, creator);
        hub->connect(2, friend1);
        send(1, R"({"type":"create","seats":["person","friend","computer","empty"],"takeOff":[6],)"
                R"("exactFinish":false,"planeStyle":0})");
        ASSERT_EQ(creator.last()["type"], "room");
        // The hub picks the code, so it has to be taken from the answer before the friend can
        // join.
        code = creator.last()["code"];
        send(2, R"({"type":"join","code":")" + code + R"("})");
        ASSERT_EQ(friend1.last()["type"], "room");
    }
    void TearDown() override { fs::remove_all(dir); }
    void send(DeviceId id, const std::string& frame) {
        // The tests look at what devices heard as soon as this returns, so they count on the hub
        // answering within the call.
        hub->intent(id, parse(frame), now, std::chrono::steady_clock::now());
    }
    std::string code;
};

TEST_F(Hub, AChangeTheStoreRefusesIsUndoneAndHeardByNobody) {
    // Silence is judged by the count, since `last()` would go on showing an older frame.
    const std::size_t friendHeard = friend1.heard.size();
    // Read from the real store, past the wrapper, to see what is truly on disk.
    const std::string before = sqlite->read(code).record;
    store->failing = true;
    send(1, R"({"type":"start"})");
    EXPECT_EQ(creator.last()["type"], "error");
    EXPECT_EQ(creator.last()["code"], "INTERNAL");
    EXPECT_EQ(friend1.heard.size(), friendHeard) << "a change that is not stored was broadcast";
    EXPECT_EQ(sqlite->read(code).record, before);
    EXPECT_EQ(metrics.storeErrorsTotal, 1u);

    // The room in memory is the stored one: once the store takes writes again, the same start is accepted.
    store->failing = false;
    send(1, R"({"type":"start"})");
    EXPECT_EQ(creator.last()["kind"], "started");
    EXPECT_EQ(friend1.last()["kind"], "started");
    std::string reason;
    // The broadcast alone would not prove the write, so the record is read back: after the start
    // the room waits for nonces and does not play yet.
    const std::optional<Room> stored = RoomRecord::read(sqlite->read(code).record, reason);
    ASSERT_TRUE(stored) << reason;
    EXPECT_EQ(stored->phase(), RoomPhase::NONCES);
}

TEST_F(Hub, ARoomReadBackHoldsNoConnectionOfTheServerThatWroteIt) {
    // A second hub on the same store, as after a kill: the room's record says both devices are connected.
    Metrics otherMetrics;
    // Works on the real store directly. The first hub still lives and holds both connections in
    // memory, but the two hubs share just the record.
    RoomHub restarted(*sqlite, otherMetrics, [](const std::string&) {});
    FakeDevice back;
    restarted.connect(7, back);
    // The friend's first frame is the answer to its join, which carries its own token.
    const std::string token = friend1.heard.front()["you"]["token"];
    // The 5 ms set this moment apart from every time the first hub wrote, so a value of `now + 5`
    // can come only from the second hub.
    restarted.intent(7, parse(R"({"type":"resume","token":")" + token + R"("})"), now + 5, {});
    ASSERT_EQ(back.last()["type"], "room");
    EXPECT_EQ(back.last()["seats"][0]["connected"], false) << "the creator's grace runs from the restart";
    EXPECT_EQ(back.last()["seats"][1]["connected"], true);
    std::string reason;
    const std::optional<Room> stored = RoomRecord::read(sqlite->read(code).record, reason);
    ASSERT_TRUE(stored) << reason;
    // The new time must be in the record too, not just in memory.
    EXPECT_EQ(stored->seats()[0].awaySince, now + 5);
}

}  // namespace
