#include "desktop/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "desktop/game_host.h"
#include "desktop/host_answers.h"
#include "stage/app/director.h"

namespace desktop {

namespace {

using Json = nlohmann::ordered_json;

// A day of game time: far beyond any game, short of a run that never answers.
constexpr double kMaxAdvance = 86400;
constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = 8192;
// An error answer quotes no more of what it was given than this: enough to recognise it.
constexpr std::size_t kMaxQuoted = 40;

Json failure(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

// `text` in double quotes, cut (on a character boundary) after its first kMaxQuoted bytes.
std::string quotedStart(const std::string& text) {
    if (text.size() <= kMaxQuoted) return "\"" + text + "\"";
    std::size_t cut = kMaxQuoted;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return "\"" + text.substr(0, cut) + "...\"";
}

// Lines from a file descriptor as they arrive. A line is kept up to one byte past the bound; the rest of a
// longer one is read and dropped, so that however long it is it costs no more memory than that.
class LineReader {
public:
    enum class Result { Line, TooLong, End, Interrupted };

    LineReader(int fd, std::size_t bound) : fd_(fd), bound_(bound), buffer_(64 * 1024) {}

    /// The next line, without its newline (a last line without one counts). Interrupted when a signal cut the
    /// wait; the line read so far is kept for the next call.
    Result next(std::string& line) {
        for (;;) {
            if (start_ < end_) {
                const char* begin = buffer_.data() + start_;
                const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
                const std::size_t length =
                    newline != nullptr ? static_cast<std::size_t>(newline - begin) : end_ - start_;
                if (pending_.size() <= bound_) pending_.append(begin, std::min(length, bound_ + 1 - pending_.size()));
                start_ += length + (newline != nullptr ? 1 : 0);
                if (newline != nullptr) return take(line);
                continue;
            }
            start_ = end_ = 0;
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) return Result::Interrupted;
            if (n <= 0) {
                if (started_) return take(line);
                return Result::End;
            }
            end_ = static_cast<std::size_t>(n);
            started_ = true;
        }
    }

private:
    Result take(std::string& line) {
        const bool tooLong = pending_.size() > bound_;
        line.swap(pending_);
        pending_.clear();
        started_ = false;
        return tooLong ? Result::TooLong : Result::Line;
    }

    int fd_;
    std::size_t bound_;
    std::vector<char> buffer_;
    std::size_t start_ = 0, end_ = 0;  // the unread part of buffer_
    std::string pending_;              // the line so far, at most bound_ + 1 bytes
    bool started_ = false;             // a line has begun (it may be empty so far)
};

Json timeAnswer() { return Json{{"ok", true}, {"time", stage::Director::getInstance()->getTotalTime()}}; }

bool parseNumber(const std::string& text, double& out) {
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(out);
}

// "tap 375 600": the design point of a touch command.
bool parsePoint(const std::vector<std::string>& w, stage::Vec2& point) {
    double x = 0, y = 0;
    if (w.size() != 3 || !parseNumber(w[1], x) || !parseNumber(w[2], y)) return false;
    point = stage::Vec2(static_cast<float>(x), static_cast<float>(y));
    return true;
}

// "window 450x800".
bool parseSize(const std::vector<std::string>& w, int& width, int& height) {
    const auto x = w.size() == 2 ? w[1].find('x') : std::string::npos;
    double wd = 0, ht = 0;
    if (x == std::string::npos || !parseNumber(w[1].substr(0, x), wd) || !parseNumber(w[1].substr(x + 1), ht)) {
        return false;
    }
    if (wd < kMinWindowSide || ht < kMinWindowSide || wd > kMaxWindowSide || ht > kMaxWindowSide) return false;
    width = static_cast<int>(wd);
    height = static_cast<int>(ht);
    return true;
}

}  // namespace

// One command: its words (the first is the command's name) and the whole line (for a path with spaces).
struct Driver::Command {
    std::vector<std::string> words;
    std::string line;

    const std::string& name() const { return words[0]; }
    /// The line after the command's name, trimmed.
    std::string rest() const {
        const auto start = line.find_first_not_of(" \t", line.find(name()) + name().size());
        const auto end = line.find_last_not_of(" \t\r");
        return start == std::string::npos ? std::string() : line.substr(start, end - start + 1);
    }
};

Driver::Driver(GameHost& host, std::FILE* out) : host_(host), out_(out) {}

Json Driver::handle(const std::string& line) {
    using Handler = Json (Driver::*)(const Command&);
    static const std::map<std::string, Handler> kHandlers = {
        {"advance", &Driver::advance},       {"tap", &Driver::touch},
        {"down", &Driver::touch},            {"move", &Driver::touch},
        {"up", &Driver::touch},              {"back", &Driver::key},
        {"background", &Driver::key},        {"foreground", &Driver::key},
        {"tree", &Driver::tree},             {"screenshot", &Driver::screenshot},
        {"window", &Driver::window},         {"log", &Driver::log},
        {"exit-view", &Driver::exitView},    {"quit", &Driver::quit},
    };
    Command command;
    std::istringstream in(line);
    for (std::string w; in >> w;) command.words.push_back(w);
    command.line = line;
    if (command.words.empty()) return failure("empty command");
    const auto found = kHandlers.find(command.name());
    if (found == kHandlers.end()) return failure("unknown command " + quotedStart(command.name()) + " (see --help)");
    // Commands without arguments refuse any: a typo must not pass for the plain command.
    static const std::vector<std::string> kBare = {"back", "background", "foreground", "tree", "log", "quit"};
    for (const std::string& bare : kBare) {
        if (command.name() == bare && command.words.size() != 1) return failure(bare + " takes no argument");
    }
    return (this->*found->second)(command);
}

Json Driver::advance(const Command& c) {
    double seconds = 0;
    if (c.words.size() != 2 || !parseNumber(c.words[1], seconds) || seconds < 0 || seconds > kMaxAdvance) {
        return failure("advance takes SECONDS, a number from 0 to 86400");
    }
    host_.advance(seconds);
    return timeAnswer();
}

Json Driver::touch(const Command& c) {
    stage::Vec2 p;
    if (!parsePoint(c.words, p)) return failure(c.name() + " takes two numbers: X Y in design units");
    if (c.name() == "tap") {
        host_.touch(GameHost::TouchPhase::Down, p);
        host_.frame();
        host_.touch(GameHost::TouchPhase::Up, p);
    } else if (c.name() == "down") {
        host_.touch(GameHost::TouchPhase::Down, p);
    } else if (c.name() == "move") {
        host_.touch(GameHost::TouchPhase::Move, p);
    } else {
        host_.touch(GameHost::TouchPhase::Up, p);
    }
    return timeAnswer();
}

Json Driver::key(const Command& c) {
    if (c.name() == "back") {
        host_.back();
    } else if (c.name() == "background") {
        host_.enterBackground();
    } else {
        host_.enterForeground();
    }
    return timeAnswer();
}

Json Driver::tree(const Command&) {
    const stage::Size visible = host_.visibleSize();
    return Json{{"ok", true}, {"width", visible.width}, {"height", visible.height}, {"tree", host_.sceneTree()}};
}

Json Driver::screenshot(const Command& c) {
    const std::string path = c.rest();
    if (path.empty()) return failure("screenshot takes PATH");
    std::string why;
    if (!host_.screenshot(path, why)) return failure("no screenshot " + quotedStart(path) + ": " + why);
    return Json{{"ok", true}, {"path", path}};
}

Json Driver::window(const Command& c) {
    int width = 0, height = 0;
    if (!parseSize(c.words, width, height)) {
        return failure("window takes WIDTHxHEIGHT in pixels, each from " + std::to_string(kMinWindowSide) + " to " +
                       std::to_string(kMaxWindowSide));
    }
    std::string why;
    if (!host_.resizeWindow(width, height, why)) return failure(why);
    const stage::Size visible = host_.visibleSize();
    return Json{{"ok", true}, {"width", visible.width}, {"height", visible.height}};
}

Json Driver::log(const Command&) { return Json{{"ok", true}, {"lines", capture_.take()}}; }

Json Driver::exitView(const Command& c) {
    if (c.words.size() != 2 || (c.words[1] != "yes" && c.words[1] != "no")) {
        return failure("exit-view takes yes or no");
    }
    if (!host_.answers().answerExitView(c.words[1] == "yes")) return failure("no exit view is waiting for an answer");
    if (host_.shouldQuit()) finished_ = true;
    return Json{{"ok", true}};
}

Json Driver::quit(const Command&) {
    host_.requestQuit();
    finished_ = true;
    return Json{{"ok", true}};
}

bool Driver::send(const Json& answer) {
    // Log lines may hold anything: bytes that are not UTF-8 are replaced rather than failing the answer.
    const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (std::fprintf(out_, "%s\n", text.c_str()) >= 0 && std::fflush(out_) == 0) return true;
    stage::logTagged("driver", "the answers cannot be written (%s): ending as at the end of the input",
                     std::strerror(errno));
    return false;
}

void Driver::run(int input) {
    LineReader reader(input, kMaxLine);
    std::string line;
    while (!finished_ && !host_.shouldQuit()) {
        const LineReader::Result read = reader.next(line);
        if (read == LineReader::Result::Interrupted) continue;
        if (read == LineReader::Result::End) break;
        Json answer = read == LineReader::Result::Line
                          ? handle(line)
                          : failure("a command line is at most " + std::to_string(kMaxLine) +
                                    " bytes; this one begins " + quotedStart(line));
        if (host_.answers().isExitViewPending()) answer["exitView"] = true;
        if (!send(answer)) break;
    }
}

std::FILE* takeStandardOutputForAnswers() {
    std::fflush(stdout);
    const int answers = dup(STDOUT_FILENO);
    if (answers < 0) return nullptr;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(answers);
        return nullptr;
    }
    return fdopen(answers, "w");
}

}  // namespace desktop
