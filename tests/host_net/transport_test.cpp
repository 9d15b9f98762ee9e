// The desktop's WebSocket transport against the real room server (build/ludo-vexal-server on a free port of
// 127.0.0.1), and against sockets that never answer. The test's thread is the main thread: it pumps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/room_transport.h"
#include "server/RoomClient.h"
#include "server/process/server_process.h"

namespace {

using host::RoomNetwork;
using LudoNet::RoomTransport;
using nlohmann::json;
using std::chrono::milliseconds;

const char* const kHello = R"({"type":"hello","version":1})";

/// Everything a listener heard, and whether each call came on the thread that made it.
struct Heard : RoomTransport::Listener {
    int opened = 0;
    std::vector<std::string> texts;
    int closed = 0;
    int code = 0;
    std::string reason;
    int offThread = 0;
    int afterClosed = 0;  // callbacks after transportClosed: none may come
    std::function<void(const std::string&)> onText;
    const std::thread::id main = std::this_thread::get_id();

    int calls() const { return opened + static_cast<int>(texts.size()) + closed; }
    void check() {
        if (std::this_thread::get_id() != main) ++offThread;
        if (closed > 0) ++afterClosed;
    }
    void transportOpened() override {
        check();
        ++opened;
    }
    void transportText(const std::string& text) override {
        check();
        texts.push_back(text);
        if (onText) onText(text);
    }
    void transportClosed(int c, const std::string& r) override {
        check();
        ++closed;
        code = c;
        reason = r;
    }
    /// The `type` of frame i, or of its error's `code` when it is an error.
    std::string kind(std::size_t i) const {
        const json m = json::parse(texts.at(i), nullptr, false);
        if (!m.is_object()) return "not JSON: " + texts.at(i);
        return m.value("type", "") == "error" ? "error " + m.value("code", "") : m.value("type", "");
    }
};

/// Pumps until `done`, at most 15 s (the transport's own bound on opening is 5 s).
bool pumpUntil(RoomNetwork& network, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(15'000);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        network.pump();
        std::this_thread::sleep_for(milliseconds(2));
    }
    return done();
}

/// Waits without pumping until `count` callbacks are queued for the main thread, at most 10 s.
bool queuedAtLeast(RoomNetwork& network, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(10'000);
    while (network.waiting() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    return network.waiting() >= count;
}

/// A few more frames' pumping, for whatever might still come.
void pumpAWhile(RoomNetwork& network) {
    for (int i = 0; i < 50; ++i) {
        network.pump();
        std::this_thread::sleep_for(milliseconds(2));
    }
}

/// A listening socket on 127.0.0.1 that never accepts: connections land in its backlog and hear nothing.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(fd_); }
    std::uint16_t port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }
    /// Whether a connection has arrived, waiting at most 10 s.
    bool connected() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 10'000) == 1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

/// A port of 127.0.0.1 that nobody listens on (bound, read and let go).
std::uint16_t closedPort() {
    SilentPort taken;
    return taken.port();
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(server.start()) << server.log();
        url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws";
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "server log:\n%s\n", server.log().c_str());
    }

    /// Waits until the server counts `count` WebSockets open (its /metrics), at most 10 s; false if it never did.
    bool serverHolds(int count) {
        const std::string gauge = "\nludo_connections " + std::to_string(count) + "\n";
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(10'000);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string error;
            const auto metrics =
                LudoClient::httpGet({"127.0.0.1", server.port()}, "/metrics", milliseconds(5000), error);
            if (metrics && metrics->body.find(gauge) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    /// A transport opened and greeted by the server.
    std::unique_ptr<RoomTransport> greeted(Heard& heard) {
        auto transport = network.makeTransport();
        transport->open(url, &heard);
        EXPECT_TRUE(pumpUntil(network, [&] { return heard.calls() > 0; }));
        EXPECT_EQ(heard.opened, 1) << heard.reason;
        EXPECT_TRUE(transport->send(kHello));
        EXPECT_TRUE(pumpUntil(network, [&] { return !heard.texts.empty() || heard.closed; }));
        EXPECT_EQ(heard.texts.size(), 1u);
        if (!heard.texts.empty()) {
            EXPECT_EQ(heard.kind(0), "welcome");
        }
        return transport;
    }

    server_test::TempDir dir;
    server_test::ServerProcess server{dir.path};
    std::string url;
    RoomNetwork network;
};

TEST_F(TransportTest, OpensIsGreetedAndHearsFramesInTheOrderSent) {
    Heard heard;
    auto transport = network.makeTransport();
    EXPECT_FALSE(transport->send(kHello)) << "not open yet";
    transport->open(url, &heard);
    // The opening waits for the main thread's pump, however long it has been ready.
    ASSERT_TRUE(queuedAtLeast(network, 1));
    EXPECT_EQ(heard.calls(), 0);
    EXPECT_FALSE(transport->send(kHello)) << "open only once the listener has heard it";
    ASSERT_TRUE(pumpUntil(network, [&] { return heard.calls() > 0; }));
    ASSERT_EQ(heard.opened, 1) << heard.reason;

    ASSERT_TRUE(transport->send(kHello));
    // Each refusal names its frame's unknown field: the answers come back in the order the frames went.
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(transport->send(R"({"type":"reveal","f)" + std::to_string(i) + R"(":1})"));
    }
    ASSERT_TRUE(pumpUntil(network, [&] { return heard.texts.size() == kFrames + 1 || heard.closed; }));
    ASSERT_EQ(heard.texts.size(), kFrames + 1u) << heard.reason;
    EXPECT_EQ(heard.kind(0), "welcome");
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(heard.kind(i + 1), "error BAD_FIELD");
        EXPECT_NE(heard.texts[i + 1].find("f" + std::to_string(i) + R"(\")"), std::string::npos) << heard.texts[i + 1];
    }
    EXPECT_EQ(heard.closed, 0);
    EXPECT_EQ(heard.offThread, 0);
}

TEST_F(TransportTest, FramesTheServerRefusesAreAnsweredAsItSays) {
    struct Case {
        const char* name;
        bool greet;
        std::string frame;
        std::string error;  // the error frame heard, or empty
        int closeCode;      // the close heard after it, or 0: still open
    };
    const Case cases[] = {
        {"unknown type", true, R"({"type":"nope"})", "error UNKNOWN_TYPE", 0},
        {"not JSON", true, "{", "error BAD_JSON", 0},
        {"before hello", false, R"({"type":"reveal"})", "error VERSION", 0},
        {"another version", false, R"({"type":"hello","version":2})", "error VERSION", 1000},
        // Failed by the server's WebSocket layer, as RFC 6455 asks: no error frame, a close code.
        {"too large", true, R"({"type":"nope","x":")" + std::string(5000, 'x') + R"("})", "", 1009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard;
        std::unique_ptr<RoomTransport> transport;
        if (c.greet) {
            transport = greeted(heard);
            heard.texts.clear();
        } else {
            transport = network.makeTransport();
            transport->open(url, &heard);
            ASSERT_TRUE(pumpUntil(network, [&] { return heard.calls() > 0; }));
            ASSERT_EQ(heard.opened, 1) << heard.reason;
        }
        ASSERT_TRUE(transport->send(c.frame));
        ASSERT_TRUE(pumpUntil(
            network, [&] { return heard.closed || (!c.error.empty() && !heard.texts.empty() && c.closeCode == 0); }));
        if (c.error.empty()) {
            EXPECT_TRUE(heard.texts.empty());
        } else {
            ASSERT_EQ(heard.texts.size(), 1u);
            EXPECT_EQ(heard.kind(0), c.error);
        }
        EXPECT_EQ(heard.closed, c.closeCode != 0 ? 1 : 0);
        if (c.closeCode != 0) {
            EXPECT_EQ(heard.code, c.closeCode) << heard.reason;
            EXPECT_FALSE(transport->send(kHello)) << "closed";
        }
    }
}

TEST_F(TransportTest, AServerThatGoesIsHeardOnceWithItsCloseCode) {
    struct Case {
        const char* name;
        int signal;
        int code;
    };
    // Killed: the TCP connection just ends (1006). Asked to stop: the server drains, closing with 1012.
    for (const Case c : {Case{"killed", SIGKILL, 1006}, Case{"terminated", SIGTERM, 1012}}) {
        SCOPED_TRACE(c.name);
        if (c.signal == SIGTERM) {
            ASSERT_TRUE(server.start()) << server.log();
        }
        url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws";
        Heard heard;
        auto transport = greeted(heard);
        ASSERT_FALSE(HasFatalFailure());
        server.kill(c.signal);
        ASSERT_TRUE(pumpUntil(network, [&] { return heard.closed > 0; }));
        EXPECT_EQ(heard.code, c.code) << heard.reason;
        EXPECT_FALSE(heard.reason.empty());
        EXPECT_FALSE(transport->send(kHello));
        pumpAWhile(network);
        EXPECT_EQ(heard.closed, 1);
        EXPECT_EQ(heard.afterClosed, 0);
        EXPECT_EQ(heard.offThread, 0);
        if (c.signal == SIGTERM) {
            EXPECT_EQ(server.wait(milliseconds(10'000)), 0) << server.log();
        }
    }
}

TEST_F(TransportTest, CloseStopsEveryCallbackAlsoTheQueuedOnes) {
    // Closed by the main thread between pumps, and by the listener from inside a callback, with more queued.
    for (const bool fromCallback : {false, true}) {
        SCOPED_TRACE(fromCallback ? "from a callback" : "between pumps");
        Heard heard;
        auto transport = greeted(heard);
        heard.texts.clear();
        constexpr int kFrames = 10;
        for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(transport->send(R"({"type":"nope"})"));
        ASSERT_TRUE(queuedAtLeast(network, kFrames));
        if (fromCallback) {
            heard.onText = [&](const std::string&) { transport->close(); };
        } else {
            transport->close();
        }
        pumpAWhile(network);
        EXPECT_EQ(heard.texts.size(), fromCallback ? 1u : 0u);
        EXPECT_EQ(heard.closed, 0) << "close() is heard by nobody";
        EXPECT_FALSE(transport->send(kHello));
        transport->close();  // again: nothing
        EXPECT_TRUE(serverHolds(0)) << "the connection itself closed, not only its callbacks";
    }
}

TEST_F(TransportTest, ATransportDestroyedByItsListenerHearsNothingMore) {
    Heard heard;
    auto transport = greeted(heard);
    heard.texts.clear();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(transport->send(R"({"type":"nope"})"));
    ASSERT_TRUE(queuedAtLeast(network, 5));
    heard.onText = [&](const std::string&) { transport.reset(); };
    pumpAWhile(network);
    EXPECT_EQ(heard.texts.size(), 1u);
    EXPECT_EQ(heard.closed, 0);
    EXPECT_TRUE(serverHolds(0));
}

TEST_F(TransportTest, TheNetworkGoingClosesItsConnections) {
    Heard heard;
    std::optional<RoomNetwork> own(std::in_place);
    auto transport = own->makeTransport();
    transport->open(url, &heard);
    ASSERT_TRUE(pumpUntil(*own, [&] { return heard.opened > 0; }));
    ASSERT_TRUE(serverHolds(1));
    own.reset();
    EXPECT_TRUE(serverHolds(0));
    EXPECT_FALSE(transport->send(kHello));
    transport.reset();
    EXPECT_EQ(heard.closed, 0);
}

TEST_F(TransportTest, AServerThatStopsReadingIsGivenUpOn) {
    Heard heard;
    auto transport = greeted(heard);
    ASSERT_FALSE(HasFatalFailure());
    server.kill(SIGSTOP);
    // Far more than the kernel's buffers hold: what waits beyond them is bounded, and then the connection goes.
    const std::string frame = R"({"type":"nope","x":")" + std::string(64 * 1024, 'x') + R"("})";
    for (int i = 0; i < 1000 && heard.closed == 0; ++i) {
        if (!transport->send(frame)) break;
        if (i % 50 == 0) network.pump();
    }
    EXPECT_TRUE(pumpUntil(network, [&] { return heard.closed > 0; }));
    EXPECT_EQ(heard.code, 1006);
    EXPECT_NE(heard.reason.find("wait to be sent"), std::string::npos) << heard.reason;
    server.kill(SIGCONT);
}

TEST(TransportWithoutServerTest, WhatCannotOpenIsHeardAsClosed) {
    struct Case {
        const char* name;
        std::string url;
        std::string reason;  // a part of the reason heard
    };
    const Case cases[] = {
        {"nobody listens", "ws://127.0.0.1:" + std::to_string(closedPort()) + "/ws", "cannot connect"},
        {"TLS", "wss://127.0.0.1:1/ws", "TLS"},
        {"not a WebSocket URL", "http://127.0.0.1:1/ws", "no ws://"},
        {"no host", "ws:///ws", "no host"},
        {"not a URL", "ws://a b/", "not a URL"},
    };
    RoomNetwork network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard;
        auto transport = network.makeTransport();
        transport->open(c.url, &heard);
        EXPECT_EQ(heard.calls(), 0) << "never from inside open()";
        ASSERT_TRUE(pumpUntil(network, [&] { return heard.closed > 0; }));
        EXPECT_EQ(heard.opened, 0);
        EXPECT_EQ(heard.code, 1006);
        EXPECT_NE(heard.reason.find(c.reason), std::string::npos) << heard.reason;
        EXPECT_FALSE(transport->send(kHello));
        pumpAWhile(network);
        EXPECT_EQ(heard.closed, 1);
    }
}

TEST(TransportWithoutServerTest, AnUpgradeNobodyAnswersEndsWithinItsBound) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    RoomNetwork network;
    Heard heard;
    auto transport = network.makeTransport();
    transport->open(silent.url(), &heard);
    ASSERT_TRUE(pumpUntil(network, [&] { return heard.closed > 0; }));
    EXPECT_EQ(heard.opened, 0);
    EXPECT_EQ(heard.code, 1006);
    EXPECT_NE(heard.reason.find("no answer"), std::string::npos) << heard.reason;
}

TEST(TransportWithoutServerTest, DestroyedWhileConnectingIsSafe) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    Heard heard;
    std::optional<RoomNetwork> network(std::in_place);
    // Before the network thread has even started on it.
    network->makeTransport()->open(silent.url(), &heard);
    // In the middle of the upgrade: the server took the connection and says nothing.
    auto transport = network->makeTransport();
    transport->open(silent.url(), &heard);
    ASSERT_TRUE(silent.connected());
    transport.reset();
    // Closed rather than destroyed.
    auto closed = network->makeTransport();
    closed->open(silent.url(), &heard);
    closed->close();
    pumpAWhile(*network);
    // The network goes while one still connects: the transport that outlives it stays safe and silent.
    auto outliving = network->makeTransport();
    outliving->open(silent.url(), &heard);
    network.reset();
    EXPECT_FALSE(outliving->send(kHello));
    outliving->close();
    outliving.reset();
    EXPECT_EQ(heard.calls(), 0);
}

}  // namespace
