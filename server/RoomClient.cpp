/*
 * Makes asynchronous Beast and Asio operations look blocking: each call starts an operation on a
 * private io_context, then runs that context on the caller's own thread until a handler reports
 * the end or the time is up. Handlers therefore run only inside a call, and between calls nothing
 * moves. A WebSocket client keeps its stream, its queue of arrived frames and its closed state in
 * one Impl, which send and receive share. A plain HTTP request builds its own context and socket
 * and leaves nothing behind.
 */
#include "server/RoomClient.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace LudoClient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

/// Runs the context until `done` or the time is up; then whatever is still pending is cancelled and finished.
template <class Done>
bool runUntil(asio::io_context& ioc, milliseconds timeout, tcp::socket& socket, Done done) {
    // The deadline is fixed once, so unrelated handlers, such as a read completing during a write,
    // do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A context that ran out of work stays stopped, and running it again would return 0 at once
    // without this restart.
    ioc.restart();
    while (!done() && ioc.run_one_until(deadline) > 0) {}
    if (done()) return true;
    beast::error_code ignored;
    socket.cancel(ignored);
    ioc.restart();
    // Handlers hold references to the caller's locals, so they must all have run before this
    // returns. A cancelled one reports too, which can make `done` true after a timeout: callers
    // test the error code as well.
    ioc.run();
    return done();
}

}  // namespace

struct WsClient::Impl {
    asio::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    // The stream allows one outstanding read at a time; this flag keeps startRead from issuing a
    // second.
    bool reading = false;
    bool closed = false;
    int closeCode = 0;

    tcp::socket& socket() { return beast::get_lowest_layer(ws).socket(); }

    void startRead() {
        if (reading || closed) return;
        reading = true;
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            reading = false;
            if (ec) {
                closed = true;
                // Holds the code of a received close frame, and stays 0 when the connection ended
                // without one.
                closeCode = ws.reason().code;
                return;
            }
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            // Reads append to the buffer, so it is emptied or the next frame would start with this
            // one.
            buffer.consume(buffer.size());
        });
    }
};

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WsClient::~WsClient() {
    if (impl_) drop();
}

std::unique_ptr<WsClient> WsClient::connect(const Endpoint& endpoint, const Options& options, milliseconds timeout,
                                            std::string& error) {
    auto impl = std::make_unique<Impl>();
    beast::error_code ec;
    // Parses a numeric address only: no name is looked up, so "localhost" ends as "bad address".
    const tcp::endpoint to(asio::ip::make_address(endpoint.host, ec), endpoint.port);
    if (ec) {
        error = "bad address";
        return nullptr;
    }
    tcp::socket& socket = impl->socket();
    socket.open(to.protocol(), ec);
    // Set between open and connect because TCP settles its window scaling while connecting.
    if (options.receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(options.receiveBuffer), ec);
    bool finished = false;
    beast::error_code result;
    socket.async_connect(to, [&](beast::error_code e) {
        result = e;
        finished = true;
    });
    if (!runUntil(impl->ioc, timeout, socket, [&] { return finished; }) || result) {
        error = "connect: " + (result ? result.message() : std::string("timed out"));
        return nullptr;
    }
    if (!options.origin.empty()) {
        impl->ws.set_option(websocket::stream_base::decorator(
            [origin = options.origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
    }
    // A message over 1,048,576 bytes fails the read, which marks the connection closed.
    impl->ws.read_message_max(1 << 20);
    websocket::response_type response;
    finished = false;
    impl->ws.async_handshake(response, endpoint.host + ":" + std::to_string(endpoint.port), options.target,
                             [&](beast::error_code e) {
                                 result = e;
                                 finished = true;
                             });
    // The handshake gets the whole timeout afresh: with 5000 ms, connecting and upgrading may take
    // about 10 seconds together.
    if (!runUntil(impl->ioc, timeout, socket, [&] { return finished; }) || result) {
        error = "handshake: " + (response.result_int() != 0 ? std::to_string(response.result_int())
                                                            : (result ? result.message() : "timed out"));
        return nullptr;
    }
    return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

bool WsClient::send(std::string_view frame, bool binary, milliseconds timeout) {
    Impl& s = *impl_;
    if (s.closed) return false;
    s.ws.binary(binary);
    bool finished = false;
    beast::error_code result;
    // The frame is not copied; it stays valid because runUntil returns only after this handler has
    // run.
    s.ws.async_write(asio::buffer(frame.data(), frame.size()), [&](beast::error_code e, std::size_t) {
        result = e;
        finished = true;
    });
    // A read may be pending beside the write: what it brings waits in the inbox.
    const bool done = runUntil(s.ioc, timeout, s.socket(), [&] { return finished; });
    return done && !result;
}

std::optional<std::string> WsClient::receive(milliseconds timeout) {
    Impl& s = *impl_;
    // Queued frames are handed out first, even after the connection has closed.
    if (s.inbox.empty()) {
        s.startRead();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        s.ioc.restart();
        // Unlike runUntil, a timeout here cancels nothing: the read stays pending and a later
        // receive picks up its frame.
        while (s.inbox.empty() && !s.closed && s.ioc.run_one_until(deadline) > 0) {}
    }
    if (s.inbox.empty()) return std::nullopt;
    std::string frame = std::move(s.inbox.front());
    s.inbox.pop_front();
    return frame;
}

bool WsClient::closed() const { return impl_->closed; }

int WsClient::closeCode() const { return impl_->closeCode; }

void WsClient::drop() {
    Impl& s = *impl_;
    beast::error_code ignored;
    s.socket().close(ignored);
    // Whatever was pending finishes (aborted) before the stream goes.
    s.ioc.restart();
    s.ioc.run();
    // Set here too, since without a pending read no handler would have done it.
    s.closed = true;
}

std::optional<HttpAnswer> httpGet(const Endpoint& endpoint, const std::string& target, milliseconds timeout,
                                  std::string& error, const std::string& method) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    beast::error_code ec;
    const tcp::endpoint to(asio::ip::make_address(endpoint.host, ec), endpoint.port);
    if (ec) {
        error = "bad address";
        return std::nullopt;
    }
    http::request<http::empty_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, endpoint.host + ":" + std::to_string(endpoint.port));
    request.keep_alive(false);
    http::response_parser<http::string_body> parser;
    parser.skip(request.method() == http::verb::head);  // a HEAD's answer says a length but has no body
    beast::flat_buffer buffer;
    bool finished = false;
    beast::error_code result;
    // Connect, write and read are chained, and `finished` is set only by the last step or the
    // first failure, so one timeout covers all three.
    socket.async_connect(to, [&](beast::error_code e) {
        if (e) {
            result = e;
            finished = true;
            return;
        }
        http::async_write(socket, request, [&](beast::error_code we, std::size_t) {
            if (we) {
                result = we;
                finished = true;
                return;
            }
            http::async_read(socket, buffer, parser, [&](beast::error_code re, std::size_t) {
                result = re;
                finished = true;
            });
        });
    });
    if (!runUntil(ioc, timeout, socket, [&] { return finished; }) || result) {
        error = result ? result.message() : "timed out";
        return std::nullopt;
    }
    // Any status the server answers with, a 404 included, is a result; only transport and parse
    // failures become `error`.
    const http::response<http::string_body>& response = parser.get();
    return HttpAnswer{static_cast<int>(response.result_int()), std::string(response[http::field::content_type]),
                      response.body()};
}

}  // namespace LudoClient
