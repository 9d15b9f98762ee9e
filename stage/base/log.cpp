/*
 * Formats printf-style messages and sends each line to stderr, an optional file and the registered
 * captures. log and logTagged turn their arguments into a string and pass it to emitLine, which
 * trims trailing newlines and deals with failed writes. The destinations live in one process-wide
 * state that the setters and the captures' constructors and destructors change.
 */
#include "stage/base/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace stage {

namespace {

struct LogState {
    bool toStderr = true;
    FILE* file = nullptr;
    // Not owned: a capture adds itself when constructed and must take itself out when destroyed,
    // or emitLine would write through a dangling pointer.
    std::vector<LogCapture*> captures;
};

LogState& state() {
    static LogState s;
    return s;
}

__attribute__((format(printf, 1, 0))) std::string format(const char* fmt, va_list args) {
    va_list copy;
    // vsnprintf uses up the list it is given, so the first try works on a copy and args stays
    // fresh for the second.
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative count means the formatting failed; the raw format string is logged instead of
    // nothing.
    if (n < 0) return fmt;
    // The count excludes the terminator, so 511 characters still fit the small buffer, while 512
    // take the second pass with a buffer of 513.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

}  // namespace

void emitLine(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    LogState& s = state();
    std::string closed;
    if (s.toStderr && std::fprintf(stderr, "%s\n", line.c_str()) < 0) {
        // Its reader has gone (stderr piped into `head`): that stream stops here, the rest of the log goes on.
        if (errno == EPIPE) {
            s.toStderr = false;
            closed = std::string("log: standard error is closed (") + std::strerror(EPIPE) +
                     "): the log goes on in its file only";
        }
        std::clearerr(stderr);
    }
    if (s.file) {
        // A full disk or a file size limit loses these lines only: the next ones are tried again.
        if (!closed.empty()) std::fprintf(s.file, "%s\n", closed.c_str());
        std::fprintf(s.file, "%s\n", line.c_str());
        // Flushing after each line brings a write error out here, and puts the line in the file
        // even if the process dies soon after.
        if (std::fflush(s.file) != 0) std::clearerr(s.file);
    }
    for (LogCapture* capture : s.captures) {
        if (!closed.empty()) capture->lines_.push_back(closed);
        capture->lines_.push_back(line);
    }
}

void log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = format(fmt, args);
    va_end(args);
    emitLine(line);
}

void logTagged(const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = format(fmt, args);
    va_end(args);
    // The tag is joined on after formatting, so a percent sign in it is plain text.
    emitLine(std::string(tag) + ": " + line);
}

void setLogToStderr(bool on) { state().toStderr = on; }

bool setLogFile(const std::string& path) {
    LogState& s = state();
    // The old file is closed before the new one is opened, so a failed open leaves no log file at
    // all rather than the previous one.
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

LogCapture::LogCapture() { state().captures.push_back(this); }

LogCapture::~LogCapture() {
    auto& c = state().captures;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

std::vector<std::string> LogCapture::take() {
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

int LogCapture::count(const std::string& text) const {
    // Counts lines, not occurrences: a line holding the text twice adds one, and an empty text
    // matches every line.
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace stage
