#include "desktop/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "desktop/game_host.h"

namespace desktop {

namespace {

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

}  // namespace

Driver::Driver(GameHost& host, std::FILE* out) : host_(host), out_(out), commands_(host) {}

bool Driver::send(const std::string& answer) {
    if (std::fprintf(out_, "%s\n", answer.c_str()) >= 0 && std::fflush(out_) == 0) return true;
    stage::logTagged("driver", "the answers cannot be written (%s): ending as at the end of the input",
                     std::strerror(errno));
    return false;
}

void Driver::run(int input) {
    LineReader reader(input, kMaxLine);
    std::string line;
    while (!commands_.finished() && !host_.shouldQuit()) {
        const LineReader::Result read = reader.next(line);
        if (read == LineReader::Result::Interrupted) continue;
        if (read == LineReader::Result::End) break;
        const std::string answer = read == LineReader::Result::Line
                                       ? commands_.answer(line)
                                       : commands_.refuse("a command line is at most " + std::to_string(kMaxLine) +
                                                          " bytes; this one begins " + host::quotedStart(line));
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
