// A host for RoomSession in process: transports whose frames the test reads and writes, and, behind them when
// asked for, the server's own rooms (RoomHub on an SQLite store in a temporary folder) on a clock the test moves.
// Frames go out at once and come in only at pump(), as a real host delivers them at a later frame.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/RoomHost.h"
#include "net/RoomSession.h"
#include "server/FairDice.h"
#include "server/RoomHub.h"
#include "server/SqliteRoomStore.h"
#include "stage/system/user_store.h"

namespace net_test {

using nlohmann::json;
namespace fs = std::filesystem;

class FakeHost;

/// One connection: what the session sent, and what the test (or the hub) has for it.
class FakeTransport final : public LudoNet::RoomTransport, public LudoServer::Device {
public:
    explicit FakeTransport(FakeHost& host);
    ~FakeTransport() override;

    void open(const std::string& address, Listener* l) override {
        url = address;
        listener = l;
    }
    bool send(const std::string& text) override;
    void close() override {
        closedBySession = true;
        isOpen = false;
        leaveHub();
    }
    // LudoServer::Device: the hub's frames for this connection.
    void send(std::string frame) override { inbox.push_back(std::move(frame)); }
    void end() override { endAfterInbox = true; }

    /// The connection opens (the session hears it at once: the test calls this between frames).
    void accept() {
        isOpen = true;
        listener->transportOpened();
    }
    /// The connection fails or closes with `code`.
    void drop(int code) {
        isOpen = false;
        inbox.clear();
        leaveHub();
        listener->transportClosed(code, "test");
    }
    void leaveHub();
    /// The frames the session sent, read as JSON.
    std::vector<json> sentJson() const {
        std::vector<json> out;
        for (const std::string& frame : sent) out.push_back(json::parse(frame));
        return out;
    }
    json lastSent() const { return sent.empty() ? json() : json::parse(sent.back()); }

    FakeHost& host;
    std::string url;
    Listener* listener = nullptr;
    bool isOpen = false;
    bool closedBySession = false;
    bool endAfterInbox = false;
    std::vector<std::string> sent;
    std::deque<std::string> inbox;
    /// Whether the hub hears this connection (set by the host in hub mode).
    bool toHub = false;
    bool acceptedOnce = false;
    /// The host was destroyed first: nothing of it may be touched.
    bool hostGone = false;
    LudoServer::DeviceId id = 0;
};

class FakeHost final : public LudoNet::RoomHost {
public:
    FakeHost() {
        std::string pattern = (fs::temp_directory_path() / "ludo-net-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~FakeHost() override {
        // The process's own session may keep a connection past the test (until its next update, or the end of
        // the process): it must find no host behind it then.
        for (FakeTransport* t : transports) {
            t->listener = nullptr;
            t->hostGone = true;
        }
        hub.reset();
        sqlite.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // ---- RoomHost ----
    std::unique_ptr<LudoNet::RoomTransport> makeTransport() override {
        ++made;
        return std::make_unique<FakeTransport>(*this);
    }
    std::vector<std::string> serverUrls() override { return urls; }
    void sha256(const std::string& bytes, std::function<void(std::string)> done) override {
        // Answered at the next pump, as Web Crypto does.
        hashes.push_back([bytes, done = std::move(done)] {
            const LudoServer::Bytes32 digest =
                LudoServer::sha256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            done(std::string(digest.begin(), digest.end()));
        });
    }
    std::string randomBytes(std::size_t size) override {
        std::string out(size, '\0');
        for (char& c : out) c = static_cast<char>(randomCounter++ * 37 + randomSalt);
        return out;
    }
    std::string inviteLink(const std::string& code) override { return "test://room/" + code; }
    void share(const std::string&, std::function<void(bool)> done) override { done(false); }
    std::string takeInvite() override { return {}; }

    // ---- The server behind, for the tests that want real rooms ----

    /// Every connection from now on goes to the server's rooms; false when its store could not be made.
    bool serveRooms() {
        std::string error;
        sqlite = LudoServer::SqliteRoomStore::open((dir / "rooms.sqlite").string(), error);
        if (!sqlite) return false;
        hub.emplace(*sqlite, metrics, [](const std::string&) {});
        return true;
    }
    /// The hub's clock moves on by `ms` and does what is due (the computer's moves, graces, nonce time).
    void advance(LudoServer::TimeMs ms) {
        now += ms;
        if (hub) hub->tick(now);
    }

    /// Hands every connection its frames (a frame each, `rounds` times) and runs the hashes asked for, as a host
    /// does between frames; accepts a new connection when `acceptNew`.
    void pump(bool acceptNew = true) {
        for (std::size_t i = 0; i < transports.size(); ++i) {
            FakeTransport* t = transports[i];
            if (acceptNew && !t->isOpen && !t->closedBySession && t->listener && !t->acceptedOnce) {
                t->acceptedOnce = true;
                if (hub) {
                    t->toHub = true;
                    t->id = ++nextId;
                }
                t->accept();
                continue;
            }
            if (t->endAfterInbox && t->inbox.empty() && t->isOpen) {
                t->drop(1000);
                continue;
            }
            while (!t->inbox.empty() && t->isOpen && t->listener) {
                std::string frame = std::move(t->inbox.front());
                t->inbox.pop_front();
                t->listener->transportText(frame);
                if (std::find(transports.begin(), transports.end(), t) == transports.end()) break;
            }
        }
        std::vector<std::function<void()>> due;
        due.swap(hashes);
        for (auto& hash : due) hash();
    }

    /// The newest connection made.
    FakeTransport* last() const { return transports.empty() ? nullptr : transports.back(); }

    std::vector<std::string> urls = {"ws://one.test/ws"};
    /// The connections alive (the session destroys those it let go of at its next update), and how many were made.
    std::vector<FakeTransport*> transports;
    int made = 0;
    std::vector<std::function<void()>> hashes;
    int randomCounter = 1;
    int randomSalt = 11;

    fs::path dir;
    std::unique_ptr<LudoServer::SqliteRoomStore> sqlite;
    LudoServer::Metrics metrics;
    std::optional<LudoServer::RoomHub> hub;
    LudoServer::TimeMs now = 1'700'000'000'000;
    LudoServer::DeviceId nextId = 0;
};

inline FakeTransport::FakeTransport(FakeHost& h) : host(h) { host.transports.push_back(this); }

inline FakeTransport::~FakeTransport() {
    if (hostGone) return;
    auto& list = host.transports;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    leaveHub();
}

inline void FakeTransport::leaveHub() {
    if (hostGone) return;
    if (toHub && host.hub) host.hub->disconnect(id, host.now);
    toHub = false;
}

inline bool FakeTransport::send(const std::string& text) {
    if (!isOpen || hostGone) return false;
    sent.push_back(text);
    if (!toHub || !host.hub) return true;
    const LudoServer::ParsedMessage parsed = LudoServer::parseClientMessage(text);
    EXPECT_TRUE(parsed.ok()) << "the session sent a frame the server refuses: " << text << " (" << parsed.reason << ")";
    if (!parsed.ok()) return true;
    if (parsed.message.type == LudoServer::MessageType::HELLO) {
        host.hub->connect(id, *this);
        inbox.push_back(LudoServer::writeWelcome());
    } else {
        host.hub->intent(id, parsed.message, host.now, std::chrono::steady_clock::now());
    }
    return true;
}

/// A user store of the test's own, in a file of its folder.
struct TestStore {
    explicit TestStore(const fs::path& path) { store.openFile(path.string()); }
    stage::UserStore store;
};

/// Records what the session told its listener.
struct Recorder : LudoNet::RoomSession::Listener {
    int updates = 0;
    int replaced = 0;
    std::vector<LudoNet::Change> moves;
    void roomUpdated() override { ++updates; }
    void moveReceived(const LudoNet::Change& change) override { moves.push_back(change); }
    void gameReplaced() override { ++replaced; }
};

}  // namespace net_test
