/*
 * Turns the program's arguments into a ParsedOptions and builds the help text, both from the one
 * table kOptions. parseOptions splits each argument into a name and a value, finds the row, and
 * lets the row's function check the value and store it in Options. The shared error string steers
 * the parse: it starts empty, and the first function to fill it ends the loop. Options set before
 * the failure stay in the result, so a caller has to look at the error first. usageText walks the
 * same rows, so a new option needs only a new row to be both accepted and listed.
 */
#include "desktop/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/driver.h"
#include "host/room_url.h"

namespace desktop {

namespace {

constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = 8192;

// Plain decimal digits only. The test of the first character refuses what strtol would let
// through, a sign or leading spaces, and the end pointer refuses anything after the digits. The
// upper bound also keeps the cast to int in range; `out` is written only on success.
bool parseInt(const std::string& text, int& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > kMaxWindowSide * 2) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits at the first 'x', so a second one lands in the height and fails there: "450x800x2" gives
// 450 and "800x2". A side such as 9000 still parses and gets the range message below, while 20000
// is over parseInt's own cap of 16384 and gets the format message.
bool parseWindow(const std::string& text, int& width, int& height, std::string& error) {
    const auto x = text.find('x');
    if (x == std::string::npos || !parseInt(text.substr(0, x), width) || !parseInt(text.substr(x + 1), height)) {
        error = "--window takes WIDTHxHEIGHT in pixels, e.g. 450x800 (got \"" + text + "\")";
        return false;
    }
    if (width < kMinWindowSide || height < kMinWindowSide || width > kMaxWindowSide || height > kMaxWindowSide) {
        error = "--window: each side must lie between " + std::to_string(kMinWindowSide) + " and " +
                std::to_string(kMaxWindowSide) + " pixels (got \"" + text + "\")";
        return false;
    }
    return true;
}

// One or more servers, comma-separated: each to its WebSocket URL.
bool parseServers(const std::string& text, std::vector<std::string>& servers, std::string& error) {
    std::size_t start = 0;
    do {
        // With no comma left, find gives npos and min turns it into the text's length. The step
        // past the end then makes start larger than the size, which ends the loop.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string url = host::roomServerUrl(text.substr(start, end - start), error);
        if (url.empty()) {
            error = "--server: " + error;
            return false;
        }
        // Appends, so a repeated --server adds to the list in the order given. An empty piece is
        // handed to roomServerUrl too: "a," makes two rounds, the second with an empty string.
        servers.push_back(url);
        start = end + 1;
    } while (start <= text.size());
    return true;
}

// Six characters of the server's alphabet (no 0, O, 1, I, L); lower case is read as upper case, as the server does.
bool parseRoomCode(const std::string& text, std::string& code, std::string& error) {
    constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    constexpr std::size_t kLength = 6;
    code.clear();
    for (char c : text) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // Stopping at the first character outside the alphabet leaves `code` shorter than `text`,
        // which the size comparison below detects. For example "ab0def" stops with "AB", 2 against
        // 6, while "abc234" comes through as "ABC234".
        if (kAlphabet.find(upper) == std::string_view::npos) break;
        code += upper;
    }
    if (code.size() == text.size() && code.size() == kLength) return true;
    error = "--room takes a room code: 6 of " + std::string(kAlphabet) + " (got " + host::quotedStart(text) + ")";
    return false;
}

}  // namespace

// Only the width ever shrinks; the height is kept as given. Rounding down keeps the result from
// passing the ratio: at 3 wide for 4 high, 800x800 becomes 600x800, and 450x800 is left alone.
void keepPortrait(int& width, int& height) {
    const int widest = static_cast<int>(std::floor(height * kMaxWidthPerHeight));
    if (width > widest) width = widest;
}

namespace {

// Sets one option from its value (ignored by flags); false with `error` set when the value is not one it takes.
using Apply = bool (*)(Options& o, const std::string& value, std::string& error);

// One row an option: its name (and short alias), the value it takes (empty: a flag), how it applies, its help.
struct OptionRow {
    const char* name;
    const char* alias;
    const char* argument;
    Apply apply;
    const char* help;  // lines after the first are indented under it
};

// The result is read from `error`, so the string must be empty on entry; parseOptions' loop
// condition sees to that. An empty value can arrive as "--data-dir=" or as an empty argument.
bool folder(const std::string& name, std::string& out, const std::string& value, std::string& error) {
    if (value.empty()) error = name + " needs a folder";
    out = value;
    return error.empty();
}

// The order here is the order of the help. A row's function must set `error` when it refuses a
// value, because parseOptions ignores the returned bool and looks only at the string.
const OptionRow kOptions[] = {
    {"--data-dir", "", "DIR",
     [](Options& o, const std::string& v, std::string& e) { return folder("--data-dir", o.dataDir, v, e); },
     "where the saved game (UserDefault.sqlite) and the log (ludo-vexal.log) live\n"
     "(default: $XDG_DATA_HOME/ludo-vexal, else ~/.local/share/ludo-vexal)"},
    {"--resources", "", "DIR",
     [](Options& o, const std::string& v, std::string& e) { return folder("--resources", o.resourcesDir, v, e); },
     "the game's resources folder (default: \"resources\" next to the program,\n"
     "else the installed data folder)"},
    {"--language", "", "en|zh",
     [](Options& o, const std::string& v, std::string& e) {
         if (v == "en" || v == "zh") {
             o.language = v == "en" ? stage::Language::English : stage::Language::Chinese;
             return true;
         }
         e = "--language takes en or zh (got \"" + v + "\")";
         return false;
     },
     "the game's language (default: from LC_ALL, LC_MESSAGES or LANG; zh* is Chinese)"},
    {"--window", "", "WxH",
     [](Options& o, const std::string& v, std::string& e) { return parseWindow(v, o.windowWidth, o.windowHeight, e); },
     "window size in pixels (default 450x800); kept portrait (at most 3 wide for 4 high)"},
    {"--host", "", "KEY=VALUE",
     [](Options& o, const std::string& v, std::string& e) { return host::applyHostSetting(o.host, v, e); },
     "what the host application answers the game (repeatable):\n"
     "  splash=0|1       show the age-rating splash at start (default 1)\n"
     "  age=TEXT         the age-rating text (default \"8+\")\n"
     "  banner=0|1       a banner advertisement is in use (default 0)\n"
     "  hold-banner=0|1  the screen can hold the banner (default 0); with banner=1\n"
     "                   a grey strip stands where the banner would be\n"
     "  notch=0|1        the screen has a notch at the top (default 0)\n"
     "  rate=0|1         the menu shows its rate button (default 0)\n"
     "  about=0|1        the menu shows its about button (default 1)\n"
     "  more=0|1         the menu shows its more-games button (default 0)"},
    {"--seed", "", "N",
     [](Options& o, const std::string& v, std::string& e) {
         uint64_t seed = 0;
         // Parsed into a local first, so a refused value leaves o.seed as it was.
         if (!host::parseSeed(v, seed)) {
             e = "--seed takes a number from 0 to 2^64-1 (got " + host::quotedStart(v) + ")";
             return false;
         }
         o.seed = seed;
         return true;
     },
     "every roll of the dice follows from N (0 to 2^64-1), so that two runs with one\n"
     "seed and the same taps play the same game (default: the system's entropy)"},
    {"--server", "", "URL",
     [](Options& o, const std::string& v, std::string& e) { return parseServers(v, o.servers, e); },
     "the room server for play with friends (repeatable, or comma-separated: tried in\n"
     "turn): its WebSocket ws://HOST:PORT/ws, or its page http://HOST:PORT; no TLS\n"
     "(wss://, https://) in this build (default: none, and rooms say so)"},
    {"--room", "", "CODE", [](Options& o, const std::string& v, std::string& e) { return parseRoomCode(v, o.room, e); },
     "join the room CODE (6 characters) at start, as an invite link does"},
    {"--headless", "", "", [](Options& o, const std::string&, std::string&) { return o.headless = true; },
     "no window: draw off screen, silent audio"},
    {"--virtual-time", "", "", [](Options& o, const std::string&, std::string&) { return o.virtualTime = true; },
     "the engine's virtual clock: exactly 0.02 s a frame, frames as fast as they run;\n"
     "headless, a frame is drawn only for a screenshot"},
    {"--driver", "", "", [](Options& o, const std::string&, std::string&) { return o.driver = true; },
     "read commands from standard input, one a line, and answer each with one line of\n"
     "JSON on standard output; the log goes to standard error and the log file"},
    {"--help", "-h", "", [](Options& o, const std::string&, std::string&) { return o.help = true; }, "this text"},
};

const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        // The alias counts only when it is not empty; otherwise an empty argument would match the
        // first row that has none.
        if (name == row.name || (*row.alias && name == row.alias)) return &row;
    }
    return nullptr;
}

// `text`'s lines, the first after `usage` padded to a column, the others indented to that column.
std::string helpLines(std::string usage, const std::string& text) {
    constexpr std::size_t kColumn = 24;
    // At least two spaces part the usage from its help. "  --data-dir DIR" has 16 characters and
    // is padded to 24; one of 23 would grow to 25 and push only its first help line one column
    // right.
    usage.resize(std::max(usage.size() + 2, kColumn), ' ');
    std::string out;
    std::size_t start = 0;
    for (bool first = true; start <= text.size(); first = false) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out += (first ? usage : std::string(kColumn, ' ')) + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    std::string& error = result.error;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        std::string name = args[i];
        // Optional rather than an empty string, so that "--headless=" is still seen as a flag
        // given a value and refused.
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            // The first '=' splits, so "--host=splash=0" gives the name "--host" and the value
            // "splash=0". Single-dash arguments are not split.
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        const OptionRow* row = findOption(name);
        if (row == nullptr) {
            error = "unknown argument \"" + args[i] + "\"";
        } else if (*row->argument == '\0') {
            if (inlineValue) {
                error = name + " takes no value";
            } else {
                row->apply(result.options, std::string(), error);
            }
        } else if (!inlineValue && i + 1 >= args.size()) {
            error = name + " needs a value";
        } else {
            // Without an inline value the next argument is consumed whatever it looks like, even
            // one that starts with "--"; the check above guarantees that it exists.
            row->apply(result.options, inlineValue ? *inlineValue : args[++i], error);
        }
    }
    return result;
}

std::string usageText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " [OPTION]...\n"
                       "Aeroplane chess (ludo-vexal). With no option, opens a window and plays.\n\n";
    for (const OptionRow& row : kOptions) {
        std::string usage = "  ";
        if (*row.alias) usage += std::string(row.alias) + ", ";
        usage += row.name;
        if (*row.argument) usage += std::string(" ") + row.argument;
        text += helpLines(usage, row.help);
    }
    // The sentence on failures is joined straight onto the driver's command help, so that help has
    // to end with a newline for it to start on its own line.
    return text +
           "\nDriver commands (coordinates in design units of the visible window, 750 wide, origin bottom-left):\n" +
           host::Driver::commandHelp() + "Failures answer {\"ok\":false,\"error\":\"...\"}.\n";
}

}  // namespace desktop
