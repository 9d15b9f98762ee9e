#include "host/room_transport.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/room_url.h"
#include "stage/base/log.h"

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Listener = LudoNet::RoomTransport::Listener;

namespace {

// Resolving, connecting and the upgrade together: a server that does not answer by then is as good as gone, and
// the next one is tried.
constexpr auto kOpenTimeout = std::chrono::seconds(5);
// With Beast's pings every half of it: a server whose network vanished is noticed. The server pings too, and
// lets a connection silent for 60 s go.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// The game sends one intent per decision: this much waiting to be written means the server stopped reading.
constexpr std::size_t kMaxQueuedFrames = 64;
constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
// The room, the largest frame the server sends, is a few KiB; anything near this is not a room server.
constexpr std::size_t kMaxFrameBytes = 1024 * 1024;
// When the network stops: time for open connections' closing handshakes.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
constexpr int kAbnormalClose = 1006;

}  // namespace

// What the network thread leaves for the main thread. Shared with the connections, which may outlive the network.
struct MainQueue {
    void push(std::function<void()> job) {
        const std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
    }
    std::deque<std::function<void()>> take() {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(jobs, {});
    }
    std::size_t size() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return jobs.size();
    }

    mutable std::mutex mutex;
    std::deque<std::function<void()>> jobs;
};

namespace {

// A transport's main-thread half: whom to tell, as long as anyone. Touched on the main thread only; the network
// thread's queued callbacks carry it there.
struct Listening {
    Listener* listener = nullptr;  // null once closed by either side
    bool open = false;             // the listener has heard transportOpened
    std::string url;

    void opened() {
        if (listener == nullptr) return;
        open = true;
        stage::logTagged("rooms", "connected to %s", url.c_str());
        listener->transportOpened();
    }
    void text(const std::string& frame) {
        if (listener != nullptr) listener->transportText(frame);
    }
    void closed(int code, const std::string& reason) {
        if (listener == nullptr) return;
        Listener* heard = std::exchange(listener, nullptr);
        open = false;
        stage::logTagged("rooms", "connection to %s closed (%d): %s", url.c_str(), code, reason.c_str());
        heard->transportClosed(code, reason);
    }
};

// One WebSocket, on the network thread only (its constructor aside). It keeps itself alive through the handlers
// it has pending; a transport that goes hands it a last shutdown() and lets go.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::io_context& ioc, std::shared_ptr<MainQueue> main, std::shared_ptr<Listening> side)
        : main_(std::move(main)), side_(std::move(side)), resolver_(ioc), ws_(ioc), deadline_(ioc) {}

    void start(WsAddress address) {
        if (state_ != State::Idle) return;
        state_ = State::Connecting;
        address_ = std::move(address);
        deadline_.expires_after(kOpenTimeout);
        deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->state_ != State::Connecting) return;
            self->fail(kAbnormalClose, "no answer from " + self->address_.hostHeader + " within " +
                                           std::to_string(kOpenTimeout.count()) + " s");
        });
        resolver_.async_resolve(address_.host, address_.port,
                                [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                                    self->onResolve(ec, found);
                                });
    }

    void send(std::string frame) {
        if (state_ != State::Open) return;  // closing: the transport said nothing more goes
        if (queue_.size() >= kMaxQueuedFrames || queuedBytes_ + frame.size() > kMaxQueuedBytes) {
            return fail(kAbnormalClose,
                        std::to_string(queue_.size()) + " frames wait to be sent: the server does not take them");
        }
        queuedBytes_ += frame.size();
        queue_.push_back(std::move(frame));
        if (!writing_) writeNext();
    }

    /// The transport closed or went: what it queued is still written, then the closing handshake (1000). Its
    /// listener hears nothing more.
    void shutdown() {
        quiet_ = true;
        switch (state_) {
            case State::Idle:
            case State::Connecting:
                state_ = State::Done;
                drop();
                break;
            case State::Open:
                state_ = State::Closing;
                if (!writing_) closeNow();
                break;
            case State::Closing:
            case State::Done: break;
        }
    }

private:
    enum class State { Idle, Connecting, Open, Closing, Done };

    void onResolve(beast::error_code ec, const tcp::resolver::results_type& found) {
        if (state_ != State::Connecting) return;
        if (ec) return fail(kAbnormalClose, "cannot find " + address_.host + ": " + ec.message());
        beast::get_lowest_layer(ws_).async_connect(
            found, [self = shared_from_this()](beast::error_code e, const tcp::endpoint&) { self->onConnect(e); });
    }

    void onConnect(beast::error_code ec) {
        if (state_ != State::Connecting) return;
        if (ec) return fail(kAbnormalClose, "cannot connect to " + address_.hostHeader + ": " + ec.message());
        beast::error_code ignored;
        // Frames are small and each one waits for its answer.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        websocket::stream_base::timeout timeout;
        timeout.handshake_timeout = kOpenTimeout;  // the closing handshake's too
        timeout.idle_timeout = kIdleTimeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(kMaxFrameBytes);
        // Host comes from the handshake's first argument; no Origin: this is a program, not a browser's page.
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(http::field::user_agent, std::string("ludo-vexal/") + LUDO_VERSION + " (desktop)");
        }));
        ws_.async_handshake(response_, address_.hostHeader, address_.target,
                            [self = shared_from_this()](beast::error_code e) { self->onHandshake(e); });
    }

    void onHandshake(beast::error_code ec) {
        if (state_ != State::Connecting) return;
        if (ec) {
            const int status = response_.result_int();
            return fail(kAbnormalClose,
                        status != 0 && status != 101
                            ? address_.hostHeader + " refused the WebSocket (HTTP " + std::to_string(status) + ")"
                            : "no WebSocket with " + address_.hostHeader + ": " + ec.message());
        }
        state_ = State::Open;
        deadline_.cancel();
        tell([](Listening& side) { side.opened(); });
        read();
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (state_ != State::Open) return;  // closing: async_close reads what is left
        if (ec == websocket::error::closed) {
            // The server's closing handshake, answered by Beast: its code (1012 when it drains) and reason.
            const websocket::close_reason& why = ws_.reason();
            return fail(why.code, why.reason.empty() ? "closed by the server"
                                                     : std::string(why.reason.data(), why.reason.size()));
        }
        if (ec == beast::error::timeout) return fail(kAbnormalClose, "the server went silent");
        if (ec) return fail(kAbnormalClose, "the connection broke: " + ec.message());
        std::string frame = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        tell([frame = std::move(frame)](Listening& side) { side.text(frame); });
        read();
    }

    void writeNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec) {
        writing_ = false;
        if (state_ != State::Open && state_ != State::Closing) return;
        if (ec) return fail(kAbnormalClose, "a frame could not be sent: " + ec.message());
        queuedBytes_ -= queue_.front().size();
        queue_.pop_front();
        if (!queue_.empty()) return writeNext();
        if (state_ == State::Closing) closeNow();
    }

    void closeNow() {
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            self->state_ = State::Done;
            self->drop();
        });
    }

    /// Reports the end once (unless the transport went first) and cuts the connection.
    void fail(int code, std::string reason) {
        if (state_ == State::Done) return;
        const bool wasClosing = state_ == State::Closing;
        state_ = State::Done;
        if (!wasClosing) {
            tell([code, reason = std::move(reason)](Listening& side) { side.closed(code, reason); });
        }
        drop();
    }

    /// Ends every pending operation: each handler sees the state and returns.
    void drop() {
        beast::error_code ignored;
        deadline_.cancel();
        resolver_.cancel();
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void tell(std::function<void(Listening&)> callback) {
        if (quiet_) return;
        main_->push([side = side_, callback = std::move(callback)] { callback(*side); });
    }

    std::shared_ptr<MainQueue> main_;
    std::shared_ptr<Listening> side_;  // never touched here: only carried to the main thread
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer deadline_;
    WsAddress address_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool quiet_ = false;  // the transport went: nothing more is queued for its listener
    State state_ = State::Idle;
};

}  // namespace

struct RoomNetwork::Impl {
    ~Impl() { stop(); }

    void run() {
        if (thread.joinable() || stopped) return;
        work.emplace(ioc.get_executor());
        thread = std::thread([this] {
            ioc.run();
            const std::lock_guard<std::mutex> lock(runMutex);
            ran = true;
            ranOut.notify_all();
        });
    }

    /// Open connections close (1000), given kStopGrace; whatever is still pending then is dropped with the
    /// io_context.
    void stop() {
        if (stopped) return;
        stopped = true;
        if (!thread.joinable()) return;
        asio::post(ioc, [this] {
            for (const std::weak_ptr<Connection>& weak : connections) {
                if (const std::shared_ptr<Connection> connection = weak.lock()) connection->shutdown();
            }
            connections.clear();
        });
        work.reset();
        {
            std::unique_lock<std::mutex> lock(runMutex);
            ranOut.wait_for(lock, kStopGrace, [this] { return ran; });
        }
        ioc.stop();
        thread.join();
    }

    /// Where a connection is started from the main thread; the network thread keeps it in `connections`.
    void start(const std::shared_ptr<Connection>& connection, WsAddress address) {
        asio::post(ioc, [this, connection, address = std::move(address)]() mutable {
            std::erase_if(connections, [](const std::weak_ptr<Connection>& c) { return c.expired(); });
            connections.push_back(connection);
            connection->start(std::move(address));
        });
    }

    const std::shared_ptr<MainQueue> main = std::make_shared<MainQueue>();
    // The io_context after what its pending handlers may hold, and before the thread that runs it.
    asio::io_context ioc{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::weak_ptr<Connection>> connections;  // the network thread's
    std::mutex runMutex;
    std::condition_variable ranOut;
    bool ran = false;
    std::thread thread;
    bool stopped = false;  // the main thread's
};

namespace {

class BeastTransport final : public LudoNet::RoomTransport {
public:
    explicit BeastTransport(std::shared_ptr<RoomNetwork::Impl> network) : network_(std::move(network)) {}
    ~BeastTransport() override { close(); }
    BeastTransport(const BeastTransport&) = delete;
    BeastTransport& operator=(const BeastTransport&) = delete;

    void open(const std::string& url, Listener* listener) override {
        if (started_) {
            stage::logTagged("rooms", "a transport is opened once; %s is not tried", url.c_str());
            return;
        }
        started_ = true;
        side_->listener = listener;
        side_->url = url;
        std::string error;
        std::optional<WsAddress> address = parseWsUrl(url, error);
        if (address && address->secure) {
            error = url + ": wss:// needs TLS, which this build does not have; use the server's ws:// address";
            address.reset();
        }
        if (!address) {
            network_->main->push([side = side_, error] { side->closed(kAbnormalClose, error); });
            return;
        }
        connection_ = std::make_shared<Connection>(network_->ioc, network_->main, side_);
        network_->start(connection_, std::move(*address));
    }

    bool send(const std::string& text) override {
        if (!side_->open || !connection_ || network_->stopped) return false;
        asio::post(network_->ioc, [connection = connection_, text] { connection->send(text); });
        return true;
    }

    void close() override {
        side_->listener = nullptr;
        side_->open = false;
        if (!connection_) return;
        // The connection's last owner is the network thread: it finishes there, or goes with the io_context.
        asio::post(network_->ioc, [connection = std::move(connection_)] { connection->shutdown(); });
        connection_.reset();
    }

private:
    std::shared_ptr<RoomNetwork::Impl> network_;
    std::shared_ptr<Listening> side_ = std::make_shared<Listening>();
    std::shared_ptr<Connection> connection_;
    bool started_ = false;
};

}  // namespace

RoomNetwork::RoomNetwork() : impl_(std::make_shared<Impl>()) {}

RoomNetwork::~RoomNetwork() { impl_->stop(); }

std::unique_ptr<LudoNet::RoomTransport> RoomNetwork::makeTransport() {
    impl_->run();
    return std::make_unique<BeastTransport>(impl_);
}

void RoomNetwork::pump() {
    for (std::function<void()>& job : impl_->main->take()) job();
}

void RoomNetwork::later(std::function<void()> job) { impl_->main->push(std::move(job)); }

std::size_t RoomNetwork::waiting() const { return impl_->main->size(); }

}  // namespace host
