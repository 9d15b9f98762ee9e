// ludo-vexal-simulate: whole games in process, on all cores, and their figures as one line of JSON.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/paths.h"
#include "sim/model_runner.h"
#include "sim/screen_runner.h"
#include "sim/sim_options.h"
#include "sim/summary.h"

namespace {

// The parent's view of one forked child: the pid to wait for and the read end of its pipe, which
// becomes -1 once closed.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::vector<char> pending;  // bytes of a result not yet whole
};

// write may take fewer bytes than it is given, so this goes on from where the last call stopped
// until everything is out.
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

// Plays one game on the chosen engine; the screen's runner boots the engine once, on its first game.
class Player {
public:
    // The options are kept by reference and must outlive the player; the resources path is the
    // player's own copy.
    Player(const sim::Options& options, std::string resources) : options_(options), resources_(std::move(resources)) {}
    sim::GameResult play(long index, const sim::MoveTrace& trace = {}) {
        if (options_.engine == sim::Engine::Model) return sim::playModelGame(options_, index, trace);
        // Created on demand, so the model engine never boots a screen and can run with an empty
        // resources path.
        if (!screen_) screen_ = std::make_unique<sim::ScreenRunner>(resources_);
        return screen_->play(options_, index, trace);
    }

private:
    const sim::Options& options_;
    std::string resources_;
    std::unique_ptr<sim::ScreenRunner> screen_;
};

// A worker plays games job, job + jobs, job + 2 jobs, ... and sends each result as it ends.
[[noreturn]] void runWorker(const sim::Options& options, const std::string& resources, int job, int jobs, int fd) {
    int status = 0;
    try {
        Player player(options, resources);
        // With 3 jobs and 8 games, job 1 plays games 1, 4 and 7. No two jobs share an index, so
        // the parent needs no merging.
        for (long index = job; index < options.games; index += jobs) {
            const sim::GameResult result = player.play(index);
            // The struct travels as raw bytes. Both ends are the same program after a fork, so its
            // layout agrees.
            if (!writeAll(fd, &result, sizeof result)) {
                status = 1;
                break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker %d: %s\n", job, e.what());
        status = 1;
    }
    close(fd);
    // _exit skips the stdio flush and the exit handlers that the child inherited from the parent,
    // so output is flushed by hand first.
    std::fflush(nullptr);
    _exit(status);
}

// Reads every worker's results until all have closed their pipes; false when one broke off or failed.
bool collect(std::vector<Worker>& workers, std::vector<sim::GameResult>& results, std::vector<bool>& have) {
    std::size_t open = workers.size();
    std::vector<pollfd> fds;
    while (open > 0) {
        fds.clear();
        // Closed workers keep their entry, so fds[i] still belongs to workers[i]; poll ignores a
        // negative descriptor.
        for (const Worker& w : workers) fds.push_back({w.fd, w.fd >= 0 ? short{POLLIN} : short{0}, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (std::size_t i = 0; i < workers.size(); ++i) {
            Worker& w = workers[i];
            // Any event leads to a read, not just POLLIN: a hang-up without data is how the end of
            // a worker shows itself.
            if (w.fd < 0 || fds[i].revents == 0) continue;
            char buffer[64 * sizeof(sim::GameResult)];
            const ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file and a read error both retire the worker. Whether it finished its games
            // is settled below, by its exit status and by the games received.
            if (n <= 0) {
                close(w.fd);
                w.fd = -1;
                --open;
                continue;
            }
            w.pending.insert(w.pending.end(), buffer, buffer + n);
            std::size_t used = 0;
            // A read may end in the middle of a result. If a result took 72 bytes, 100 pending
            // bytes would give one and leave 28 for the next read to complete.
            while (w.pending.size() - used >= sizeof(sim::GameResult)) {
                sim::GameResult r;
                // Copied byte by byte because the position in the buffer need not be aligned for
                // the struct.
                std::copy_n(w.pending.data() + used, sizeof r, reinterpret_cast<char*>(&r));
                used += sizeof r;
                // The index came through the pipe and is about to be a subscript, so it is checked
                // against the number of games first.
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
        // Every worker is waited for, even after one has failed, so none is left as a zombie.
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {}
        // A worker killed by a signal has no exit status, hence WIFEXITED before WEXITSTATUS.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Clean exits alone are not enough: each game must also have delivered its result.
    return ok && std::all_of(have.begin(), have.end(), [](bool b) { return b; });
}

// The screen's board tells its recorder of every roll it plays: a finished game with fewer recorded rolls than it
// rolled would give a digest of a game that was not played.
bool wholeRecords(const std::vector<sim::GameResult>& results, const std::string& program) {
    for (const sim::GameResult& r : results) {
        // Only games with a winner are held to this; one that stalled may have a roll without a
        // recorded decision.
        if (r.winner >= 0 && r.recorded != r.rolls) {
            std::fprintf(stderr, "%s: game %lld rolled %d times, but its move record holds %d rolls\n", program.c_str(),
                         static_cast<long long>(r.index), r.rolls, r.recorded);
            return false;
        }
    }
    return true;
}

// --trace: one game in this process, a line per roll, then its outcome.
int traceGame(const sim::Options& options, const std::string& resources) {
    using Json = nlohmann::ordered_json;
    Player player(options, resources);
    int n = 0;
    // The callback runs during play, so the lines come out roll by roll, numbered from 0, and the
    // outcome is the last line.
    const sim::GameResult result = player.play(options.trace, [&n](const sim::TracedMove& move) {
        const Json line{
            {"n", n++}, {"seat", move.seat}, {"roll", move.roll}, {"plane", move.plane}, {"board", move.board}};
        std::printf("%s\n", line.dump().c_str());
    });
    const Json outcome{{"game", result.index},
                       {"engine", sim::engineName(options.engine)},
                       {"winner", result.winner},
                       {"stalled", result.stalled},
                       {"turns", result.turns},
                       {"rolls", result.rolls},
                       {"digest", sim::hex(result.digest)}};
    std::printf("%s\n", outcome.dump().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "ludo-vexal-simulate";
    const sim::ParsedOptions parsed = sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(), program.c_str());
        // Status 2 marks a usage error; failures while running return 1.
        return 2;
    }
    const sim::Options& options = parsed.options;
    if (options.help) {
        std::fputs(sim::usageText(program).c_str(), stdout);
        return 0;
    }
    std::string resources;
    if (options.engine == sim::Engine::Screen) {
        std::string error;
        resources = desktop::findResources(options.resourcesDir, error);
        if (resources.empty()) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 1;
        }
    }
    // Game 0 can be traced too, so a negative number stands for no trace. Tracing returns here and
    // never forks.
    if (options.trace >= 0) {
        try {
            return traceGame(options, resources);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
            return 1;
        }
    }
    // hardware_concurrency may return 0 when the count is unknown; one worker is then the least.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // More workers than games would have nothing to play: 8 cores and 3 games give 3 jobs.
    const int jobs = static_cast<int>(std::min<long>(options.jobs > 0 ? options.jobs : cores, options.games));

    const auto start = std::chrono::steady_clock::now();
    // Output still buffered here would be copied into each child and printed again by the child's
    // own flush.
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
            // The child inherits the read ends of the earlier workers' pipes. Closing them leaves
            // the parent as sole reader, so a worker's write fails if the parent goes away.
            for (const Worker& w : workers) close(w.fd);
            // Does not return, so a child never reaches the parent's code below.
            runWorker(options, resources, job, jobs, pipeFds[1]);
        }
        // The parent must drop its write end: while it stayed open, the pipe would never report
        // end of file and collect would wait forever.
        close(pipeFds[1]);
        workers.push_back({pid, pipeFds[0], {}});
    }
    // One slot for each game, filled by index, so the order is the same whichever worker finishes
    // first.
    std::vector<sim::GameResult> results(static_cast<std::size_t>(options.games));
    std::vector<bool> have(results.size(), false);
    if (!collect(workers, results, have)) {
        std::fprintf(stderr, "%s: a worker failed before playing all of its games\n", program.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked before anything is printed, so a mismatch leaves no summary on stdout.
    if (!wholeRecords(results, program)) return 1;
    std::printf("%s\n", sim::summarize(options, jobs, results, wall).c_str());
    return 0;
}
