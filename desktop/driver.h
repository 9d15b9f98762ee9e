// The test driver on the desktop: commands on standard input, one a line, each answered with one line of JSON.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "host/driver.h"

namespace desktop {

class GameHost;

class Driver {
public:
    /// Answers go to `out` (not owned); the log is captured from now on for the `log` command.
    Driver(GameHost& host, std::FILE* out);

    /// Reads commands from the file descriptor `input` and answers them until `quit`, the end of the input,
    /// the reader of the answers is gone, or the program is asked to end. A line longer than kMaxLine bytes
    /// is answered with an error, its rest skipped unread into memory.
    void run(int input);
    static constexpr std::size_t kMaxLine = 1024 * 1024;
    /// Carries out one command line and returns its answer (tests and run()).
    nlohmann::ordered_json handle(const std::string& line) { return commands_.handle(line); }
    /// Whether the last command ended the session.
    bool finished() const { return commands_.finished(); }

private:
    /// One answer line; false when it cannot be written (its reader is gone).
    bool send(const std::string& answer);

    GameHost& host_;
    std::FILE* out_;
    host::Driver commands_;
};

/// Standard output carries only the driver's answers: the process's standard output is pointed at standard
/// error (so that nothing else printed there can break a line of JSON) and the original is returned for the
/// answers. Null when it cannot be done.
std::FILE* takeStandardOutputForAnswers();

}  // namespace desktop
