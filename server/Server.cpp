#include "server/Server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>

#include "server/Metrics.h"
#include "server/Protocol.h"
#include "server/RateLimit.h"
#include "server/RoomHub.h"
#include "server/StaticFiles.h"

namespace LudoServer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;

namespace {

// A device that falls this far behind is not reading: it is dropped, and its room goes on without waiting.
constexpr std::size_t kMaxQueuedFrames = 64;
constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
// The kernel's share of that backlog, per WebSocket: a room's frames are small, and a kernel buffer that grows to
// megabytes would hide a device that stopped reading for a whole game.
constexpr int kSocketSendBuffer = 16 * 1024;
// Frames per connection (ServerOptions::framesPerSecond, 10): a device sends one intent per decision, a few a second
// at most when it catches up; three seconds' worth at once. A faster pace (tests) makes the game's tempo, and so
// this, faster.
constexpr double kFrameBurstSeconds = 3;
// A connection that goes on flooding after this many refusals in a row is closed.
constexpr int kRefusedInARowBeforeClose = 100;
// Join attempts per address: 6 at once, then one every 10 s. Codes are 6 of 31 characters, 31^6 = 887,503,681;
// finding one given room takes half of them on average, 443,751,840 attempts, which at 6 a minute is 73,958,640
// minutes: about 140 years from one address. With 1,000 rooms waiting in their lobbies at once, hitting any one
// of them takes 443,752 attempts: 51 days, longer than any lobby lives (a room expires after a day without an
// action), and the refusals stand in /metrics. The rate is ServerOptions::joinsPerSecond (0.1): a load test from one
// address raises it.
constexpr double kJoinBurst = 6;
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
constexpr auto kDrainGrace = std::chrono::seconds(5);
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// A tick whose store write failed leaves its deadline due: try again after this rather than at once.
constexpr auto kRetryAfterFailure = milliseconds(250);
constexpr auto kAddressPruneEvery = std::chrono::seconds(60);

void logLine(const std::string& line) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(stderr, "%s ludo-vexal-server: %s\n", stamp, line.c_str());
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

class HttpSession;
class WsSession;

struct Server::Impl {
    Impl(ServerOptions o, RoomStore& s) : options(std::move(o)), store(s), hub(s, metrics, logLine) {
        // The store's watchers run on its client's threads (or inside our own writes): the hub hears of a change
        // on its own thread, after whatever it is doing now.
        watchId = store.watch([this](const std::string& code, StoreRevision revision) {
            asio::post(ioc, [this, code, revision] {
                hub.stored(code, revision, roomNow());
                armRoomTimer();  // a room caught up has new deadlines
            });
        });
    }
    ~Impl() { store.unwatch(watchId); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// The rooms' clock: the wall clock's milliseconds at pace 1. A faster pace runs from a fixed moment, so that
    /// two runs at one pace agree on a stored room's times, and those stay below 2^53 as the records want.
    TimeMs roomNow() const {
        constexpr double kPaceEpochMs = 1'767'225'600'000.0;  // 2026-01-01T00:00:00Z
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const double ms = static_cast<double>(us) / 1000.0;
        return static_cast<TimeMs>(kPaceEpochMs + (ms - kPaceEpochMs) / options.paceScale);
    }
    static std::int64_t steadyMs() {
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    milliseconds realDelay(TimeMs roomMs) const {
        return milliseconds(static_cast<std::int64_t>(std::ceil(static_cast<double>(roomMs) * options.paceScale)));
    }

    void accept();
    void onAccept(beast::error_code ec, tcp::socket socket);
    /// Holds one of the address's connection slots until the last owner lets go.
    std::shared_ptr<void> takeSlot(const asio::ip::address& address);
    bool joinAllowed(const asio::ip::address& address);
    bool originAllowed(const http::request<http::empty_body>& request) const;
    void armRoomTimer(bool afterTick = false);
    /// armRoomTimer once the handlers already queued have run: finding the next deadline walks every held room, and
    /// a busy server reads many frames a pass, so they share one walk instead of one each.
    void armRoomTimerSoon() {
        if (rearmQueued) return;
        rearmQueued = true;
        asio::post(ioc, [this] {
            rearmQueued = false;
            armRoomTimer();
        });
    }
    void armSweep();
    void armPrune();
    void drain();
    /// Once draining and the last connection has gone, nothing keeps the server.
    void drainedYet() {
        if (draining && sockets.empty() && httpSessions.empty()) drainTimer.cancel();
    }

    ServerOptions options;
    RoomStore& store;
    Metrics metrics;
    RoomHub hub;
    std::optional<StaticFiles> page;
    // Before the io_context: a session that its destruction frees lets go of its address slot in here.
    std::map<asio::ip::address, int> connectionsByAddress;
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::signal_set signals{ioc, SIGTERM, SIGINT};
    asio::steady_timer roomTimer{ioc}, sweepTimer{ioc}, pruneTimer{ioc}, drainTimer{ioc};
    std::map<asio::ip::address, TokenBucket> joinsByAddress;
    std::map<DeviceId, std::weak_ptr<WsSession>> sockets;
    std::map<std::uint64_t, std::weak_ptr<HttpSession>> httpSessions;
    std::uint64_t nextId = 1;
    bool draining = false;
    int watchId = 0;
    bool rearmQueued = false;
};

// ---- WebSocket: one device ----

class WsSession final : public Device, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(Server::Impl& impl, DeviceId id, beast::tcp_stream stream, std::shared_ptr<void> slot,
              asio::ip::address address)
        : impl_(impl),
          id_(id),
          ws_(std::move(stream)),
          slot_(std::move(slot)),
          address_(address),
          frames_(impl.options.framesPerSecond / impl.options.paceScale,
                  impl.options.framesPerSecond * kFrameBurstSeconds, Server::Impl::steadyMs()),
          helloTimer_(impl.ioc) {}

    void start(http::request<http::empty_body> request) {
        beast::get_lowest_layer(ws_).expires_never();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::send_buffer_size(kSocketSendBuffer),
                                                         ignored);
        websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeout.handshake_timeout = milliseconds(static_cast<std::int64_t>(impl_.options.helloTimeoutSeconds * 1000));
        timeout.idle_timeout = kIdleTimeout;  // with pings: a device whose network vanished is let go
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(MAX_FRAME_BYTES);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
    }

    void send(std::string frame) override {
        if (closing_) return;
        if (queue_.size() >= kMaxQueuedFrames || queuedBytes_ + frame.size() > kMaxQueuedBytes) {
            ++impl_.metrics.slowClientsDroppedTotal;
            logLine("a connection that does not read is dropped");
            drop();
            return;
        }
        queuedBytes_ += frame.size();
        queue_.push_back(std::move(frame));
        if (!writing_) writeNext();
    }

    void end() override { closeWith(websocket::close_code::normal); }

    /// The server drains: the seat's grace starts now (stored), and the device hears 1012 to reconnect and resume.
    void goAway() {
        impl_.hub.disconnect(id_, impl_.roomNow());
        closeWith(websocket::close_code::service_restart);
    }

    /// The TCP connection closed at once, queued frames and all.
    void drop() {
        closing_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void onAccept(beast::error_code ec) {
        if (ec) return finish();
        accepted_ = true;
        ++impl_.metrics.connections;
        ++impl_.metrics.connectionsTotal;
        impl_.hub.connect(id_, *this);
        helloTimer_.expires_after(milliseconds(static_cast<std::int64_t>(impl_.options.helloTimeoutSeconds * 1000)));
        helloTimer_.async_wait([self = shared_from_this()](beast::error_code e) {
            if (!e && !self->greeted_) self->closeWith(websocket::close_code::policy_error);
        });
        read();
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        // Too large (1009) and bad UTF-8 in a text frame (1007): Beast has failed the connection with its close
        // code, as RFC 6455 asks.
        if (ec) return finish();
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        onFrame(text, !ws_.got_text());
        if (!closing_) read();
    }

    void onFrame(const std::string& text, bool binary) {
        const SteadyTime arrived = std::chrono::steady_clock::now();
        ++impl_.metrics.framesTotal;
        if (!frames_.take(Server::Impl::steadyMs())) return refuseLimited("too many frames; slow down");
        const ParsedMessage parsed = parseClientMessage(text, binary);
        if (!parsed.ok()) {
            refuse(parsed.error, parsed.reason);
            // A hello of another version: the device tells its player to update; nothing more to say.
            if (parsed.error == ErrorCode::VERSION) closeWith(websocket::close_code::normal);
            return;
        }
        const ClientMessage& message = parsed.message;
        if (!greeted_) {
            if (message.type == MessageType::HELLO && message.version == PROTOCOL_VERSION) {
                greeted_ = true;
                refusedInARow_ = 0;
                helloTimer_.cancel();
                return send(writeWelcome());
            }
            const bool otherVersion = message.type == MessageType::HELLO;
            refuse(ErrorCode::VERSION, otherVersion ? "this server speaks version 1" : "hello first");
            if (otherVersion) closeWith(websocket::close_code::normal);
            return;
        }
        if (message.type == MessageType::JOIN && !impl_.joinAllowed(address_)) {
            return refuseLimited("too many join attempts from this address");
        }
        refusedInARow_ = 0;
        impl_.hub.intent(id_, message, impl_.roomNow(), arrived);
        impl_.armRoomTimerSoon();
    }

    void refuse(ErrorCode code, const std::string& reason) {
        ++impl_.metrics.refusalsTotal[errorName(code)];
        if (++refusedInARow_ > kRefusedInARowBeforeClose) return closeWith(websocket::close_code::policy_error);
        send(writeError(code, reason));
    }

    void refuseLimited(const std::string& reason) {
        ++impl_.metrics.rateLimitedTotal;
        refuse(ErrorCode::RATE_LIMITED, reason);
    }

    void writeNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec) {
        writing_ = false;
        if (ec) {
            drop();
            return finish();
        }
        queuedBytes_ -= queue_.front().size();
        queue_.pop_front();
        if (!queue_.empty()) return writeNext();
        if (closeCode_) closeNow();
    }

    /// Closes with `code` once the queued frames are written; reading stops at once.
    void closeWith(websocket::close_code code) {
        if (closeCode_ || finished_) return;
        closeCode_ = code;
        closing_ = true;
        if (!writing_) closeNow();
    }

    void closeNow() {
        ws_.async_close(*closeCode_, [self = shared_from_this()](beast::error_code) {
            self->drop();
            self->finish();
        });
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        closing_ = true;
        helloTimer_.cancel();
        impl_.hub.disconnect(id_, impl_.roomNow());
        impl_.sockets.erase(id_);
        if (accepted_) --impl_.metrics.connections;
        impl_.armRoomTimerSoon();
        impl_.drainedYet();
    }

    Server::Impl& impl_;
    DeviceId id_;
    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<void> slot_;
    asio::ip::address address_;
    TokenBucket frames_;
    asio::steady_timer helloTimer_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    std::optional<websocket::close_code> closeCode_;
    int refusedInARow_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool greeted_ = false;
    bool accepted_ = false;
};

// ---- HTTP: the page, health and metrics, and the way into the WebSocket ----

class HttpSession final : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& impl, std::uint64_t id, tcp::socket socket, std::shared_ptr<void> slot,
                asio::ip::address address)
        : impl_(impl), id_(id), stream_(std::move(socket)), slot_(std::move(slot)), address_(address) {}

    void start() { read(); }
    void stop() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        stream_.expires_after(milliseconds(static_cast<std::int64_t>(impl_.options.helloTimeoutSeconds * 1000)));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) return done();
        http::request<http::empty_body> request = parser_->release();
        if (websocket::is_upgrade(request)) return upgrade(std::move(request));
        respond(request);
    }

    void upgrade(http::request<http::empty_body> request) {
        const std::string_view target(request.target().data(), request.target().size());
        if (target.substr(0, target.find('?')) != "/ws")
            return reply(request, http::status::not_found, "no such room\n");
        if (impl_.draining) return reply(request, http::status::service_unavailable, "restarting\n");
        if (!impl_.originAllowed(request)) {
            ++impl_.metrics.connectionsRefused;
            return reply(request, http::status::forbidden, "origin not allowed\n");
        }
        const DeviceId id = impl_.nextId++;
        auto session = std::make_shared<WsSession>(impl_, id, std::move(stream_), std::move(slot_), address_);
        impl_.sockets[id] = session;
        impl_.httpSessions.erase(id_);
        session->start(std::move(request));
    }

    void respond(const http::request<http::empty_body>& request) {
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return reply(request, http::status::method_not_allowed, "GET only\n");
        }
        const std::string_view target(request.target().data(), request.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        if (path == "/healthz") {
            const bool up = impl_.store.healthy();
            return reply(request, up ? http::status::ok : http::status::service_unavailable,
                         up ? "ok\n" : "store unavailable\n");
        }
        if (path == "/metrics") {
            return reply(request, http::status::ok, impl_.metrics.render(impl_.store.healthy()),
                         "text/plain; version=0.0.4; charset=utf-8");
        }
        if (path == "/ws") return reply(request, http::status::upgrade_required, "WebSocket only\n");
        const std::optional<std::filesystem::path> file = impl_.page ? impl_.page->resolve(target) : std::nullopt;
        if (!file) return reply(request, http::status::not_found, "not found\n");
        sendFile(request, *file);
    }

    void sendFile(const http::request<http::empty_body>& request, const std::filesystem::path& file) {
        http::file_body::value_type body;
        beast::error_code ec;
        body.open(file.c_str(), beast::file_mode::scan, ec);
        if (ec) return reply(request, http::status::not_found, "not found\n");
        const std::uint64_t size = body.size();
        const auto headers = [&](auto& response) {
            response.set(http::field::content_type, StaticFiles::mimeType(file));
            response.set(http::field::cache_control, "no-cache");
            response.set("X-Content-Type-Options", "nosniff");
            response.content_length(size);
        };
        if (request.method() == http::verb::head) {
            auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, request.version());
            headers(*response);
            return write(response, request.keep_alive());
        }
        auto response = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, request.version()));
        headers(*response);
        write(response, request.keep_alive());
    }

    void reply(const http::request<http::empty_body>& request, http::status status, std::string text,
               const char* type = "text/plain; charset=utf-8") {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        response->set("X-Content-Type-Options", "nosniff");
        response->body() = request.method() == http::verb::head ? std::string() : std::move(text);
        response->prepare_payload();
        write(response, request.keep_alive());
    }

    template <class Response>
    void write(std::shared_ptr<Response> response, bool keepAlive) {
        keepAlive = keepAlive && !impl_.draining;
        response->keep_alive(keepAlive);
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                              if (ec || !keepAlive) return self->done();
                              self->read();
                          });
    }

    void done() {
        stop();
        impl_.httpSessions.erase(id_);
        impl_.drainedYet();
    }

    Server::Impl& impl_;
    std::uint64_t id_;
    beast::tcp_stream stream_;
    std::shared_ptr<void> slot_;
    asio::ip::address address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

// ---- The server ----

void Server::Impl::accept() {
    acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void Server::Impl::onAccept(beast::error_code ec, tcp::socket socket) {
    if (draining) return;
    if (!ec) {
        beast::error_code peerError;
        const asio::ip::address address = socket.remote_endpoint(peerError).address();
        if (peerError || connectionsByAddress[address] >= options.maxConnectionsPerAddress) {
            ++metrics.connectionsRefused;
            socket.close(peerError);
        } else {
            const std::uint64_t id = nextId++;
            auto session = std::make_shared<HttpSession>(*this, id, std::move(socket), takeSlot(address), address);
            httpSessions[id] = session;
            session->start();
        }
    }
    accept();
}

std::shared_ptr<void> Server::Impl::takeSlot(const asio::ip::address& address) {
    ++connectionsByAddress[address];
    return std::shared_ptr<void>(nullptr, [this, address](void*) {
        if (--connectionsByAddress[address] <= 0) connectionsByAddress.erase(address);
    });
}

bool Server::Impl::joinAllowed(const asio::ip::address& address) {
    const std::int64_t now = steadyMs();
    const double rate = options.joinsPerSecond;
    auto [bucket, added] = joinsByAddress.try_emplace(address, rate, std::max(kJoinBurst, rate), now);
    return bucket->second.take(now);
}

bool Server::Impl::originAllowed(const http::request<http::empty_body>& request) const {
    const auto found = request.find(http::field::origin);
    // No Origin: not a browser (the desktop host, a test client). The check is against pages of other sites
    // opening a visitor's browser onto this server; a program can say any Origin it likes anyway.
    if (found == request.end()) return true;
    const std::string_view origin(found->value().data(), found->value().size());
    if (!options.origins.empty()) {
        return std::any_of(options.origins.begin(), options.origins.end(),
                           [origin](const std::string& allowed) { return equalsNoCase(allowed, origin); });
    }
    const std::size_t scheme = origin.find("://");
    const std::string_view host(request[http::field::host].data(), request[http::field::host].size());
    return scheme != std::string_view::npos && !host.empty() && equalsNoCase(origin.substr(scheme + 3), host);
}

void Server::Impl::armRoomTimer(bool afterTick) {
    if (draining) return;
    const std::optional<TimeMs> next = hub.nextDeadline();
    if (!next) {
        roomTimer.cancel();
        return;
    }
    const TimeMs now = roomNow();
    const milliseconds delay = *next > now ? realDelay(*next - now) + milliseconds(1)
                               : afterTick ? kRetryAfterFailure
                                           : milliseconds(0);
    roomTimer.expires_after(delay);
    roomTimer.async_wait([this](beast::error_code ec) {
        if (ec || draining) return;
        hub.tick(roomNow());
        armRoomTimer(true);
    });
}

void Server::Impl::armSweep() {
    hub.sweep(roomNow());
    sweepTimer.expires_after(std::max(realDelay(3600 * 1000), milliseconds(1000)));
    sweepTimer.async_wait([this](beast::error_code ec) {
        if (!ec && !draining) armSweep();
    });
}

void Server::Impl::armPrune() {
    pruneTimer.expires_after(kAddressPruneEvery);
    pruneTimer.async_wait([this](beast::error_code ec) {
        if (ec || draining) return;
        const std::int64_t now = steadyMs();
        for (auto it = joinsByAddress.begin(); it != joinsByAddress.end();) {
            it = it->second.full(now) ? joinsByAddress.erase(it) : std::next(it);
        }
        armPrune();
    });
}

void Server::Impl::drain() {
    draining = true;
    logLine("draining: no new connections, every device told to reconnect");
    beast::error_code ignored;
    acceptor.close(ignored);
    roomTimer.cancel();
    sweepTimer.cancel();
    pruneTimer.cancel();
    signals.cancel();
    // Every change the rooms accepted is stored already (each before its broadcast); what is left is to tell.
    const auto sessions = sockets;
    for (const auto& [id, weak] : sessions) {
        if (const auto session = weak.lock()) session->goAway();
    }
    const auto pending = httpSessions;
    for (const auto& [id, weak] : pending) {
        if (const auto session = weak.lock()) session->stop();
    }
    drainTimer.expires_after(kDrainGrace);
    drainTimer.async_wait([this](beast::error_code) {
        const auto left = sockets;
        for (const auto& [id, weak] : left) {
            if (const auto session = weak.lock()) session->drop();
        }
    });
    drainedYet();
}

Server::Server(ServerOptions options, RoomStore& store) : impl_(std::make_unique<Impl>(std::move(options), store)) {}

Server::~Server() = default;

bool Server::listen(std::string& error) {
    Impl& s = *impl_;
    if (!s.options.pageDir.empty()) {
        s.page = StaticFiles::open(s.options.pageDir, error);
        if (!s.page) return false;
    }
    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(s.options.host, ec);
    if (ec) {
        error = s.options.host + ": not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, s.options.port);
    if (s.acceptor.open(endpoint.protocol(), ec) || s.acceptor.set_option(asio::socket_base::reuse_address(true), ec) ||
        s.acceptor.bind(endpoint, ec) || s.acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
        error = s.options.host + ":" + std::to_string(s.options.port) + ": " + ec.message();
        return false;
    }
    return true;
}

std::uint16_t Server::port() const {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

int Server::run() {
    Impl& s = *impl_;
    s.signals.async_wait([&s](beast::error_code ec, int) {
        if (!ec) s.drain();
    });
    s.accept();
    s.armSweep();
    s.armPrune();
    s.armRoomTimer();
    s.ioc.run();
    logLine("drained: every accepted change is stored");
    return 0;
}

}  // namespace LudoServer
