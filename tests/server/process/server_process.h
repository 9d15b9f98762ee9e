// A room server of the tests' own: build/ludo-vexal-server on a free port of 127.0.0.1 with its store in a fresh
// folder, its log kept in a file there. Every wait is bounded; whatever is still running at the end is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace server_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// A folder of its own, removed with everything in it at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ludo-server-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

class ServerProcess {
public:
    explicit ServerProcess(const fs::path& dir) : store_(dir / "rooms.sqlite"), log_(dir / "server.log") {}
    ~ServerProcess() { kill(SIGKILL); }

    /// Starts the server; false (the log says why) when it did not say where it listens within 20 s.
    bool start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {LUDO_SERVER, "--listen", "127.0.0.1:0", "--store", store_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(log, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        port_ = readPort(out[0]);
        close(out[0]);
        return port_ != 0;
    }
    std::uint16_t port() const { return port_; }
    const fs::path& store() const { return store_; }

    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        if (sig == SIGKILL) wait(milliseconds(10'000));
    }
    /// The exit status once it has exited (within `timeout`), or -1; a signal's death is 128 + its number.
    int wait(milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return pid_ > 0 ? -1 : status_;
    }
    /// Everything the server has logged so far.
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::uint16_t readPort(int fd) {
        const std::string prefix = "listening on 127.0.0.1:";
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(20'000);
        while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[64];
            const ssize_t n = read(fd, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<std::size_t>(n));
        }
        if (line.rfind(prefix, 0) != 0) return 0;
        return static_cast<std::uint16_t>(std::atoi(line.c_str() + prefix.size()));
    }

    fs::path store_;
    fs::path log_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    int status_ = -1;
};

}  // namespace server_test
