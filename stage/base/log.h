// printf-style logging to stderr, the host's log file and any capture that is listening.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace stage {

/// Writes one formatted line to the log (a trailing newline is added when missing).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The same, under a tag ("main: ...").
void logTagged(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Where log lines go besides the listeners: stderr on or off, and an append-only file (empty path: none).
/// A write that fails loses that line there and nothing else; stderr whose reader has gone (EPIPE, with
/// SIGPIPE ignored) is given up, with one line saying so in the file and the captures.
void setLogToStderr(bool on);
bool setLogFile(const std::string& path);

/// Collects every line logged while it lives (tests, the desktop driver's `log` command).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    /// Lines captured since the last call, removed from the capture.
    std::vector<std::string> take();
    /// How many captured lines contain `text`.
    int count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }

private:
    friend void emitLine(const std::string& line);
    std::vector<std::string> lines_;
};

}  // namespace stage
