// What the game needs of its host to play in a room on a server: a text connection, two hashes' worth of
// cryptography, unpredictable bytes, and a few things only the host's platform can do (share a link, read the
// server's address and an invite from how it was started). The module holds no network or crypto library: the
// desktop provides these with Beast and OpenSSL, the page with the browser's WebSocket and Web Crypto.
//
// Everything here is called on the main thread and calls back on it, never from inside the call that asked (a
// connection's first callback comes at a later frame at the earliest).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LudoNet {

/// One WebSocket connection to a room server: text frames both ways.
class RoomTransport {
public:
    struct Listener {
        virtual ~Listener() = default;
        /// The connection is open: frames may be sent.
        virtual void transportOpened() = 0;
        /// One text frame from the server.
        virtual void transportText(const std::string& text) = 0;
        /// The connection is gone, or never opened: `code` is the WebSocket close code (1006 when none came, as
        /// for a server that cannot be reached), `reason` what the host knows, for the log. Nothing follows it.
        virtual void transportClosed(int code, const std::string& reason) = 0;
    };

    virtual ~RoomTransport() = default;
    /// Starts connecting to `url` (ws:// or wss://); the listener hears `transportOpened` or `transportClosed`.
    /// Called once per transport.
    virtual void open(const std::string& url, Listener* listener) = 0;
    /// Queues one text frame; false when the connection is not open (the frame is dropped).
    virtual bool send(const std::string& text) = 0;
    /// Closes the connection (code 1000). The listener hears nothing more, not even `transportClosed`.
    virtual void close() = 0;
};

/// The host's side of playing in rooms. A host without one (a test, a tool) offers no rooms.
class RoomHost {
public:
    virtual ~RoomHost() = default;

    /// A new, unopened connection.
    virtual std::unique_ptr<RoomTransport> makeTransport() = 0;
    /// The servers' WebSocket URLs ("ws://host:port/ws"), tried in turn when one cannot be reached: the page's own
    /// origin, or its `?server=`; the desktop's `--server`. Empty: no server is known, and rooms say so.
    virtual std::vector<std::string> serverUrls() = 0;
    /// SHA-256 of `bytes`, given to `done` as 32 raw bytes (empty when the host could not compute it). May answer
    /// at a later frame (Web Crypto is asynchronous).
    virtual void sha256(const std::string& bytes, std::function<void(std::string digest)> done) = 0;
    /// `size` unpredictable bytes from the platform's cryptographic source; empty when it failed.
    virtual std::string randomBytes(std::size_t size) = 0;
    /// The link that opens the game straight into room `code` (the page: "index.html?room=CODE" on its own
    /// address); empty where the host has no such link.
    virtual std::string inviteLink(const std::string& code) = 0;
    /// Offers `text` (an invitation with the code and the link) to the platform's share sheet, or copies it; calls
    /// `done` with true when it was shared or copied.
    virtual void share(const std::string& text, std::function<void(bool done)> done) = 0;
    /// A room code the game was started with (an invite link's `?room=`, the desktop's `--room`), once: then empty.
    virtual std::string takeInvite() = 0;
    /// Shows the platform's own text input for a room code over the game (a phone's keyboard comes with it), or
    /// does nothing and answers false where the host has none (the module reads typed keys instead). `changed`
    /// hears the text as typed, `finished` whether it was confirmed (enter) or dismissed.
    virtual bool beginCodeInput(std::function<void(const std::string& text)> changed,
                                std::function<void(bool confirmed)> finished) {
        (void)changed;
        (void)finished;
        return false;
    }
    /// Hides the input `beginCodeInput` showed.
    virtual void endCodeInput() {}
};

/// The host sets its RoomHost once at start-up (not owned; it outlives the module's use of it); null: none.
void setRoomHost(RoomHost* host);
RoomHost* roomHost();

}  // namespace LudoNet
