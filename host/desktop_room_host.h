// The desktop's RoomHost: Beast WebSockets (room_transport.h), OpenSSL's hashes and randomness, the servers and
// the invite from the command line, and a clipboard the program hands in. Every answer comes at a later pump().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/room_transport.h"
#include "net/RoomHost.h"

namespace host {

class DesktopRoomHost final : public LudoNet::RoomHost {
public:
    /// Puts a text on the clipboard; false when it could not.
    using CopyText = std::function<bool(const std::string& text)>;

    /// `serverUrls`: WebSocket URLs as roomServerUrl() gives them (the first one's page makes the invite links);
    /// `invite`: a room code to start in, or empty; `copy`: the clipboard (null: share() copies nothing).
    DesktopRoomHost(std::vector<std::string> serverUrls, std::string invite, CopyText copy);

    /// On the main thread once a frame: the transports' callbacks and the answers asked for since the last pump.
    void pump() { network_.pump(); }
    /// The connections' thread and queue (tests watch what waits for the next pump).
    RoomNetwork& network() { return network_; }

    std::unique_ptr<LudoNet::RoomTransport> makeTransport() override { return network_.makeTransport(); }
    std::vector<std::string> serverUrls() override { return serverUrls_; }
    void sha256(const std::string& bytes, std::function<void(std::string digest)> done) override;
    std::string randomBytes(std::size_t size) override;
    std::string inviteLink(const std::string& code) override;
    void share(const std::string& text, std::function<void(bool done)> done) override;
    std::string takeInvite() override { return std::exchange(invite_, {}); }

private:
    std::vector<std::string> serverUrls_;
    std::string invite_;
    CopyText copy_;
    RoomNetwork network_;
};

}  // namespace host
