/*
 * Drives a room host by JSON: `answer` takes one request, runs its `op` against the host and
 * returns one JSON text at once. What the host reports through callbacks goes through `record`
 * into `events_`, which the `events` op reads without emptying it. Sockets, digests and shares
 * take their ids from one counter, so a recorded event can be matched to the request that caused
 * it.
 */
#include "web/room_probe.h"

#include <algorithm>
#include <utility>

#include "web/page_options.h"

namespace web {

namespace {

using Json = nlohmann::ordered_json;

std::string hexOf(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast keeps a byte above 127 from becoming a negative index; byte 0xAF gives "af".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends to `bytes`, which may be partly filled when the result is false. An empty text succeeds
// with no bytes, so a `sha256` request without `hex` asks for the digest of nothing.
bool bytesOf(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string field(const Json& request, const char* name) {
    // `contains` has to come first: on a const object, `[]` with a missing key is undefined.
    return request.contains(name) && request[name].is_string() ? request[name].get<std::string>() : std::string();
}

}  // namespace

/// One connection of the probe's, and what its listener heard.
struct RoomProbe::Socket : LudoNet::RoomTransport::Listener {
    RoomProbe* probe = nullptr;
    int id = 0;
    // Owned by the very listener it reports to, so the socket must keep its address while the
    // transport is open; the map therefore holds it by pointer.
    std::unique_ptr<LudoNet::RoomTransport> transport;

    void transportOpened() override { probe->record({{"what", "opened"}, {"id", id}}); }
    void transportText(const std::string& text) override {
        probe->record({{"what", "text"}, {"id", id}, {"text", text}});
    }
    void transportClosed(int code, const std::string& reason) override {
        probe->record({{"what", "closed"}, {"id", id}, {"code", code}, {"reason", reason}});
    }
};

RoomProbe::RoomProbe(LudoNet::RoomHost& host) : host_(host) {}

RoomProbe::~RoomProbe() {
    // Ends the input only if this probe had it shown.
    if (codeShown_) host_.endCodeInput();
}

void RoomProbe::record(Json event) {
    // True when the callback ran before `answer` was done, false when it came later from an event.
    event["inside"] = inside_;
    events_.push_back(std::move(event));
}

std::string RoomProbe::answer(const std::string& line) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an object and is refused below.
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object()) return R"({"ok":false,"error":"not a JSON object"})";
    const std::string op = field(request, "op");
    const int id = request.contains("id") && request["id"].is_number_integer() ? request["id"].get<int>() : 0;
    Json out{{"ok", true}};
    // Whatever the host calls back while this runs is a call from inside the asking one.
    inside_ = true;
    if (op == "open") {
        auto socket = std::make_unique<Socket>();
        socket->probe = this;
        socket->id = nextId_++;
        socket->transport = host_.makeTransport();
        // Taken before the move, which leaves `socket` empty.
        Socket& opened = *socket;
        sockets_[opened.id] = std::move(socket);
        opened.transport->open(field(request, "url"), &opened);
        out["id"] = opened.id;
    } else if (op == "send" || op == "close") {
        const auto found = sockets_.find(id);
        if (found == sockets_.end()) {
            out = {{"ok", false}, {"error", "no socket " + std::to_string(id)}};
        } else if (op == "send") {
            out["sent"] = found->second->transport->send(field(request, "text"));
        } else {
            // The entry stays in `sockets_`, so its id remains known and a later `send` is still
            // put to the transport.
            found->second->transport->close();
        }
    } else if (op == "sha256") {
        std::string bytes;
        if (!bytesOf(field(request, "hex"), bytes)) {
            out = {{"ok", false}, {"error", "hex takes pairs of hex digits"}};
        } else {
            // Numbered before the call, so the event carries its id even if the host answers from
            // inside.
            const int call = nextId_++;
            // Holds a plain pointer to the probe, which must still exist when the digest arrives.
            host_.sha256(bytes, [this, call](std::string digest) {
                record({{"what", "digest"}, {"id", call}, {"hex", hexOf(digest)}});
            });
            out["id"] = call;
        }
    } else if (op == "random") {
        const int size =
            request.contains("size") && request["size"].is_number_integer() ? request["size"].get<int>() : 0;
        // A negative size is raised to 0; converted to `size_t` it would be enormous.
        out["hex"] = hexOf(host_.randomBytes(static_cast<std::size_t>(std::max(0, size))));
    } else if (op == "share") {
        const int call = nextId_++;
        host_.share(field(request, "text"), [this, call](bool done) {
            record({{"what", "shared"}, {"id", call}, {"done", done}});
        });
        out["id"] = call;
    } else if (op == "servers") {
        out["servers"] = host_.serverUrls();
    } else if (op == "invite") {
        out["code"] = host_.takeInvite();
    } else if (op == "link") {
        out["link"] = host_.inviteLink(field(request, "code"));
    } else if (op == "code-begin") {
        codeShown_ = host_.beginCodeInput(
            [this](const std::string& text) {
                record({{"what", "changed"}, {"text", text}});
            },
            [this](bool confirmed) {
                record({{"what", "finished"}, {"confirmed", confirmed}});
            });
        out["shown"] = codeShown_;
    } else if (op == "code-end") {
        host_.endCodeInput();
        codeShown_ = false;
    } else if (op == "options") {
        // Leaves the host alone: query, protocol and host name all come from the request, so any
        // page address can be tried out.
        const PageOptions options = parsePageOptions(field(request, "query"));
        out["servers"] = roomServers(options.servers, field(request, "protocol"), field(request, "host"));
        out["room"] = options.room.value_or("");
        out["problems"] = options.problems;
    } else if (op == "events") {
        out["events"] = events_;
    } else {
        out = {{"ok", false}, {"error", "unknown op \"" + op + "\""}};
    }
    // Errors fill `out` instead of returning early, so every branch comes through here and later
    // callbacks are not marked as inside.
    inside_ = false;
    return out.dump();
}

}  // namespace web
