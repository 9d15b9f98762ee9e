/*
 * Reads the query in layers: it is cut at '&', each piece at its first '=', and only then are name
 * and value decoded, so an escaped separator stays part of the text. Each known name checks its
 * own value, and whatever it refuses becomes a line in `problems` while the loop goes on to the
 * next piece. The functions for server addresses and room codes keep no state and depend only on
 * their arguments. `roomServers` comes after parsing: it chooses between the servers named in the
 * query and the one behind the page.
 */
#include "web/page_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace web {

namespace {

// Gives -1 for anything but a hex digit, which `decode` uses to tell an escape from a plain
// percent sign.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An incomplete or malformed escape is kept as it stands: "%41+b" becomes "A b", while "100%" and
// "%zz" come out unchanged.
std::string decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            // Skips the two digits; the loop's own step then passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Gives one part more than there are separators, empty ones included: "a,,b" is "a", "" and "b",
// and an empty text is one empty part. Callers skip the empty parts or, as for insets, count them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string lower(std::string text) {
    // The cast matters: `tolower` is undefined for a negative `char`, which a byte above 127 can
    // be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Upper case only, without 0, 1, I, L and O; `roomCode` raises each letter before it looks here.
constexpr const char* kRoomAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kRoomCodeLength = 6;

}  // namespace

// The scheme is compared in lower case. For http and https only the host and port survive: host
// `h:8443` with path `/play` under https gives `h:8443` with path `/ws` under wss. For ws and wss
// everything after the scheme is kept.
std::optional<std::string> serverUrl(const std::string& text) {
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const std::string name = lower(text.substr(0, scheme));
    const std::string rest = text.substr(scheme + 3);
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    // A URL with a space or a control character in it is a typing slip, not an address.
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
    // `plain` compares unsigned values, so bytes of non-ASCII text count as above a space and
    // pass.
    if (host.empty() || !plain) return std::nullopt;
    if (name == "ws" || name == "wss") return name + "://" + rest;
    if (name == "http") return "ws://" + host + "/ws";
    if (name == "https") return "wss://" + host + "/ws";
    return std::nullopt;
}

std::vector<std::string> roomServers(const std::vector<std::string>& given, const std::string& protocol,
                                     const std::string& host) {
    // Servers from the address replace the page's own; it is not added behind them as a fallback.
    if (!given.empty()) return given;
    // The server that served the page also answers on /ws; a page from a file has none.
    if (host.empty() || (protocol != "http:" && protocol != "https:")) return {};
    return {(protocol == "https:" ? "wss://" : "ws://") + host + "/ws"};
}

std::optional<std::string> roomCode(const std::string& text) {
    if (text.size() != kRoomCodeLength) return std::nullopt;
    std::string code;
    for (const char c : text) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // `strchr` also finds the terminating zero, so without the first test a zero character
        // would count as part of the alphabet.
        if (upper == '\0' || std::strchr(kRoomAlphabet, upper) == nullptr) return std::nullopt;
        code += upper;
    }
    return code;
}

PageOptions parsePageOptions(const std::string& query) {
    PageOptions o;
    const std::string q = !query.empty() && query[0] == '?' ? query.substr(1) : query;
    if (q.empty()) return o;
    for (const std::string& pair : split(q, '&')) {
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // Decoding comes after both cuts, so "%26" in a value gives '&' without starting a new
        // parameter. With no '=', `eq` is `npos` and the name is the whole piece.
        const std::string name = decode(pair.substr(0, eq));
        const bool hasValue = eq != std::string::npos;
        // Without the `hasValue` test, `npos + 1` would wrap to 0 and the name would be read as
        // its own value.
        const std::string value = hasValue ? decode(pair.substr(eq + 1)) : std::string();
        if (name == "lang") {
            if (value == "en") {
                o.language = stage::Language::English;
            } else if (value == "zh") {
                o.language = stage::Language::Chinese;
            } else {
                o.problems.push_back("lang takes en or zh (got \"" + value + "\")");
            }
        } else if (name == "host") {
            // "banner:1,notch:1,age:12+": the desktop's --host KEY=VALUE, several at once.
            for (const std::string& setting : split(value, ',')) {
                if (setting.empty()) continue;
                std::string keyValue = setting;
                // Only the first colon is the separator; later ones stay in the value.
                if (const auto colon = keyValue.find(':'); colon != std::string::npos) keyValue[colon] = '=';
                std::string error;
                if (!host::applyHostSetting(o.host, keyValue, error)) o.problems.push_back("host: " + error);
            }
        } else if (name == "seed") {
            // `strtoul` reports overflow through `errno` but does not clear it on success, so an
            // older error would otherwise refuse a good seed.
            errno = 0;
            char* end = nullptr;
            const unsigned long seed = std::strtoul(value.c_str(), &end, 10);
            // The first character must be a digit because `strtoul` itself takes leading blanks
            // and signs, and would turn "-1" into a large number. The upper limit matters where
            // `unsigned long` is wider than 32 bits.
            if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno != 0 ||
                seed > 0xffffffffUL) {
                o.problems.push_back("seed takes a whole number from 0 to 4294967295 (got \"" + value + "\")");
            } else {
                o.seed = static_cast<unsigned>(seed);
            }
        } else if (name == "insets") {
            // "47,0,34,0": top, right, bottom, left, as CSS's own order.
            const std::vector<std::string> parts = split(value, ',');
            float v[4] = {};
            bool ok = parts.size() == 4;
            for (std::size_t i = 0; ok && i < 4; ++i) {
                char* end = nullptr;
                errno = 0;
                v[i] = std::strtof(parts[i].c_str(), &end);
                // The range test also refuses "nan", for which both comparisons are false, and
                // "inf", which is over the limit.
                ok = !parts[i].empty() && *end == '\0' && errno == 0 && v[i] >= 0 && v[i] <= 10000;
            }
            if (ok) {
                // "47,0,34,0" gives top 47, right 0, bottom 34 and left 0.
                o.insets = stage::EdgeInsets{.left = v[3], .right = v[1], .top = v[0], .bottom = v[2]};
            } else {
                o.problems.push_back("insets takes four CSS pixel lengths, top,right,bottom,left (got \"" + value +
                                     "\")");
            }
        } else if (name == "virtual-time" || name == "driver") {
            // The bare name, "name=" and "name=1" all switch the flag on; 0 is accepted and writes
            // nothing.
            bool& flag = name == "driver" ? o.driver : o.virtualTime;
            if (!hasValue || value.empty() || value == "1") {
                flag = true;
            } else if (value != "0") {
                o.problems.push_back(name + " takes no value, 1 or 0 (got \"" + value + "\")");
            }
        } else if (name == "server") {
            // "wss://a.example.org/ws,https://b.example.org": tried in turn; a mistyped one is left out.
            for (const std::string& entry : split(value, ',')) {
                if (entry.empty()) continue;
                if (const std::optional<std::string> url = serverUrl(entry)) {
                    // Appends, so repeated `server` parameters add up in their order, whereas a
                    // later `lang` or `seed` replaces the earlier one.
                    o.servers.push_back(*url);
                } else {
                    o.problems.push_back("server takes ws://, wss://, http:// or https:// addresses (got \"" + entry +
                                         "\")");
                }
            }
        } else if (name == "room") {
            if (const std::optional<std::string> code = roomCode(value)) {
                o.room = code;
            } else {
                o.problems.push_back("room takes a room code of 6 letters and digits (got \"" + value + "\")");
            }
        } else {
            o.problems.push_back("unknown parameter \"" + name +
                                 "\" (lang, host, seed, insets, virtual-time, driver, server, room)");
        }
    }
    return o;
}

}  // namespace web
