// What the room tests share: a room with replayable entropy, intents written as messages, and a log of every change
// the room hands out, so that a test can check what every device heard.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Room.h"
#include "stage/base/random.h"

namespace room_test {

using namespace LudoServer;

/// Entropy that replays: the same test draws the same codes, tokens and seed on every run.
inline stage::Random& testRandom() {
    static stage::Random random(7);
    return random;
}
inline bool testEntropy(std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(testRandom().next() >> 56);
    return true;
}

inline ClientMessage intent(MessageType type) {
    ClientMessage m;
    m.type = type;
    return m;
}
inline ClientMessage rollIntent(std::int64_t revision, std::string id) {
    ClientMessage m = intent(MessageType::ROLL);
    m.revision = revision;
    m.actionId = std::move(id);
    return m;
}
inline ClientMessage pickIntent(std::int64_t revision, std::string id, int plane) {
    ClientMessage m = intent(MessageType::PICK);
    m.revision = revision;
    m.actionId = std::move(id);
    m.plane = plane;
    return m;
}
inline ClientMessage nonceIntent(std::uint8_t fill) {
    ClientMessage m = intent(MessageType::NONCE);
    m.nonce.fill(fill);
    return m;
}

inline Setup setupOf(SeatKind a, SeatKind b, SeatKind c, SeatKind d) {
    Setup setup;
    setup.seats = {a, b, c, d};
    setup.flyNumbers = {0, 0, 0, 0, 1, 1};
    return setup;
}

/// A room and what it said, in order; time starts at an arbitrary moment and only moves when a test moves it.
struct RoomDriver {
    TimeMs now = 1'700'000'000'000;
    std::optional<Room> room;
    std::vector<Change> heard;
    std::vector<std::string> tokens = {"", "", "", ""};

    explicit RoomDriver(const Setup& setup) {
        testRandom() = stage::Random(7);
        Answer created;
        room = Room::create(setup, now, created, testEntropy);
        EXPECT_TRUE(room.has_value()) << created.message;
        if (created.seat >= 0) tokens[static_cast<std::size_t>(created.seat)] = created.token;
    }
    Answer apply(int seat, const ClientMessage& m) {
        Answer answer = room->apply(tokens[static_cast<std::size_t>(seat)], m, now);
        if (!answer.repeated) heard.insert(heard.end(), answer.changes.begin(), answer.changes.end());
        return answer;
    }
    /// A friend's device joins; its seat is returned.
    int join() {
        Answer answer = room->apply("", intent(MessageType::JOIN), now);
        EXPECT_TRUE(answer.ok()) << answer.message;
        heard.insert(heard.end(), answer.changes.begin(), answer.changes.end());
        if (answer.seat >= 0) tokens[static_cast<std::size_t>(answer.seat)] = answer.token;
        return answer.seat;
    }
    /// Time moves to the room's next deadline, and the room does what is due.
    void advance() {
        now = std::max(now, room->nextDeadline());
        tick();
    }
    void tick() {
        const std::vector<Change> changes = room->tick(now);
        heard.insert(heard.end(), changes.begin(), changes.end());
    }
    const Seat& seat(int s) const { return room->seats()[static_cast<std::size_t>(s)]; }
};

}  // namespace room_test
