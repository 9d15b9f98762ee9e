// The room server's network side: one Asio io_context on one thread serves HTTP (the page's files, /healthz,
// /metrics) and the rooms' WebSocket at /ws, and drives the rooms' timers. One thread serializes every room's
// changes without a lock or a strand: a room's step is microseconds, and the store's commit (an fsync) is what each
// action waits for, so more threads would mostly wait on the same disk. Measure before splitting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/RoomStore.h"

namespace LudoServer {

struct ServerOptions {
    std::string host = "127.0.0.1";
    /// 0: a free port, printed on stdout as "listening on HOST:PORT".
    std::uint16_t port = 8080;
    /// The page's folder; empty: no page is served.
    std::string pageDir;
    /// Origins allowed to open the WebSocket; empty: only the server's own (the Origin's host is the Host asked).
    std::vector<std::string> origins;
    /// Room time runs 1 / paceScale times as fast as the clock (tests: 0.01 makes a 60 s grace 0.6 s), and so may
    /// a device's frames.
    double paceScale = 1.0;
    /// Seconds for a connection to finish its HTTP request or upgrade, and again to say hello.
    double helloTimeoutSeconds = 10.0;
    /// Connections open at once from one address: a household's phones and tabs behind one router.
    int maxConnectionsPerAddress = 16;
    /// Frames a second per connection, after a burst of three seconds' worth (before paceScale).
    double framesPerSecond = 10;
    /// Join attempts a second per address, after a burst of 6 or one second's worth, whichever is more. A load test
    /// from one address raises both; a server for people leaves them.
    double joinsPerSecond = 0.1;
};

class Server {
public:
    Server(ServerOptions options, RoomStore& store);
    ~Server();
    /// Binds the port; false with `error` when it cannot.
    bool listen(std::string& error);
    /// The port bound (the one picked when 0 was asked).
    std::uint16_t port() const;
    /// Serves until SIGTERM or SIGINT, then drains: no new connections, every device told to reconnect, every
    /// accepted change stored. Returns the process's exit status.
    int run();

    /// The network side's internals (Server.cpp), shared with its sessions.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace LudoServer
