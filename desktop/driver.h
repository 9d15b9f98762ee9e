// The test driver: commands on standard input, one a line, each answered with one line of JSON.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include <nlohmann/json.hpp>

#include "stage/base/log.h"

namespace desktop {

class GameHost;

class Driver {
public:
    /// Answers go to `out` (not owned); the log is captured from now on for the `log` command.
    Driver(GameHost& host, std::FILE* out);

    /// Reads and answers commands until `quit`, the end of the input, or the program is asked to end.
    void run(std::istream& in);
    /// Carries out one command line and returns its answer (tests and run()).
    nlohmann::ordered_json handle(const std::string& line);
    /// Whether the last command ended the session.
    bool finished() const { return finished_; }

private:
    struct Command;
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

    GameHost& host_;
    std::FILE* out_;
    stage::LogCapture capture_;
    bool finished_ = false;
};

/// Standard output carries only the driver's answers: the process's standard output is pointed at standard
/// error (so that nothing else printed there can break a line of JSON) and the original is returned for the
/// answers. Null when it cannot be done.
std::FILE* takeStandardOutputForAnswers();

}  // namespace desktop
