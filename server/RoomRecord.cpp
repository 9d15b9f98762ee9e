/*
 * Turns a Room into one JSON text and builds a Room back from such a text. Writing dumps the small
 * fields through nlohmann and splices in the parts whose texts are made separately: recent answers
 * into seats, seats into the record, the tail at the end. Reading goes from the outside in: size,
 * syntax, each field's type and range through Reader, then the nested parts, and last the rules
 * between fields. One reason string runs through all these steps; the first problem written to it
 * ends the read without a room.
 */
#include "server/RoomRecord.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace LudoServer {

using nlohmann::json;

namespace {

// An absent value is written as null instead of being left out, because Reader refuses an object
// that lacks a key it asks for.
json hexOrNull(const std::optional<Bytes32>& bytes) { return bytes ? json(toHex(*bytes)) : json(nullptr); }
json timeOrNull(const std::optional<TimeMs>& t) { return t ? json(*t) : json(nullptr); }

// Parts made once are spliced into the text where a mark stands: nlohmann writes an object's keys sorted, so the
// text is the one the whole tree would dump to. A mark is a string no field can hold (a control character).
std::string splice(std::string text, const char* mark, const std::string& part) {
    const std::string quoted = json(mark).dump();
    const std::size_t at = text.find(quoted);
    text.replace(at, quoted.size(), part);
    return text;
}

// A hex escape takes in every hex digit that follows it. It ends after 01 here because "r", and
// "s" in the next mark, are not hex digits; a mark whose word began with a to f would become
// another character.
constexpr const char* kRecentMark = "\x01recent";
constexpr const char* kSeatsMark = "\x01seats";

// Builds the answer's text on first use and keeps it in the entry, so later writes of the room
// reuse it. An object's dump has at least its braces, so an empty recordText can only mean "not
// made yet". The kept text is not refreshed: an entry has to be complete before its first write.
const std::string& recentText(const RecentAction& r) {
    if (r.recordText.empty()) {
        json changes = json::array();
        for (const Change& c : r.changes) changes.push_back(changeToJson(c));
        r.recordText =
            json{{"actionId", r.actionId}, {"error", errorName(r.error)}, {"message", r.message}, {"changes", changes}}
                .dump();
    }
    return r.recordText;
}

std::string seatText(const Seat& seat) {
    std::string recent = "[";
    // The buffer starts as "[", so a size above 1 means an entry is already there and a comma is
    // due.
    for (const RecentAction& r : seat.recent) recent += (recent.size() > 1 ? "," : "") + recentText(r);
    recent += "]";
    return splice(json{{"kind", seatKindName(seat.kind)},
                       {"tokenHash", hexOrNull(seat.tokenHash)},
                       {"connected", seat.connected},
                       {"awaySince", timeOrNull(seat.awaySince)},
                       {"standIn", seat.standIn},
                       {"nonce", hexOrNull(seat.nonce)},
                       {"recent", kRecentMark}}
                      .dump(),
                  kRecentMark, recent);
}

/// Reads fields of one object, each checked; the first problem is kept, and an unknown field is one.
class Reader {
public:
    // Only references to the object and the problem text are kept, so both must outlive the
    // Reader. A problem that is already set when it is made turns every field into a missing one.
    Reader(const json& object, std::string where, std::string& problem)
        : object_(object), where_(std::move(where)), problem_(problem) {
        if (!object.is_object()) fail("is not an object");
    }
    // After the first problem this hands out a null value without looking anything up. Callers can
    // therefore read all their fields in a row and check once, in finish(); what they read before
    // that may be mere defaults.
    const json& field(const char* name) {
        static const json kMissing;
        taken_.insert(name);
        if (!problem_.empty()) return kMissing;
        const auto found = object_.find(name);
        if (found == object_.end()) fail(std::string("has no \"") + name + "\"");
        return found == object_.end() ? kMissing : *found;
    }
    std::int64_t integer(const char* name, std::int64_t lo, std::int64_t hi) {
        const json& v = field(name);
        // A number above the signed range wraps when read as int64: 18446744073709551615 comes out
        // as -1, which a negative lower bound could let through. The unsigned comparison refuses
        // it, and relies on `hi` not being negative. A value such as 2.0 is a float to the parser
        // and is refused too.
        const bool inRange = v.is_number_integer() && v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi &&
                             !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi));
        if (!inRange) fail(std::string("\"") + name + "\" is no integer in range");
        return inRange ? v.get<std::int64_t>() : 0;
    }
    // A missing key also arrives here as null and gives nullopt, but field() has recorded the
    // problem by then, so finish() still refuses the object.
    std::optional<TimeMs> optionalTime(const char* name) {
        const json& v = field(name);
        if (v.is_null()) return std::nullopt;
        taken_.erase(name);
        return integer(name, 0, MAX_JSON_INTEGER);
    }
    bool boolean(const char* name) {
        const json& v = field(name);
        if (!v.is_boolean()) fail(std::string("\"") + name + "\" is not true or false");
        return v.is_boolean() && v.get<bool>();
    }
    // The limit counts bytes, not characters; an empty text passes.
    std::string text(const char* name, std::size_t maxLength) {
        const json& v = field(name);
        if (!v.is_string() || v.get<std::string>().size() > maxLength) {
            fail(std::string("\"") + name + "\" is no text of its length");
            return {};
        }
        return v.get<std::string>();
    }
    // A null is refused unless `nullable` is set. So for a required field, a finish() that returns
    // true means the optional holds a value.
    std::optional<Bytes32> hex(const char* name, bool nullable) {
        const json& v = field(name);
        if (nullable && v.is_null()) return std::nullopt;
        const std::optional<Bytes32> bytes = v.is_string() ? bytes32FromHex(v.get<std::string>()) : std::nullopt;
        if (!bytes) fail(std::string("\"") + name + "\" is not 64 hex digits");
        return bytes;
    }
    // Only the upper limit is checked here; a caller that needs an exact count tests it itself. On
    // failure the returned value may be no array at all, so it must not be walked before finish()
    // has passed.
    const json& array(const char* name, std::size_t maxSize) {
        const json& v = field(name);
        if (!v.is_array() || v.size() > maxSize) fail(std::string("\"") + name + "\" is no array of its size");
        return v;
    }
    // Must come after every field has been asked for, since a key not yet taken counts as unknown.
    // The unknown name is cut to 32 bytes to keep the reason short.
    bool finish() {
        if (!problem_.empty()) return false;
        for (const auto& [name, value] : object_.items()) {
            if (!taken_.count(name)) fail("has an unknown field \"" + name.substr(0, 32) + "\"");
        }
        return problem_.empty();
    }
    // Later calls change nothing once a problem is set, so the follow-on failures caused by null
    // values cannot hide the real cause.
    void fail(const std::string& why) {
        if (problem_.empty()) problem_ = where_ + " " + why;
    }

private:
    const json& object_;
    std::string where_;
    std::string& problem_;
    std::set<std::string> taken_;
};

std::optional<RecentAction> readRecent(const json& object, std::string& problem) {
    Reader r(object, "a recent action", problem);
    RecentAction recent;
    recent.actionId = r.text("actionId", 64);
    const std::optional<ErrorCode> error = errorFromName(r.text("error", 32));
    recent.message = r.text("message", 200);
    const json& changes = r.array("changes", 8);
    if (!r.finish()) return std::nullopt;
    // The names were looked up before finish(), but are judged only now, so that a missing or
    // mistyped field is reported as such and not as a bad id or error.
    if (!isActionId(recent.actionId) || !error) {
        problem = "a recent action has a bad id or error";
        return std::nullopt;
    }
    recent.error = *error;
    for (const json& c : changes) {
        std::optional<Change> change = changeFromJson(c);
        if (!change) {
            problem = "a recent action holds a broken change";
            return std::nullopt;
        }
        // recordText stays empty on an entry read back, so the next write makes its text from
        // these fields.
        recent.changes.push_back(std::move(*change));
    }
    return recent;
}

// Checks a seat's fields one by one; whether they fit each other, the setup and the phase is left
// to inconsistency().
std::optional<Seat> readSeat(const json& object, std::string& problem) {
    Reader r(object, "a seat", problem);
    Seat seat;
    const std::optional<SeatKind> kind = seatKindFromName(r.text("kind", 16));
    seat.tokenHash = r.hex("tokenHash", true);
    seat.connected = r.boolean("connected");
    seat.awaySince = r.optionalTime("awaySince");
    seat.standIn = r.boolean("standIn");
    seat.nonce = r.hex("nonce", true);
    const json& recent = r.array("recent", RECENT_ACTIONS);
    if (!r.finish()) return std::nullopt;
    if (!kind) {
        problem = "a seat's kind is unknown";
        return std::nullopt;
    }
    seat.kind = *kind;
    for (const json& entry : recent) {
        std::optional<RecentAction> action = readRecent(entry, problem);
        if (!action) return std::nullopt;
        seat.recent.push_back(std::move(*action));
    }
    return seat;
}

std::optional<Setup> readSetup(const json& object, std::string& problem) {
    Reader r(object, "the setup", problem);
    Setup setup;
    const json& seats = r.array("seats", 4);
    const json& takeOff = r.array("takeOff", 6);
    setup.exactFinish = r.boolean("exactFinish");
    setup.planeStyle = static_cast<int>(r.integer("planeStyle", 0, 3));
    if (!r.finish()) return std::nullopt;
    // array() has already refused more than four, so this catches fewer. The loop below does not
    // run once a problem is set.
    if (seats.size() != 4) problem = "the setup has not four seats";
    for (std::size_t s = 0; s < seats.size() && problem.empty(); ++s) {
        const std::optional<SeatKind> kind =
            seats[s].is_string() ? seatKindFromName(seats[s].get<std::string>()) : std::nullopt;
        if (kind)
            setup.seats[s] = *kind;
        else
            problem = "a setup seat is unknown";
    }
    // Clears the defaults, then sets one flag per listed number at index n - 1: [2,4,6] becomes
    // 0,1,0,1,0,1. With [6,6] the second 6 finds index 5 already set and is refused.
    setup.flyNumbers = {};
    for (const json& n : takeOff) {
        const bool valid = n.is_number_integer() && n.get<std::int64_t>() >= 1 && n.get<std::int64_t>() <= 6;
        // `valid` has to be tested first: it keeps a value that is no number, or outside 1..6,
        // from being converted and used as an index.
        if (!valid || setup.flyNumbers[static_cast<std::size_t>(n.get<std::int64_t>() - 1)] != 0) {
            if (problem.empty()) problem = "a take-off number is not 1..6 or repeated";
            break;
        }
        setup.flyNumbers[static_cast<std::size_t>(n.get<std::int64_t>() - 1)] = 1;
    }
    if (problem.empty()) {
        // Judges the setup as a whole, and only when its parts have read well, so that a
        // half-filled setup is not blamed for making no game.
        if (const char* why = setupProblem(setup)) problem = std::string("the setup makes no game: ") + why;
    }
    if (!problem.empty()) return std::nullopt;
    return setup;
}

}  // namespace

std::string RoomRecord::write(const Room& room) {
    std::string seats = "[";
    for (const Seat& seat : room.seats_) seats += (seats.size() > 1 ? "," : "") + seatText(seat);
    seats += "]";
    std::string text = json{{"format", FORMAT},
                            {"code", room.code_},
                            {"revision", room.revision_},
                            {"phase", roomPhaseName(room.phase_)},
                            {"setup", setupToJson(room.setup_)},
                            {"creator", room.creator_},
                            {"lastActivity", room.lastActivity_},
                            {"phaseSince", room.phaseSince_},
                            {"seats", kSeatsMark},
                            {"seed", toHex(room.seed_)},
                            {"rollsDrawn", room.rollsDrawn_},
                            {"game", LudoModel::toCompact(room.game_)}}
                           .dump();
    text = splice(std::move(text), kSeatsMark, seats);
    // The tail from the texts its changes were given once: "tail" sorts last of the keys, so this is the text the
    // whole object would dump to.
    text.pop_back();
    // The object's closing brace was just taken off, so the tail continues the same object, and
    // the "]}" below closes both. An empty tail still gives "tail":[], the key that a reader of
    // format 2 requires.
    text += ",\"tail\":[";
    const std::deque<std::string>& tail = room.tailTexts();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (i > 0) text += ',';
        text += tail[i];
    }
    text += "]}";
    return text;
}

namespace {

/// What must hold between the fields of a room that each read well on their own.
const char* inconsistency(const Setup& setup, const std::array<Seat, 4>& seats, int creator, RoomPhase phase,
                          const LudoModel::GameState& game, std::int64_t rollsDrawn) {
    // `creator` is used as an index without a check here: read() has already held it to 0..3.
    if (setup.seats[static_cast<std::size_t>(creator)] != SeatKind::PERSON) return "the creator is not the person seat";
    for (int s = 0; s < 4; ++s) {
        const Seat& seat = seats[s];
        const bool human = seat.kind == SeatKind::PERSON || seat.kind == SeatKind::FRIEND;
        if (seat.kind != setup.seats[s]) return "a seat's kind differs from the setup";
        // The game knows no friends: a person's and a friend's seat are both PLAYER_PERSON to it.
        const int type = human                             ? LudoRules::PLAYER_PERSON
                         : seat.kind == SeatKind::COMPUTER ? LudoRules::PLAYER_COMPUTER
                                                           : LudoRules::PLAYER_EMPTY;
        if (game.playerTypes[s] != type) return "the game's players differ from the seats";
        if (!human && (seat.tokenHash || seat.connected || seat.awaySince || seat.standIn || seat.nonce ||
                       !seat.recent.empty())) {
            return "a computer or empty seat holds a device's state";
        }
        if (seat.kind == SeatKind::PERSON && !seat.tokenHash) return "the creator's seat has no token";
        if (!seat.tokenHash && (seat.connected || seat.awaySince || seat.nonce)) return "a free seat is in use";
        // Together with the next check this allows at most one of connected, awaySince and
        // standIn.
        if (seat.connected && (seat.awaySince || seat.standIn)) return "a connected seat is away";
        if (seat.awaySince && seat.standIn) return "a stood-in seat still counts its grace";
        if (phase == RoomPhase::LOBBY && (seat.nonce || seat.standIn)) return "a nonce or stand-in in the lobby";
        if (phase != RoomPhase::LOBBY && seat.kind == SeatKind::FRIEND && !seat.tokenHash) {
            return "a friend seat free after the lobby";
        }
    }
    if (game.flyNumbers != setup.flyNumbers || game.exactFinish != setup.exactFinish) {
        return "the game's rules differ from the setup";
    }
    const bool started = phase == RoomPhase::PLAYING || phase == RoomPhase::OVER;
    // Compares both ways, so a finished game in a running room is refused as well as a finished
    // room with a running game.
    if ((game.phase == LudoModel::Phase::OVER) != (phase == RoomPhase::OVER))
        return "the game's end and the room's differ";
    if (!started) {
        // Before play, the game must equal a new one made from the same players and rules. That
        // shows no move was made, and the zero count that no roll was drawn.
        LudoModel::GameState fresh = LudoModel::newGame(game.playerTypes, game.flyNumbers, game.exactFinish);
        if (!(fresh == game) || rollsDrawn != 0) return "a game under way before the nonces are in";
    }
    return nullptr;
}

/// The tail is the room's last changes: one a revision, up to the room's, its last move ending on the game.
const char* tailProblem(const std::deque<Change>& tail, std::int64_t revision, const LudoModel::GameState& game) {
    // An empty tail is allowed: a record of format 1 has none.
    if (tail.empty()) return nullptr;
    if (tail.back().revision != revision) return "the tail does not end at the room's revision";
    for (std::size_t i = 1; i < tail.size(); ++i) {
        // With the end already pinned to the room's revision, steps of one fix every entry: three
        // changes in a room at revision 12 must be 10, 11 and 12.
        if (tail[i].revision != tail[i - 1].revision + 1) return "the tail skips a revision";
    }
    // Walks back to the newest roll or pick and compares only that one with the room's game.
    // Changes of other kinds after it are passed over, and a tail without any roll or pick is
    // accepted.
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        if (it->kind != ChangeKind::ROLL && it->kind != ChangeKind::PICK) continue;
        return it->game == LudoModel::toCompact(game) ? nullptr : "the tail's last move ends on another game";
    }
    return nullptr;
}

}  // namespace

std::optional<Room> RoomRecord::read(std::string_view text, std::string& reason, Entropy entropy) {
    // Reader takes a reason that is not empty as a problem already found, so text left from an
    // earlier call would make every record fail.
    reason.clear();
    // Comes before the parse, so an oversized text costs no parsing.
    if (text.size() > MAX_BYTES) {
        reason = "the record is too long";
        return std::nullopt;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next
    // check turns into a reason.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded()) {
        reason = "the record is not JSON";
        return std::nullopt;
    }
    Reader r(object, "the record", reason);
    const std::int64_t format = r.integer("format", OLDEST_FORMAT, FORMAT);
    // Stops here because the format decides which fields are expected; an unsupported one is then
    // reported as that and not as some unknown or missing field.
    if (!reason.empty()) return std::nullopt;
    Room room(entropy);
    room.code_ = r.text("code", ROOM_CODE_LENGTH);
    room.revision_ = r.integer("revision", 1, MAX_JSON_INTEGER);
    const std::optional<RoomPhase> phase = roomPhaseFromName(r.text("phase", 16));
    const json& setup = r.field("setup");
    room.creator_ = static_cast<int>(r.integer("creator", 0, 3));
    room.lastActivity_ = r.integer("lastActivity", 0, MAX_JSON_INTEGER);
    room.phaseSince_ = r.integer("phaseSince", 0, MAX_JSON_INTEGER);
    const json& seats = r.array("seats", 4);
    const std::optional<Bytes32> seed = r.hex("seed", false);
    // Each roll drawn is replayed on reading: bounded, so that a record cannot make the read hang.
    room.rollsDrawn_ = r.integer("rollsDrawn", 0, 1'000'000);
    const std::optional<LudoModel::GameState> game = LudoModel::fromCompact(r.text("game", 128));
    static const json kNoTail = json::array();
    // For format 1 the key is not asked for, so a record of that format that does carry a tail is
    // refused by finish() as having an unknown field.
    const json& tail = format >= 2 ? r.array("tail", TAIL_CHANGES) : kNoTail;
    if (!r.finish()) return std::nullopt;
    if (!isRoomCode(room.code_))
        reason = "the code is not a room code";
    else if (!phase)
        reason = "the phase is unknown";
    else if (!game)
        reason = "the game is not a valid compact state";
    else if (seats.size() != 4)
        reason = "the record has not four seats";
    if (!reason.empty()) return std::nullopt;
    // The nested parts are read only after the record's own fields have passed, when `setup`,
    // `seats` and `tail` are known to be present and the seat count is four.
    const std::optional<Setup> readSetupResult = readSetup(setup, reason);
    if (!readSetupResult) return std::nullopt;
    for (std::size_t s = 0; s < 4; ++s) {
        std::optional<Seat> seat = readSeat(seats[s], reason);
        if (!seat) return std::nullopt;
        room.seats_[s] = std::move(*seat);
    }
    for (const json& entry : tail) {
        std::optional<Change> change = changeFromJson(entry);
        if (!change) {
            reason = "the tail holds a broken change";
            return std::nullopt;
        }
        room.tail_.push_back(std::move(*change));
    }
    // Needs the whole tail in place, since its last entry is held against the room's revision.
    if (const char* why = tailProblem(room.tail_, room.revision_, *game)) {
        reason = why;
        return std::nullopt;
    }
    room.setup_ = *readSetupResult;
    room.phase_ = *phase;
    // The seed was read as not nullable, so it holds a value once finish() has passed.
    room.seed_ = *seed;
    room.game_ = *game;
    // Comes last because it compares the fields with each other, so setup, seats, phase and game
    // must all be in the room by now.
    if (const char* why =
            inconsistency(room.setup_, room.seats_, room.creator_, room.phase_, room.game_, room.rollsDrawn_)) {
        reason = why;
        return std::nullopt;
    }
    // The stream exists from the nonces on; before, the room holds the unused one it was made with.
    if (room.phase_ == RoomPhase::PLAYING || room.phase_ == RoomPhase::OVER) room.reseedStream();
    return room;
}

}  // namespace LudoServer
