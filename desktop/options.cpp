#include "desktop/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/driver.h"

namespace desktop {

namespace {

constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = 8192;

bool parseInt(const std::string& text, int& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > kMaxWindowSide * 2) return false;
    out = static_cast<int>(v);
    return true;
}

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

}  // namespace

void keepPortrait(int& width, int& height) {
    const int widest = static_cast<int>(std::floor(height * kMaxWidthPerHeight));
    if (width > widest) width = widest;
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    Options& o = result.options;
    std::string& error = result.error;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto noValue = [&](bool& flag) {
            if (inlineValue) {
                error = name + " takes no value";
                return;
            }
            flag = true;
        };
        std::string v;
        if (name == "-h" || name == "--help") {
            noValue(o.help);
        } else if (name == "--headless") {
            noValue(o.headless);
        } else if (name == "--virtual-time") {
            noValue(o.virtualTime);
        } else if (name == "--driver") {
            noValue(o.driver);
        } else if (name == "--data-dir") {
            if (value(v)) {
                if (v.empty()) error = "--data-dir needs a folder";
                o.dataDir = v;
            }
        } else if (name == "--resources") {
            if (value(v)) {
                if (v.empty()) error = "--resources needs a folder";
                o.resourcesDir = v;
            }
        } else if (name == "--language") {
            if (value(v)) {
                if (v == "en") {
                    o.language = stage::Language::English;
                } else if (v == "zh") {
                    o.language = stage::Language::Chinese;
                } else {
                    error = "--language takes en or zh (got \"" + v + "\")";
                }
            }
        } else if (name == "--window") {
            if (value(v)) parseWindow(v, o.windowWidth, o.windowHeight, error);
        } else if (name == "--host") {
            if (value(v)) host::applyHostSetting(o.host, v, error);
        } else if (name == "--seed") {
            uint64_t seed = 0;
            if (value(v) && !host::parseSeed(v, seed)) {
                error = "--seed takes a number from 0 to 2^64-1 (got " + host::quotedStart(v) + ")";
            }
            if (error.empty()) o.seed = seed;
        } else {
            error = "unknown argument \"" + args[i] + "\"";
        }
    }
    return result;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + R"( [OPTION]...
Aeroplane chess (ludo-vexal). With no option, opens a window and plays.

  --data-dir DIR        where the saved game (UserDefault.sqlite) and the log (ludo-vexal.log) live
                        (default: $XDG_DATA_HOME/ludo-vexal, else ~/.local/share/ludo-vexal)
  --resources DIR       the game's resources folder (default: "resources" next to the program,
                        else the installed data folder)
  --language en|zh      the game's language (default: from LC_ALL, LC_MESSAGES or LANG; zh* is Chinese)
  --window WxH          window size in pixels (default 450x800); kept portrait (at most 3 wide for 4 high)
  --host KEY=VALUE      what the host application answers the game (repeatable):
                          splash=0|1       show the age-rating splash at start (default 1)
                          age=TEXT         the age-rating text (default "8+")
                          banner=0|1       a banner advertisement is in use (default 0)
                          hold-banner=0|1  the screen can hold the banner (default 0); with banner=1
                                           a grey strip stands where the banner would be
                          notch=0|1        the screen has a notch at the top (default 0)
                          rate=0|1         the menu shows its rate button (default 0)
                          about=0|1        the menu shows its about button (default 1)
                          more=0|1         the menu shows its more-games button (default 0)
  --seed N              every roll of the dice follows from N (0 to 2^64-1), so that two runs with one
                        seed and the same taps play the same game (default: the system's entropy)
  --headless            no window: draw off screen, silent audio
  --virtual-time        the engine's virtual clock: exactly 0.02 s a frame, frames as fast as they run;
                        headless, a frame is drawn only for a screenshot
  --driver              read commands from standard input, one a line, and answer each with one line of
                        JSON on standard output; the log goes to standard error and the log file
  -h, --help            this text

Driver commands (coordinates in design units of the visible window, 750 wide, origin bottom-left):
  advance SECONDS       run frames until that much more time has passed         -> {"ok":true,"time":T}
  tap X Y               press, one frame, release at (X, Y)                     -> "time"
  down X Y | move X Y | up X Y                                                  -> "time"
  back                  press and release the back key
  background | foreground   the application goes to the background / comes back
  tree                  the running scene's nodes                               -> "tree", "width", "height"
  screenshot PATH       the current frame as PNG
  window WxH            resizes the window as a drag would (kept portrait)      -> "width", "height"
  log                   the log lines since the last "log"                      -> "lines"
  seed N                the dice follows from N from the next game on (as --seed) -> "seed"
  exit-view yes|no      answers the pending quit question (the back key on the menu asks it;
                        "exitView":true in every answer while it waits); yes ends the program
  quit                  ends the program as closing the window does
Failures answer {"ok":false,"error":"..."}.
)";
}

}  // namespace desktop
