// Protocol v1 between a device and the room server: JSON text frames, read strictly (PROTOCOL.md is the reference).
// Reading never throws: a frame is a message or an error code with a reason. Writing gives the frame's text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/model/GameStep.h"
#include "server/FairDice.h"

namespace LudoServer {

inline constexpr int PROTOCOL_VERSION = 1;
/// The largest frame read, in bytes.
inline constexpr std::size_t MAX_FRAME_BYTES = 4096;
/// A revision or a time is a JSON integer that every client's number type holds exactly.
inline constexpr std::int64_t MAX_JSON_INTEGER = (std::int64_t{1} << 53) - 1;

/// Why a frame, or what it asks, was refused. The names are the wire's.
enum class ErrorCode : std::uint8_t {
    NONE = 0,
    BAD_FRAME,       ///< not a text frame
    TOO_LARGE,       ///< more than MAX_FRAME_BYTES
    BAD_UTF8,        ///< not valid UTF-8
    BAD_JSON,        ///< not one JSON object, a repeated key, nested too deep
    BAD_FIELD,       ///< a field missing, unknown, of the wrong type or out of range
    UNKNOWN_TYPE,    ///< a `type` this version does not know
    VERSION,         ///< a client of another protocol version
    BAD_SETUP,       ///< a create whose seats or take-off numbers make no game
    NO_ROOM,         ///< no room has that code (or it expired)
    ROOM_FULL,       ///< no friend seat is free
    BAD_TOKEN,       ///< no seat of the room holds that token
    NOT_SEATED,      ///< an action before create, join or resume
    STALE_REVISION,  ///< the action was decided on an older revision
    NOT_YOUR_SEAT,   ///< another seat is to move
    NOT_CREATOR,     ///< only the room's creator starts it
    SEATS_OPEN,      ///< a friend seat still waits for its device
    WRONG_PHASE,     ///< not what the room or the game waits for now
    ILLEGAL_PICK,    ///< the roll does not offer that plane
    RATE_LIMITED,    ///< too many frames
    INTERNAL,        ///< the server failed (no entropy); nothing changed
};
/// The wire name of a code ("STALE_REVISION").
const char* errorName(ErrorCode code);
std::optional<ErrorCode> errorFromName(std::string_view name);

/// Who plays a seat, as the creator set it up.
enum class SeatKind : std::uint8_t { PERSON, COMPUTER, FRIEND, EMPTY };
const char* seatKindName(SeatKind kind);
std::optional<SeatKind> seatKindFromName(std::string_view name);

/// The settings panel's choices for a new room.
struct Setup {
    std::array<SeatKind, 4> seats = {SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::EMPTY, SeatKind::EMPTY};
    /// By dice number - 1: 1 when that number lets a plane take off.
    std::array<int, 6> flyNumbers = {0, 0, 0, 0, 0, 1};
    bool exactFinish = false;
    /// The plane pictures, 0..3, shown on every device of the room.
    int planeStyle = 0;
    bool operator==(const Setup&) const = default;
};
/// Null when the setup makes a game: exactly one person seat (the creator's), two or more seats that play, a
/// take-off number; otherwise what is wrong.
const char* setupProblem(const Setup& setup);

enum class MessageType : std::uint8_t { HELLO, CREATE, JOIN, RESUME, START, NONCE, ROLL, PICK, LEAVE, REVEAL };

/// A message from a device; the fields its type has are set.
struct ClientMessage {
    MessageType type = MessageType::HELLO;
    int version = 0;    ///< hello
    Setup setup;        ///< create
    std::string code;   ///< join: six characters of ROOM_CODE_ALPHABET, upper case
    std::string token;  ///< resume: 32 lower-case hex digits
    /// resume, optional: the last revision the device heard; it is sent the changes after it that it missed.
    std::optional<std::int64_t> since;
    Bytes32 nonce{};            ///< nonce
    std::int64_t revision = 0;  ///< roll, pick: the revision the device saw
    std::string actionId;       ///< roll, pick: the device's id of this action, 1..64 of [A-Za-z0-9._:-]
    int plane = 0;              ///< pick, 0..3
};

struct ParsedMessage {
    ErrorCode error = ErrorCode::NONE;
    /// Why, in English, for the error message: never the frame's own text.
    std::string reason;
    ClientMessage message;
    bool ok() const { return error == ErrorCode::NONE; }
};
/// Reads one frame; `binary` when the transport says it is not text.
ParsedMessage parseClientMessage(std::string_view frame, bool binary = false);

/// Room codes: no 0/O, 1/I/L.
inline constexpr std::string_view ROOM_CODE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t ROOM_CODE_LENGTH = 6;
bool isRoomCode(std::string_view code);
bool isActionId(std::string_view id);

// ---- What the server says ----

enum class RoomPhase : std::uint8_t { LOBBY, NONCES, PLAYING, OVER };
const char* roomPhaseName(RoomPhase phase);
std::optional<RoomPhase> roomPhaseFromName(std::string_view name);

/// One seat as every device sees it.
struct SeatView {
    SeatKind kind = SeatKind::EMPTY;
    /// A device holds the seat (persons and friends who joined).
    bool taken = false;
    bool connected = false;
    /// The room's computer plays the seat until its person is back.
    bool standIn = false;
    std::optional<Bytes32> nonce;
    bool operator==(const SeatView&) const = default;
};

/// The whole room, for a device that joins or resumes.
struct RoomView {
    std::string code;
    RoomPhase phase = RoomPhase::LOBBY;
    std::int64_t revision = 0;
    Setup setup;
    std::array<SeatView, 4> seats;
    /// The creator's seat: the one that may start.
    int creator = 0;
    /// LudoModel::toCompact of the game.
    std::string game;
    Bytes32 commitment{};
};

/// What an accepted change did.
enum class ChangeKind : std::uint8_t {
    JOINED,        ///< a friend's device took `seat`
    CONNECTED,     ///< `seat`'s device is back (resume); a stand-in ends
    DISCONNECTED,  ///< `seat`'s device is gone; its grace runs
    LEFT,          ///< `seat`'s device left; a friend's seat in the lobby is free again
    STAND_IN,      ///< the computer plays `seat` from now on
    STARTED,       ///< the lobby closed: the nonces are asked for
    NONCE,         ///< `seat` gave `nonce`
    PLAYING,       ///< the nonces are in (or their time is up): the rolls are fixed, the game begins
    ROLL,          ///< `seat` rolled `value`; a roll that offers nothing passes in the same change
    PICK,          ///< `seat` moved plane `value`
};
const char* changeKindName(ChangeKind kind);
std::optional<ChangeKind> changeKindFromName(std::string_view name);

struct Change {
    std::int64_t revision = 0;
    /// The device's action id; empty for what the room did itself.
    std::string actionId;
    int seat = -1;
    ChangeKind kind = ChangeKind::ROLL;
    /// ROLL: the dice; PICK: the plane.
    int value = 0;
    /// NONCE: the nonce given.
    Bytes32 nonce{};
    /// ROLL, PICK: the room's computer decided (a computer seat, a stand-in, a person out of time).
    bool byComputer = false;
    /// ROLL, PICK: the model's events, in order.
    std::vector<LudoModel::Event> events;
    /// ROLL, PICK: toCompact of the game after the change, so that a device can check it followed.
    std::string game;
    bool operator==(const Change&) const = default;
};

const char* eventKindName(LudoModel::EventKind kind);
std::optional<LudoModel::EventKind> eventKindFromName(std::string_view name);

/// The setup as create gives it (and room shows it).
nlohmann::json setupToJson(const Setup& setup);
/// The change as a JSON object (without "type"), as the room's record keeps it too.
nlohmann::json changeToJson(const Change& change);
/// The change of such an object, every field checked; nothing when it is not one.
std::optional<Change> changeFromJson(const nlohmann::json& object);

/// {"type":"welcome","version":1}
std::string writeWelcome();
/// The room; `seat` and `token` only in the answer to the device that just created, joined or resumed (-1 and
/// empty otherwise).
std::string writeRoom(const RoomView& room, int seat = -1, std::string_view token = {});
std::string writeChange(const Change& change);
/// An error; `revision` (-1 for none) tells a device refused a STALE_REVISION where the room stands.
std::string writeError(ErrorCode code, std::string_view message, std::int64_t revision = -1);
std::string writeReveal(const Bytes32& seed);
/// The room is gone for this device: "left" (it left) or "expired".
std::string writeEnded(std::string_view reason);

// ---- The device's side: what it writes, and what it reads of the server ----

/// The frame of a device's message with the fields of its type (hello's `version` as given, resume's `since` when
/// set): parseClientMessage reads it back as it was.
std::string writeClientMessage(const ClientMessage& message);

enum class ServerMessageType : std::uint8_t { WELCOME, ROOM, CHANGE, ERROR, REVEAL, ENDED };

/// A message from the server; the fields its type has are set.
struct ServerMessage {
    ServerMessageType type = ServerMessageType::WELCOME;
    int version = 0;  ///< welcome (any integer: another one is the device's VERSION)
    RoomView room;    ///< room
    /// room: the device's own seat and token, only in the answer to its create, join or resume (-1 and empty
    /// otherwise).
    int seat = -1;
    std::string token;
    Change change;                         ///< change
    ErrorCode error = ErrorCode::NONE;     ///< error
    std::string message;                   ///< error: English, for the log
    std::optional<std::int64_t> revision;  ///< error, with STALE_REVISION: where the room stands
    Bytes32 seed{};                        ///< reveal
    std::string reason;                    ///< ended: "left" or "expired"
};

struct ParsedServerMessage {
    /// Why the frame is not a message of this version, in English for the log; empty when it is one.
    std::string problem;
    ServerMessage message;
    bool ok() const { return problem.empty(); }
};
/// Reads one frame of the server as strictly as the server reads the device's: every field present, of its type and
/// in range, nothing else. Never throws.
ParsedServerMessage parseServerMessage(std::string_view frame);

}  // namespace LudoServer
