// One room: the seats, the verifiable dice and the game, changed only through apply (a device's intent) and tick
// (what time does: the computer's moves, a person out of time, the end of a grace). Each accepted change bumps the
// revision and is handed back to be sent to every device. The room does no I/O, starts no thread and reads no
// clock: the caller passes the time in, so the same calls give the same room.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/GameState.h"
#include "server/FairDice.h"
#include "server/Protocol.h"

namespace LudoServer {

/// Milliseconds on the caller's clock.
using TimeMs = std::int64_t;

/// The pacing of a room, in milliseconds.
inline constexpr TimeMs DECISION_MS = 30'000;  ///< a connected person's time for a decision, and for the nonces
inline constexpr TimeMs GRACE_MS = 60'000;     ///< a disconnected person's seat waits this long for its device
inline constexpr TimeMs IDLE_EXPIRY_MS = 24LL * 3600 * 1000;  ///< a room nobody acted in for this long is gone
/// The computer's pause before its decision: the board's pause before a seat's turn and its rest after a move.
inline constexpr TimeMs COMPUTER_THINK_MS = 1'000;
/// How long the board shows a change before the next decision is asked for: the dice's roll and its face, 0.6 s a
/// step of the walk, a flight, the pause after a knock-out.
TimeMs showMs(const Change& change);

/// Recent action ids kept per seat (see Room::apply).
inline constexpr std::size_t RECENT_ACTIONS = 8;
/// Accepted changes the room keeps, newest last, for a device or server that missed some: a few seconds of a
/// fast game, longer than a phone takes to reconnect; a room further behind is sent whole.
inline constexpr std::size_t TAIL_CHANGES = 64;

/// What the room answers the device, and what every device is to hear.
struct Answer {
    ErrorCode error = ErrorCode::NONE;
    std::string message;
    /// The seat of the device (create, join, resume; any intent with a token).
    int seat = -1;
    /// A token just issued (create, join): for this device only, never logged.
    std::string token;
    /// The first answer again, to a repeated action id: nothing happened now, nothing is to be sent to others.
    bool repeated = false;
    /// Accepted changes, in order: to every device of the room (except on a repeat).
    std::vector<Change> changes;
    /// The seed, to a reveal.
    std::optional<Bytes32> seed;
    /// The device left: answer it with ended.
    bool left = false;
    /// Where the room stands (for a STALE_REVISION refusal).
    std::int64_t revision = 0;
    bool ok() const { return error == ErrorCode::NONE; }
};

/// A device's past answer to one action id.
struct RecentAction {
    std::string actionId;
    ErrorCode error = ErrorCode::NONE;
    std::string message;
    std::vector<Change> changes;
    /// The action as the record writes it, made once: a record is written at every change and holds up to eight
    /// of these a seat, each with its changes.
    mutable std::string recordText;
    bool operator==(const RecentAction& o) const {
        return actionId == o.actionId && error == o.error && message == o.message && changes == o.changes;
    }
};

struct Seat {
    SeatKind kind = SeatKind::EMPTY;
    /// SHA-256 of the seat's token: a device holds the seat.
    std::optional<Bytes32> tokenHash;
    bool connected = false;
    /// When the device went (its grace runs from here), while it is gone and not yet stood in for.
    std::optional<TimeMs> awaySince;
    bool standIn = false;
    std::optional<Bytes32> nonce;
    std::deque<RecentAction> recent;
    bool operator==(const Seat&) const = default;
};

class Room {
public:
    /// A new room in its lobby, the creator seated (and connected) at the setup's person seat; nothing with an
    /// error when the setup is refused or entropy fails.
    static std::optional<Room> create(const Setup& setup, TimeMs now, Answer& answer, Entropy entropy = systemEntropy);

    /// The one handler of a device's intents. `token` is the device's seat token (empty before join). hello and
    /// create are the server's, not a room's. Roll and pick carry the revision the device saw and an action id: a
    /// repeated id of the seat answers its first result again; a stale revision is refused.
    Answer apply(std::string_view token, const ClientMessage& intent, TimeMs now);
    /// The device of `token` is gone without a word (its connection closed).
    Answer disconnect(std::string_view token, TimeMs now);
    /// Every seat still marked connected is gone from `now` (its grace runs): the server that held the room has
    /// stopped without a word, and a server that loads the room holds none of its connections.
    std::vector<Change> releaseSeats(TimeMs now);
    /// What time has done by `now`: every due decision of the computer, person out of time, grace ended and
    /// nonce time over, each at its own moment. Call it at nextDeadline().
    std::vector<Change> tick(TimeMs now);
    /// When tick next has something to do (the idle expiry at the latest).
    TimeMs nextDeadline() const;
    /// Whether the room has been idle for IDLE_EXPIRY_MS: it is to be dropped, its devices told.
    bool expired(TimeMs now) const { return now >= lastActivity_ + IDLE_EXPIRY_MS; }

    /// Everything a joining or resuming device is shown.
    RoomView view() const;
    /// The changes after `revision`, in order, when the tail still holds all of them (none when `revision` is the
    /// room's or later); nothing when some are gone from it.
    std::optional<std::vector<Change>> changesSince(std::int64_t revision) const;
    const std::deque<Change>& tail() const { return tail_; }
    const std::string& code() const { return code_; }
    std::int64_t revision() const { return revision_; }
    RoomPhase phase() const { return phase_; }
    const LudoModel::GameState& game() const { return game_; }
    const std::array<Seat, 4>& seats() const { return seats_; }
    /// The nonces that seed the rolls, in seat order (those given).
    std::vector<Bytes32> nonces() const;
    /// The rolls drawn so far.
    std::int64_t rollsDrawn() const { return rollsDrawn_; }
    bool operator==(const Room& other) const;

private:
    friend class RoomRecord;
    explicit Room(Entropy entropy) : entropy_(entropy) {}

    /// tailText_, one for each change of the tail.
    const std::deque<std::string>& tailTexts() const;
    int seatOfToken(std::string_view token) const;
    bool issueToken(int seat, std::string& token);
    Change& record(Change change, std::vector<Change>& out);
    Answer refuse(ErrorCode code, std::string message) const;
    Answer move(int seat, const ClientMessage& intent, TimeMs now);
    Answer playMove(int seat, const ClientMessage& intent, TimeMs now);
    Answer join(TimeMs now);
    Answer resume(std::string_view token, TimeMs now);
    Answer start(int seat, TimeMs now);
    Answer nonce(int seat, const Bytes32& value, TimeMs now);
    Answer leave(int seat, TimeMs now);
    void beginPlay(TimeMs now, std::vector<Change>& out);
    /// Plays one decision of the seat to move: a roll from the stream (passing when it offers nothing) or a pick.
    Change& decide(int plane, bool byComputer, const std::string& actionId, TimeMs now, std::vector<Change>& out);
    int computerPick() const;
    void standInFrom(int seat, TimeMs at);
    bool computerPlays(int seat) const;
    bool anyPersonConnected() const;
    std::optional<TimeMs> decisionDeadline() const;
    void reseedStream();

    Entropy entropy_;
    std::string code_;
    Setup setup_;
    int creator_ = 0;
    RoomPhase phase_ = RoomPhase::LOBBY;
    std::int64_t revision_ = 0;
    TimeMs lastActivity_ = 0;
    /// When the nonces were asked for (NONCES), or when the seat to move may decide (PLAYING).
    TimeMs phaseSince_ = 0;
    std::array<Seat, 4> seats_;
    Bytes32 seed_{};
    std::int64_t rollsDrawn_ = 0;
    stage::Random stream_{0};
    LudoModel::GameState game_;
    std::deque<Change> tail_;
    /// Each of tail_ as the record writes it, made once: a record is written at every change, and its tail is
    /// most of it. Made when the record is first written, not when it is read: a server that follows a room
    /// another one plays reads its record at every change, and may never write it.
    mutable std::deque<std::string> tailText_;
};

}  // namespace LudoServer
