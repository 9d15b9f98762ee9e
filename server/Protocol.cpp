/*
 * Turns wire text into checked structs and structs back into wire text, for both the server's and
 * the device's end. A frame is read in stages: size and UTF-8 checks, a SAX pass that refuses
 * shapes the DOM parser would accept, the DOM parse, then a reader that ticks off each field it
 * takes so that leftovers can be refused. The first stage that objects decides the error. Reading
 * and writing share one set of name tables, indexed by enumerator value, so a table and its enum
 * must change together. Change objects also travel without a frame, for the room's record.
 */
#include "server/Protocol.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace LudoServer {

using nlohmann::json;

namespace {

// The position in the table is the enumerator's value, so this works only for enums that count up
// from 0 without gaps. The comparison is exact, including case: "friend" stands at index 2 and
// gives SeatKind::FRIEND, while "Friend" gives nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// An index past the table gives "?", which is in none of the tables, so a value written that way
// is refused when it is read back.
template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& names, std::size_t index) {
    return index < N ? names[index] : "?";
}

// The order is that of ErrorCode: index 13 is STALE_REVISION in both. Keep each array size equal
// to its number of names, because a larger size leaves null pointers at the end that fromName
// would compare with.
constexpr std::array<const char*, 21> kErrorNames = {
    "NONE",          "BAD_FRAME",   "TOO_LARGE",  "BAD_UTF8",    "BAD_JSON",     "BAD_FIELD",    "UNKNOWN_TYPE",
    "VERSION",       "BAD_SETUP",   "NO_ROOM",    "ROOM_FULL",   "BAD_TOKEN",    "NOT_SEATED",   "STALE_REVISION",
    "NOT_YOUR_SEAT", "NOT_CREATOR", "SEATS_OPEN", "WRONG_PHASE", "ILLEGAL_PICK", "RATE_LIMITED", "INTERNAL"};
constexpr std::array<const char*, 4> kSeatNames = {"person", "computer", "friend", "empty"};
constexpr std::array<const char*, 10> kTypeNames = {"hello", "create", "join", "resume", "start",
                                                    "nonce", "roll",   "pick", "leave",  "reveal"};
constexpr std::array<const char*, 4> kPhaseNames = {"lobby", "nonces", "playing", "over"};
constexpr std::array<const char*, 10> kChangeNames = {"joined",  "connected", "disconnected", "left", "standIn",
                                                      "started", "nonce",     "playing",      "roll", "pick"};
// The index is the numeric value of a LudoModel::EventKind, so a kind added or moved in the model
// needs the same change here. Otherwise events go out under a neighbour's name, or as "?" past the
// end, which eventFromJson refuses.
constexpr std::array<const char*, 15> kEventNames = {
    "ROLLED",   "NO_MOVE", "TAKE_OFF",    "STEP",       "TURN_BACK",  "TURN_FORWARD", "BOUNCE", "COLOUR_JUMP",
    "SHORTCUT", "STACKED", "KNOCKED_OUT", "FLOWN_HOME", "EXTRA_ROLL", "NEXT_SEAT",    "WINNER"};

}  // namespace

const char* errorName(ErrorCode code) { return nameOf(kErrorNames, static_cast<std::size_t>(code)); }
std::optional<ErrorCode> errorFromName(std::string_view name) { return fromName<ErrorCode>(kErrorNames, name); }
const char* seatKindName(SeatKind kind) { return nameOf(kSeatNames, static_cast<std::size_t>(kind)); }
std::optional<SeatKind> seatKindFromName(std::string_view name) { return fromName<SeatKind>(kSeatNames, name); }
const char* roomPhaseName(RoomPhase phase) { return nameOf(kPhaseNames, static_cast<std::size_t>(phase)); }
std::optional<RoomPhase> roomPhaseFromName(std::string_view name) { return fromName<RoomPhase>(kPhaseNames, name); }
const char* changeKindName(ChangeKind kind) { return nameOf(kChangeNames, static_cast<std::size_t>(kind)); }
std::optional<ChangeKind> changeKindFromName(std::string_view name) { return fromName<ChangeKind>(kChangeNames, name); }
const char* eventKindName(LudoModel::EventKind kind) { return nameOf(kEventNames, static_cast<std::size_t>(kind)); }
std::optional<LudoModel::EventKind> eventKindFromName(std::string_view name) {
    return fromName<LudoModel::EventKind>(kEventNames, name);
}

// Reports the first rule broken, as a string literal the caller need not free. It takes any Setup,
// not just one read from a frame, which is why it checks the plane style again although readSetup
// already limits it.
const char* setupProblem(const Setup& setup) {
    const auto count = [&](SeatKind kind) { return std::count(setup.seats.begin(), setup.seats.end(), kind); };
    if (count(SeatKind::PERSON) != 1) return "exactly one seat is the creator's person";
    // With four seats, three empty ones leave a single player; two empty ones leave the two a game
    // needs.
    if (count(SeatKind::EMPTY) > 2) return "two or more seats must play";
    if (std::all_of(setup.flyNumbers.begin(), setup.flyNumbers.end(), [](int f) { return f == 0; })) {
        return "no dice number lets a plane take off";
    }
    if (setup.planeStyle < 0 || setup.planeStyle > 3) return "plane style out of 0..3";
    return nullptr;
}

// Lower case fails here, since the alphabet holds capitals only. The JOIN case of readBody
// therefore raises the letters before it asks.
bool isRoomCode(std::string_view code) {
    return code.size() == ROOM_CODE_LENGTH && std::all_of(code.begin(), code.end(), [](char c) {
               return ROOM_CODE_ALPHABET.find(c) != std::string_view::npos;
           });
}

// An empty id is refused because an empty Change::actionId already means that the room acted by
// itself. The character ranges are spelled out, so the answer does not depend on the locale.
bool isActionId(std::string_view id) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == ':' || c == '-';
    };
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), allowed);
}

// ---- Reading ----

namespace {

/// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char c = byte(i);
        std::size_t length = 0;
        // Four lead bytes narrow this range. E0 and F0 raise the lower bound to shut out overlong
        // forms, ED lowers the upper bound to shut out surrogates, and F4 lowers it to stop at
        // U+10FFFF. For example ED A0 80 would be U+D800; its second byte A0 is above 9F, so it is
        // refused.
        unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        else
            return false;
        // Catches a sequence cut off by the end of the text, and must come before the loop below,
        // which reads the bytes that follow the lead byte without a check of its own.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = byte(i + k);
            // Only the second byte has the narrowed range; the third and fourth may be any
            // continuation byte, 80 to BF.
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

/// A first pass over the text that refuses what the DOM parser would take silently: a repeated key (it keeps the
/// last) and deep nesting (no message needs more than 3 levels).
class StrictShape : public nlohmann::json_sax<json> {
public:
    // Scalars pass without a look at where they stand. A frame that is just a number therefore
    // gets through this pass, and the is_object check after the DOM parse refuses it.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // Names are compared within the innermost open object only, so "seat" may appear in a
        // change and again in each of its events. Returning false makes the parser stop at once.
        if (!keys_.back().insert(name).second) problem = "a repeated key";
        return problem.empty();
    }
    // Keeps a problem already found, so the more exact reason wins over the general one.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        if (problem.empty()) problem = "not JSON";
        return false;
    }
    std::string problem;

private:
    bool open(bool object) {
        // The size counts the levels already open, so the fourth one is refused. A room uses all
        // three: the frame, its "seats" array and the object of one seat.
        if (keys_.size() >= 3) problem = "nested too deep";
        if (keys_.empty() && !object) problem = "not an object";
        // An array gets a set too, though it has no keys, so that close can pop one entry for
        // either kind and the depth stays right.
        keys_.emplace_back();
        return problem.empty();
    }
    bool close() {
        keys_.pop_back();
        return true;
    }
    std::vector<std::set<std::string>> keys_;
};

/// The fields of one message: each read once, in range; whatever is left over is an unknown field.
class Fields {
public:
    // Keeps a reference, not a copy: the JSON object must outlive this reader and the pointers
    // that take hands out.
    explicit Fields(const json& object) : object_(object) {}
    std::string problem;

    bool has(const char* name) const { return object_.contains(name); }
    // The name is marked as taken even when the field is missing, and the problem is recorded
    // here, so a caller that gets null only has to return false.
    const json* take(const char* name) {
        taken_.insert(name);
        const auto found = object_.find(name);
        if (found == object_.end()) fail(std::string("missing \"") + name + "\"");
        return found == object_.end() ? nullptr : &*found;
    }
    // The result says whether the reader has met no problem so far, not just whether this field
    // was good. On a wrong type `out` keeps its old value.
    bool boolean(const char* name, bool& out) {
        const json* v = take(name);
        if (v && !v->is_boolean()) fail(std::string("\"") + name + "\" is not true or false");
        if (v && v->is_boolean()) out = v->get<bool>();
        return problem.empty();
    }
    // The library stores a parsed non-negative integer as unsigned and a negative one as signed,
    // so each kind has its own branch. The unsigned value is compared before the cast, because
    // 18446744073709551615 would otherwise turn into -1 and could pass a range that starts below
    // zero. `hi` must not be negative, since it is cast to unsigned for that comparison.
    bool integer(const char* name, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
        const json* v = take(name);
        if (!v) return false;
        // Floats are refused even when whole: a client that sends 3.0 for a plane has a bug worth hearing of.
        if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)) {
            out = static_cast<std::int64_t>(v->get<std::uint64_t>());
        } else if (v->is_number_integer() && !v->is_number_unsigned()) {
            out = v->get<std::int64_t>();
        } else {
            return fail(std::string("\"") + name + "\" is not an integer in range");
        }
        // The upper bound was tested for unsigned values only and the lower bound for none, so
        // both are tested here for either branch.
        if (out < lo || out > hi) return fail(std::string("\"") + name + "\" is out of range");
        return true;
    }
    bool text(const char* name, std::string& out) {
        const json* v = take(name);
        if (v && !v->is_string()) fail(std::string("\"") + name + "\" is not a string");
        if (v && v->is_string()) out = v->get<std::string>();
        return problem.empty();
    }
    // Call it after every field the type may carry has been taken, since it refuses whatever is
    // left. That is how a "plane" in a roll is caught: readMove takes that field only for a pick.
    bool finish() {
        for (const auto& [name, value] : object_.items()) {
            if (!taken_.count(name)) return fail("unknown field \"" + name.substr(0, 32) + "\"");
        }
        return problem.empty();
    }
    // The first problem stays and later ones are dropped. It always returns false, so that a
    // reader can write `return fail(...)`.
    bool fail(std::string why) {
        if (problem.empty()) problem = std::move(why);
        return false;
    }

private:
    const json& object_;
    std::set<std::string> taken_;
};

// Serves both a create frame, where these fields stand beside "type", and the "setup" object
// inside a room. It checks form only; whether the seats and numbers make a game is for
// setupProblem to say.
bool readSetup(Fields& fields, Setup& setup) {
    const json* seats = fields.take("seats");
    if (!seats) return false;
    if (!seats->is_array() || seats->size() != 4) return fields.fail("\"seats\" is not an array of four");
    for (std::size_t i = 0; i < 4; ++i) {
        const json& seat = (*seats)[i];
        const std::optional<SeatKind> kind =
            seat.is_string() ? seatKindFromName(seat.get<std::string>()) : std::nullopt;
        if (!kind) return fields.fail("a seat is not person, computer, friend or empty");
        setup.seats[i] = *kind;
    }
    const json* takeOff = fields.take("takeOff");
    if (!takeOff) return false;
    if (!takeOff->is_array() || takeOff->size() > 6) return fields.fail("\"takeOff\" is not an array of numbers");
    // Setup starts out with 6 allowed. Without this reset a "takeOff" of [5] would allow 5 and 6,
    // and one of [6] would be refused as a repeat.
    setup.flyNumbers = {};
    for (const json& number : *takeOff) {
        if (!number.is_number_integer() || number.get<std::int64_t>() < 1 || number.get<std::int64_t>() > 6) {
            return fields.fail("a take-off number is not 1..6");
        }
        // The number less one is the index: [6, 2] sets flags 5 and 1. An empty array sets none
        // and still passes here; on a create, setupProblem then answers it with BAD_SETUP.
        int& flag = setup.flyNumbers[static_cast<std::size_t>(number.get<std::int64_t>() - 1)];
        if (flag != 0) return fields.fail("a take-off number is repeated");
        flag = 1;
    }
    std::int64_t style = 0;
    if (!fields.boolean("exactFinish", setup.exactFinish) || !fields.integer("planeStyle", 0, 3, style)) return false;
    setup.planeStyle = static_cast<int>(style);
    return true;
}

// `size` counts bytes and the text has two digits for each, so a 16-byte token is 32 digits. `out`
// must have room for `size` bytes.
bool readHexField(Fields& fields, const char* name, std::uint8_t* out, std::size_t size) {
    std::string text;
    if (!fields.text(name, text)) return false;
    if (!fromHex(text, out, size)) {
        return fields.fail(std::string("\"") + name + "\" is not " + std::to_string(size * 2) +
                           " lower-case hex digits");
    }
    return true;
}

// A roll and a pick share the revision and the action id; only a pick goes on to the plane.
bool readMove(Fields& fields, ClientMessage& m) {
    if (!fields.integer("revision", 0, MAX_JSON_INTEGER, m.revision) || !fields.text("actionId", m.actionId)) {
        return false;
    }
    if (!isActionId(m.actionId)) return fields.fail("\"actionId\" is not 1..64 of A-Z a-z 0-9 . _ : -");
    if (m.type != MessageType::PICK) return true;
    std::int64_t plane = 0;
    if (!fields.integer("plane", 0, 3, plane)) return false;
    m.plane = static_cast<int>(plane);
    return true;
}

// Each case must take every field its type may have, because parseClientMessage calls finish
// straight afterwards and refuses the rest. START, LEAVE and REVEAL take nothing, so they may
// carry "type" alone.
bool readBody(Fields& fields, ClientMessage& m) {
    switch (m.type) {
        case MessageType::HELLO: {
            // Any integer: a client of another version must hear VERSION, not BAD_FIELD.
            std::int64_t version = 0;
            if (!fields.integer("version", -MAX_JSON_INTEGER, MAX_JSON_INTEGER, version)) return false;
            // Folds every other version into -1, which also keeps a value too large for an int out
            // of the field. parseClientMessage turns the mismatch into VERSION.
            m.version = version == PROTOCOL_VERSION ? PROTOCOL_VERSION : -1;
            return true;
        }
        case MessageType::CREATE: return readSetup(fields, m.setup);
        case MessageType::JOIN: {
            if (!fields.text("code", m.code)) return false;
            // People type codes: lower case is the same code.
            std::transform(m.code.begin(), m.code.end(), m.code.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
            // Runs on the raised letters, which are also what the message keeps: "abc234" is
            // accepted and stored as "ABC234".
            return isRoomCode(m.code) || fields.fail("\"code\" is not a room code");
        }
        case MessageType::RESUME: {
            std::uint8_t token[16];
            if (!readHexField(fields, "token", token, sizeof token)) return false;
            // The token is decoded and written out again, so the message holds the text toHex
            // gives for those 16 bytes, the same form that writeRoom is given back to a device in.
            m.token = toHex(token, sizeof token);
            // Asking with has does not mark the field as taken, so an absent "since" is no problem
            // and stays unset, which differs from a "since" of 0.
            if (!fields.has("since")) return true;
            std::int64_t since = 0;
            if (!fields.integer("since", 0, MAX_JSON_INTEGER, since)) return false;
            m.since = since;
            return true;
        }
        case MessageType::NONCE: return readHexField(fields, "value", m.nonce.data(), m.nonce.size());
        case MessageType::ROLL:
        case MessageType::PICK: return readMove(fields, m);
        case MessageType::START:
        case MessageType::LEAVE:
        case MessageType::REVEAL: return true;
    }
    // Reached only for a value that is no enumerator, as the cases cover all ten.
    return false;
}

// The message in the result is a fresh default, so nothing read before the refusal leaks out;
// callers have to look at ok() first.
ParsedMessage refuse(ErrorCode code, std::string reason) {
    ParsedMessage parsed;
    parsed.error = code;
    parsed.reason = std::move(reason);
    return parsed;
}

}  // namespace

// The order of the checks fixes which code a frame with several faults gets, and the size comes
// first so that a huge frame is neither scanned nor parsed.
ParsedMessage parseClientMessage(std::string_view frame, bool binary) {
    if (binary) return refuse(ErrorCode::BAD_FRAME, "frames are text");
    if (frame.size() > MAX_FRAME_BYTES) return refuse(ErrorCode::TOO_LARGE, "a frame holds at most 4096 bytes");
    if (!validUtf8(frame)) return refuse(ErrorCode::BAD_UTF8, "the frame is not UTF-8");
    StrictShape shape;
    // The last argument makes the parser refuse anything after the first value, such as a second
    // object. A handler that stops the parse has already set its reason, so the general one is
    // filled in only when there is none.
    if (!json::sax_parse(frame, &shape, json::input_format_t::json, true) && shape.problem.empty()) {
        shape.problem = "not JSON";
    }
    if (!shape.problem.empty()) return refuse(ErrorCode::BAD_JSON, shape.problem);
    // With exceptions turned off a failed parse gives a discarded value instead of throwing. The
    // next check refuses that along with any scalar at the top level.
    const json object = json::parse(frame, nullptr, false);
    if (!object.is_object()) return refuse(ErrorCode::BAD_JSON, "not an object");
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) return refuse(ErrorCode::BAD_FIELD, "no \"type\" string");
    const std::optional<MessageType> kind = fromName<MessageType>(kTypeNames, type->get<std::string>());
    if (!kind) return refuse(ErrorCode::UNKNOWN_TYPE, "unknown type");

    ParsedMessage parsed;
    parsed.message.type = *kind;
    Fields fields(object);
    // Marks "type" as read; otherwise finish would report it as an unknown field in each message.
    fields.take("type");
    if (!readBody(fields, parsed.message) || !fields.finish()) return refuse(ErrorCode::BAD_FIELD, fields.problem);
    if (*kind == MessageType::HELLO && parsed.message.version != PROTOCOL_VERSION) {
        return refuse(ErrorCode::VERSION, "this server speaks protocol version 1");
    }
    if (*kind == MessageType::CREATE) {
        // Comes last because it needs a complete setup. Two person seats are well-formed fields,
        // so they get this far and are answered with BAD_SETUP, not BAD_FIELD.
        if (const char* problem = setupProblem(parsed.message.setup)) return refuse(ErrorCode::BAD_SETUP, problem);
    }
    return parsed;
}

// ---- Writing ----

json setupToJson(const Setup& setup) {
    json seats = json::array();
    for (const SeatKind kind : setup.seats) seats.push_back(seatKindName(kind));
    json takeOff = json::array();
    for (int number = 1; number <= 6; ++number) {
        if (setup.flyNumbers[static_cast<std::size_t>(number - 1)] != 0) takeOff.push_back(number);
    }
    return {
        {"seats", seats}, {"takeOff", takeOff}, {"exactFinish", setup.exactFinish}, {"planeStyle", setup.planeStyle}};
}

namespace {

// These six names must match the key set in eventFromJson, which refuses an object with one more
// or one fewer.
json eventToJson(const LudoModel::Event& e) {
    return {{"kind", eventKindName(e.kind)},
            {"seat", e.seat},
            {"plane", e.plane},
            {"from", e.from},
            {"to", e.to},
            {"keys", e.keys}};
}

}  // namespace

// An empty action id is written as null, and changeFromJson turns null back into an empty one.
json changeToJson(const Change& change) {
    json object = {{"revision", change.revision},
                   {"actionId", change.actionId.empty() ? json(nullptr) : json(change.actionId)},
                   {"seat", change.seat},
                   {"kind", changeKindName(change.kind)}};
    if (change.kind == ChangeKind::NONCE) object["nonce"] = toHex(change.nonce);
    // The kind decides which keys exist, and changeFromJson demands exactly that set. A key added
    // here has to be added there, or records and frames stop being readable.
    if (change.kind != ChangeKind::ROLL && change.kind != ChangeKind::PICK) return object;
    object["value"] = change.value;
    object["byComputer"] = change.byComputer;
    json events = json::array();
    for (const LudoModel::Event& e : change.events) events.push_back(eventToJson(e));
    object["events"] = events;
    object["game"] = change.game;
    return object;
}

std::string writeWelcome() { return json{{"type", "welcome"}, {"version", PROTOCOL_VERSION}}.dump(); }

// All fields except "you" are written every time, with null for a nonce not yet given, because
// readRoom refuses a room that lacks one. Any negative seat leaves "you" out.
std::string writeRoom(const RoomView& room, int seat, std::string_view token) {
    json seats = json::array();
    for (const SeatView& s : room.seats) {
        seats.push_back({{"kind", seatKindName(s.kind)},
                         {"taken", s.taken},
                         {"connected", s.connected},
                         {"standIn", s.standIn},
                         {"nonce", s.nonce ? json(toHex(*s.nonce)) : json(nullptr)}});
    }
    json object = {{"type", "room"},
                   {"code", room.code},
                   {"phase", roomPhaseName(room.phase)},
                   {"revision", room.revision},
                   {"setup", setupToJson(room.setup)},
                   {"seats", seats},
                   {"creator", room.creator},
                   {"game", room.game},
                   {"commitment", toHex(room.commitment)}};
    if (seat >= 0) object["you"] = {{"seat", seat}, {"token", std::string(token)}};
    return object.dump();
}

std::string writeChange(const Change& change) {
    json object = changeToJson(change);
    // The type is added last, outside changeToJson, so that the record's form stays free of it;
    // readServerBody takes it off again before it reads the change.
    object["type"] = "change";
    return object.dump();
}

// Only a negative revision is left out, so 0 is sent. The text must be valid UTF-8, since dump
// throws on anything else. A code of NONE would be written, but the device's reader refuses it.
std::string writeError(ErrorCode code, std::string_view message, std::int64_t revision) {
    json object = {{"type", "error"}, {"code", errorName(code)}, {"message", std::string(message)}};
    if (revision >= 0) object["revision"] = revision;
    return object.dump();
}

std::string writeReveal(const Bytes32& seed) { return json{{"type", "reveal"}, {"seed", toHex(seed)}}.dump(); }

// The reason is written as given, while readServerBody accepts only "left" and "expired".
std::string writeEnded(std::string_view reason) {
    return json{{"type", "ended"}, {"reason", std::string(reason)}}.dump();
}

// ---- A change read back (the room's record) ----

namespace {

// The last condition matters for ranges that start below zero: 18446744073709551615 read as signed
// is -1, which would pass as "no seat" in a range of -1 to 3. Compared as unsigned it is far above
// 3 and is refused.
bool intIn(const json& v, std::int64_t lo, std::int64_t hi) {
    return v.is_number_integer() && v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi &&
           !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi));
}

std::optional<LudoModel::Event> eventFromJson(const json& e) {
    static const std::set<std::string> kKeys = {"kind", "seat", "plane", "from", "to", "keys"};
    // The right number of keys, each of them known, means that all six are present. The lookups
    // below depend on that, because operator[] on a const object must not be asked for a missing
    // key.
    if (!e.is_object() || e.size() != kKeys.size()) return std::nullopt;
    for (const auto& [name, value] : e.items()) {
        if (!kKeys.count(name)) return std::nullopt;
    }
    const std::optional<LudoModel::EventKind> kind =
        e["kind"].is_string() ? eventKindFromName(e["kind"].get<std::string>()) : std::nullopt;
    if (!kind || !intIn(e["seat"], -1, 3) || !intIn(e["plane"], -1, 3) || !intIn(e["from"], -64, 64) ||
        !intIn(e["to"], -64, 64) || !intIn(e["keys"], 0, 0xFFFF)) {
        return std::nullopt;
    }
    // The values fill Event by position, so their order has to follow its declaration. The range
    // check on "keys" keeps the cast to 16 bits from losing anything.
    return LudoModel::Event{*kind,
                            e["seat"].get<int>(),
                            e["plane"].get<int>(),
                            e["from"].get<int>(),
                            e["to"].get<int>(),
                            static_cast<std::uint16_t>(e["keys"].get<int>())};
}

}  // namespace

std::optional<Change> changeFromJson(const json& o) {
    if (!o.is_object()) return std::nullopt;
    // The kind is read ahead of the rest because it determines which other keys must be there.
    const auto kindField = o.find("kind");
    if (kindField == o.end() || !kindField->is_string()) return std::nullopt;
    const std::optional<ChangeKind> kind = changeKindFromName(kindField->get<std::string>());
    if (!kind) return std::nullopt;
    const bool move = *kind == ChangeKind::ROLL || *kind == ChangeKind::PICK;
    std::set<std::string> keys = {"revision", "actionId", "seat", "kind"};
    if (*kind == ChangeKind::NONCE) keys.insert("nonce");
    if (move) keys.insert({"value", "byComputer", "events", "game"});
    // Equal counts plus only known names prove that every expected key is present, so the lookups
    // by name further down cannot miss.
    if (o.size() != keys.size()) return std::nullopt;
    for (const auto& [name, value] : o.items()) {
        if (!keys.count(name)) return std::nullopt;
    }
    Change change;
    change.kind = *kind;
    const json& id = o["actionId"];
    if (!intIn(o["revision"], 1, MAX_JSON_INTEGER) || !intIn(o["seat"], -1, 3)) return std::nullopt;
    // Null is the only way to say that there is no id; an empty string fails isActionId. Each
    // change thus has one written form.
    if (!id.is_null() && !(id.is_string() && isActionId(id.get<std::string>()))) return std::nullopt;
    change.revision = o["revision"].get<std::int64_t>();
    change.seat = o["seat"].get<int>();
    if (id.is_string()) change.actionId = id.get<std::string>();
    if (*kind == ChangeKind::NONCE) {
        const std::optional<Bytes32> nonce =
            o["nonce"].is_string() ? bytes32FromHex(o["nonce"].get<std::string>()) : std::nullopt;
        if (!nonce) return std::nullopt;
        change.nonce = *nonce;
    }
    // The other kinds end here with value, events and game at their defaults, as changeToJson
    // wrote none of them.
    if (!move) return change;
    const json& events = o["events"];
    // One range covers both meanings of "value", the number rolled and the plane picked. The
    // limits on events and on the game's text bound what a single change can make the reader
    // store.
    if (!intIn(o["value"], 0, 6) || !o["byComputer"].is_boolean() || !o["game"].is_string() || !events.is_array() ||
        events.size() > 256) {
        return std::nullopt;
    }
    change.value = o["value"].get<int>();
    change.byComputer = o["byComputer"].get<bool>();
    change.game = o["game"].get<std::string>();
    if (change.game.size() > 128) return std::nullopt;
    for (const json& e : events) {
        const std::optional<LudoModel::Event> event = eventFromJson(e);
        // One bad event refuses the whole change, so a caller never gets a shortened list.
        if (!event) return std::nullopt;
        change.events.push_back(*event);
    }
    return change;
}

// ---- The device's side ----

std::string writeClientMessage(const ClientMessage& m) {
    json object = json::object();
    switch (m.type) {
        case MessageType::HELLO: object["version"] = m.version; break;
        // This replaces the whole object, which is why "type" is set after the switch and not
        // before it.
        case MessageType::CREATE: object = setupToJson(m.setup); break;
        case MessageType::JOIN: object["code"] = m.code; break;
        case MessageType::RESUME:
            object["token"] = m.token;
            if (m.since) object["since"] = *m.since;
            break;
        case MessageType::NONCE: object["value"] = toHex(m.nonce); break;
        // A pick is a roll's fields plus the plane, the same split that readMove makes when
        // reading.
        case MessageType::PICK: object["plane"] = m.plane; [[fallthrough]];
        case MessageType::ROLL:
            object["revision"] = m.revision;
            object["actionId"] = m.actionId;
            break;
        case MessageType::START:
        case MessageType::LEAVE:
        case MessageType::REVEAL: break;
    }
    object["type"] = nameOf(kTypeNames, static_cast<std::size_t>(m.type));
    return object.dump();
}

namespace {

constexpr std::array<const char*, 6> kServerTypeNames = {"welcome", "room", "change", "error", "reveal", "ended"};
/// Far above any room or change the server writes (a room is under 1 KiB), so that a broken server cannot make a
/// device parse megabytes.
constexpr std::size_t MAX_SERVER_FRAME_BYTES = 64 * 1024;

// The seat has a reader of its own, so leftovers are counted per seat. Its reason is dropped:
// readRoom reports one general text for any seat that fails.
bool readSeat(const json& object, SeatView& seat) {
    if (!object.is_object()) return false;
    Fields fields(object);
    std::string kind;
    if (!fields.text("kind", kind) || !fields.boolean("taken", seat.taken) ||
        !fields.boolean("connected", seat.connected) || !fields.boolean("standIn", seat.standIn)) {
        return false;
    }
    const std::optional<SeatKind> parsed = seatKindFromName(kind);
    if (!parsed) return false;
    seat.kind = *parsed;
    // The field has to be present even when no nonce was given, in which case it is null. Anything
    // else must be valid hex, or the seat is refused.
    const json* nonce = fields.take("nonce");
    if (!nonce) return false;
    if (!nonce->is_null()) {
        seat.nonce = nonce->is_string() ? bytes32FromHex(nonce->get<std::string>()) : std::nullopt;
        if (!seat.nonce) return false;
    }
    return fields.finish();
}

bool readRoom(Fields& fields, ServerMessage& m) {
    RoomView& room = m.room;
    std::string phase;
    std::int64_t creator = 0;
    if (!fields.text("code", room.code) || !fields.text("phase", phase) ||
        !fields.integer("revision", 0, MAX_JSON_INTEGER, room.revision) || !fields.integer("creator", 0, 3, creator) ||
        !fields.text("game", room.game) ||
        !readHexField(fields, "commitment", room.commitment.data(), room.commitment.size())) {
        return false;
    }
    room.creator = static_cast<int>(creator);
    if (!isRoomCode(room.code)) return fields.fail("\"code\" is not a room code");
    const std::optional<RoomPhase> parsedPhase = roomPhaseFromName(phase);
    if (!parsedPhase) return fields.fail("\"phase\" is not lobby, nonces, playing or over");
    room.phase = *parsedPhase;
    if (room.game.size() > 128) return fields.fail("\"game\" is too long");
    const json* setup = fields.take("setup");
    if (!setup) return false;
    if (!setup->is_object()) return fields.fail("\"setup\" is not an object");
    // A nested object needs its own Fields and its own finish, because the outer reader knows only
    // that "setup" was taken and not what is inside. The inner problem is copied out with a
    // prefix.
    Fields setupFields(*setup);
    if (!readSetup(setupFields, room.setup) || !setupFields.finish())
        return fields.fail("setup: " + setupFields.problem);
    const json* seats = fields.take("seats");
    if (!seats) return false;
    if (!seats->is_array() || seats->size() != 4) return fields.fail("\"seats\" is not an array of four");
    for (std::size_t i = 0; i < 4; ++i) {
        if (!readSeat((*seats)[i], room.seats[i])) return fields.fail("a seat is not one");
    }
    // Without "you" the message keeps seat -1 and an empty token. When it is there, both are set
    // only after the object has passed in full.
    if (!fields.has("you")) return true;
    const json* you = fields.take("you");
    if (!you->is_object()) return fields.fail("\"you\" is not an object");
    Fields youFields(*you);
    std::int64_t seat = 0;
    std::uint8_t token[16];
    if (!youFields.integer("seat", 0, 3, seat) || !readHexField(youFields, "token", token, sizeof token) ||
        !youFields.finish()) {
        return fields.fail("you: " + youFields.problem);
    }
    m.seat = static_cast<int>(seat);
    m.token = toHex(token, sizeof token);
    return true;
}

bool readServerBody(Fields& fields, const json& object, ServerMessage& m) {
    switch (m.type) {
        case ServerMessageType::WELCOME: {
            std::int64_t version = 0;
            if (!fields.integer("version", -MAX_JSON_INTEGER, MAX_JSON_INTEGER, version)) return false;
            // Another version is not a problem on this side: the frame still counts as read, with
            // version -1, and the caller has to compare it.
            m.version = version == PROTOCOL_VERSION ? PROTOCOL_VERSION : -1;
            return true;
        }
        case ServerMessageType::ROOM: return readRoom(fields, m);
        case ServerMessageType::CHANGE: {
            // changeFromJson accepts an exact set of keys without "type", so it gets a copy with
            // that key removed.
            json rest = object;
            rest.erase("type");
            std::optional<Change> change = changeFromJson(rest);
            if (!change) return fields.fail("not a change");
            m.change = std::move(*change);
            // changeFromJson has already checked every name, but this reader has not seen them.
            // Marking them all as taken keeps finish from calling them unknown.
            for (const auto& [name, value] : object.items()) fields.take(name.c_str());
            return true;
        }
        case ServerMessageType::ERROR: {
            std::string code;
            if (!fields.text("code", code) || !fields.text("message", m.message)) return false;
            const std::optional<ErrorCode> parsed = errorFromName(code);
            // "NONE" is in the name table and would parse, but an error message with that code
            // would look like no error at all.
            if (!parsed || *parsed == ErrorCode::NONE) return fields.fail("\"code\" is not an error code");
            m.error = *parsed;
            if (!fields.has("revision")) return true;
            std::int64_t revision = 0;
            if (!fields.integer("revision", 0, MAX_JSON_INTEGER, revision)) return false;
            m.revision = revision;
            return true;
        }
        case ServerMessageType::REVEAL: return readHexField(fields, "seed", m.seed.data(), m.seed.size());
        case ServerMessageType::ENDED:
            if (!fields.text("reason", m.reason)) return false;
            return m.reason == "left" || m.reason == "expired" || fields.fail("\"reason\" is not left or expired");
    }
    return false;
}

}  // namespace

// Follows the same stages as parseClientMessage, with a larger size limit and a plain text in
// place of an error code. After a refusal the message may be partly filled, so it means something
// only when ok() is true.
ParsedServerMessage parseServerMessage(std::string_view frame) {
    ParsedServerMessage parsed;
    const auto refused = [&](std::string problem) {
        parsed.problem = std::move(problem);
        return parsed;
    };
    if (frame.size() > MAX_SERVER_FRAME_BYTES) return refused("the frame is too large");
    if (!validUtf8(frame)) return refused("the frame is not UTF-8");
    StrictShape shape;
    if (!json::sax_parse(frame, &shape, json::input_format_t::json, true) && shape.problem.empty()) {
        shape.problem = "not JSON";
    }
    if (!shape.problem.empty()) return refused(shape.problem);
    const json object = json::parse(frame, nullptr, false);
    if (!object.is_object()) return refused("not an object");
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) return refused("no \"type\" string");
    const std::optional<ServerMessageType> kind =
        fromName<ServerMessageType>(kServerTypeNames, type->get<std::string>());
    if (!kind) return refused("unknown type");
    parsed.message.type = *kind;
    Fields fields(object);
    fields.take("type");
    if (!readServerBody(fields, object, parsed.message) || !fields.finish()) {
        // ok() is true exactly when the problem is empty, so a refusal without a reason must be
        // given one here or it would pass for a good message.
        return refused(fields.problem.empty() ? "a field is wrong" : fields.problem);
    }
    return parsed;
}

}  // namespace LudoServer
