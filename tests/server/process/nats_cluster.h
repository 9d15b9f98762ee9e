// A NATS JetStream cluster of the tests' own: three nats-server nodes on free ports of 127.0.0.1, routed to each
// other, each with its store in a folder of its own under one temporary folder. A node can be killed and started
// again on its ports and its store. Every wait is bounded; every node still running at the end is stopped (SIGTERM,
// then SIGKILL), failed test or not.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/RoomClient.h"
#include "server_process.h"

namespace server_test {

/// The nats-server program, or empty when it is not installed.
inline std::string natsServerProgram() {
    for (const char* candidate : {"/usr/sbin/nats-server", "/usr/bin/nats-server", "/usr/local/bin/nats-server"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

/// A port of 127.0.0.1 free now, drawn at random from below the kernel's ephemeral range: a node's ports must be
/// named before it starts, and a port the kernel handed out once (bind to 0, or a connection's local end) is soon
/// handed out again to another test's server running alongside.
inline std::uint16_t freePort() {
    static std::mt19937 random(std::random_device{}());
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const int top = std::max(11000, std::min(low, 40000));
    std::uniform_int_distribution<int> pick(10000, top - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(random));
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return port;
    }
    return 0;
}

class NatsCluster {
public:
    explicit NatsCluster(int nodes = 3) : nodes_(static_cast<std::size_t>(nodes)) {
        // A name of its own, so that a route to a port another test's cluster took is refused, never joined.
        static int count = 0;
        name_ = "ludo-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].name = "n" + std::to_string(i + 1);
            nodes_[i].dir = dir_.path / nodes_[i].name;
        }
        pickPorts();
    }
    ~NatsCluster() {
        for (std::size_t i = 0; i < nodes_.size(); ++i) stop(i, SIGTERM);
    }
    NatsCluster(const NatsCluster&) = delete;
    NatsCluster& operator=(const NatsCluster&) = delete;

    /// Starts every node and waits (30 s at most) until JetStream has a meta leader; false, with `why`, if not.
    /// A node that cannot bind a port somebody took since it was picked makes the cluster start again, three times at
    /// most, on new ports.
    bool start(std::string& why) {
        for (int attempt = 0;; ++attempt) {
            std::size_t failed = nodes_.size();
            for (std::size_t i = 0; i < nodes_.size() && failed == nodes_.size(); ++i) {
                if (!startNode(i)) failed = i;
            }
            if (failed == nodes_.size()) break;
            why = "nats-server " + nodes_[failed].name + " did not start: " + log(failed);
            for (std::size_t i = 0; i < nodes_.size(); ++i) stop(i);
            if (attempt == 2 || why.find("address already in use") == std::string::npos) return false;
            std::error_code ignored;
            for (const Node& n : nodes_) fs::remove_all(n.dir, ignored);
            pickPorts();
        }
        if (!waitForLeader(std::chrono::seconds(30))) {
            why = "no JetStream meta leader within 30 s: " + log(0);
            return false;
        }
        return true;
    }

    /// Kills one node (SIGKILL by default: a machine that died, its store as the kill left it).
    void stop(std::size_t i, int sig = SIGKILL) {
        Node& n = nodes_[i];
        if (n.pid <= 0) return;
        ::kill(n.pid, sig);
        if (!reap(n, std::chrono::seconds(10))) {
            ::kill(n.pid, SIGKILL);
            reap(n, std::chrono::seconds(10));
        }
    }
    /// Starts a stopped node again on its ports and store, and waits until it answers.
    bool restart(std::size_t i) { return nodes_[i].pid <= 0 && startNode(i); }

    /// One node's client URL.
    std::string url(std::size_t i) const { return "nats://127.0.0.1:" + std::to_string(nodes_[i].client); }
    /// Every node's, comma-separated, as --nats takes them.
    std::string urls() const {
        std::string out;
        for (std::size_t i = 0; i < nodes_.size(); ++i) out += (i ? "," : "") + url(i);
        return out;
    }
    std::vector<std::string> urlList() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < nodes_.size(); ++i) out.push_back(url(i));
        return out;
    }
    std::string log(std::size_t i) const {
        std::ifstream in(nodes_[i].dir / "nats.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    struct Node {
        std::string name;
        std::uint16_t client = 0, cluster = 0, monitor = 0;
        fs::path dir;
        pid_t pid = -1;
    };

    void pickPorts() {
        for (Node& n : nodes_) {
            n.client = freePort();
            n.cluster = freePort();
            n.monitor = freePort();
        }
    }

    bool startNode(std::size_t i) {
        Node& n = nodes_[i];
        fs::create_directories(n.dir);
        std::string routes;
        for (const Node& other : nodes_) {
            if (&other == &n) continue;
            routes += (routes.empty() ? "" : ",") + std::string("nats://127.0.0.1:") + std::to_string(other.cluster);
        }
        std::vector<std::string> args = {natsServerProgram(),
                                         "-a", "127.0.0.1",
                                         "-p", std::to_string(n.client),
                                         "-m", std::to_string(n.monitor),
                                         "-n", n.name,
                                         "-js",
                                         "-sd", (n.dir / "js").string(),
                                         "--cluster_name", name_,
                                         "--cluster", "nats://127.0.0.1:" + std::to_string(n.cluster),
                                         "--routes", routes};
        const fs::path logFile = n.dir / "nats.log";
        n.pid = fork();
        if (n.pid == 0) {
            const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Up once its monitor answers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!get(i, "/healthz?js-enabled-only=true").empty()) return true;
            int status = 0;
            if (waitpid(n.pid, &status, WNOHANG) == n.pid) {
                n.pid = -1;
                return false;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        return false;
    }

    /// The body of a 200 answer of node i's monitor, or empty.
    std::string get(std::size_t i, const std::string& target) const {
        std::string error;
        const auto answer = LudoClient::httpGet({"127.0.0.1", nodes_[i].monitor}, target, milliseconds(1000), error);
        return answer && answer->status == 200 ? answer->body : std::string();
    }

    bool waitForLeader(std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // /jsz names the meta group's leader once the nodes have elected one.
            const std::string jsz = get(0, "/jsz");
            const std::size_t at = jsz.find("\"leader\":");
            if (at != std::string::npos && jsz.compare(at + 9, 3, " \"\"") != 0 && jsz.compare(at + 9, 2, "\"\"") != 0) {
                return true;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
        return false;
    }

    static bool reap(Node& n, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(n.pid, &status, WNOHANG) == n.pid) {
                n.pid = -1;
                return true;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    // Declared first, destroyed last: the nodes are stopped before their folders go.
    TempDir dir_;
    std::string name_;
    std::vector<Node> nodes_;
};

}  // namespace server_test
