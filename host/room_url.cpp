#include "host/room_url.h"

// Boost.URL without its compiled library: its sources come in here, once for the program.
#include <boost/url.hpp>
#include <boost/url/src.hpp>

namespace host {

namespace urls = boost::urls;

namespace {

std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 80;
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

// 1 to 65535 in decimal digits; the URL parser takes any run of digits.
bool validPort(const std::string& port) {
    // The five-character cap also keeps std::stoi from overflowing. A leading zero is refused, so
    // "0" and "080" fail here, while "65536" passes these checks and fails the final comparison.
    if (port.empty() || port.size() > 5 || port[0] == '0') return false;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoi(port) <= 65535;
}

// The parts every room server URL shares: an absolute URL with a host, no user, no fragment.
std::optional<urls::url_view> parseServer(const std::string& text, std::string& error) {
    // The parsed view points into `text` and copies nothing, so the caller's string must outlive
    // the returned url_view.
    const auto parsed = urls::parse_uri(text);
    if (!parsed) {
        error = quoted(text) + " is not a URL";
        return std::nullopt;
    }
    const urls::url_view url = *parsed;
    if (!url.has_authority() || url.encoded_host().empty()) {
        error = quoted(text) + " names no host";
    } else if (url.has_userinfo()) {
        error = quoted(text) + ": a room server takes no user name";
    } else if (url.has_fragment()) {
        error = quoted(text) + ": a room server's URL has no #fragment";
    } else if (url.has_port() && !validPort(url.port())) {
        error = quoted(text) + ": the port must be 1 to 65535";
    }
    // A non-empty `error` is what rejects the URL, so callers must pass the string in empty; text
    // left from an earlier call would refuse a good address.
    if (!error.empty()) return std::nullopt;
    return url;
}

std::string defaultPort(urls::scheme scheme) {
    return scheme == urls::scheme::wss || scheme == urls::scheme::https ? "443" : "80";
}

std::string authority(const urls::url_view& url) {
    return std::string(url.encoded_host()) + ":" +
           (url.has_port() ? std::string(url.port()) : defaultPort(url.scheme_id()));
}

}  // namespace

std::optional<WsAddress> parseWsUrl(const std::string& text, std::string& error) {
    const std::optional<urls::url_view> url = parseServer(text, error);
    if (!url) return std::nullopt;
    const urls::scheme scheme = url->scheme_id();
    if (scheme != urls::scheme::ws && scheme != urls::scheme::wss) {
        error = quoted(text) + " is no ws:// or wss:// URL";
        return std::nullopt;
    }
    WsAddress address;
    address.secure = scheme == urls::scheme::wss;
    address.host = url->host_address();
    address.port = url->has_port() ? std::string(url->port()) : defaultPort(scheme);
    address.hostHeader = authority(*url);
    address.target = std::string(url->encoded_path());
    if (address.target.empty()) address.target = "/";
    if (url->has_query()) address.target += "?" + std::string(url->encoded_query());
    return address;
}

std::string roomServerUrl(const std::string& text, std::string& error) {
    const std::optional<urls::url_view> url = parseServer(text, error);
    if (!url) return {};
    const urls::scheme scheme = url->scheme_id();
    if (scheme == urls::scheme::wss || scheme == urls::scheme::https) {
        error = quoted(text) + ": this build speaks no TLS; give the server's ws:// or http:// address";
        return {};
    }
    if (scheme != urls::scheme::ws && scheme != urls::scheme::http) {
        error = quoted(text) + " is neither a ws:// nor an http:// URL";
        return {};
    }
    if (url->has_query()) {
        error = quoted(text) + ": a room server's URL has no ?query";
        return {};
    }
    std::string path(url->encoded_path());
    if (scheme == urls::scheme::http) {
        // The page's address: its WebSocket is "ws" in the page's folder.
        const std::string page = "index.html";
        if (path.size() >= page.size() && path.compare(path.size() - page.size(), page.size(), page) == 0) {
            path.resize(path.size() - page.size());
        }
        if (path.empty() || path.back() != '/') path += '/';
        path += "ws";
    } else if (path.empty() || path == "/") {
        path = "/ws";
    }
    return "ws://" + authority(*url) + path;
}

std::string roomInviteLink(const std::string& wsUrl, const std::string& code) {
    std::string error;
    const std::optional<urls::url_view> url = parseServer(wsUrl, error);
    if (!url || (url->scheme_id() != urls::scheme::ws && url->scheme_id() != urls::scheme::wss)) return {};
    std::string folder(url->encoded_path());
    // Cuts the last path segment together with its slash, since the link adds its own: "/ludo/ws"
    // leaves "/ludo", and "/ws" or an empty path leaves nothing. Any query of `wsUrl` is dropped,
    // and `code` is appended without escaping.
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    return (url->scheme_id() == urls::scheme::wss ? "https://" : "http://") + authority(*url) + folder +
           "/index.html?room=" + code;
}

}  // namespace host
