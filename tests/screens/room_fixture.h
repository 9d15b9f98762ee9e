// A host that offers rooms to the screens' tests: a server address or none, transports the test speaks for (it
// reads what the game sent and delivers the server's frames), a share sheet that records what it was handed, and
// the page's own code input when asked for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/RoomHost.h"

namespace screens_test {

class FakeTransport : public LudoNet::RoomTransport {
public:
    void open(const std::string& url, Listener* listener) override {
        openedUrl = url;
        listener_ = listener;
    }
    bool send(const std::string& text) override {
        if (!opened) return false;
        sent.push_back(text);
        return true;
    }
    void close() override {
        closed = true;
        listener_ = nullptr;
    }

    /// The server's side: the connection opens, a frame comes, the connection drops.
    void accept() {
        opened = true;
        if (listener_ != nullptr) listener_->transportOpened();
    }
    void deliver(const std::string& frame) {
        if (listener_ != nullptr) listener_->transportText(frame);
    }
    void drop(int code = 1006) {
        opened = false;
        Listener* l = std::exchange(listener_, nullptr);
        if (l != nullptr) l->transportClosed(code, "dropped by the test");
    }

    std::string openedUrl;
    std::vector<std::string> sent;
    bool opened = false;
    bool closed = false;

private:
    Listener* listener_ = nullptr;
};

class FakeRoomHost : public LudoNet::RoomHost {
public:
    std::unique_ptr<LudoNet::RoomTransport> makeTransport() override {
        auto transport = std::make_unique<FakeTransport>();
        transports.push_back(transport.get());
        return transport;
    }
    std::vector<std::string> serverUrls() override { return urls; }
    void sha256(const std::string&, std::function<void(std::string)> done) override { done(std::string(32, '\0')); }
    std::string randomBytes(std::size_t size) override { return std::string(size, '\x5a'); }
    std::string inviteLink(const std::string& code) override { return link.empty() ? "" : link + code; }
    void share(const std::string& text, std::function<void(bool)> done) override {
        shared.push_back(text);
        done(shareWorks);
    }
    std::string takeInvite() override { return std::exchange(invite, std::string()); }
    bool beginCodeInput(std::function<void(const std::string&)> changed, std::function<void(bool)> finished) override {
        if (!pageInput) return false;
        inputChanged = std::move(changed);
        inputFinished = std::move(finished);
        inputShown = true;
        return true;
    }
    void endCodeInput() override { inputShown = false; }

    std::vector<std::string> urls{"ws://127.0.0.1:1/ws"};
    std::string link = "https://example.test/index.html?room=";
    std::string invite;
    bool shareWorks = true;
    bool pageInput = false;
    bool inputShown = false;
    std::function<void(const std::string&)> inputChanged;
    std::function<void(bool)> inputFinished;
    std::vector<std::string> shared;
    std::vector<FakeTransport*> transports;  // owned by the session that asked for them
};

/// Sets `host` as the module's room host for a scope (the module keeps none between tests).
class RoomHostScope {
public:
    explicit RoomHostScope(LudoNet::RoomHost* host) { LudoNet::setRoomHost(host); }
    ~RoomHostScope() { LudoNet::setRoomHost(nullptr); }
    RoomHostScope(const RoomHostScope&) = delete;
    RoomHostScope& operator=(const RoomHostScope&) = delete;
};

}  // namespace screens_test
