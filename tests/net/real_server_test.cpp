// Two sessions against build/ludo-vexal-server on a free port of 127.0.0.1, through a transport made of the tests'
// synchronous WebSocket client, polled between frames: they meet, play a whole game with a computer seat, one
// loses its connection on the way and catches up, and both check every roll.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_room_host.h"
#include "game/model/GameStep.h"
#include "server/RoomClient.h"
#include "server/process/server_process.h"

namespace {

using namespace LudoNet;
using std::chrono::milliseconds;

class WsTransport;

/// A host whose connections are real WebSockets; what the host delivers comes at poll().
class WsHost final : public RoomHost {
public:
    std::unique_ptr<RoomTransport> makeTransport() override;
    std::vector<std::string> serverUrls() override { return urls; }
    void sha256(const std::string& bytes, std::function<void(std::string)> done) override {
        hashes.push_back([bytes, done = std::move(done)] {
            const LudoServer::Bytes32 d =
                LudoServer::sha256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            done(std::string(d.begin(), d.end()));
        });
    }
    std::string randomBytes(std::size_t size) override {
        std::string out(size, '\0');
        if (!LudoServer::systemEntropy(reinterpret_cast<std::uint8_t*>(out.data()), size)) return {};
        return out;
    }
    std::string inviteLink(const std::string&) override { return {}; }
    void share(const std::string&, std::function<void(bool)> done) override { done(false); }
    std::string takeInvite() override { return {}; }

    void poll();

    std::vector<std::string> urls;
    std::vector<WsTransport*> transports;
    std::vector<std::function<void()>> hashes;
};

class WsTransport final : public RoomTransport {
public:
    explicit WsTransport(WsHost& host) : host_(host) { host_.transports.push_back(this); }
    ~WsTransport() override { std::erase(host_.transports, this); }

    void open(const std::string& url, Listener* listener) override {
        url_ = url;
        listener_ = listener;
    }
    bool send(const std::string& text) override { return ws_ && !ws_->closed() && ws_->send(text); }
    void close() override {
        ws_.reset();
        listener_ = nullptr;
    }

    /// Connects (the first time), then hands over every frame that has come; tells of a close once.
    void poll() {
        if (!listener_) return;
        if (!tried_) {
            tried_ = true;
            // "ws://127.0.0.1:PORT/ws"
            const std::size_t colon = url_.rfind(':');
            const int port = colon == std::string::npos ? 0 : std::atoi(url_.c_str() + colon + 1);
            std::string error;
            ws_ = LudoClient::WsClient::connect({"127.0.0.1", static_cast<std::uint16_t>(port)}, {}, milliseconds(5000),
                                                error);
            if (!ws_) return closed(1006, error);
            listener_->transportOpened();
            return;
        }
        for (int i = 0; i < 256 && listener_ && ws_; ++i) {
            const std::optional<std::string> frame = ws_->receive(milliseconds(1));
            if (!frame) break;
            listener_->transportText(*frame);
        }
        if (listener_ && ws_ && ws_->closed()) closed(ws_->closeCode() != 0 ? ws_->closeCode() : 1006, "closed");
    }
    /// The network vanishes under the connection: no close frame, the server's side just ends.
    void vanish() {
        if (ws_) ws_->drop();
        closed(1006, "dropped by the test");
    }

private:
    void closed(int code, const std::string& reason) {
        Listener* l = listener_;
        listener_ = nullptr;
        ws_.reset();
        if (l) l->transportClosed(code, reason);
    }

    WsHost& host_;
    std::string url_;
    Listener* listener_ = nullptr;
    std::unique_ptr<LudoClient::WsClient> ws_;
    bool tried_ = false;
};

std::unique_ptr<RoomTransport> WsHost::makeTransport() { return std::make_unique<WsTransport>(*this); }

void WsHost::poll() {
    const std::vector<WsTransport*> now = transports;
    for (WsTransport* t : now) {
        if (std::find(transports.begin(), transports.end(), t) != transports.end()) t->poll();
    }
    std::vector<std::function<void()>> due;
    due.swap(hashes);
    for (auto& hash : due) hash();
}

/// The seat to move decides at once: a roll, or the first plane offered; whether the session took it.
bool decide(RoomSession& s) {
    if (!s.myTurn()) return false;
    const LudoModel::GameState g = s.game();
    if (g.phase == LudoModel::Phase::ROLL) return s.roll();
    const unsigned offered = LudoModel::offeredPlanes(g);
    for (int p = 0; p < 4; ++p) {
        if ((offered >> p) & 1u) return s.pick(p);
    }
    return false;
}

struct RealServer : ::testing::Test {
    server_test::TempDir dir;
    server_test::ServerProcess server{dir.path};
    WsHost host;
    net_test::TestStore storeA{dir.path / "a.sqlite"}, storeB{dir.path / "b.sqlite"};
    RoomSession a{&storeA.store}, b{&storeB.store};
    net_test::Recorder heardA, heardB;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    void SetUp() override {
        ASSERT_TRUE(startServer()) << server.log();
        setRoomHost(&host);
        a.setListener(&heardA);
        b.setListener(&heardB);
    }
    void TearDown() override { setRoomHost(nullptr); }

    bool startServer() {
        if (!server.start({"--pace-scale", "0.02"})) return false;
        host.urls = {"ws://127.0.0.1:" + std::to_string(server.port()) + "/ws"};
        return true;
    }

    /// Frames of the game until `done`, for at most `limit` of real time; the sessions hear the time that passed.
    bool runUntil(const std::function<bool()>& done, milliseconds limit, bool play = false) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            host.poll();
            const auto now = std::chrono::steady_clock::now();
            const float seconds = std::chrono::duration<float>(now - last).count();
            last = now;
            a.update(seconds);
            b.update(seconds);
            if (play) {
                decide(a);
                decide(b);
            }
        }
        return done();
    }

    /// The creator, a computer and the friend, playing.
    void meetAndStart() {
        LudoNet::Setup setup;
        setup.seats = {SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::FRIEND, SeatKind::EMPTY};
        setup.flyNumbers = {0, 0, 0, 1, 1, 1};
        a.create(setup);
        ASSERT_TRUE(runUntil([&] { return a.link() == Link::ONLINE; }, milliseconds(10'000))) << server.log();
        EXPECT_TRUE(a.isCreator());
        b.join(a.room().code);
        ASSERT_TRUE(
            runUntil([&] { return b.link() == Link::ONLINE && a.room().seats[2].taken; }, milliseconds(10'000)));
        EXPECT_EQ(b.mySeat(), 2);
        a.start();
        ASSERT_TRUE(
            runUntil([&] { return a.room().phase == RoomPhase::PLAYING && b.room().phase == RoomPhase::PLAYING; },
                     milliseconds(10'000)));
    }

    /// Played to the end: the same game and moves on both, every roll checked.
    void playToTheEnd() {
        ASSERT_TRUE(runUntil([&] { return a.room().phase == RoomPhase::OVER && b.room().phase == RoomPhase::OVER; },
                             milliseconds(120'000), true))
            << "the game did not end";
        ASSERT_TRUE(runUntil([&] { return a.diceCheck() != DiceCheck::PENDING && b.diceCheck() != DiceCheck::PENDING; },
                             milliseconds(10'000)));
        EXPECT_EQ(a.diceCheck(), DiceCheck::VERIFIED) << a.digestText();
        EXPECT_EQ(b.diceCheck(), DiceCheck::VERIFIED) << b.digestText();
        EXPECT_EQ(a.game(), b.game());
        EXPECT_EQ(heardA.moves, heardB.moves);
    }
};

TEST_F(RealServer, TwoSessionsPlayAWholeGameAndOneCatchesUpAfterItsConnectionVanished) {
    meetAndStart();
    // A dozen moves, then the friend's network vanishes; it comes back on its own and catches up.
    ASSERT_TRUE(runUntil([&] { return heardA.moves.size() >= 12; }, milliseconds(20'000), true));
    WsTransport* friendLink = host.transports.back();  // made after the creator's, and the only other one
    friendLink->vanish();
    EXPECT_EQ(b.link(), Link::RETRYING);
    ASSERT_TRUE(runUntil([&] { return heardA.moves.size() >= 20; }, milliseconds(20'000), false))
        << "the room did not go on without the friend";
    ASSERT_TRUE(runUntil([&] { return b.link() == Link::ONLINE; }, milliseconds(20'000)));
    ASSERT_TRUE(runUntil([&] { return b.game() == a.game(); }, milliseconds(5'000)));
    EXPECT_EQ(heardB.replaced, heardA.replaced) << "the friend was given the whole room, not the moves it missed";
    playToTheEnd();
}

TEST_F(RealServer, AServerThatDrainsIsTriedAgainAtOnceAndTheGameGoesOnOnItsSuccessor) {
    meetAndStart();
    ASSERT_TRUE(runUntil([&] { return heardA.moves.size() >= 10; }, milliseconds(20'000), true));
    server.kill(SIGTERM);
    ASSERT_TRUE(
        runUntil([&] { return a.link() == Link::RETRYING && b.link() == Link::RETRYING; }, milliseconds(10'000)))
        << "the sessions did not hear the server go";
    EXPECT_LE(a.retryIn(), 0.25) << "a server restart (1012) waits the backoff";
    EXPECT_LE(b.retryIn(), 0.25);
    EXPECT_EQ(server.wait(milliseconds(10'000)), 0) << server.log();
    // Its successor on the same store, at another address the hosts now give.
    ASSERT_TRUE(startServer()) << server.log();
    ASSERT_TRUE(runUntil([&] { return a.link() == Link::ONLINE && b.link() == Link::ONLINE; }, milliseconds(30'000)));
    playToTheEnd();
}

}  // namespace
