// Arbitrary bytes as a room's life: frames from devices through the protocol's reader into the room, time passing,
// connections closing, the room written to its record and read back; or, with a first byte of 0xFF, the rest as a
// stored record. Whatever comes, nothing crashes or hangs, a refusal changes nothing, accepted changes follow one
// another revision by revision, the game stays one the rules can reach, and a record reads back as its room.
//
// Input: a first byte choosing the seats, then operations, each a byte whose low 3 bits say which:
//   0 a frame: a length byte and that many bytes, from the seat of the next byte (4 and up: no seat's token);
//     the op byte's bit 3 makes a roll or pick carry the room's revision, so that play goes deep
//   1 time moves on by the next byte x 250 ms, and the room ticks
//   2 the connection of the next byte's seat closes; with the op byte's bit 3, every seat's at once (the server
//     that held the room stopped, and another reads it back)
//   3 the room goes through its record (when the op byte's high half is 0; else nothing)
//   4 the seat to move plays a legal decision (roll, or the next byte's offered plane) as a device would
//   else: time moves to the room's next deadline
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/model/GameState.h"
#include "game/model/GameStep.h"
#include "server/Protocol.h"
#include "server/Room.h"
#include "server/RoomRecord.h"
#include "stage/base/random.h"

namespace {

using namespace LudoServer;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "room_fuzzer: %s\n", what);
    std::abort();
}

stage::Random entropySource(1);
bool replayedEntropy(std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(entropySource.next() >> 56);
    return true;
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return empty() ? 0 : data_[at_++]; }
    std::string_view take(std::size_t n) {
        n = std::min(n, size_ - at_);
        const std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Life {
    Room room;
    std::string tokens[4];
    TimeMs now = 1'000'000;
};

/// What holds after every answer: a refusal changed nothing; accepted changes are numbered on from the revision.
void checkAnswer(const Life& life, std::int64_t before, const Answer& answer) {
    const std::int64_t after = life.room.revision();
    if (!answer.ok() || answer.repeated) {
        require(after == before, "a refusal or a repeat changed the revision");
        require(answer.ok() || answer.changes.empty(), "a refusal with changes");
        require(answer.token.empty() || answer.ok(), "a refusal issued a token");
        return;
    }
    require(after == before + static_cast<std::int64_t>(answer.changes.size()), "changes and revision disagree");
    for (std::size_t i = 0; i < answer.changes.size(); ++i) {
        require(answer.changes[i].revision == before + 1 + static_cast<std::int64_t>(i), "a change out of order");
        require(changeFromJson(changeToJson(answer.changes[i])) == answer.changes[i], "a change does not read back");
    }
}

void checkRoom(const Life& life) {
    const LudoModel::GameState& game = life.room.game();
    require(LudoModel::brokenInvariant(game) == nullptr, "the room's game breaks an invariant");
    require((game.phase == LudoModel::Phase::OVER) == (life.room.phase() == RoomPhase::OVER),
            "the game's end and the room's differ");
    require(life.room.view().revision == life.room.revision(), "the view shows another revision");
}

Answer closeConnections(Life& life, Bytes& in, bool all) {
    if (!all) return life.room.disconnect(life.tokens[in.next() & 3], life.now);
    Answer released;
    released.changes = life.room.releaseSeats(life.now);
    for (const Seat& seat : life.room.seats()) require(!seat.connected, "a seat still connected after its release");
    return released;
}

Answer applyFrame(Life& life, Bytes& in, bool currentRevision) {
    const std::string_view frame = in.take(in.next());
    const int seat = in.next();
    ParsedMessage parsed = parseClientMessage(frame);
    require(parsed.ok() != (parsed.error != ErrorCode::NONE), "a parse both ok and refused");
    if (!parsed.ok()) return Answer{};
    if (currentRevision) parsed.message.revision = life.room.revision();
    const std::string token = seat < 4 ? life.tokens[seat] : std::string(32, 'e');
    Answer answer = life.room.apply(token, parsed.message, life.now);
    if (answer.ok() && !answer.token.empty() && answer.seat >= 0) life.tokens[answer.seat] = answer.token;
    return answer;
}

Answer playLegal(Life& life, std::uint8_t choice) {
    const LudoModel::GameState& game = life.room.game();
    ClientMessage m;
    m.revision = life.room.revision();
    m.actionId = "f" + std::to_string(life.room.revision());
    m.type = game.phase == LudoModel::Phase::PICK ? MessageType::PICK : MessageType::ROLL;
    const unsigned offered = LudoModel::offeredPlanes(game);
    int nth = offered ? choice % __builtin_popcount(offered) : 0;
    for (int p = 0; p < 4; ++p) {
        if (((offered >> p) & 1u) != 0 && nth-- == 0) m.plane = p;
    }
    return life.room.apply(life.tokens[game.current & 3], m, life.now);
}

void throughRecord(Life& life) {
    const std::string text = RoomRecord::write(life.room);
    std::string reason;
    std::optional<Room> read = RoomRecord::read(text, reason, replayedEntropy);
    require(read.has_value(), "a room's own record is refused");
    require(*read == life.room, "a record reads back as another room");
    require(RoomRecord::write(*read) == text, "a record is not written the same twice");
    life.room = std::move(*read);
}

void tickTo(Life& life, TimeMs at) {
    life.now = std::max(life.now, at);
    const std::int64_t before = life.room.revision();
    const std::vector<Change> changes = life.room.tick(life.now);
    require(life.room.revision() == before + static_cast<std::int64_t>(changes.size()), "a tick's changes miscount");
    require(life.room.expired(life.now) || life.room.nextDeadline() > life.now, "a tick left a deadline due");
}

void fuzzRecord(Bytes& in) {
    const std::string_view text = in.take(RoomRecord::MAX_BYTES + 1);
    std::string reason;
    const std::optional<Room> room = RoomRecord::read(text, reason, replayedEntropy);
    require(room.has_value() == reason.empty(), "a record refused without a reason, or read with one");
    if (!room) return;
    std::optional<Room> again = RoomRecord::read(RoomRecord::write(*room), reason, replayedEntropy);
    require(again.has_value() && *again == *room, "an accepted record does not read back the same");
}

Setup setupFrom(std::uint8_t byte) {
    Setup setup;
    for (int s = 0; s < 4; ++s) setup.seats[s] = static_cast<SeatKind>((byte >> (2 * s)) & 3);
    setup.seats[byte % 4] = SeatKind::PERSON;
    for (int s = 0; s < 4; ++s) {
        if (s != byte % 4 && setup.seats[s] == SeatKind::PERSON) setup.seats[s] = SeatKind::FRIEND;
    }
    setup.flyNumbers = {0, 0, 0, 0, (byte & 0x40) ? 1 : 0, 1};
    setup.exactFinish = (byte & 0x80) != 0;
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    entropySource = stage::Random(1);
    Bytes in(data, size);
    const std::uint8_t first = in.next();
    if (first == 0xFF) {
        fuzzRecord(in);
        return 0;
    }
    Answer created;
    std::optional<Room> room = Room::create(setupFrom(first), 1'000'000, created, replayedEntropy);
    if (!room) return 0;  // a setup of fewer than two playing seats
    Life life{std::move(*room), {}, 1'000'000};
    life.tokens[created.seat] = created.token;
    for (int ops = 0; ops < 4096 && !in.empty(); ++ops) {
        const std::uint8_t op = in.next();
        const std::int64_t before = life.room.revision();
        switch (op & 7) {
            case 0: checkAnswer(life, before, applyFrame(life, in, (op & 8) != 0)); break;
            case 1: tickTo(life, life.now + in.next() * 250); break;
            case 2: checkAnswer(life, before, closeConnections(life, in, (op & 8) != 0)); break;
            case 3:
                // Rarely: a record is the largest thing the room makes, and going through it each time would
                // spend the fuzzer's time on JSON.
                if ((op & 0xF0) == 0) throughRecord(life);
                break;
            case 4: checkAnswer(life, before, playLegal(life, in.next())); break;
            default: tickTo(life, life.room.nextDeadline()); break;
        }
        checkRoom(life);
    }
    return 0;
}
