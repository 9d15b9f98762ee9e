// room_load: many friends' devices against ludo-vexal-server, for its figures in BENCHMARKS.md. It starts its own
// servers on free ports of 127.0.0.1 (each on a store in a fresh folder, optionally pinned to a core) or is given
// their addresses, fills four-friend rooms over WebSockets the way the page does (create, join by code, start,
// nonces, then each seat rolls and picks on its turn), and measures a window: the devices' time from an intent to
// its change, the server's own histogram, actions a second, and the server's CPU and memory from /proc.
//
// Asio on a few threads, each with its own io_context and its own rooms: a room's four connections never meet
// another thread, so nothing is locked. Only the first of a room's connections to hear a revision reads the whole
// frame; the others check its revision and order, which keeps the generator well below the server's cost.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/model/GameState.h"
#include "game/model/GameStep.h"
#include "server/FairDice.h"
#include "server/Protocol.h"
#include "server/RoomClient.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using std::chrono::milliseconds;

// Set by the signal handler and polled by watch(), so Ctrl-C or SIGTERM takes effect at the next
// watch() step, within about 50 ms while one is waiting. The servers are then stopped through
// fail() rather than from inside the handler.
std::atomic<bool> g_interrupted{false};

void onSignal(int) { g_interrupted = true; }

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Declared ahead because the option parsers call it; its body follows ServerProcess, since it has
// to stop the servers. As it does not return, callers may go on as if the condition they tested
// holds.
[[noreturn]] void fail(const std::string& message);

// ---- Options ----

struct Options {
    int clients = 10'000;  ///< per server
    double seconds = 60;   ///< the measured window
    double warmup = 10;    ///< after every room plays, before the window
    // Bounds in seconds of a uniform draw made before each roll and each pick; `fast` overrides
    // both with zero.
    double thinkMin = 1, thinkMax = 3;
    bool fast = false;
    // One complete run, with servers of its own, per entry. When `urls` is filled, parseOptions
    // replaces this with a single entry, the number of URLs.
    std::vector<int> serverCounts = {1};
    int threads = 3;
    std::string serverPath = LUDO_SERVER;
    std::vector<std::string> serverArgs;
    // Empty means no pinning. A list shorter than the server count is used again from its start.
    std::vector<int> serverCpus;
    std::vector<LudoClient::Endpoint> urls;
    double setupSeconds = 120;  ///< connecting every client and starting every room
    // Counts connections between the start of the TCP connect and the end of the WebSocket
    // handshake, not those already open.
    int connectingAtOnce = 64;  ///< per thread
    bool check = false;
};

const char* const kUsage =
    "usage: room_load [options]\n"
    "  --clients N          devices per server, four to a room (default 10000)\n"
    "  --seconds S          the measured window (default 60)\n"
    "  --warmup S           play before the window opens (default 10)\n"
    "  --think MIN:MAX      seconds a seat thinks before each roll and pick, uniformly (default 1:3)\n"
    "  --fast               no thinking: each seat acts the instant it is its turn\n"
    "  --servers LIST       server counts to measure in turn, e.g. 1,2,4 (default 1); rooms go round-robin\n"
    "  --server PATH        the server to start (default: this build's)\n"
    "  --server-arg ARG     one more argument for every server started (repeatable; --server-arg=--nats)\n"
    "  --server-cpus LIST   pin the i-th server to the i-th core of LIST (e.g. 4,8,9,10)\n"
    "  --url ws://HOST:PORT a running server to load instead (repeatable; no CPU or memory figures; its limits\n"
    "                       are its own: start it with those this program gives the servers it starts)\n"
    "  --threads N          generator threads (default 3)\n"
    "  --setup-seconds S    deadline to connect every device and start every room (default 120)\n"
    "  --check              exit 1 unless games were played to the end with no protocol error (for ctest)\n";

// Splits at commas and takes whole decimal numbers from 0 to 1,000,000, a range that fits an int:
// "1,2,4" gives {1, 2, 4}, while "1,,2" or "1x" ends the program. An empty text gives an empty
// list, which the caller must judge: parseOptions refuses it for --servers and reads it as no
// pinning for --server-cpus.
std::vector<int> parseIntList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        // strtol accepts an empty item as 0 with `end` on the terminator, hence the separate test
        // for emptiness.
        if (item.empty() || *end != '\0' || v < 0 || v > 1'000'000) fail("not a list of numbers: " + text);
        out.push_back(static_cast<int>(v));
    }
    return out;
}

double parseNumber(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Written as !(v >= 0) so that NaN is refused along with negative numbers. The upper bound
    // keeps infinity out and lets callers cast the result to int without overflow; such a cast
    // drops a fraction, so "3.7" threads are 3.
    if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e7) fail("not a number: " + text);
    return v;
}

LudoClient::Endpoint parseUrl(const std::string& text) {
    std::string rest = text.rfind("ws://", 0) == 0 ? text.substr(5) : text;
    rest = rest.substr(0, rest.find('/'));
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) fail("--url wants ws://HOST:PORT");
    const double port = parseNumber(rest.substr(colon + 1));
    if (port < 1 || port > 65535) fail("--url wants ws://HOST:PORT");
    return {rest.substr(0, colon), static_cast<std::uint16_t>(port)};
}

// Works in two passes: arguments of the form --name=value are first split in two, then names and
// values are read in pairs. The checks that span several values come last, so the order of the
// options on the command line does not matter to them.
Options parseOptions(int argc, char** argv) {
    Options o;
    // "--name=value" as well as "--name value": a server argument that starts with "--" reads plainly so.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Split at the first '=' alone, so "--server-arg=--x=y" keeps "--x=y" as its value.
        // Arguments that do not begin with "--" stay whole even if they hold an '='.
        const std::size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            args.push_back(a.substr(0, eq));
            args.push_back(a.substr(eq + 1));
        } else {
            args.push_back(a);
        }
    }
    const int count = static_cast<int>(args.size());
    for (int i = 0; i < count; ++i) {
        const std::string arg = args[static_cast<std::size_t>(i)];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--fast") {
            o.fast = true;
            continue;
        }
        if (arg == "--check") {
            o.check = true;
            continue;
        }
        // The options without a value were dealt with above, so from here each name must have a
        // successor. An unknown name at the very end lands here too, which is why the message
        // covers both cases.
        if (i + 1 >= count) fail(arg + ": unknown, or its value is missing\n" + kUsage);
        const std::string value = args[static_cast<std::size_t>(++i)];
        if (arg == "--clients") {
            o.clients = static_cast<int>(parseNumber(value));
        } else if (arg == "--seconds") {
            o.seconds = parseNumber(value);
        } else if (arg == "--warmup") {
            o.warmup = parseNumber(value);
        } else if (arg == "--think") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos) fail("--think wants MIN:MAX");
            o.thinkMin = parseNumber(value.substr(0, colon));
            o.thinkMax = parseNumber(value.substr(colon + 1));
            if (o.thinkMax < o.thinkMin) fail("--think wants MIN:MAX with MIN <= MAX");
        } else if (arg == "--servers") {
            o.serverCounts = parseIntList(value);
        } else if (arg == "--server") {
            o.serverPath = value;
        } else if (arg == "--server-arg") {
            o.serverArgs.push_back(value);
        } else if (arg == "--server-cpus") {
            o.serverCpus = parseIntList(value);
        } else if (arg == "--url") {
            o.urls.push_back(parseUrl(value));
        } else if (arg == "--threads") {
            o.threads = static_cast<int>(parseNumber(value));
        } else if (arg == "--setup-seconds") {
            o.setupSeconds = parseNumber(value);
        } else {
            fail(arg + ": unknown\n" + kUsage);
        }
    }
    // A room takes exactly four devices, and the rooms are counted as clients / 4, so a remainder
    // would leave devices without a room.
    if (o.clients < 4 || o.clients % 4 != 0) fail("--clients wants a multiple of 4");
    if (o.threads < 1 || o.threads > 64) fail("--threads wants 1..64");
    if (o.serverCounts.empty() ||
        std::any_of(o.serverCounts.begin(), o.serverCounts.end(), [](int n) { return n < 1 || n > 64; })) {
        fail("--servers wants counts of 1..64");
    }
    // With given servers there is one run over all of them, and --servers has no effect.
    if (!o.urls.empty()) o.serverCounts = {static_cast<int>(o.urls.size())};
    return o;
}

// ---- The servers ----

/// One ludo-vexal-server of our own: its store and log in a fresh folder, gone with it.
class ServerProcess {
public:
    // Forks and executes the server, then blocks until it has printed its port, so a constructed
    // object is a server that listens. `cpu` is the core to pin it to, or -1 for none. `limits`
    // come before the user's --server-arg values on the command line.
    ServerProcess(const Options& options, int cpu, const std::vector<std::string>& limits) {
        std::string pattern = (fs::temp_directory_path() / "room-load-XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's in place, so `pattern` holds the path
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
        dir_ = pattern;
        log_ = dir_ / "server.log";
        // Port 0 lets the kernel choose a free port, so several servers can run side by side;
        // readPort learns the choice from the server's standard output.
        std::vector<std::string> args = {options.serverPath, "--listen", "127.0.0.1:0", "--store",
                                         (dir_ / "rooms.sqlite").string()};
        args.insert(args.end(), limits.begin(), limits.end());
        args.insert(args.end(), options.serverArgs.begin(), options.serverArgs.end());
        commandLine_ = args[0];
        for (std::size_t i = 1; i < args.size(); ++i) commandLine_ += " " + args[i];
        int out[2];
        if (pipe(out) != 0) fail("pipe failed");
        // Taken before the fork so that the child can compare. If the parent dies before the
        // child's prctl call, no death signal will come; the child then sees another parent id and
        // exits by itself.
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with us, whatever ends us.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            // Standard output goes to the pipe that readPort reads, standard error to the log that
            // tail() quotes when something goes wrong.
            dup2(out[1], STDOUT_FILENO);
            const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(log, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            // execv wants the argument array closed by a null pointer. The pointers lead into
            // `args`, which the child has as its own copy after the fork.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit skips the exit handlers and stream buffers the child
            // copied from the parent, and ending closes the pipe, which readPort sees as end of
            // file.
            _exit(127);
        }
        // The parent's copy of the write end has to go first: while it is open, a child that dies
        // early gives no end of file, and readPort would sit out its full 20 s.
        close(out[1]);
        port_ = readPort(out[0]);
        close(out[0]);
        if (port_ == 0) {
            // The log is read before stop() removes the folder it lies in. stop() is called by
            // hand because fail() leaves through _exit and reaches just the servers in g_servers,
            // which this one has not joined yet.
            const std::string log = tail();
            stop();
            fail("the server did not say where it listens within 20 s: " + commandLine_ + "\n" + log);
        }
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& commandLine() const { return commandLine_; }
    // Asks without blocking, and reaps the server if it has ended. pid_ is then set to -1 so that
    // stop() cannot signal a process id the system may have given to another process.
    bool alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    std::string tail() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // The last 2000 bytes are enough to show why a server ended without flooding the terminal.
        return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
    }
    /// SIGTERM (it drains), then SIGKILL after 10 s; the folder goes.
    void stop() {
        // May be called more than once: pid_ becomes -1 and dir_ empty, so a second call, such as
        // the destructor's after an explicit stop(), does nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + milliseconds(10'000);
            while (Clock::now() < deadline && waitpid(pid_, nullptr, WNOHANG) != pid_) {
                std::this_thread::sleep_for(milliseconds(20));
            }
            // Returns 0 just while the child still runs. If the loop above has reaped it, there is
            // no such child and the answer is -1, so the kill is skipped.
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
            dir_.clear();
        }
    }

private:
    static std::uint16_t readPort(int fd) {
        const std::string prefix = "listening on 127.0.0.1:";
        std::string line;
        const auto deadline = Clock::now() + milliseconds(20'000);
        while (Clock::now() < deadline && line.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of 100 ms so that the deadline is looked at regularly. A timeout and
            // an interrupted call are treated alike: try again.
            if (poll(&p, 1, 100) <= 0) continue;
            char c[64];
            const ssize_t n = read(fd, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<std::size_t>(n));
        }
        if (line.rfind(prefix, 0) != 0) return 0;
        return static_cast<std::uint16_t>(std::atoi(line.c_str() + prefix.size()));
    }

    fs::path dir_, log_;
    std::string commandLine_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

/// Every server started, so that a failure anywhere stops them (their destructors) before exiting.
std::vector<std::unique_ptr<ServerProcess>>* g_servers = nullptr;

// Ends the whole program with status 2 from wherever it is called. Clearing g_servers runs the
// ServerProcess destructors, which stop the servers and delete their folders; _exit itself would
// run none.
void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "room_load: %s\n", message.c_str());
    if (g_servers) g_servers->clear();
    // Not exit(): the generator's threads may still run, and nothing of theirs is to be torn down under them.
    _exit(2);
}

// One reading of a process. CPU time is cumulative since its start, so a run's cost is the
// difference of two readings; the memory is the resident size at that moment.
struct ProcTimes {
    double cpuSeconds = 0;
    long rssKb = 0;
};

// Reads Linux's /proc. A process that is gone leaves the figures at zero instead of failing.
ProcTimes procTimes(pid_t pid) {
    ProcTimes t;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // utime and stime are fields 14 and 15; the name in parentheses (field 2) may hold spaces.
    const std::size_t close = all.rfind(')');
    if (close != std::string::npos) {
        // Skipping ") " makes field 3 the first element, so field n sits at index n - 3 and utime
        // and stime are f[11] and f[12]. The last ')' is searched for because the name may contain
        // one itself.
        std::stringstream fields(all.substr(close + 2));
        std::vector<std::string> f;
        std::string field;
        while (fields >> field) f.push_back(field);
        if (f.size() > 12) {
            // The kernel counts in clock ticks: at 100 ticks a second, 250 user and 50 system
            // ticks are 3 s.
            const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
            t.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / tick;
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) t.rssKb = std::atol(line.c_str() + 6);
    }
    return t;
}

// User and system time of all threads of this process, the generator's own cost. The servers are
// child processes and are not part of RUSAGE_SELF.
double selfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- The server's /metrics ----

struct ServerMetrics {
    // Keyed by everything before the value, labels included, so a labelled series is found under
    // its full text.
    std::map<std::string, double> values;         ///< plain series
    std::vector<std::pair<double, double>> hist;  ///< (le, cumulative count) of the action histogram, +Inf last
};

// Fetches and parses the Prometheus text of one server, and ends the program if it cannot be had,
// since a run without its readings has no figures to print. The line `ludo_rooms 2500` becomes
// values["ludo_rooms"] = 2500; a bucket line with le="0.1" and count 42 becomes the pair (0.1,
// 42), in the order the server lists them.
ServerMetrics readMetrics(const LudoClient::Endpoint& endpoint) {
    std::string error;
    const auto answer = LudoClient::httpGet(endpoint, "/metrics", milliseconds(10'000), error);
    if (!answer || answer->status != 200) {
        fail("GET /metrics of " + endpoint.host + ":" + std::to_string(endpoint.port) + " failed: " + error);
    }
    ServerMetrics m;
    std::stringstream in(answer->body);
    std::string line;
    const std::string bucket = "ludo_action_broadcast_seconds_bucket{le=\"";
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The value follows the last space; label values before it may contain spaces of their
        // own.
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos) continue;
        const double value = std::strtod(line.c_str() + space + 1, nullptr);
        if (line.rfind(bucket, 0) == 0) {
            const std::string le = line.substr(bucket.size(), line.find('"', bucket.size()) - bucket.size());
            m.hist.emplace_back(le == "+Inf" ? INFINITY : std::strtod(le.c_str(), nullptr), value);
        } else {
            m.values[line.substr(0, space)] = value;
        }
    }
    return m;
}

/// The q-quantile of the histogram's growth between two readings, interpolated inside its bucket as Prometheus'
/// histogram_quantile does; the bucket's bounds too.
struct Quantile {
    double value = 0, lower = 0, upper = 0;
};
Quantile histogramQuantile(const ServerMetrics& before, const ServerMetrics& after, double q) {
    Quantile out;
    // No histogram, readings of different shape, or no action in between: all three figures stay
    // 0.
    if (after.hist.empty() || after.hist.size() != before.hist.size()) return out;
    const double total = after.hist.back().second - before.hist.back().second;
    if (total <= 0) return out;
    double lowerBound = 0, lowerCount = 0;
    // The counts are cumulative, so the first bucket that reaches q * total holds the quantile.
    // With a growth of 60 up to 0.01 s and 100 up to 0.05 s, q = 0.99 looks for the 99th: it lies
    // (99 - 60) / 40 = 0.975 into the second bucket, at 0.01 + 0.04 * 0.975 = 0.049 s.
    for (std::size_t i = 0; i < after.hist.size(); ++i) {
        const double count = after.hist[i].second - before.hist[i].second;
        if (count >= q * total) {
            const double upper = after.hist[i].first;
            // The last bucket has no upper end to interpolate towards, so its lower bound is
            // reported as the value: the real quantile is at least that.
            if (std::isinf(upper)) return {lowerBound, lowerBound, upper};
            const double inside = count - lowerCount;
            const double fraction = inside > 0 ? (q * total - lowerCount) / inside : 1;
            return {lowerBound + (upper - lowerBound) * fraction, lowerBound, upper};
        }
        lowerBound = after.hist[i].first;
        lowerCount = count;
    }
    return out;
}

// ---- The devices ----

/// The value of a top-level field in a frame the server wrote: no nested object of the protocol has a `type` or a
/// `revision`, so the first match is the object's own.
std::string_view stringField(std::string_view frame, std::string_view key) {
    // `key` carries its punctuation, as in `"type":"`, so the value starts right behind it and
    // runs to the next quote; escapes are not decoded. The result points into `frame` and lives no
    // longer than it. A missing key gives an empty view.
    const std::size_t at = frame.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = frame.find('"', start);
    return end == std::string_view::npos ? std::string_view{} : frame.substr(start, end - start);
}
// Reads the digits directly after `key`. A missing key gives -1, which can never be the revision
// onChange expects, as that is at least 1.
std::int64_t integerField(std::string_view frame, std::string_view key) {
    const std::size_t at = frame.find(key);
    if (at == std::string_view::npos) return -1;
    std::int64_t v = 0;
    for (std::size_t i = at + key.size(); i < frame.size() && frame[i] >= '0' && frame[i] <= '9'; ++i) {
        v = v * 10 + (frame[i] - '0');
    }
    return v;
}

// Each worker has its own and changes it on its own thread, without locks. runOnce may read it
// once that thread has been joined, and then adds the workers' figures together.
struct Stats {
    std::vector<float> latencies;  ///< seconds, the window's own actions
    std::uint64_t actions = 0;     ///< the window's completed rolls and picks
    std::uint64_t gamesEnded = 0;  ///< over the whole run
    std::uint64_t roomsCreated = 0;
    std::uint64_t byComputer = 0;   ///< decisions the server took for a seat out of time
    std::uint64_t orderFaults = 0;  ///< a change out of revision order, an unreadable frame
    std::uint64_t dropped = 0;      ///< connections lost while playing
    std::uint64_t connectFailures = 0;
    std::map<std::string, std::uint64_t> errors;  ///< error frames by code
    std::string firstProblem;
};

// What the main thread and the workers tell each other while a run is going. The main thread sets
// the three flags and the workers count; everything else a worker has belongs to its thread.
struct Shared {
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> connected{0};
    std::atomic<int> roomsPlaying{0};  ///< rooms that reached play at least once
    std::atomic<int> roomsSeated{0};   ///< rooms whose four seats were taken at least once
    /// Rooms start once every room is seated: a server kept full by games already running took the devices still
    /// coming so slowly that their upgrades timed out.
    std::atomic<bool> released{false};
    std::atomic<int> connectFailures{0};
    std::atomic<std::uint64_t> actions{0};  ///< completed rolls and picks, whole run
};

class Worker;
class GenRoom;

// One friend's device: a WebSocket with one read and at most one write under way. It knows the
// wire and its own position in the revisions; what a frame means for the game is decided by its
// GenRoom. The handlers capture a bare `this`, so the object must outlive the worker's run():
// rooms are destroyed after the threads are joined.
class Conn {
public:
    Conn(Worker& worker, GenRoom& room, int index, std::uint64_t id);
    void start();
    void send(std::string frame);
    void close();

    GenRoom& room;
    int index;  ///< 0 is the creator
    std::uint64_t id;
    // Given by the server in its room frame, -1 before that. It need not equal `index`, so a turn
    // is looked up through GenRoom::seatConn.
    int seat = -1;
    std::int64_t seen = 0;  ///< the last revision this connection heard
    bool welcomed = false;
    bool open = false;
    // Empty when nothing is awaited. While it is set, decideIfDue lets this device send no further
    // action.
    std::string pending;  ///< the action id awaiting its change
    Clock::time_point sentAt;
    // Whether the measuring window was open when the action was sent; completed() asks again on
    // arrival, so an action that crosses either edge of the window is not counted.
    bool sentInWindow = false;
    std::uint64_t actionCount = 0;

private:
    void read();
    void onFrame(std::string_view frame);
    void writeNext();

    Worker& worker_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    // A deque because adding at the back leaves references to the front valid: the write under way
    // reads straight from out_.front().
    std::deque<std::string> out_;
    bool writing_ = false;
};

// One generator thread's share: an io_context, its rooms and their connections. The main thread
// builds it and then reaches it through stop() and release(), which post their work to the
// io_context, so rooms and connections need no locks.
class Worker {
public:
    Worker(const Options& options, Shared& shared, std::vector<tcp::endpoint> servers, int firstRoom, int rooms,
           int roomStride, std::uint64_t seed);
    void run() { ioc.run(); }
    /// Closes every connection and timer: run() returns once their handlers have finished.
    void stop();
    /// Every room is seated: those waiting start.
    void release();
    void connectMore();
    // Zero makes decideIfDue act at once without the timer; `--think 0:0` has the same effect as
    // `--fast`.
    double thinkSeconds() {
        if (options.fast) return 0;
        return std::uniform_real_distribution<double>(options.thinkMin, options.thinkMax)(rng);
    }
    void problem(const std::string& what) {
        if (stats.firstProblem.empty()) stats.firstProblem = what;
    }

    const Options& options;
    Shared& shared;
    asio::io_context ioc{1};
    // Keeps run() from returning at a moment when no handler is outstanding; stop() gives it up.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    // Declared after `ioc` and therefore destroyed before it, as the sockets and timers inside
    // need their io_context until then.
    std::vector<std::unique_ptr<GenRoom>> rooms;
    std::vector<Conn*> toConnect;
    std::size_t nextConnect = 0;
    // Attempts under way on this thread. Each attempt gives its place back exactly once, on a
    // failed connect or after the handshake, and then calls connectMore() to fill it.
    int connecting = 0;
    Stats stats;
    std::mt19937_64 rng;
};

// Four connections playing one game after another, driven by the frames they receive. The stages
// run CREATING, JOINING, STARTING, NONCES, PLAYING, LEAVING and back to CREATING with the same
// friends. `revision` and `game` hold the newest position that any of the four has heard; each
// connection's `seen` may lag behind it. All of it runs on the owner's thread.
class GenRoom {
public:
    GenRoom(Worker& owner, tcp::endpoint to, std::uint64_t firstId) : worker(owner), server(to), think(owner.ioc) {
        for (std::size_t i = 0; i < 4; ++i) {
            conns[i] = std::make_unique<Conn>(owner, *this, static_cast<int>(i), firstId + i);
        }
    }

    void welcomed() {
        // Conn::onFrame passes on just the first welcome of each connection, so four calls mean
        // four different devices.
        if (++welcomedCount == 4) begin();
    }

    /// A new room: the creator asks for it; the friends join once its code is known.
    void begin() {
        stage = Stage::CREATING;
        code.clear();
        revision = 0;
        // What belongs to a single game is reset here. seatedOnce and playedOnce keep their
        // values, since they make the room count once in the shared totals however many games it
        // plays.
        joinedCount = endedCount = 0;
        startSent = false;
        decided = -1;
        for (auto& c : conns) {
            c->seat = -1;
            c->seen = 0;
            c->pending.clear();
        }
        // The creator takes the first seat as a person and leaves three for friends. The answer is
        // a room frame, which onRoom recognises by the CREATING stage.
        conns[0]->send(R"({"type":"create","seats":["person","friend","friend","friend"],"takeOff":[2,4,6],)"
                       R"("exactFinish":false,"planeStyle":0})");
    }

    /// A `room` frame: the creator's answer gives the code; each friend's gives its seat.
    void onRoom(Conn& c, std::string_view frame) {
        // With exceptions off, text that is not JSON becomes a value that is not an object, and
        // the next test catches it.
        const json m = json::parse(frame, nullptr, false);
        if (!m.is_object() || !m.contains("you") || !m["revision"].is_number_integer()) {
            return orderFault("a room frame without the device's seat");
        }
        c.seat = m["you"]["seat"].get<int>();
        // The room frame is the starting point of this connection's count: the next change it
        // hears must be c.seen + 1.
        c.seen = m["revision"].get<std::int64_t>();
        if (c.seat < 0 || c.seat > 3) return orderFault("a seat out of range");
        seatConn[static_cast<std::size_t>(c.seat)] = &c;
        // Four room frames arrive and the newest state wins: one that is no newer than what the
        // room has is not parsed again.
        if (c.seen > revision) {
            revision = c.seen;
            const auto state = LudoModel::fromCompact(m["game"].get<std::string>());
            if (!state) return orderFault("an unreadable game");
            game = *state;
        }
        // A friend's room frame stands for its join (its revision is past the joined change the others hear).
        if (c.index > 0 && stage == Stage::JOINING && ++joinedCount == 3) {
            // With the third friend in, the room is full. The first time round it waits for
            // Worker::release(); `released` stays set afterwards, so later games start straight
            // from here.
            stage = Stage::STARTING;
            if (!seatedOnce) {
                seatedOnce = true;
                ++worker.shared.roomsSeated;
            }
            if (worker.shared.released) start();
        }
        if (c.index == 0 && stage == Stage::CREATING) {
            code = m["code"].get<std::string>();
            stage = Stage::JOINING;
            ++worker.stats.roomsCreated;
            // The three joins go out together, and the server decides who sits where. They are
            // counted as their room frames come in, in whatever order that is.
            for (int i = 1; i < 4; ++i)
                conns[static_cast<std::size_t>(i)]->send(R"({"type":"join","code":")" + code + R"("})");
        }
    }

    /// A `change` frame heard on `c`; the first connection to hear a revision reads it for the room.
    void onChange(Conn& c, std::string_view frame) {
        const std::int64_t r = integerField(frame, "\"revision\":");
        // Each connection must hear every revision once and in order: after 7 just 8 is accepted.
        // A repeated, skipped or missing number is counted and the frame is not used.
        if (r != c.seen + 1) return orderFault("revision " + std::to_string(r) + " after " + std::to_string(c.seen));
        c.seen = r;
        // Four connections hear the same change, and the first to do so pays for the parsing. For
        // the other three r equals `revision` or is below it, and the text checks around this
        // block are all they cost.
        if (r > revision) {
            const json body = json::parse(frame, nullptr, false);
            std::optional<LudoServer::Change> change;
            if (body.is_object()) {
                json object = body;
                // The frame is a change with a `type` added; the field is taken off before
                // changeFromJson sees the object.
                object.erase("type");
                change = LudoServer::changeFromJson(object);
            }
            if (!change) return orderFault("an unreadable change");
            revision = r;
            follow(*change);
        }
        // Searching the text avoids parsing the frame for this. The closing quote is part of the
        // search, so "a5-1" does not match inside "a5-12".
        if (!c.pending.empty() && frame.find("\"actionId\":\"" + c.pending + "\"") != std::string_view::npos) {
            completed(c);
        }
        // Asked on each change and not just on the first hearing, because the seat to move may be
        // the last of the four to hear it.
        decideIfDue();
    }

    void onError(Conn& c, std::string_view frame) {
        const std::string name(stringField(frame, "\"code\":\""));
        ++worker.stats.errors[name.empty() ? "?" : name];
        worker.problem("error " + name + " on seat " + std::to_string(c.seat) + ": " +
                       std::string(frame.substr(0, 200)));
        if (!c.pending.empty()) {
            // The refused action will get no change. Dropping it and resetting `decided` lets the
            // seat decide again at the same revision, instead of leaving the room waiting for
            // ever.
            c.pending.clear();
            decided = -1;
            decideIfDue();
        }
    }

    void onEnded() {
        // Every seat has left the finished room: the same friends open a new one.
        if (stage == Stage::LEAVING && ++endedCount == 4) begin();
    }

    void orderFault(const std::string& what) {
        ++worker.stats.orderFaults;
        worker.problem(what);
    }

    void start() {
        // Two paths may lead here for one game: onRoom when `released` is already set, and the
        // call Worker::release() posted. If the flag is set just as the last room fills, both
        // come, and startSent keeps the second from sending another start.
        if (stage != Stage::STARTING || startSent) return;
        startSent = true;
        conns[0]->send(R"({"type":"start"})");
    }

    // Has to run on the worker's thread, which Worker::stop() sees to. The cancelled timer and the
    // closed sockets still call their handlers, with an error.
    void close() {
        think.cancel();
        for (auto& c : conns) c->close();
    }

    Worker& worker;
    tcp::endpoint server;
    std::array<std::unique_ptr<Conn>, 4> conns;

private:
    enum class Stage { CONNECTING, CREATING, JOINING, STARTING, NONCES, PLAYING, LEAVING };

    // Moves the room on by one change. onChange calls it for the first hearing of a revision, so
    // each change is applied and counted once although four connections receive it.
    void follow(const LudoServer::Change& change) {
        using LudoServer::ChangeKind;
        switch (change.kind) {
            case ChangeKind::STARTED:
                stage = Stage::NONCES;
                for (auto& c : conns) {
                    // Each device contributes 32 bytes of its own, one random draw per byte. The
                    // room plays once the server reports PLAYING.
                    LudoServer::Bytes32 nonce{};
                    for (auto& b : nonce) b = static_cast<std::uint8_t>(worker.rng());
                    c->send(R"({"type":"nonce","value":")" + LudoServer::toHex(nonce) + R"("})");
                }
                break;
            case ChangeKind::PLAYING:
                stage = Stage::PLAYING;
                if (!playedOnce) {
                    playedOnce = true;
                    ++worker.shared.roomsPlaying;
                }
                break;
            case ChangeKind::ROLL:
            case ChangeKind::PICK: {
                if (change.byComputer) ++worker.stats.byComputer;
                // The change carries the complete position in compact form, so the generator
                // replaces its copy instead of applying the rules itself.
                const auto state = LudoModel::fromCompact(change.game);
                if (!state) return orderFault("an unreadable game");
                game = *state;
                // The stage is part of the test so that the four leaves go out once. onEnded then
                // waits for four answers before the next room is opened.
                if (game.phase == LudoModel::Phase::OVER && stage == Stage::PLAYING) {
                    stage = Stage::LEAVING;
                    ++worker.stats.gamesEnded;
                    think.cancel();
                    for (auto& c : conns) c->send(R"({"type":"leave"})");
                }
                break;
            }
            default: break;
        }
    }

    /// The seat to move decides once its own connection has heard where the room stands.
    void decideIfDue() {
        // `decided` holds the revision last acted on, so that the four hearings of one change lead
        // to one decision.
        if (stage != Stage::PLAYING || game.phase == LudoModel::Phase::OVER || decided == revision) return;
        Conn* c = seatConn[static_cast<std::size_t>(game.current)];
        // If another connection was first with the news, the seat's own device does not know it
        // yet; its own hearing brings us back here. The same goes for an action still awaiting its
        // change.
        if (c == nullptr || c->seen < revision || !c->pending.empty()) return;
        decided = revision;
        const double wait = worker.thinkSeconds();
        if (wait <= 0) return act(*c);
        // Setting a new expiry also cancels a wait still running, so a room has one decision
        // pending at most.
        think.expires_after(std::chrono::microseconds(static_cast<std::int64_t>(wait * 1e6)));
        // The revision is captured because the room may have moved on during the wait, for
        // instance when the server decided for the seat; the late wake-up then does nothing. A
        // handler already queued when the room closes may still reach act(), but send() drops
        // frames on a closed connection.
        think.async_wait([this, c, at = revision](beast::error_code ec) {
            if (!ec && revision == at && stage == Stage::PLAYING) act(*c);
        });
    }

    void act(Conn& c) {
        // Unique over the run, since connection ids are: the third action of connection 41 is
        // "a41-3". With it the device recognises its own action in the change that everyone
        // receives.
        c.pending = "a" + std::to_string(c.id) + "-" + std::to_string(++c.actionCount);
        std::string frame = R"({"revision":)" + std::to_string(revision) + R"(,"actionId":")" + c.pending + "\"";
        if (game.phase == LudoModel::Phase::ROLL) {
            frame += R"(,"type":"roll"})";
        } else {
            // A bit for each plane: offered = 0b0101 gives planes {0, 2} and n = 2, and one of
            // them is drawn at random. Zero bits would make the remainder below divide by zero, so
            // that case leaves first.
            const unsigned offered = LudoModel::offeredPlanes(game);
            int planes[4], n = 0;
            for (int p = 0; p < 4; ++p) {
                if ((offered >> p) & 1u) planes[n++] = p;
            }
            if (n == 0) return orderFault("a pick with no plane offered");
            const int plane = planes[worker.rng() % static_cast<unsigned>(n)];
            frame += R"(,"type":"pick","plane":)" + std::to_string(plane) + "}";
        }
        // Taken before the frame is queued, so the latency includes any wait behind an earlier
        // write of this connection.
        c.sentAt = Clock::now();
        c.sentInWindow = worker.shared.measuring.load(std::memory_order_relaxed);
        c.send(std::move(frame));
    }

    // Called when the device hears the change that carries its action id: the end of the time from
    // intent to change.
    void completed(Conn& c) {
        c.pending.clear();
        worker.shared.actions.fetch_add(1, std::memory_order_relaxed);
        if (c.sentInWindow && worker.shared.measuring.load(std::memory_order_relaxed)) {
            ++worker.stats.actions;
            worker.stats.latencies.push_back(static_cast<float>(secondsSince(c.sentAt)));
        }
    }

    Stage stage = Stage::CONNECTING;
    asio::steady_timer think;
    std::array<Conn*, 4> seatConn{};
    int welcomedCount = 0, joinedCount = 0, endedCount = 0;
    std::string code;
    std::int64_t revision = 0;
    std::int64_t decided = -1;
    LudoModel::GameState game;
    bool playedOnce = false;
    bool seatedOnce = false;
    bool startSent = false;

    friend class Conn;
};

Conn::Conn(Worker& worker, GenRoom& r, int i, std::uint64_t connId)
    : room(r), index(i), id(connId), worker_(worker), ws_(worker.ioc) {}

// Connects, shakes hands and says hello, each step started by the handler of the one before. From
// then on the chain in read() keeps the connection going. A failure is recorded for the main
// thread, which ends the run when it sees one during setup.
void Conn::start() {
    auto& stream = beast::get_lowest_layer(ws_);
    // One deadline of 30 s from now for the connect and the handshake together.
    stream.expires_after(milliseconds(30'000));
    stream.async_connect(room.server, [this](beast::error_code ec) {
        if (ec) {
            ++worker_.stats.connectFailures;
            ++worker_.shared.connectFailures;
            worker_.problem("connect: " + ec.message());
            --worker_.connecting;
            return worker_.connectMore();
        }
        beast::error_code ignored;
        // Sends small frames at once instead of holding them back to be merged, a delay that would
        // show up in the measured latencies.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        ws_.async_handshake(room.server.address().to_string() + ":" + std::to_string(room.server.port()), "/ws",
                            [this](beast::error_code hec) {
                                --worker_.connecting;
                                // The WebSocket stream has timeouts of its own, set a few lines
                                // on; the TCP stream's deadline has to be off, or it would cut the
                                // connection later.
                                beast::get_lowest_layer(ws_).expires_never();
                                if (hec) {
                                    ++worker_.stats.connectFailures;
                                    ++worker_.shared.connectFailures;
                                    worker_.problem("handshake: " + hec.message());
                                    return worker_.connectMore();
                                }
                                // Must precede the hello, because send() discards frames while the
                                // connection is not open.
                                open = true;
                                ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                                send(R"({"type":"hello","version":1})");
                                read();
                                worker_.connectMore();
                            });
    });
}

// Queues a frame and starts writing if no write is under way. On a connection that is not open the
// frame is dropped without notice, which lets the room's code run on while a run is being closed.
void Conn::send(std::string frame) {
    if (!open) return;
    out_.push_back(std::move(frame));
    if (!writing_) writeNext();
}

// Expects a frame in out_ and no write under way, as a WebSocket stream allows one write at a
// time. The frame leaves the queue after the write is done, because Asio reads from its memory
// until then; the handler then starts the next one.
void Conn::writeNext() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(out_.front()), [this](beast::error_code ec, std::size_t) {
        writing_ = false;
        if (ec) {
            // What is left cannot be sent. The loss itself is counted by the read under way, which
            // ends with an error as well.
            out_.clear();
            return;
        }
        out_.pop_front();
        if (!out_.empty() && open) writeNext();
    });
}

void Conn::read() {
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
        if (ec) {
            open = false;
            // stopWorkers sets `stopping` before it closes the sockets, so connections we close
            // ourselves are not counted as lost.
            if (!worker_.shared.stopping) {
                ++worker_.stats.dropped;
                worker_.problem("a connection closed: " + ec.message() + " (" + std::to_string(ws_.reason().code) +
                                ")");
            }
            return;
        }
        const auto data = buffer_.cdata();
        // The view points into buffer_, so the frame must be dealt with completely before
        // consume() empties it. Handlers that keep something copy it.
        onFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer_.consume(buffer_.size());
        if (open) read();
    });
}

// Sorts frames by type after a cheap text search, with the frequent `change` first. A second
// welcome falls through to the end and is counted as unexpected.
void Conn::onFrame(std::string_view frame) {
    const std::string_view type = stringField(frame, "\"type\":\"");
    if (type == "change") return room.onChange(*this, frame);
    if (type == "room") return room.onRoom(*this, frame);
    if (type == "error") return room.onError(*this, frame);
    if (type == "ended") return room.onEnded();
    if (type == "welcome" && !welcomed) {
        welcomed = true;
        ++worker_.shared.connected;
        return room.welcomed();
    }
    room.orderFault("an unexpected frame: " + std::string(frame.substr(0, 100)));
}

// Closes the socket without the WebSocket closing handshake. Pending reads and writes finish with
// an error, and their handlers are what run() still has to wait for.
void Conn::close() {
    open = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

// Takes every stride-th room from firstRoom on. With 10 rooms on 3 threads the first has rooms 0,
// 3, 6, 9 and the second 1, 4, 7; with two servers, rooms 1, 4, 7 go to servers 1, 0, 1. The
// global number also gives the connection ids, four per room, so no two workers share one.
Worker::Worker(const Options& o, Shared& s, std::vector<tcp::endpoint> servers, int firstRoom, int count, int stride,
               std::uint64_t seed)
    : options(o), shared(s), rng(seed) {
    guard.emplace(ioc.get_executor());
    for (int i = 0; i < count; ++i) {
        const int global = firstRoom + i * stride;
        const tcp::endpoint server = servers[static_cast<std::size_t>(global) % servers.size()];
        rooms.push_back(std::make_unique<GenRoom>(*this, server, static_cast<std::uint64_t>(global) * 4));
        // Plain pointers are enough: each Conn is held by a unique_ptr in its room, so its address
        // stays the same when the vectors grow.
        for (auto& c : rooms.back()->conns) toConnect.push_back(c.get());
    }
    // The constructor runs on the main thread; the posted call waits until the worker's own thread
    // enters run().
    asio::post(ioc, [this] { connectMore(); });
}

// Tops up the attempts under way to the limit. It is called again whenever one finishes, so the
// connections come in a steady stream and not in one burst.
void Worker::connectMore() {
    while (connecting < options.connectingAtOnce && nextConnect < toConnect.size() && !shared.stopping) {
        ++connecting;
        toConnect[nextConnect++]->start();
    }
}

void Worker::release() {
    asio::post(ioc, [this] {
        for (auto& r : rooms) r->start();
    });
}

void Worker::stop() {
    asio::post(ioc, [this] {
        // Marks the list as used up, so handlers still to come start no new connection. With the
        // guard gone, run() returns when the last handler is done.
        nextConnect = toConnect.size();
        for (auto& r : rooms) r->close();
        guard.reset();
    });
}

// ---- One measured run ----

struct ServerFigures {
    double cpuSeconds = 0;
    long rssBaseKb = 0, rssEndKb = 0;
    double roomsHeld = 0;
    double serverActions = 0;
};

struct RunResult {
    int servers = 0, clients = 0;
    double wall = 0;
    Stats stats;
    std::vector<ServerFigures> perServer;
    Quantile serverP50, serverP99;
    double serverOver100ms = 0, serverOver500ms = 0;
    double generatorCpu = 0;
    bool haveProc = false;
};

// Picks the element at index q * n, capped at the last: of 5 values, q = 0.5 takes index 2, the
// median, and q = 0.99 index 4, the largest. nth_element avoids a full sort but reorders `v`,
// hence the reference that is not const. No values give 0.
double quantile(std::vector<float>& v, double q) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

/// Sleeps `seconds`, watching for Ctrl-C and for a server that died.
void watch(double seconds, std::vector<std::unique_ptr<ServerProcess>>& servers) {
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until) {
        if (g_interrupted) fail("interrupted");
        for (auto& s : servers) {
            // alive() also reaps the dead server, and the message takes the log's tail before
            // fail() deletes the folder.
            if (!s->alive()) fail("a server exited during the run:\n" + s->tail());
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
}

// Runs one load from start to figures: start or check the servers, build the workers, wait until
// every room plays, let them warm up, read the counters around the window, stop the workers, add
// up. Whatever goes wrong on the way ends the program through fail(), so a returned result is a
// complete window.
RunResult runOnce(const Options& options, int serverCount) {
    std::vector<std::unique_ptr<ServerProcess>> servers;
    // From here to the end of the run fail() can find the servers. The pointer leads to a local
    // vector and is therefore set back to null before returning.
    g_servers = &servers;
    std::vector<LudoClient::Endpoint> endpoints = options.urls;
    const int totalClients = options.clients * serverCount;
    // The limits a load from one address needs, set in the open: every device is 127.0.0.1 here.
    const std::vector<std::string> limits = {
        "--max-connections-per-address", std::to_string(options.clients + 64), "--join-rate", "100000", "--frame-rate",
        options.fast ? "100000" : "10"};
    if (endpoints.empty()) {
        for (int i = 0; i < serverCount; ++i) {
            const int cpu = options.serverCpus.empty()
                                ? -1
                                : options.serverCpus[static_cast<std::size_t>(i) % options.serverCpus.size()];
            servers.push_back(std::make_unique<ServerProcess>(options, cpu, limits));
            endpoints.push_back({"127.0.0.1", servers.back()->port()});
            std::printf("server %d: %s (pid %d, cpu %d)\n", i, servers.back()->commandLine().c_str(),
                        servers.back()->pid(), cpu);
        }
    }
    std::vector<tcp::endpoint> targets;
    for (const auto& e : endpoints) {
        std::string error;
        // Checked for each server before any device connects, so a wrong address is reported by
        // name rather than as thousands of failed connections.
        const auto health = LudoClient::httpGet(e, "/healthz", milliseconds(5000), error);
        if (!health || health->status != 200) {
            fail("the server at " + e.host + ":" + std::to_string(e.port) +
                 " is not reachable or not healthy: " + (health ? std::to_string(health->status) : error));
        }
        beast::error_code ec;
        targets.emplace_back(asio::ip::make_address(e.host, ec), e.port);
        // make_address takes numeric addresses and does no name lookup, so "localhost" is refused
        // here.
        if (ec) fail(e.host + ": not an IP address");
    }
    std::this_thread::sleep_for(milliseconds(500));
    RunResult result;
    result.servers = serverCount;
    result.clients = totalClients;
    result.haveProc = !servers.empty();
    result.perServer.resize(static_cast<std::size_t>(serverCount));
    // Read before the first device connects, so the growth to the reading after the window is what
    // connections and rooms take.
    for (std::size_t i = 0; i < servers.size(); ++i) result.perServer[i].rssBaseKb = procTimes(servers[i]->pid()).rssKb;

    Shared shared;
    const int rooms = totalClients / 4;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < options.threads; ++t) {
        // The first rooms % threads workers take one room more: 10 rooms on 3 threads are 4, 3 and
        // 3.
        const int mine = rooms / options.threads + (t < rooms % options.threads ? 1 : 0);
        workers.push_back(std::make_unique<Worker>(options, shared, targets, t, mine, options.threads,
                                                   0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(t + 1)));
    }
    std::vector<std::thread> threads;
    // Captures a reference to the element in `workers`; the vector must not grow after this point.
    for (auto& w : workers) threads.emplace_back([&w] { w->run(); });
    const auto stopWorkers = [&] {
        // Set first, so that no worker connects anew or takes its own closing for a lost
        // connection. After the joins the workers' stats may be read from this thread.
        shared.stopping = true;
        for (auto& w : workers) w->stop();
        for (auto& t : threads) t.join();
        threads.clear();
    };
    // Stops and joins the threads if an exception leaves the function, since destroying a running
    // std::thread ends the program. Being declared last it is destroyed first, while the workers
    // still exist. The normal paths clear `f` and call stopWorkers themselves.
    struct Joiner {
        std::function<void()> f;
        ~Joiner() {
            if (f) f();
        }
    } joiner{stopWorkers};

    // Every device connected and greeted, every room playing: bounded.
    const auto setupStart = Clock::now();
    int lastConnected = -1, lastPlaying = -1;
    auto lastReport = Clock::now();
    while (shared.roomsPlaying < rooms) {
        watch(0.1, servers);
        // True once: `released` is set before the posts, so rooms that fill from now on start by
        // themselves.
        if (!shared.released && shared.roomsSeated == rooms) {
            shared.released = true;
            std::printf("  setup: %d rooms seated after %.1f s; they start\n", rooms, secondsSince(setupStart));
            for (auto& w : workers) w->release();
        }
        if (shared.connectFailures > 0) {
            // The first problem is a plain string of the worker's, so the threads are joined
            // before it is read.
            joiner.f = nullptr;
            stopWorkers();
            std::string first;
            for (auto& w : workers) {
                if (first.empty()) first = w->stats.firstProblem;
            }
            fail(std::to_string(shared.connectFailures.load()) + " devices could not connect (" + first + ")");
        }
        // A line at most every 5 s, and just when one of the two numbers has moved.
        if (secondsSince(lastReport) > 5 && (shared.connected != lastConnected || shared.roomsPlaying != lastPlaying)) {
            lastConnected = shared.connected;
            lastPlaying = shared.roomsPlaying;
            lastReport = Clock::now();
            std::printf("  setup: %d of %d devices greeted, %d of %d rooms playing (%.0f s)\n", lastConnected,
                        totalClients, lastPlaying, rooms, secondsSince(setupStart));
            std::fflush(stdout);
        }
        if (secondsSince(setupStart) > options.setupSeconds) {
            fail("setup not done within " + std::to_string(options.setupSeconds) + " s: " +
                 std::to_string(shared.connected.load()) + " of " + std::to_string(totalClients) + " greeted, " +
                 std::to_string(shared.roomsPlaying.load()) + " of " + std::to_string(rooms) + " rooms playing");
        }
    }
    std::printf("  setup: %d devices, %d rooms playing after %.1f s\n", totalClients, rooms, secondsSince(setupStart));
    watch(options.warmup, servers);

    std::vector<ServerMetrics> before, after;
    std::vector<ProcTimes> procBefore, procAfter;
    // The readings nest: metrics outermost, then CPU time, then the clock and the flag, and the
    // reverse at the end. Answering /metrics thus stays out of the servers' CPU figure. Their
    // action counts cover slightly more than the devices' window.
    for (const auto& e : endpoints) before.push_back(readMetrics(e));
    for (auto& s : servers) procBefore.push_back(procTimes(s->pid()));
    const double selfBefore = selfCpuSeconds();
    const auto windowStart = Clock::now();
    shared.measuring = true;
    watch(options.seconds, servers);
    shared.measuring = false;
    result.wall = secondsSince(windowStart);
    for (auto& s : servers) procAfter.push_back(procTimes(s->pid()));
    result.generatorCpu = selfCpuSeconds() - selfBefore;
    for (const auto& e : endpoints) after.push_back(readMetrics(e));

    joiner.f = nullptr;
    stopWorkers();
    for (auto& w : workers) {
        Stats& s = w->stats;
        Stats& r = result.stats;
        r.latencies.insert(r.latencies.end(), s.latencies.begin(), s.latencies.end());
        r.actions += s.actions;
        r.gamesEnded += s.gamesEnded;
        r.roomsCreated += s.roomsCreated;
        r.byComputer += s.byComputer;
        r.orderFaults += s.orderFaults;
        r.dropped += s.dropped;
        r.connectFailures += s.connectFailures;
        for (const auto& [code, n] : s.errors) r.errors[code] += n;
        if (r.firstProblem.empty()) r.firstProblem = s.firstProblem;
    }
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        ServerFigures& f = result.perServer[i];
        // A series the server does not list reads as 0 through the map's operator[].
        f.roomsHeld = after[i].values["ludo_rooms"];
        f.serverActions = after[i].values["ludo_actions_total"] - before[i].values["ludo_actions_total"];
        if (i < servers.size()) {
            f.cpuSeconds = procAfter[i].cpuSeconds - procBefore[i].cpuSeconds;
            f.rssEndKb = procAfter[i].rssKb;
        }
    }
    // The server side's quantiles over all servers: their histograms summed.
    ServerMetrics sumBefore = before[0], sumAfter = after[0];
    // Cumulative counts for the same bound add up to a cumulative count again, so the sum can go
    // through histogramQuantile like a single server's. Buckets are matched by position.
    for (std::size_t i = 1; i < endpoints.size(); ++i) {
        for (std::size_t b = 0; b < sumAfter.hist.size() && b < after[i].hist.size(); ++b) {
            sumBefore.hist[b].second += before[i].hist[b].second;
            sumAfter.hist[b].second += after[i].hist[b].second;
        }
    }
    // Slower than a bound means the whole growth less what fell within it: 1000 actions with 990
    // up to 0.1 s leave 10. Comparing the bounds with == works as strtod reads "0.1" to the same
    // double as the literal. Without such a bucket the figure stays 0.
    for (std::size_t b = 0; b < sumAfter.hist.size(); ++b) {
        const double grown = sumAfter.hist.back().second - sumBefore.hist.back().second;
        const double within = sumAfter.hist[b].second - sumBefore.hist[b].second;
        if (sumAfter.hist[b].first == 0.1) result.serverOver100ms = grown - within;
        if (sumAfter.hist[b].first == 0.5) result.serverOver500ms = grown - within;
    }
    result.serverP50 = histogramQuantile(sumBefore, sumAfter, 0.5);
    result.serverP99 = histogramQuantile(sumBefore, sumAfter, 0.99);
    // Stops this run's servers now, so that the next count starts with none of them running.
    servers.clear();
    g_servers = nullptr;
    return result;
}

// Takes the result by non-const reference because quantile() reorders the latencies.
void printResult(RunResult& r) {
    Stats& s = r.stats;
    const double p50 = quantile(s.latencies, 0.5), p99 = quantile(s.latencies, 0.99);
    double cpu = 0, serverActions = 0, rooms = 0, rssGrowKb = 0;
    for (const auto& f : r.perServer) {
        cpu += f.cpuSeconds;
        serverActions += f.serverActions;
        rooms += f.roomsHeld;
        rssGrowKb += static_cast<double>(f.rssEndKb - f.rssBaseKb);
    }
    // The devices' rate: actions sent and answered inside the window, over its measured length and
    // not the requested one.
    const double aps = static_cast<double>(s.actions) / r.wall;
    std::printf("servers %d, devices %d, window %.1f s\n", r.servers, r.clients, r.wall);
    std::printf("  actions (rolls and picks answered)   %llu, %.0f a second\n",
                static_cast<unsigned long long>(s.actions), aps);
    std::printf("  server changes stored and broadcast  %.0f, %.0f a second\n", serverActions, serverActions / r.wall);
    const double p90 = quantile(s.latencies, 0.9), p999 = quantile(s.latencies, 0.999);
    const double worst = s.latencies.empty() ? 0 : *std::max_element(s.latencies.begin(), s.latencies.end());
    std::printf(
        "  intent to own change, devices        p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.0f ms\n",
        p50 * 1e3, p90 * 1e3, p99 * 1e3, p999 * 1e3, worst * 1e3);
    std::printf("  server actions slower than 0.1 s     %.0f, than 0.5 s %.0f (its histogram)\n", r.serverOver100ms,
                r.serverOver500ms);
    std::printf("  arrival to broadcast, server         p50 %.3f ms (%.3f..%.3f), p99 %.3f ms (%.3f..%.3f)\n",
                r.serverP50.value * 1e3, r.serverP50.lower * 1e3, r.serverP50.upper * 1e3, r.serverP99.value * 1e3,
                r.serverP99.lower * 1e3, r.serverP99.upper * 1e3);
    if (r.haveProc) {
        // CPU seconds per second of wall time: 30 s in a 60 s window are 0.5 cores, and 3000
        // actions a second on them make 6000 per core. The CPU is summed over all servers.
        const double cores = cpu / r.wall;
        std::printf("  server CPU                           %.2f s: %.3f cores; %.3f s per 1,000 actions\n", cpu, cores,
                    s.actions > 0 ? cpu / static_cast<double>(s.actions) * 1000 : 0);
        std::printf("  actions a second per server core     %.0f\n", cores > 0 ? aps / cores : 0);
        for (std::size_t i = 0; i < r.perServer.size(); ++i) {
            const auto& f = r.perServer[i];
            std::printf("  server %zu: %.0f actions/s, %.3f cores, RSS %ld kB idle -> %ld kB with %.0f rooms held\n", i,
                        f.serverActions / r.wall, f.cpuSeconds / r.wall, f.rssBaseKb, f.rssEndKb, f.roomsHeld);
        }
        std::printf("  memory per room held                 %.1f kB (RSS growth / rooms; 4 connections each)\n",
                    rooms > 0 ? rssGrowKb / rooms : 0);
    }
    std::printf("  generator CPU                        %.3f cores\n", r.generatorCpu / r.wall);
    std::printf("  games ended %llu, rooms created %llu, decisions the server took for a late seat %llu\n",
                static_cast<unsigned long long>(s.gamesEnded), static_cast<unsigned long long>(s.roomsCreated),
                static_cast<unsigned long long>(s.byComputer));
    std::printf("  protocol faults: order %llu, connections lost %llu, error frames",
                static_cast<unsigned long long>(s.orderFaults), static_cast<unsigned long long>(s.dropped));
    if (s.errors.empty()) std::printf(" none");
    for (const auto& [code, n] : s.errors) std::printf(" %s %llu", code.c_str(), static_cast<unsigned long long>(n));
    std::printf("\n");
    if (!s.firstProblem.empty()) std::printf("  first problem: %s\n", s.firstProblem.c_str());
    std::fflush(stdout);
}

}  // namespace

// Reads the options, prepares signals and file descriptors, then measures each server count in
// turn and prints it. Exit status 0 is success, 1 a failed --check, and 2 whatever went through
// fail().
int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed pipe or socket then returns an error instead of ending the program. An
    // ignored signal stays ignored across fork and execv, so the servers start with the same
    // setting.
    signal(SIGPIPE, SIG_IGN);

    // Each device is one socket here and one in its server: both ends need the descriptors.
    const int largest = *std::max_element(options.serverCounts.begin(), options.serverCounts.end());
    const rlim_t needed = static_cast<rlim_t>(options.clients) * static_cast<rlim_t>(largest) + 256;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit may be raised as far as the hard one without privileges. It is done before
    // any server starts, as child processes inherit it.
    if (files.rlim_cur < needed && files.rlim_max >= needed) {
        files.rlim_cur = needed;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < needed) {
        fail("needs " + std::to_string(needed) + " open files (ulimit -n), has " + std::to_string(files.rlim_cur));
    }
    std::printf("room_load: %d devices per server, %s, window %.0f s after %.0f s of warmup, %d threads\n",
                options.clients,
                options.fast ? "no thinking"
                             : ("thinking " + std::to_string(options.thinkMin).substr(0, 4) + ".." +
                                std::to_string(options.thinkMax).substr(0, 4) + " s")
                                   .c_str(),
                options.seconds, options.warmup, options.threads);

    std::vector<RunResult> results;
    // The runs follow one another, each with fresh servers, so one count does not load the machine
    // while another is measured.
    for (int count : options.serverCounts) {
        results.push_back(runOnce(options, count));
        printResult(results.back());
    }
    if (results.size() > 1) {
        // Each run's rate divided by the first one's, so the first entry is 1.00 and twice the
        // throughput reads 2.00.
        const double base = static_cast<double>(results[0].stats.actions) / results[0].wall;
        std::printf("scaling (actions a second against %d server%s):", results[0].servers,
                    results[0].servers == 1 ? "" : "s");
        for (const RunResult& r : results) {
            std::printf("  %d: %.2f", r.servers, base > 0 ? static_cast<double>(r.stats.actions) / r.wall / base : 0);
        }
        std::printf("\n");
    }
    if (options.check) {
        for (const RunResult& r : results) {
            const Stats& s = r.stats;
            // Decisions the server took for a late seat are not among these: they are a sign of
            // load, not of a broken protocol.
            const bool faults = s.orderFaults > 0 || s.dropped > 0 || !s.errors.empty() || s.connectFailures > 0;
            // Each run has to pass by itself: at least one finished game, at least one action
            // inside the window and no fault. A window too short for an action therefore fails the
            // check as well.
            if (s.gamesEnded == 0 || s.actions == 0 || faults) {
                std::fprintf(stderr, "room_load: check failed: %llu games ended, %llu actions, faults: %s\n",
                             static_cast<unsigned long long>(s.gamesEnded), static_cast<unsigned long long>(s.actions),
                             s.firstProblem.empty() ? "none" : s.firstProblem.c_str());
                return 1;
            }
        }
    }
    return 0;
}
