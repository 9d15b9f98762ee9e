// What the page's address asks for: "?lang=zh&host=banner:1,notch:1&seed=7&insets=47,0,34,0&virtual-time&driver",
// and for rooms "?server=wss://example.org/ws,https://other.example.org&room=ABC234".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "stage/app/application.h"
#include "stage/base/geometry.h"

namespace web {

struct PageOptions {
    std::optional<stage::Language> language;  // unset: the browser's (navigator.language)
    host::HostSettings host;
    std::optional<unsigned> seed;
    /// The device's safe-area insets in CSS pixels (top, right, bottom, left), in place of the page's own
    /// env(safe-area-inset-*): a notch for a browser that has none (tests).
    std::optional<stage::EdgeInsets> insets;
    bool virtualTime = false;  // frames advance only through the driver's `advance`
    bool driver = false;       // window.ludo.driver(line)
    /// The room servers' WebSocket URLs, in the order given; empty: the page's own server.
    std::vector<std::string> servers;
    /// The room an invite link opens, upper case.
    std::optional<std::string> room;
    /// One line per parameter that was not understood (it is ignored, the rest applies).
    std::vector<std::string> problems;
};

/// Parses a location's query ("?..." or without the '?'); percent-escapes and '+' are decoded.
PageOptions parsePageOptions(const std::string& query);

/// One `?server=` entry as a WebSocket URL: ws:// and wss:// as given, http(s)://HOST[/...] as ws(s)://HOST/ws
/// (the room server serves its page and its socket on one port); nothing when it is neither.
std::optional<std::string> serverUrl(const std::string& text);

/// The servers rooms try: the address's (`given`), else the page's own (`protocol` and `host` as the location's,
/// "https:" and "example.org:8443"); none for a page opened from a file.
std::vector<std::string> roomServers(const std::vector<std::string>& given, const std::string& protocol,
                                     const std::string& host);

/// A room code as the server reads it (6 characters of its alphabet, lower case as upper); nothing when it is not.
std::optional<std::string> roomCode(const std::string& text);

}  // namespace web
