// The desktop's connections to room servers: Beast WebSockets on one background thread, heard on the main thread.
//
// The network thread never calls the game: what happens there (opened, a frame, closed) is queued, and the main
// thread's pump() calls the listeners once a frame. A transport closed or destroyed hears nothing more, not even
// what was already queued; its connection finishes on the network thread, which owns it until then.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "net/RoomHost.h"

namespace host {

class RoomNetwork {
public:
    /// The network thread starts with the first transport.
    RoomNetwork();
    /// Gives open connections a moment to close, then stops the network thread. Transports still alive stay safe
    /// to use and destroy; they send and hear nothing more.
    ~RoomNetwork();
    RoomNetwork(const RoomNetwork&) = delete;
    RoomNetwork& operator=(const RoomNetwork&) = delete;

    /// A new, unopened WebSocket: ws:// only (a wss:// URL is answered by transportClosed: no TLS here).
    std::unique_ptr<LudoNet::RoomTransport> makeTransport();
    /// Runs on the calling thread, the main one, what was queued for it before the call: listeners' callbacks
    /// and later() jobs. What they queue in turn waits for the next pump.
    void pump();
    /// Queues `job` for the next pump; from any thread.
    void later(std::function<void()> job);
    /// Jobs and callbacks waiting for the next pump.
    std::size_t waiting() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace host
