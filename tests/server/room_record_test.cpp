// The room as its record: what is written reads back as the same room, which goes on as the original would; and
// every way a stored record can be broken is refused with a reason, never a crash.
#include <deque>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/RoomRecord.h"
#include "server/room_support.h"

namespace room_test {
namespace {

using nlohmann::json;

/// A room some way into a game: friends in, nonces given, moves made by devices (so seats hold recent actions)
/// and by the computer.
RoomDriver roomUnderWay() {
    // The loop below depends on this setup: seats 0 and 1 act through intents, seat 2 is the
    // computer and seat 3 takes no part.
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::FRIEND, SeatKind::COMPUTER, SeatKind::EMPTY));
    d.join();
    d.apply(0, intent(MessageType::START));
    // Both devices give their nonce before the first roll; the loop expects a game that is already
    // being played.
    d.apply(0, nonceIntent(0x21));
    d.apply(1, nonceIntent(0x22));
    // Each pass is one step, a roll, a pick or a stretch of time, and not a whole turn.
    for (int i = 0; i < 40; ++i) {
        const LudoModel::GameState& g = d.room->game();
        if (g.current == 2) {
            // The computer sends no intents; its moves come when time goes on.
            d.advance();
        } else if (g.phase == LudoModel::Phase::ROLL) {
            // The revision must be the current one and the id a new one: an id used before would
            // be answered with the old result instead of being played.
            d.apply(g.current, rollIntent(d.room->revision(), "r" + std::to_string(i)));
        } else {
            // Picks the lowest plane on offer: the mask has one bit for each plane, so 0b1100
            // gives 2. The result is undefined for a mask of 0, so this branch needs a game that
            // is waiting for a pick.
            d.apply(g.current, pickIntent(d.room->revision(), "p" + std::to_string(i),
                                          __builtin_ctz(LudoModel::offeredPlanes(g))));
        }
    }
    // Leaves seat 1 away and seat 0 connected, so the record holds both kinds. The broken row that
    // gives seat 0 an away time relies on seat 0 being connected.
    d.room->disconnect(d.tokens[1], d.now);
    return d;
}

// Reports a refusal but goes on, as it has to return something, so callers assert that there is a
// room before they use it.
std::optional<Room> readBack(const std::string& text) {
    std::string reason;
    std::optional<Room> room = RoomRecord::read(text, reason, testEntropy);
    EXPECT_TRUE(room.has_value()) << reason;
    return room;
}

TEST(RoomRecord, ARoomReadsBackTheSameAndGoesOnAlike) {
    // A room still in the lobby comes first, with no game, nonces or recent actions, so the empty
    // forms of these fields are read back too.
    RoomDriver lobby(setupOf(SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::COMPUTER));
    const std::string lobbyText = RoomRecord::write(*lobby.room);
    const std::optional<Room> lobbyCopy = readBack(lobbyText);
    ASSERT_TRUE(lobbyCopy.has_value());
    EXPECT_TRUE(*lobbyCopy == *lobby.room);

    RoomDriver d = roomUnderWay();
    // Without some rolls drawn, a copy whose dice stream began again from the start would pass
    // unnoticed.
    ASSERT_GT(d.room->rollsDrawn(), 5);
    // The check at the end takes the last recent action, so there has to be one.
    ASSERT_FALSE(d.seat(0).recent.empty());
    const std::string text = RoomRecord::write(*d.room);
    std::optional<Room> read = readBack(text);
    ASSERT_TRUE(read.has_value());
    Room& copy = *read;
    EXPECT_TRUE(copy == *d.room);
    EXPECT_EQ(RoomRecord::write(copy), text) << "the form is canonical: a store can compare it byte for byte";
    // The library keeps object keys sorted and `dump()` adds no spaces, so equality means the
    // writer joins its parts in sorted order and without white space. A new field has to be put in
    // its sorted place.
    EXPECT_EQ(json::parse(text).dump(), text) << "the parts written once are where the whole tree puts them";
    EXPECT_EQ(json::parse(text)["revision"], d.room->revision());
    EXPECT_EQ(text.find(d.tokens[0]), std::string::npos) << "a token never stands in the record";

    // The same time and intents give the same changes: the dice stream came back where it was.
    for (int i = 0; i < 30; ++i) {
        // Each pass goes straight to the original's next deadline and ticks both rooms at that
        // same time, so a difference can come only from what the record lost.
        const TimeMs at = d.room->nextDeadline();
        EXPECT_EQ(copy.nextDeadline(), at);
        // Compared at every tick, so a failure shows at the first step where the rooms part and
        // not just at the end.
        EXPECT_EQ(copy.tick(at), d.room->tick(at));
    }
    EXPECT_TRUE(copy == *d.room);
    // A repeated action id is answered from the record as from the room.
    const Seat& creator = d.seat(0);
    const RecentAction& last = creator.recent.back();
    // Revision 0 is long out of date, yet the stored answer must come back: the action id is
    // looked up before the revision is judged. The plain token still opens the seat, although the
    // record holds no more than its hash.
    const Answer fromCopy = copy.apply(d.tokens[0], rollIntent(0, last.actionId), d.now);
    EXPECT_TRUE(fromCopy.repeated);
    EXPECT_EQ(fromCopy.changes, last.changes);
}

TEST(RoomRecord, TheTailKeepsTheLastChangesAsSentAndARecordOfFormat1ReadsWithoutOne) {
    RoomDriver d = roomUnderWay();
    // On, past the tail's length: time plays the seats (the creator's out of time, the friend's stood in).
    for (int i = 0; i < 200 && d.heard.size() < 2 * TAIL_CHANGES && d.room->phase() == RoomPhase::PLAYING; ++i) {
        d.advance();
    }
    const std::deque<Change>& tail = d.room->tail();
    ASSERT_EQ(tail.size(), TAIL_CHANGES) << "the game is long enough to have dropped its first changes";
    const std::int64_t revision = d.room->revision();
    // The tail is what was handed out, change for change.
    const std::vector<Change> lastHeard(d.heard.end() - static_cast<std::ptrdiff_t>(TAIL_CHANGES), d.heard.end());
    // Besides the length, the contents must match, so a tail that dropped from the wrong end would
    // fail.
    EXPECT_EQ(std::vector<Change>(tail.begin(), tail.end()), lastHeard);

    // Marks the edge of what can be answered. With a tail of revisions 10 to 12, a device that
    // heard 9 gets three changes, while one that heard 8 gets none, since revision 9 is gone.
    const std::int64_t oldest = tail.front().revision;
    struct SinceCase {
        std::int64_t since;
        std::optional<std::size_t> missed;  ///< nothing: past the tail
    };
    // The first two rows want an empty list, which differs from no list at all: a device that is
    // level with the room, or claims to be ahead, has missed nothing. The last two are past the
    // tail and get no list.
    for (const SinceCase& c :
         {SinceCase{revision, 0}, SinceCase{revision + 5, 0}, SinceCase{revision - 1, 1},
          SinceCase{oldest - 1, TAIL_CHANGES}, SinceCase{oldest - 2, std::nullopt}, SinceCase{0, std::nullopt}}) {
        const std::optional<std::vector<Change>> missed = d.room->changesSince(c.since);
        // Fatal, so the size is not read from an answer that should have been there and is not.
        ASSERT_EQ(missed.has_value(), c.missed.has_value()) << "since " << c.since;
        if (!missed) continue;
        EXPECT_EQ(missed->size(), *c.missed) << "since " << c.since;
        // The list starts right after the revision the device knows and has no gaps: the change at
        // index i has revision since + 1 + i.
        for (std::size_t i = 0; i < missed->size(); ++i) EXPECT_EQ((*missed)[i].revision, c.since + 1 + i);
    }

    // A room stored before there was a tail: the same room with none, and every device behind gets it whole.
    json old = json::parse(RoomRecord::write(*d.room));
    // Both edits are needed: a record marked as format 1 that still has a tail is refused, as the
    // table of broken records shows.
    old["format"] = 1;
    old.erase("tail");
    const std::optional<Room> read = readBack(old.dump());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->tail().empty());
    EXPECT_EQ(read->revision(), revision);
    // One revision behind is already too far here, where the original room would hand over exactly
    // one change.
    EXPECT_FALSE(read->changesSince(revision - 1).has_value());
    EXPECT_EQ(json::parse(RoomRecord::write(*read))["format"], RoomRecord::FORMAT) << "written in the new format";
}

// A label and an edit that breaks a good record in one way; the edit works in place on the copy it
// is given.
struct BrokenCase {
    const char* what;
    std::function<void(json&)> spoil;
};

// The rows reach into the record of `roomUnderWay`, by seat number and by entries they expect in
// the tail and in seat 0's recent actions. A change to that helper can therefore break rows here.
TEST(RoomRecord, EveryBrokenRecordIsRefusedWithAReason) {
    RoomDriver d = roomUnderWay();
    const json good = json::parse(RoomRecord::write(*d.room));
    // Most rows leave a record that is still well-formed JSON and breaks one rule, often one
    // between two fields: the phase against the game, the setup against the seats, the tail
    // against the revision. Reading each field by itself would let those through. Numbers sit just
    // past what is allowed where that matters, such as 1'000'001 rolls or a hash of 63 digits.
    const BrokenCase cases[] = {
        {"another format", [](json& r) { r["format"] = 3; }},
        {"format 1 with a tail", [](json& r) { r["format"] = 1; }},
        {"no tail", [](json& r) { r.erase("tail"); }},
        {"a tail that skips a revision", [](json& r) { r["tail"].erase(r["tail"].size() / 2); }},
        {"a tail short of the revision", [](json& r) { r["tail"].erase(r["tail"].size() - 1); }},
        {"a tail longer than kept", [](json& r) { r["tail"].push_back(r["tail"].back()); }},
        {"a tail whose last move ends on another game",
         [](json& r) {
             // Ends up at the last change in the tail that carries a game, since each later one
             // replaces the pointer. It stays valid because the edit below changes a value and not
             // the array.
             json* last = nullptr;
             for (json& change : r["tail"]) {
                 if (change.contains("game")) last = &change;
             }
             // Borrows a game from another change in the same tail. It is a real state that can be
             // read, so the refusal has to come from comparing it with the room's own game.
             for (const json& change : r["tail"]) {
                 if (change.contains("game") && change["game"] != (*last)["game"]) {
                     (*last)["game"] = change["game"];
                     break;
                 }
             }
         }},
        {"a tail change of an unknown kind", [](json& r) { r["tail"][3]["kind"] = "teleport"; }},
        {"no format", [](json& r) { r.erase("format"); }},
        {"an unknown field", [](json& r) { r["owner"] = "me"; }},
        {"a code with an O", [](json& r) { r["code"] = "ABCDEO"; }},
        {"a revision of 0", [](json& r) { r["revision"] = 0; }},
        {"a revision as text", [](json& r) { r["revision"] = "12"; }},
        {"a revision past 2^53", [](json& r) { r["revision"] = 1ULL << 60; }},
        {"an unknown phase", [](json& r) { r["phase"] = "paused"; }},
        {"the room over, the game not", [](json& r) { r["phase"] = "over"; }},
        {"the lobby with a game under way", [](json& r) { r["phase"] = "lobby"; }},
        {"a game that is no compact state", [](json& r) { r["game"] = "!!"; }},
        {"a game of other players",
         [](json& r) {
             // Setup and seat are changed together so that they still agree; just the game then
             // has other players than the room.
             r["setup"]["seats"][2] = "friend";
             r["seats"][2]["kind"] = "friend";
         }},
        {"rules that differ from the game's",
         [](json& r) { r["setup"]["exactFinish"] = !r["setup"]["exactFinish"].get<bool>(); }},
        {"a setup with no take-off", [](json& r) { r["setup"]["takeOff"] = json::array(); }},
        {"a setup take-off of 9", [](json& r) { r["setup"]["takeOff"] = {9}; }},
        {"three seats", [](json& r) { r["seats"].erase(3); }},
        {"five seats", [](json& r) { r["seats"].push_back(r["seats"][3]); }},
        {"a seat kind against the setup", [](json& r) { r["seats"][3]["kind"] = "computer"; }},
        {"a creator on the computer's seat", [](json& r) { r["creator"] = 2; }},
        {"a creator of seat 9", [](json& r) { r["creator"] = 9; }},
        {"the creator without a token", [](json& r) { r["seats"][0]["tokenHash"] = nullptr; }},
        {"a token hash of 63 digits", [](json& r) { r["seats"][0]["tokenHash"] = std::string(63, 'a'); }},
        {"a computer seat with a nonce", [](json& r) { r["seats"][2]["nonce"] = std::string(64, '1'); }},
        {"a connected seat away", [](json& r) { r["seats"][0]["awaySince"] = 5; }},
        {"a negative time", [](json& r) { r["lastActivity"] = -1; }},
        {"a seed of odd hex", [](json& r) { r["seed"] = "xyz"; }},
        {"a million and one rolls", [](json& r) { r["rollsDrawn"] = 1'000'001; }},
        {"more recent actions than a seat keeps",
         [](json& r) {
             json& recent = r["seats"][0]["recent"];
             while (recent.size() <= RECENT_ACTIONS) recent.push_back(recent[0]);
         }},
        {"a recent action of an unknown error", [](json& r) { r["seats"][0]["recent"][0]["error"] = "OOPS"; }},
        {"a recent change of an unknown kind",
         [](json& r) {
             json& recent = r["seats"][0]["recent"];
             for (json& action : recent) {
                 // An action can have an empty list of changes, so those are passed over.
                 if (!action["changes"].empty()) action["changes"][0]["kind"] = "teleport";
             }
         }},
        {"a recent event of plane 7",
         [](json& r) {
             for (json& action : r["seats"][0]["recent"]) {
                 if (!action["changes"].empty()) action["changes"][0]["events"][0]["plane"] = 7;
             }
         }},
        {"a seat that is a number", [](json& r) { r["seats"][1] = 1; }},
        {"the record an array", [](json& r) { r = json::array({r}); }},
    };
    std::string reason;
    // The record must be accepted before it is spoiled, or every row below could be refused for a
    // reason they all share.
    ASSERT_TRUE(RoomRecord::read(good.dump(), reason, testEntropy).has_value()) << reason;
    for (const BrokenCase& c : cases) {
        // A new copy for each row, so the damage of one does not reach the next.
        json record = good;
        c.spoil(record);
        // Tells a row whose edit found nothing to change apart from a reader that accepts too
        // much.
        ASSERT_NE(record, good) << c.what << ": the row spoils nothing";
        EXPECT_FALSE(RoomRecord::read(record.dump(), reason, testEntropy).has_value()) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
    const std::string text = good.dump();
    // Texts that fail before any field is looked at: an empty one, a record cut in half, valid
    // JSON that is no object, and one byte more than the largest size allowed.
    for (const std::string& broken : {std::string(), text.substr(0, text.size() / 2), std::string("null"),
                                      std::string(RoomRecord::MAX_BYTES + 1, ' ')}) {
        // Shows no more than 40 characters, because the oversized text would flood the failure
        // message.
        EXPECT_FALSE(RoomRecord::read(broken, reason, testEntropy).has_value()) << broken.substr(0, 40);
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
}  // namespace room_test
