// The test driver on the desktop: commands on standard input, one a line, each answered with one line of JSON.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/driver.h"

namespace desktop {

class GameHost;

class Driver {
public:
    /// Answers go to `out` (not owned); the log is captured from now on for the `log` command.
    Driver(GameHost& host, std::FILE* out);

    /// Reads and answers commands until `quit`, the end of the input, or the program is asked to end.
    void run(std::istream& in);
    /// Carries out one command line and returns its answer (tests and run()).
    nlohmann::ordered_json handle(const std::string& line) { return commands_.handle(line); }
    /// Whether the last command ended the session.
    bool finished() const { return commands_.finished(); }

private:
    GameHost& host_;
    std::FILE* out_;
    host::Driver commands_;
};

/// Standard output carries only the driver's answers: the process's standard output is pointed at standard
/// error (so that nothing else printed there can break a line of JSON) and the original is returned for the
/// answers. Null when it cannot be done.
std::FILE* takeStandardOutputForAnswers();

}  // namespace desktop
