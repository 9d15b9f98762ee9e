// The test driver's commands, one a line, each answered with one JSON object: shared by the desktop program
// (standard input and output) and the web page (window.ludo.driver).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "stage/base/geometry.h"
#include "stage/base/log.h"

namespace host {

class HostAnswers;

/// What a host lets the driver do.
class DriverTarget {
public:
    virtual ~DriverTarget() = default;

    /// Frames until `seconds` more have passed; false with `error` set when this host cannot.
    virtual bool advance(double seconds, std::string& error) = 0;
    /// One frame.
    virtual void frame() = 0;
    enum class TouchPhase { Down, Move, Up };
    /// A touch at a design point of the visible window, through the view's pixel conversion.
    virtual void touch(TouchPhase phase, stage::Vec2 design);
    /// Presses and releases the back key.
    virtual void back();
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    /// False with `error` set when the window cannot be resized.
    virtual bool resizeWindow(int width, int height, std::string& error) = 0;
    /// Draws the running scene now and writes it as a PNG to `path` (empty: the host's choice, when
    /// screenshotPathOptional()); may add fields to `answer`. False with `error` set when it cannot.
    virtual bool screenshot(const std::string& path, nlohmann::ordered_json& answer, std::string& error) = 0;
    virtual bool screenshotPathOptional() const { return false; }
    /// The running scene as JSON (see nodeTree); null without one.
    virtual nlohmann::ordered_json sceneTree() const = 0;
    /// The visible window in design units.
    virtual stage::Size visibleSize() const = 0;
    virtual HostAnswers& answers() = 0;
    virtual bool shouldQuit() const = 0;
    /// The driver's `quit`.
    virtual void requestQuit() = 0;
};

/// `text` in double quotes, cut (on a character boundary) after its first few dozen bytes: error answers
/// quote no more of what they were given than it takes to recognise it.
std::string quotedStart(const std::string& text);

class Driver {
public:
    /// The log is captured from now on for the `log` command.
    explicit Driver(DriverTarget& target);

    /// Carries out one command line and returns its answer.
    nlohmann::ordered_json handle(const std::string& line);
    /// handle(), with "exitView":true while the quit question waits, as one line of JSON text (no newline).
    std::string answer(const std::string& line);
    /// An error answer line for input that was not carried out (as answer() writes it).
    std::string refuse(const std::string& error);
    /// Whether the last command ended the session.
    bool finished() const { return finished_; }
    /// One line a command: its arguments, what it does and what it answers (for --help).
    static std::string commandHelp();

private:
    struct Command;
    struct CommandRow;
    static const CommandRow kCommands[];
    nlohmann::ordered_json advance(const Command& c);
    nlohmann::ordered_json touch(const Command& c);
    nlohmann::ordered_json key(const Command& c);
    nlohmann::ordered_json tree(const Command& c);
    nlohmann::ordered_json screenshot(const Command& c);
    nlohmann::ordered_json window(const Command& c);
    nlohmann::ordered_json log(const Command& c);
    nlohmann::ordered_json exitView(const Command& c);
    nlohmann::ordered_json quit(const Command& c);
    nlohmann::ordered_json seed(const Command& c);
    std::string finish(nlohmann::ordered_json answer);

    DriverTarget& target_;
    stage::LogCapture capture_;
    bool finished_ = false;
};

}  // namespace host
