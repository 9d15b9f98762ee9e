// The room server's addresses as the desktop takes them: a WebSocket URL for the transport, the `--server` option's
// forms turned into one, and the page's invite link beside a server.
#pragma once

#include <optional>
#include <string>

namespace host {

/// Where a WebSocket URL points, ready for a connection.
struct WsAddress {
    bool secure = false;     // wss://
    std::string host;        // for the resolver: a name or an address, without brackets
    std::string port;        // "80" when the URL names none
    std::string hostHeader;  // as the Host header carries it: "host:port", brackets kept
    std::string target;      // path and query, "/" at least
};

/// `url` (ws:// or wss://, any case) read as an address; nothing with `error` set when it is not one.
std::optional<WsAddress> parseWsUrl(const std::string& url, std::string& error);

/// A room server as a player names it: "ws://HOST[:PORT][/PATH]" as it stands ("/ws" when it has no path), or the
/// page's "http://HOST[:PORT][/PATH/]" (its WebSocket beside the page: "ws://HOST:PORT/PATH/ws"). The WebSocket
/// URL, or empty with `error` set (wss:// and https:// too: this build speaks no TLS).
std::string roomServerUrl(const std::string& text, std::string& error);

/// The page's link into room `code` beside the server at `wsUrl` ("ws://h:p/ws" gives
/// "http://h:p/index.html?room=CODE"); empty when `wsUrl` is no WebSocket URL.
std::string roomInviteLink(const std::string& wsUrl, const std::string& code);

}  // namespace host
