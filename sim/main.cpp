// ludo-vexal-simulate: whole games in process, on all cores, and their figures as one line of JSON.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "desktop/paths.h"
#include "sim/game_runner.h"
#include "sim/sim_options.h"
#include "sim/summary.h"

namespace {

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::vector<char> pending;  // bytes of a result not yet whole
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A worker plays games job, job + jobs, job + 2 jobs, ... and sends each result as it ends.
[[noreturn]] void runWorker(const sim::Options& options, const std::string& resources, int job, int jobs, int fd) {
    int status = 0;
    {
        sim::GameRunner runner(resources);
        for (long index = job; index < options.games; index += jobs) {
            const sim::GameResult result = runner.play(options, index);
            if (!writeAll(fd, &result, sizeof result)) {
                status = 1;
                break;
            }
        }
    }
    close(fd);
    std::fflush(nullptr);
    _exit(status);
}

// Reads every worker's results until all have closed their pipes; false when one broke off or failed.
bool collect(std::vector<Worker>& workers, std::vector<sim::GameResult>& results, std::vector<bool>& have) {
    std::size_t open = workers.size();
    std::vector<pollfd> fds;
    while (open > 0) {
        fds.clear();
        for (const Worker& w : workers) fds.push_back({w.fd, w.fd >= 0 ? short{POLLIN} : short{0}, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (std::size_t i = 0; i < workers.size(); ++i) {
            Worker& w = workers[i];
            if (w.fd < 0 || fds[i].revents == 0) continue;
            char buffer[64 * sizeof(sim::GameResult)];
            const ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(w.fd);
                w.fd = -1;
                --open;
                continue;
            }
            w.pending.insert(w.pending.end(), buffer, buffer + n);
            std::size_t used = 0;
            while (w.pending.size() - used >= sizeof(sim::GameResult)) {
                sim::GameResult r;
                std::copy_n(w.pending.data() + used, sizeof r, reinterpret_cast<char*>(&r));
                used += sizeof r;
                if (r.index < 0 || r.index >= static_cast<int64_t>(results.size())) return false;
                results[static_cast<std::size_t>(r.index)] = r;
                have[static_cast<std::size_t>(r.index)] = true;
            }
            w.pending.erase(w.pending.begin(), w.pending.begin() + static_cast<std::ptrdiff_t>(used));
        }
    }
    bool ok = true;
    for (Worker& w : workers) {
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {}
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok && std::all_of(have.begin(), have.end(), [](bool b) { return b; });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "ludo-vexal-simulate";
    const sim::ParsedOptions parsed = sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(), program.c_str());
        return 2;
    }
    const sim::Options& options = parsed.options;
    if (options.help) {
        std::fputs(sim::usageText(program).c_str(), stdout);
        return 0;
    }
    std::string error;
    const std::string resources = desktop::findResources(options.resourcesDir, error);
    if (resources.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = static_cast<int>(std::min<long>(options.jobs > 0 ? options.jobs : cores, options.games));

    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    std::vector<Worker> workers;
    for (int job = 0; job < jobs; ++job) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            std::perror("pipe");
            return 1;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) {
            close(pipeFds[0]);
            for (const Worker& w : workers) close(w.fd);
            runWorker(options, resources, job, jobs, pipeFds[1]);
        }
        close(pipeFds[1]);
        workers.push_back({pid, pipeFds[0], {}});
    }
    std::vector<sim::GameResult> results(static_cast<std::size_t>(options.games));
    std::vector<bool> have(results.size(), false);
    if (!collect(workers, results, have)) {
        std::fprintf(stderr, "%s: a worker failed before playing all of its games\n", program.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\n", sim::summarize(options, jobs, results, wall).c_str());
    return 0;
}
