// The page's side of rooms: the browser's WebSocket, Web Crypto, the share sheet or the clipboard, the address's
// servers and invite, and a real text input for the room code (a phone's keyboard comes with it). The browser's
// objects live in web/page.js (window.ludoPage.room); every answer reaches C++ from an event of the browser's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/RoomHost.h"
#include "web/page_options.h"

namespace web {

class PageRoomHost : public LudoNet::RoomHost {
public:
    /// The address's servers and invite come from `options`.
    explicit PageRoomHost(const PageOptions& options);
    ~PageRoomHost() override;
    PageRoomHost(const PageRoomHost&) = delete;
    PageRoomHost& operator=(const PageRoomHost&) = delete;

    std::unique_ptr<LudoNet::RoomTransport> makeTransport() override;
    std::vector<std::string> serverUrls() override;
    void sha256(const std::string& bytes, std::function<void(std::string digest)> done) override;
    std::string randomBytes(std::size_t size) override;
    std::string inviteLink(const std::string& code) override;
    void share(const std::string& text, std::function<void(bool done)> done) override;
    std::string takeInvite() override;
    /// Until endCodeInput, every Enter is `finished(true)`, every Escape or loss of focus `finished(false)`: the
    /// module decides whether the input stays.
    bool beginCodeInput(std::function<void(const std::string& text)> changed,
                        std::function<void(bool confirmed)> finished) override;
    void endCodeInput() override;

    // From the page (web/page.js, through the module's exported entry points).
    void digestDone(int id, std::string digest);
    void shareDone(int id, bool done);
    void codeChanged(const std::string& text);
    void codeFinished(bool confirmed);

private:
    std::vector<std::string> servers_;
    std::optional<std::string> invite_;
    int nextCall_ = 1;
    std::map<int, std::function<void(std::string)>> digests_;
    std::map<int, std::function<void(bool)>> shares_;
    std::function<void(const std::string&)> codeChanged_;
    std::function<void(bool)> codeFinished_;
};

}  // namespace web
