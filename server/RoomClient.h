// A small client of the room server: one WebSocket (or one HTTP request) at a time, every call bounded by a timeout,
// no thread. Frames are raw text, so a test can send anything; the process tests speak the protocol on top of it,
// and a load generator can run many of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LudoClient {

using std::chrono::milliseconds;

struct Endpoint {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
};

class WsClient {
public:
    struct Options {
        std::string target = "/ws";
        /// Sent as the Origin header when not empty.
        std::string origin;
        /// SO_RCVBUF before connecting, in bytes; 0 keeps the system's (a small one makes a slow reader).
        int receiveBuffer = 0;
    };

    /// Connects and upgrades; nothing, with `error` (the HTTP status when the server refused), when it could not.
    static std::unique_ptr<WsClient> connect(const Endpoint& endpoint, const Options& options, milliseconds timeout,
                                             std::string& error);
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    /// Sends one frame (text, or binary); false when the connection is gone or the write did not finish in time.
    bool send(std::string_view frame, bool binary = false, milliseconds timeout = milliseconds(5000));
    /// The next frame's text, waiting at most `timeout`; nothing when none came or the connection closed.
    std::optional<std::string> receive(milliseconds timeout);
    /// The server closed the connection (or it broke).
    bool closed() const;
    /// The server's close code (1000, 1009, 1012, ...), 0 when it broke without one.
    int closeCode() const;
    /// Closes the TCP connection at once, without a WebSocket close: a device whose network vanished.
    void drop();

private:
    struct Impl;
    explicit WsClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct HttpAnswer {
    int status = 0;
    std::string contentType;
    std::string body;
};

/// GET `target` as it stands (not normalised: a test sends "/../x" on purpose); nothing with `error` on failure.
std::optional<HttpAnswer> httpGet(const Endpoint& endpoint, const std::string& target, milliseconds timeout,
                                  std::string& error, const std::string& method = "GET");

}  // namespace LudoClient
