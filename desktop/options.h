// The desktop program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "stage/app/application.h"

namespace desktop {

using host::HostSettings;

struct Options {
    std::string dataDir;                      // empty: $XDG_DATA_HOME/ludo-vexal
    std::string resourcesDir;                 // empty: next to the program, else the installed data folder
    std::optional<stage::Language> language;  // unset: from the locale
    int windowWidth = 450;                    // pixels
    int windowHeight = 800;
    HostSettings host;
    bool headless = false;
    bool virtualTime = false;
    bool driver = false;
    bool help = false;
    std::optional<uint64_t> seed;      // unset: the dice is seeded from the system's entropy
    std::vector<std::string> servers;  // room servers' WebSocket URLs, tried in turn; empty: rooms know none
    std::string room;                  // a room code to join at start (upper case), or empty
};

/// The options, or an error naming the argument at fault (then `options` is unspecified).
struct ParsedOptions {
    Options options;
    std::string error;
};

/// Parses the arguments after the program name. "--name value" and "--name=value" are both accepted.
ParsedOptions parseOptions(const std::vector<std::string>& args);
/// The --help text.
std::string usageText(const std::string& program);

/// Narrowest width for a height that keeps the window portrait enough for the fixed-width layout (3 : 4).
constexpr double kMaxWidthPerHeight = 3.0 / 4.0;
/// The window size closest to `width` x `height` that keeps that aspect (the width shrinks when too wide).
void keepPortrait(int& width, int& height);

}  // namespace desktop
