/*
 * Turns a line of text into an action on the running game and a JSON object that reports it.
 * handle() splits the line, finds the row of that name in kCommands and calls its handler, which
 * checks its arguments and then acts through the DriverTarget, the event dispatcher or the dice.
 * Refusals are ordinary answers with ok false and an error text. answer() and refuse() both end in
 * finish(), which adds the state of the quit question and writes the text. A command that ends the
 * session sets finished_, so the caller has to look at finished() after each one.
 */
#include "host/driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "game/RandomDice.h"
#include "host/host_answers.h"
#include "host/host_settings.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/event/event_dispatcher.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// A day of game time: far beyond any game, short of a run that never answers.
constexpr double kMaxAdvance = 86400;
constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = 8192;
// An error answer quotes no more of what it was given than this: enough to recognise it.
constexpr std::size_t kMaxQuoted = 40;

Json failure(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

Json timeAnswer() { return Json{{"ok", true}, {"time", stage::Director::getInstance()->getTotalTime()}}; }

// strtod() stops at the first character it cannot use, so "12x" is refused because end is not at
// the terminator. errno is cleared first, as strtod() sets it only on an error such as the
// overflow of "1e999"; "inf" and "nan" parse well and are caught by isfinite(). out is written
// even on failure: callers must look at the result first.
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
    // The first 'x' splits the word, so "450x800" gives 450 and 800. With a wrong number of words
    // x is npos, and the test below stops before it reads w[1].
    const auto x = w.size() == 2 ? w[1].find('x') : std::string::npos;
    double wd = 0, ht = 0;
    if (x == std::string::npos || !parseNumber(w[1].substr(0, x), wd) || !parseNumber(w[1].substr(x + 1), ht)) {
        return false;
    }
    // The range is checked on the doubles, since casting a value too large for int is undefined.
    // Both limits are allowed, and a fraction is cut off: 450.9 becomes 450.
    if (wd < kMinWindowSide || ht < kMinWindowSide || wd > kMaxWindowSide || ht > kMaxWindowSide) return false;
    width = static_cast<int>(wd);
    height = static_cast<int>(ht);
    return true;
}

}  // namespace

std::string quotedStart(const std::string& text) {
    if (text.size() <= kMaxQuoted) return "\"" + text + "\"";
    // The cut moves back while it stands on a UTF-8 continuation byte (10xxxxxx). With a
    // three-byte character in bytes 39 to 41, text[40] is such a byte, so the cut goes to 39 and
    // the whole character is left out.
    std::size_t cut = kMaxQuoted;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return "\"" + text.substr(0, cut) + "...\"";
}

// One command: its words (the first is the command's name) and the whole line (for a path with spaces).
struct Driver::Command {
    std::vector<std::string> words;
    std::string line;

    // Needs at least one word; handle() turns away a blank line before anything calls this.
    const std::string& name() const { return words[0]; }
    /// The line after the command's name, trimmed.
    std::string rest() const {
        // Taken from the line and not from the words, so blanks inside a path or a typed text
        // survive: "screenshot my  shots/a.png" gives "my  shots/a.png". Searching for the name
        // first skips any blanks in front of it.
        const auto start = line.find_first_not_of(" \t", line.find(name()) + name().size());
        const auto end = line.find_last_not_of(" \t\r");
        return start == std::string::npos ? std::string() : line.substr(start, end - start + 1);
    }
};

// Without a view the touch is dropped without an error, and the driver's command still answers ok.
void DriverTarget::touch(TouchPhase phase, stage::Vec2 design) {
    stage::View* view = stage::Director::getInstance()->getView();
    if (view == nullptr) return;
    // The view's handlers take window pixels, as from a real finger, so the design point is
    // converted first. All phases use the same id 0, which makes down, move and up one touch.
    const stage::Vec2 pixel = view->designToWindow(design);
    switch (phase) {
        case TouchPhase::Down: view->handleTouchBegan(0, pixel); break;
        case TouchPhase::Move: view->handleTouchMoved(0, pixel); break;
        case TouchPhase::Up: view->handleTouchEnded(0, pixel); break;
    }
}

void DriverTarget::back() {
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();
    events.keyPressed(stage::KeyCode::Back);
    events.keyReleased(stage::KeyCode::Back);
}

Driver::Driver(DriverTarget& target) : target_(target) {}

// One row a command: its name, the arguments it takes (empty: none, and any given is refused, so that a typo
// does not pass for the plain command), what it does, what it answers, and its handler.
struct Driver::CommandRow {
    const char* name;
    const char* arguments;
    const char* help;
    const char* answer;
    Json (Driver::*handler)(const Command&);
};

// The order here is the order in --help, and handle() takes the first row whose name matches.
// touch() and key() serve several rows and tell them apart by name, with "up" and "foreground" in
// their last else: a new row on either handler needs a branch of its own, or it acts as that last
// one.
const Driver::CommandRow Driver::kCommands[] = {
    {"advance", "SECONDS", "run frames until that much more time has passed", "{\"ok\":true,\"time\":T}",
     &Driver::advance},
    {"tap", "X Y", "press, one frame, release at (X, Y)", "\"time\"", &Driver::touch},
    {"down", "X Y", "a finger goes down at (X, Y)", "\"time\"", &Driver::touch},
    {"move", "X Y", "the finger moves to (X, Y)", "\"time\"", &Driver::touch},
    {"up", "X Y", "the finger is lifted at (X, Y)", "\"time\"", &Driver::touch},
    {"back", "", "press and release the back key", "\"time\"", &Driver::key},
    {"type", "TEXT", "types TEXT on the keyboard (UTF-8, as one text input)", "\"time\"", &Driver::key},
    {"backspace", "", "press and release Backspace (deletes where text is typed, else the back key)", "\"time\"",
     &Driver::key},
    {"background", "", "the application goes to the background", "\"time\"", &Driver::key},
    {"foreground", "", "the application comes back from the background", "\"time\"", &Driver::key},
    {"tree", "", "the running scene's nodes", "\"tree\", \"width\", \"height\"", &Driver::tree},
    {"screenshot", "PATH", "the current frame as PNG", "\"path\"", &Driver::screenshot},
    {"window", "WxH", "resizes the window as a drag would (kept portrait)", "\"width\", \"height\"", &Driver::window},
    {"log", "", "the log lines since the last \"log\"", "\"lines\"", &Driver::log},
    {"seed", "N", "the dice follows from N from the next game on (as --seed)", "\"seed\"", &Driver::seed},
    {"exit-view", "yes|no",
     "answers the pending quit question (the back key on the menu asks it;\n"
     "\"exitView\":true in every answer while it waits); yes ends the program",
     "", &Driver::exitView},
    {"quit", "", "ends the program as closing the window does", "", &Driver::quit},
};

std::string Driver::commandHelp() {
    constexpr std::size_t kHelpColumn = 24;
    std::string text;
    for (const CommandRow& row : kCommands) {
        std::string usage = std::string("  ") + row.name + (*row.arguments ? std::string(" ") + row.arguments : "");
        // The usage is padded to the help column, or by two blanks when it is too long for it. "
        // tap X Y" has 9 characters and is filled up to 24.
        usage.resize(std::max(usage.size() + 2, kHelpColumn), ' ');
        std::string help = std::string(row.help) + (*row.answer ? std::string(" -> ") + row.answer : "");
        // A help text of several lines gets the column's blanks after each break; the search goes
        // on behind the break just handled.
        for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
            help.insert(at + 1, std::string(kHelpColumn, ' '));
        }
        text += usage + help + "\n";
    }
    return text;
}

Json Driver::handle(const std::string& line) {
    Command command;
    std::istringstream in(line);
    for (std::string w; in >> w;) command.words.push_back(w);
    command.line = line;
    if (command.words.empty()) return failure("empty command");
    for (const CommandRow& row : kCommands) {
        if (command.name() != row.name) continue;
        // Only rows without arguments are checked here. The other handlers judge their own,
        // because a path or a text may be any number of words.
        if (*row.arguments == '\0' && command.words.size() != 1) return failure(command.name() + " takes no argument");
        return (this->*row.handler)(command);
    }
    return failure("unknown command " + quotedStart(command.name()) + " (see --help)");
}

Json Driver::advance(const Command& c) {
    double seconds = 0;
    if (c.words.size() != 2 || !parseNumber(c.words[1], seconds) || seconds < 0 || seconds > kMaxAdvance) {
        return failure("advance takes SECONDS, a number from 0 to 86400");
    }
    std::string why;
    if (!target_.advance(seconds, why)) return failure(why);
    return timeAnswer();
}

Json Driver::touch(const Command& c) {
    stage::Vec2 p;
    if (!parsePoint(c.words, p)) return failure(c.name() + " takes two numbers: X Y in design units");
    if (c.name() == "tap") {
        target_.touch(DriverTarget::TouchPhase::Down, p);
        // One frame runs while the finger is down, so that code working once a frame sees the
        // press. "down" and "up" run no frame: there the caller has to advance between them.
        target_.frame();
        target_.touch(DriverTarget::TouchPhase::Up, p);
    } else if (c.name() == "down") {
        target_.touch(DriverTarget::TouchPhase::Down, p);
    } else if (c.name() == "move") {
        target_.touch(DriverTarget::TouchPhase::Move, p);
    } else {
        target_.touch(DriverTarget::TouchPhase::Up, p);
    }
    return timeAnswer();
}

Json Driver::key(const Command& c) {
    stage::EventDispatcher& events = stage::Director::getInstance()->getEventDispatcher();
    if (c.name() == "back") {
        target_.back();
    } else if (c.name() == "type") {
        // Uses rest(), so the blanks between typed words are kept.
        if (c.rest().empty()) return failure("type takes TEXT");
        events.textTyped(c.rest());
    } else if (c.name() == "backspace") {
        events.keyPressed(stage::KeyCode::Backspace);
        events.keyReleased(stage::KeyCode::Backspace);
    } else if (c.name() == "background") {
        target_.enterBackground();
    } else {
        target_.enterForeground();
    }
    return timeAnswer();
}

Json Driver::tree(const Command&) {
    const stage::Size visible = target_.visibleSize();
    return Json{{"ok", true}, {"width", visible.width}, {"height", visible.height}, {"tree", target_.sceneTree()}};
}

Json Driver::screenshot(const Command& c) {
    const std::string path = c.rest();
    // An empty path goes on only to a host that can choose one itself.
    if (path.empty() && !target_.screenshotPathOptional()) return failure("screenshot takes PATH");
    std::string why;
    // Built before the call because the target may add fields to it; on failure it is dropped for
    // an error answer.
    Json answer{{"ok", true}, {"path", path}};
    if (!target_.screenshot(path, answer, why)) return failure("no screenshot " + quotedStart(path) + ": " + why);
    return answer;
}

Json Driver::window(const Command& c) {
    int width = 0, height = 0;
    if (!parseSize(c.words, width, height)) {
        return failure("window takes WIDTHxHEIGHT in pixels, each from " + std::to_string(kMinWindowSide) + " to " +
                       std::to_string(kMaxWindowSide));
    }
    std::string why;
    if (!target_.resizeWindow(width, height, why)) return failure(why);
    // Answers the visible size in design units after the change, not the pixels that were asked
    // for.
    const stage::Size visible = target_.visibleSize();
    return Json{{"ok", true}, {"width", visible.width}, {"height", visible.height}};
}

Json Driver::log(const Command&) { return Json{{"ok", true}, {"lines", capture_.take()}}; }

Json Driver::exitView(const Command& c) {
    if (c.words.size() != 2 || (c.words[1] != "yes" && c.words[1] != "no")) {
        return failure("exit-view takes yes or no");
    }
    if (!target_.answers().answerExitView(c.words[1] == "yes")) return failure("no exit view is waiting for an answer");
    // The target decides whether the session ends, not the word "yes" itself.
    if (target_.shouldQuit()) finished_ = true;
    return Json{{"ok", true}};
}

Json Driver::seed(const Command& c) {
    uint64_t value = 0;
    if (c.words.size() != 2 || !parseSeed(c.words[1], value)) return failure("seed takes N, a number from 0 to 2^64-1");
    RandomDice::requestSeed(value);
    return Json{{"ok", true}, {"seed", value}};
}

Json Driver::quit(const Command&) {
    // Does not pass through the quit question, so it ends the session even while one waits.
    target_.requestQuit();
    finished_ = true;
    return Json{{"ok", true}};
}

std::string Driver::answer(const std::string& line) { return finish(handle(line)); }

std::string Driver::refuse(const std::string& error) { return finish(failure(error)); }

std::string Driver::finish(Json answer) {
    // Read after the command has run, so the very command that raises or settles the question
    // already shows the new state. Refusals carry it too.
    if (target_.answers().isExitViewPending()) answer["exitView"] = true;
    // Log lines may hold anything: bytes that are not UTF-8 are replaced rather than failing the answer.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace host
