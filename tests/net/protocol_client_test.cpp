// The device's side of the protocol: every frame it writes is one the server reads back as it was, and it reads the
// server's frames as strictly as the server reads a device's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/Protocol.h"

namespace {

using namespace LudoServer;
using nlohmann::json;

// Each message goes through writeClientMessage() and parseClientMessage(), then is compared field
// by field. A new message type or field needs an entry in the list and a comparison in the loop,
// or it goes untested.
TEST(ClientFrames, EveryMessageTheDeviceWritesTheServerReadsBackAsItWas) {
    std::vector<ClientMessage> messages;
    // `fill` sets just the fields its type carries, and the rest stay as a new ClientMessage has
    // them. The comparisons below cover those too, so a parser that put something in an unrelated
    // field would fail.
    const auto add = [&](MessageType type, auto&& fill) {
        ClientMessage m;
        m.type = type;
        fill(m);
        messages.push_back(m);
    };
    add(MessageType::HELLO, [](ClientMessage& m) { m.version = PROTOCOL_VERSION; });
    add(MessageType::CREATE, [](ClientMessage& m) {
        // Four different kinds, and take-off flags that read differently backwards (0,1,0,0,1,1
        // against 1,1,0,0,1,0), so a swapped or reversed order cannot pass.
        m.setup.seats = {SeatKind::COMPUTER, SeatKind::FRIEND, SeatKind::PERSON, SeatKind::EMPTY};
        m.setup.flyNumbers = {0, 1, 0, 0, 1, 1};
        m.setup.exactFinish = true;
        m.setup.planeStyle = 3;
    });
    add(MessageType::JOIN, [](ClientMessage& m) { m.code = "AB23CD"; });
    // RESUME comes three times because `since` has three cases: left as a new message has it, an
    // explicit 0, and the largest integer the protocol names. A writer that took 0 for "not given"
    // must not change what is read back.
    add(MessageType::RESUME, [](ClientMessage& m) { m.token = std::string(32, 'f'); });
    add(MessageType::RESUME, [](ClientMessage& m) {
        m.token = "0123456789abcdef0123456789abcdef";
        m.since = 0;
    });
    add(MessageType::RESUME, [](ClientMessage& m) {
        m.token = std::string(32, '0');
        m.since = MAX_JSON_INTEGER;
    });
    add(MessageType::START, [](ClientMessage&) {});
    add(MessageType::NONCE, [](ClientMessage& m) {
        // The bytes run 255, 254, 253 and so on: neighbours differ, so a change of order shows,
        // and they start with the high bit set, so a byte widened as a signed char shows too.
        for (std::size_t i = 0; i < m.nonce.size(); ++i) m.nonce[i] = static_cast<std::uint8_t>(255 - i);
    });
    add(MessageType::ROLL, [](ClientMessage& m) {
        m.revision = 17;
        m.actionId = "a1b2c3-1";
    });
    add(MessageType::PICK, [](ClientMessage& m) {
        m.revision = 18;
        // Mixes upper and lower case, a digit and the marks . _ : and -, which must all come back
        // untouched.
        m.actionId = "A.b_c:d-9";
        // The highest plane index, as a seat's planes are 0 to 3.
        m.plane = 3;
    });
    add(MessageType::LEAVE, [](ClientMessage&) {});
    add(MessageType::REVEAL, [](ClientMessage&) {});

    for (const ClientMessage& m : messages) {
        const std::string frame = writeClientMessage(m);
        // Puts the frame's text into any failure below, which would otherwise not tell which
        // message of the list failed.
        SCOPED_TRACE(frame);
        const ParsedMessage parsed = parseClientMessage(frame);
        // Fatal, since the fields of a message that did not parse mean nothing; the messages after
        // it are then not tried.
        ASSERT_TRUE(parsed.ok()) << parsed.reason;
        const ClientMessage& back = parsed.message;
        EXPECT_EQ(back.type, m.type);
        EXPECT_EQ(back.version, m.version);
        EXPECT_EQ(back.setup, m.setup);
        EXPECT_EQ(back.code, m.code);
        EXPECT_EQ(back.token, m.token);
        EXPECT_EQ(back.since, m.since);
        EXPECT_EQ(back.nonce, m.nonce);
        EXPECT_EQ(back.revision, m.revision);
        EXPECT_EQ(back.actionId, m.actionId);
        EXPECT_EQ(back.plane, m.plane);
    }
}

// Must stay a room the parser accepts: the refusal test edits one thing in it per case, and if the
// room itself were refused, those cases would pass whatever their edit did.
RoomView sampleRoom() {
    RoomView room;
    room.code = "XY34ZW";
    room.phase = RoomPhase::PLAYING;
    room.revision = 42;
    room.setup.seats = {SeatKind::PERSON, SeatKind::FRIEND, SeatKind::COMPUTER, SeatKind::EMPTY};
    room.setup.flyNumbers = {0, 0, 0, 0, 1, 1};
    room.setup.planeStyle = 2;
    // Seat 0 has a nonce and seats 1 and 2 have none, so both states of the optional are written
    // and read. The kinds repeat those of `setup.seats`, index by index.
    room.seats[0] = {SeatKind::PERSON, true, true, false, Bytes32{}};
    room.seats[1] = {SeatKind::FRIEND, true, false, true, std::nullopt};
    room.seats[2] = {SeatKind::COMPUTER, false, false, false, std::nullopt};
    room.creator = 0;
    room.game = "AQIDBAUG";
    room.commitment.fill(0x5a);
    return room;
}

// A roll one revision after sampleRoom()'s 42. The refusal test also breaks this change one field
// at a time, so it too must stay acceptable.
Change sampleMove() {
    Change change;
    change.revision = 43;
    change.actionId = "dev-7";
    change.seat = 1;
    change.kind = ChangeKind::ROLL;
    change.value = 6;
    change.byComputer = true;
    // Two events, so their order counts, and each holds a -1, which the reader must take as a
    // valid number here.
    change.events = {{LudoModel::EventKind::ROLLED, 1, -1, 0, 6, 0}, {LudoModel::EventKind::NO_MOVE, 1, -1, 0, 0, 0}};
    change.game = "AQIDBAUH";
    return change;
}

TEST(ServerFrames, EveryMessageTheServerWritesIsReadBack) {
    const RoomView room = sampleRoom();

    ParsedServerMessage p = parseServerMessage(writeWelcome());
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.type, ServerMessageType::WELCOME);
    EXPECT_EQ(p.message.version, PROTOCOL_VERSION);

    p = parseServerMessage(writeRoom(room, 1, std::string(32, 'e')));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.type, ServerMessageType::ROOM);
    EXPECT_EQ(p.message.seat, 1);
    EXPECT_EQ(p.message.token, std::string(32, 'e'));
    // Refers into `p`, which the next parse overwrites: use it only before then.
    const RoomView& back = p.message.room;
    EXPECT_EQ(back.code, room.code);
    EXPECT_EQ(back.phase, room.phase);
    EXPECT_EQ(back.revision, room.revision);
    EXPECT_EQ(back.setup, room.setup);
    EXPECT_EQ(back.seats, room.seats);
    EXPECT_EQ(back.creator, room.creator);
    EXPECT_EQ(back.game, room.game);
    EXPECT_EQ(back.commitment, room.commitment);

    // The same room without seat and token: the reader must give seat -1 and an empty token, not
    // values left from the frame before.
    p = parseServerMessage(writeRoom(room));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.seat, -1) << "a room without `you` seats nobody";
    EXPECT_TRUE(p.message.token.empty());

    for (Change change : {sampleMove(), Change{}}) {
        // Revision 0 marks the empty Change of the list, which becomes a NONCE at revision 5;
        // sampleMove(), at 43, skips this. The loop variable is a copy because the elements of a
        // braced list are const.
        if (change.revision == 0) {
            change.revision = 5;
            change.kind = ChangeKind::NONCE;
            change.seat = 2;
            change.nonce.fill(0x11);
        }
        p = parseServerMessage(writeChange(change));
        ASSERT_TRUE(p.ok()) << p.problem;
        EXPECT_EQ(p.message.type, ServerMessageType::CHANGE);
        EXPECT_EQ(p.message.change, change);
    }

    p = parseServerMessage(writeError(ErrorCode::STALE_REVISION, "decided on an older revision", 44));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.error, ErrorCode::STALE_REVISION);
    EXPECT_EQ(p.message.revision, 44);
    // The revision is optional in an error: given above it reads back as 44, left out here it must
    // read as absent.
    p = parseServerMessage(writeError(ErrorCode::ROOM_FULL, "no friend seat is free"));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.error, ErrorCode::ROOM_FULL);
    EXPECT_FALSE(p.message.revision);

    Bytes32 seed;
    seed.fill(0x3c);
    p = parseServerMessage(writeReveal(seed));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.seed, seed);

    p = parseServerMessage(writeEnded("expired"));
    ASSERT_TRUE(p.ok()) << p.problem;
    EXPECT_EQ(p.message.type, ServerMessageType::ENDED);
    EXPECT_EQ(p.message.reason, "expired");
}

// Refusal means a result that is not ok() and a problem text, never an exception.
TEST(ServerFrames, AnythingElseIsRefusedWithoutThrowing) {
    json room = json::parse(writeRoom(sampleRoom(), 0, std::string(32, 'a')));
    // Edits a copy, so no case inherits the edit of another. The base room is written with a seat
    // and token because two cases need its `you` to break.
    const auto roomWith = [&](auto&& edit) {
        json copy = room;
        edit(copy);
        return copy.dump();
    };
    // Keep a new case wrong in one respect where possible, so that its refusal proves that rule.
    // The upper-case seed has the full 64 digits and only its case is wrong; "OOOOOO" has the six
    // characters of a real code; creator 4 is just past the last seat, 3.
    const std::vector<std::pair<const char*, std::string>> frames = {
        {"not JSON", "{\"type\":"},
        {"not an object", "[1,2]"},
        {"no type", R"({"version":1})"},
        {"an unknown type", R"({"type":"hello","version":1})"},
        {"a repeated key", R"({"type":"welcome","version":1,"version":1})"},
        {"bad UTF-8", "{\"type\":\"ended\",\"reason\":\"\xc0\xaf\"}"},
        {"a float version", R"({"type":"welcome","version":1.0})"},
        {"an unknown field", R"({"type":"welcome","version":1,"extra":0})"},
        {"an unknown reason", R"({"type":"ended","reason":"bored"})"},
        {"an unknown error code", R"({"type":"error","code":"OOPS","message":""})"},
        {"an error NONE", R"({"type":"error","code":"NONE","message":""})"},
        {"a negative revision", R"({"type":"error","code":"STALE_REVISION","message":"","revision":-1})"},
        {"a short seed", R"({"type":"reveal","seed":"abcd"})"},
        {"an upper-case seed", R"({"type":"reveal","seed":")" + std::string(64, 'A') + "\"}"},
        {"a change without its game",
         [] {
             json c = json::parse(writeChange(sampleMove()));
             c.erase("game");
             return c.dump();
         }()},
        {"a change of an unknown kind",
         [] {
             json c = json::parse(writeChange(sampleMove()));
             c["kind"] = "teleport";
             return c.dump();
         }()},
        {"a room code of the wrong letters", roomWith([](json& r) { r["code"] = "OOOOOO"; })},
        {"three seats", roomWith([](json& r) { r["seats"].erase(3); })},
        {"a seat with an extra field", roomWith([](json& r) { r["seats"][0]["owner"] = 1; })},
        {"a seat's nonce that is no hex", roomWith([](json& r) { r["seats"][1]["nonce"] = "zz"; })},
        {"an unknown phase", roomWith([](json& r) { r["phase"] = "paused"; })},
        {"a creator out of range", roomWith([](json& r) { r["creator"] = 4; })},
        {"a setup without takeOff", roomWith([](json& r) { r["setup"].erase("takeOff"); })},
        {"you without a token", roomWith([](json& r) { r["you"].erase("token"); })},
        {"you with a short token", roomWith([](json& r) { r["you"]["token"] = "abc"; })},
        {"a game string far too long", roomWith([](json& r) { r["game"] = std::string(200, 'A'); })},
        {"nested too deep", R"({"type":"ended","reason":{"a":{"b":{"c":1}}}})"},
        {"a huge frame", "{\"type\":\"ended\",\"reason\":\"" + std::string(70'000, 'x') + "\"}"},
    };
    for (const auto& [name, frame] : frames) {
        // Declared outside the macro so the checks after it can see the result. They are all
        // EXPECTs, so one accepted frame does not hide the cases after it.
        ParsedServerMessage parsed;
        EXPECT_NO_THROW(parsed = parseServerMessage(frame)) << name;
        EXPECT_FALSE(parsed.ok()) << name;
        EXPECT_FALSE(parsed.problem.empty()) << name;
    }
}

}  // namespace
