// Two hubs on one store, as two servers sharing a room: each hears of the other's writes late, or not at all until
// the test hands the store's notices over (as a server's io_context runs them after its own work). Every device
// must hear every change once, in revision order, whichever hub wrote it and whichever hub it is on.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "game/model/GameState.h"
#include "server/RoomHub.h"
#include "server/RoomRecord.h"
#include "server/SqliteRoomStore.h"

namespace {

using namespace LudoServer;
using nlohmann::json;
namespace fs = std::filesystem;

/// A device and what it heard: every change frame by revision, in the order they came.
struct Phone final : Device {
    std::vector<json> frames;
    std::vector<std::int64_t> order;
    std::map<std::int64_t, json> log;
    std::int64_t revision = 0;
    std::string token;
    int seat = -1;
    bool ended = false;

    void send(std::string frame) override {
        json m = json::parse(frame);
        frames.push_back(m);
        if (m["type"] == "room") {
            revision = std::max(revision, m["revision"].get<std::int64_t>());
            if (m.contains("you")) {
                token = m["you"]["token"];
                seat = m["you"]["seat"];
            }
        }
        if (m["type"] == "change") {
            const std::int64_t r = m["revision"];
            order.push_back(r);
            log.emplace(r, m);
            revision = std::max(revision, r);
        }
    }
    void end() override { ended = true; }
    /// The change frames heard since frame `from`.
    std::vector<json> changesSince(std::size_t from) const {
        std::vector<json> out;
        for (std::size_t i = from; i < frames.size(); ++i) {
            if (frames[i]["type"] == "change") out.push_back(frames[i]);
        }
        return out;
    }
    std::size_t roomsSince(std::size_t from) const {
        std::size_t n = 0;
        for (std::size_t i = from; i < frames.size(); ++i) n += frames[i]["type"] == "room";
        return n;
    }
    /// Revisions heard twice, and revisions that came after a later one.
    std::string problems() const {
        std::string out;
        std::map<std::int64_t, int> times;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (++times[order[i]] > 1) out += " twice:" + std::to_string(order[i]);
            if (i > 0 && order[i] <= order[i - 1]) out += " out-of-order:" + std::to_string(order[i]);
        }
        return out;
    }
};

ClientMessage parse(const json& frame) {
    const ParsedMessage parsed = parseClientMessage(frame.dump());
    EXPECT_TRUE(parsed.ok()) << parsed.reason;
    return parsed.message;
}

struct SharedRoom : ::testing::Test {
    fs::path dir;
    std::unique_ptr<SqliteRoomStore> store;
    /// The store's notices, not yet handed to the hubs.
    std::deque<std::pair<std::string, StoreRevision>> notices;
    Metrics metricsA, metricsB;
    std::optional<RoomHub> a, b;
    Phone creator, friend1;  // seat 0 on hub a, seat 1 on hub b; seat 2 is the computer's
    TimeMs now = 1'700'000'000'000;
    std::string code;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ludo-shared-room-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::string error;
        store = SqliteRoomStore::open((dir / "rooms.sqlite").string(), error);
        ASSERT_TRUE(store) << error;
        store->watch([this](const std::string& c, StoreRevision r) { notices.emplace_back(c, r); });
        a.emplace(*store, metricsA, [](const std::string&) {});
        b.emplace(*store, metricsB, [](const std::string&) {});
        a->connect(1, creator);
        b->connect(2, friend1);
        send(*a, 1,
             {{"type", "create"},
              {"seats", {"person", "friend", "computer", "empty"}},
              {"takeOff", {1, 2, 3, 4, 5, 6}},
              {"exactFinish", false},
              {"planeStyle", 0}});
        code = creator.frames.back()["code"];
        send(*b, 2, {{"type", "join"}, {"code", code}});
        ASSERT_EQ(friend1.frames.back()["type"], "room");
        deliver();
        send(*a, 1, {{"type", "start"}});
        deliver();
        send(*a, 1, {{"type", "nonce"}, {"value", std::string(64, '1')}});
        deliver();
        send(*b, 2, {{"type", "nonce"}, {"value", std::string(64, '2')}});
        deliver();
        ASSERT_EQ(room().phase(), RoomPhase::PLAYING);
    }
    void TearDown() override { fs::remove_all(dir); }

    void send(RoomHub& hub, DeviceId id, const json& frame) {
        hub.intent(id, parse(frame), now, std::chrono::steady_clock::now());
    }
    /// Hands the store's notices to both hubs, and those their answers make, until none is left.
    void deliver() {
        for (int i = 0; i < 1000 && !notices.empty(); ++i) {
            const auto [c, r] = notices.front();
            notices.pop_front();
            if (a) a->stored(c, r, now);
            b->stored(c, r, now);
        }
        ASSERT_TRUE(notices.empty()) << "the hubs answer each other's notices without end";
    }
    /// The room as stored.
    Room room() const {
        std::string reason;
        std::optional<Room> read = RoomRecord::read(store->read(code).record, reason);
        EXPECT_TRUE(read) << reason;
        return *read;
    }
    /// Time moves to hub's next deadline and only that hub does what is due, hearing nothing of the other.
    void tickOn(RoomHub& hub) {
        now = std::max(now, *hub.nextDeadline());
        hub.tick(now);
    }
    /// Ticks `hub` until the computer (seat 2) is to roll.
    void untilComputerRolls(RoomHub& hub) {
        for (int i = 0; i < 500; ++i) {
            const Room r = room();
            if (r.game().current == 2 && r.game().phase == LudoModel::Phase::ROLL) return;
            ASSERT_EQ(r.phase(), RoomPhase::PLAYING) << "the game ended before the computer's turn";
            tickOn(hub);
            deliver();
        }
        FAIL() << "the computer never came to roll";
    }
};

TEST_F(SharedRoom, ASeatTheOtherHubReleasedOnLoadingTheRoomIsConnectedAgainAndBothDevicesHeardAlike) {
    // Hub b loaded the room for the join and marked the creator gone (its server might have been killed);
    // hub a, which holds the creator's connection, put it back.
    const Room r = room();
    EXPECT_TRUE(r.seats()[0].connected);
    EXPECT_TRUE(r.seats()[1].connected);
    std::int64_t disconnected = 0, connected = 0;
    for (const auto& [rev, change] : creator.log) {
        if (change["seat"] != 0) continue;
        if (change["kind"] == "disconnected") disconnected = rev;
        if (change["kind"] == "connected") connected = rev;
    }
    EXPECT_GT(disconnected, 0);
    EXPECT_GT(connected, disconnected);
    EXPECT_EQ(creator.problems(), "");
    EXPECT_EQ(friend1.problems(), "");
    EXPECT_EQ(creator.revision, r.revision());
    EXPECT_EQ(friend1.revision, r.revision());
    for (const auto& [rev, change] : friend1.log) {
        if (rev > creator.log.begin()->first) {
            EXPECT_EQ(creator.log.at(rev), change) << rev;
        }
    }
}

struct GapCase {
    const char* what;
    int changes;    ///< changes hub a makes while hub b hears nothing
    bool conflict;  ///< hub b learns of them by its own write being refused, not by the store's notice
    bool whole;     ///< hub b's device is sent the whole room, not the changes
};

TEST_F(SharedRoom, AHubThatHeardLateSendsWhatItsDevicesMissedOnceEachOrTheRoomPastTheTail) {
    const GapCase cases[] = {
        {"a few changes, heard of late", 5, false, false},
        {"a few changes, found on writing", 5, true, false},
        {"most of the tail, found on writing", static_cast<int>(TAIL_CHANGES) - 4, true, false},
        {"more than the tail, heard of late", static_cast<int>(TAIL_CHANGES) + 10, false, true},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(room().phase(), RoomPhase::PLAYING) << "the game ended before this case";
        const std::int64_t heard = friend1.revision;
        const std::size_t from = friend1.frames.size();
        // Hub a plays the room on by time alone (the computer, the persons out of time); b hears nothing.
        while (room().revision() < heard + c.changes && room().phase() == RoomPhase::PLAYING) tickOn(*a);
        const std::int64_t stored = room().revision();
        ASSERT_EQ(stored - heard > static_cast<std::int64_t>(TAIL_CHANGES), c.whole) << "a gap of " << stored - heard;
        if (c.conflict) {
            // Hub b's timer fires on its stale copy: its write is refused, and it catches up instead.
            b->tick(now);
        } else {
            b->stored(code, notices.back().second, now);
        }
        EXPECT_EQ(friend1.frames.size() - from, c.whole ? 1u : static_cast<std::size_t>(stored - heard));
        if (c.whole) {
            EXPECT_EQ(friend1.roomsSince(from), 1u);
            EXPECT_EQ(friend1.frames.back()["revision"], stored);
        } else {
            const std::vector<json> missed = friend1.changesSince(from);
            ASSERT_EQ(missed.size(), static_cast<std::size_t>(stored - heard));
            for (std::size_t i = 0; i < missed.size(); ++i) {
                EXPECT_EQ(missed[i]["revision"], heard + 1 + static_cast<std::int64_t>(i));
                EXPECT_EQ(missed[i], creator.log.at(missed[i]["revision"])) << "not the frame hub a sent";
            }
        }
        // The notices come after all, late and out of order: nothing more is sent.
        const std::size_t caughtUp = friend1.frames.size();
        std::reverse(notices.begin(), notices.end());
        deliver();
        EXPECT_EQ(friend1.frames.size(), caughtUp);
        EXPECT_EQ(friend1.problems(), "");
        EXPECT_EQ(friend1.revision, room().revision());
    }
    EXPECT_EQ(metricsB.roomsResentTotal, 1u);
}

TEST_F(SharedRoom, BothHubsRunTheComputersMoveTheStorePicksOneAndTheOtherIsCaughtUpWithIt) {
    untilComputerRolls(*a);
    const std::uint64_t conflicts = metricsB.storeConflictsTotal;
    const Room before = room();
    const std::size_t creatorFrames = creator.frames.size(), friendFrames = friend1.frames.size();
    // Both timers fire at the computer's deadline before either hub hears of the other.
    now = std::max(now, before.nextDeadline());
    a->tick(now);
    b->tick(now);
    const Room after = room();
    EXPECT_EQ(after.rollsDrawn(), before.rollsDrawn() + 1) << "the computer rolled once";
    EXPECT_EQ(metricsB.storeConflictsTotal, conflicts + 1);
    const std::vector<json> toCreator = creator.changesSince(creatorFrames);
    const std::vector<json> toFriend = friend1.changesSince(friendFrames);
    EXPECT_EQ(toCreator, toFriend) << "the loser's device heard the winner's move, and only that";
    ASSERT_FALSE(toFriend.empty());
    EXPECT_EQ(toFriend.back()["revision"], after.revision());
    EXPECT_EQ(friend1.roomsSince(friendFrames), 0u) << "no whole room for a change the tail holds";
    deliver();
    EXPECT_EQ(friend1.problems(), "");
    EXPECT_EQ(creator.problems(), "");
}

TEST_F(SharedRoom, AnIntentOnAStaleCopyIsRefusedStaleAfterTheMissedChangesAndAppliedOnceWhenSentAgain) {
    // The friend's turn to roll, both hubs up to date.
    for (int i = 0; i < 500 && !(room().game().current == 1 && room().game().phase == LudoModel::Phase::ROLL); ++i) {
        ASSERT_EQ(room().phase(), RoomPhase::PLAYING);
        tickOn(*a);
        deliver();
    }
    ASSERT_EQ(room().game().current, 1);
    const std::int64_t seen = friend1.revision;
    // The creator's phone drops on hub a; hub b has not heard of it when the friend rolls.
    a->disconnect(1, now);
    ASSERT_GT(room().revision(), seen);
    const std::size_t from = friend1.frames.size();
    send(*b, 2, {{"type", "roll"}, {"revision", seen}, {"actionId", "f-1"}});
    ASSERT_GE(friend1.frames.size(), from + 2);
    EXPECT_EQ(friend1.frames[from]["kind"], "disconnected") << "the missed change first";
    const json refusal = friend1.frames.back();
    EXPECT_EQ(refusal["code"], "STALE_REVISION");
    EXPECT_EQ(refusal["revision"], room().revision());
    // Decided again on what it now sees: one roll.
    const std::int64_t rolls = room().rollsDrawn();
    send(*b, 2, {{"type", "roll"}, {"revision", friend1.revision}, {"actionId", "f-2"}});
    EXPECT_EQ(friend1.frames.back()["actionId"], "f-2");
    EXPECT_EQ(room().rollsDrawn(), rolls + 1);
    deliver();
    EXPECT_EQ(friend1.problems(), "");
}

TEST_F(SharedRoom, ADeviceMovesToTheOtherHubMidGameWithSinceAndItsLogHasEveryChangeOnce) {
    untilComputerRolls(*a);
    // The creator's turn comes; it rolls on hub a, which stores the roll and dies before the answer is out.
    for (int i = 0; i < 500 && !(room().game().current == 0 && room().game().phase == LudoModel::Phase::ROLL); ++i) {
        ASSERT_EQ(room().phase(), RoomPhase::PLAYING);
        tickOn(*b);
        deliver();
    }
    ASSERT_EQ(room().game().current, 0);
    const std::int64_t since = creator.revision;
    const json roll = {{"type", "roll"}, {"revision", since}, {"actionId", "c-7"}};
    send(*a, 1, roll);
    // What the dying server sent is never read.
    creator.frames.pop_back();
    creator.order.pop_back();
    creator.log.erase(since + 1);
    creator.revision = since;
    ASSERT_EQ(room().revision(), since + 1) << "the roll is stored";
    a.reset();  // killed: it never says its devices went
    // Hub b hears of the roll and plays on by time (the creator's seat is stale, its grace does not run).
    deliver();
    for (int i = 0; i < 3 && room().phase() == RoomPhase::PLAYING; ++i) tickOn(*b);

    Phone& back = creator;
    b->connect(3, back);
    const std::size_t from = back.frames.size();
    send(*b, 3, {{"type", "resume"}, {"token", creator.token}, {"since", since}});
    ASSERT_EQ(back.frames[from]["type"], "room");
    const std::int64_t at = back.frames[from]["revision"];
    const std::vector<json> missed = back.changesSince(from);
    ASSERT_EQ(missed.size(), static_cast<std::size_t>(at - since)) << "every change after `since`, its own too";
    EXPECT_EQ(missed.front()["actionId"], "c-7");
    EXPECT_EQ(missed.back()["kind"], "connected");
    // Its roll, sent again on its way back, is answered with the first result.
    const std::int64_t rolls = room().rollsDrawn();
    send(*b, 3, roll);
    EXPECT_EQ(back.frames.back(), missed.front());
    EXPECT_EQ(room().rollsDrawn(), rolls);
    back.order.pop_back();  // the one repeat it asked for

    // The rest of the game on hub b: both logs one log.
    for (int i = 0; i < 5000 && room().phase() == RoomPhase::PLAYING; ++i) {
        now = std::max(now, *b->nextDeadline());
        b->tick(now);
        deliver();
    }
    EXPECT_EQ(room().phase(), RoomPhase::OVER);
    EXPECT_EQ(back.problems(), "");
    EXPECT_EQ(friend1.problems(), "");
    const std::int64_t first = std::max(back.log.begin()->first, friend1.log.begin()->first);
    for (std::int64_t r = first; r <= room().revision(); ++r) {
        ASSERT_TRUE(back.log.count(r) && friend1.log.count(r)) << "revision " << r << " missing";
        EXPECT_EQ(back.log.at(r), friend1.log.at(r)) << r;
    }
}

TEST_F(SharedRoom, ASeatResumedOnTheOtherHubClosesTheStaleConnectionThatHeldItWithoutMarkingItGone) {
    // The friend's phone lost its network without hub b noticing, and came back on hub a.
    Phone again;
    a->connect(5, again);
    send(*a, 5, {{"type", "resume"}, {"token", friend1.token}, {"since", friend1.revision}});
    ASSERT_EQ(again.frames.front()["type"], "room");
    const std::size_t heard = friend1.frames.size();
    deliver();
    EXPECT_TRUE(friend1.ended) << "the stale connection is closed";
    EXPECT_EQ(friend1.frames.size(), heard) << "the stale connection hears nothing more";
    b->disconnect(2, now);
    deliver();
    EXPECT_TRUE(room().seats()[1].connected) << "its close marked the seat gone";
    tickOn(*a);
    deliver();
    EXPECT_EQ(friend1.frames.size(), heard);
    EXPECT_EQ(again.problems(), "");
}

TEST_F(SharedRoom, ARoomTheOtherServerExpiredEndsForTheDevicesHere) {
    ASSERT_EQ(store->remove(code), StoreStatus::OK);
    deliver();
    EXPECT_EQ(friend1.frames.back()["type"], "ended");
    EXPECT_EQ(friend1.frames.back()["reason"], "expired");
    EXPECT_EQ(creator.frames.back()["reason"], "expired");
    EXPECT_EQ(a->heldRooms() + b->heldRooms(), 0u);
}

TEST_F(SharedRoom, AChangeTheStoreLetAnotherWriterOverwriteIsReplacedByTheStoredRoomWhole) {
    // A store that let two writers over one revision: hub a's computer move and, in its place, the friend's
    // phone gone, written over the same revision by someone else.
    untilComputerRolls(*a);
    const StoredRecord base = store->read(code);
    tickOn(*a);
    std::string reason;
    std::optional<Room> other = RoomRecord::read(base.record, reason);
    ASSERT_TRUE(other) << reason;
    ASSERT_EQ(other->disconnect(friend1.token, now).changes.size(), 1u);
    ASSERT_EQ(other->revision(), room().revision());
    ASSERT_EQ(store->update(code, RoomRecord::write(*other), store->read(code).revision, {}, 0).status,
              StoreStatus::OK);
    const std::size_t from = creator.frames.size();
    deliver();
    ASSERT_GT(creator.frames.size(), from);
    const json shown = creator.frames[from];
    EXPECT_EQ(shown["type"], "room") << "the creator was shown the room as stored";
    EXPECT_EQ(shown["game"], LudoModel::toCompact(other->game())) << "the computer's move is not the room's";
    EXPECT_EQ(creator.revision, room().revision());
    EXPECT_EQ(metricsA.roomsResentTotal, 1u);
}

}  // namespace
