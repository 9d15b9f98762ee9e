// ludo-vexal-server: the room server for play with friends (README's "Room server" says how to run it).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "server/NatsRoomStore.h"
#include "server/Server.h"
#include "server/SqliteRoomStore.h"

namespace {

// The defaults quoted here are plain text. They have to be kept in step with the starting values
// of `options`, `nats` and `storePath` in main(), which are what really applies when an option is
// absent.
const char* const kUsage =
    "usage: ludo-vexal-server [options]\n"
    "  --listen HOST:PORT   address to serve (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --store FILE         the room store, an SQLite file (default rooms.sqlite here)\n"
    "  --nats URL[,URL...]  share the rooms with other servers in a NATS JetStream cluster instead (any of its\n"
    "                       nodes, nats://[user:pass@]host:port)\n"
    "  --nats-bucket NAME   the key-value bucket of the rooms (default ludo-rooms; tokens in NAME-tokens)\n"
    "  --nats-replicas N    copies of each key, a write waits for a majority (default 3)\n"
    "  --page DIR           serve the page's files from DIR (GET only)\n"
    "  --origin URL         a page origin allowed to open the WebSocket (repeatable; default: this server's own)\n"
    "  --hello-timeout S    seconds to finish the upgrade, and again to say hello (default 10)\n"
    "  --max-connections-per-address N   (default 16)\n"
    "  --frame-rate F       frames a second per connection, 3 s' worth at once (default 10)\n"
    "  --join-rate F        join attempts a second per address, at least 6 at once (default 0.1)\n"
    "                       (a load test from one address raises these two and the connection cap)\n"
    "  --pace-scale F       for tests: room time runs 1/F times as fast (0.01: a 60 s grace is 0.6 s)\n"
    "  --help               this text\n";

// Returns the exit status 2 for main() to pass on, which keeps a bad command line apart from the 1
// of a store or an address that cannot be opened.
int usageError(const std::string& message) {
    std::fprintf(stderr, "ludo-vexal-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" gives the host
// "::1" and the port 8080. `options` is written only after every check has passed, so a refused
// text leaves it as it was.
bool parseListen(const std::string& text, LudoServer::ServerOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string port = text.substr(colon + 1);
    // At most five digits, so strtol cannot overflow; 99999 still gets this far and is stopped by
    // the range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::strtol(port.c_str(), nullptr, 10);
    if (value > 65535) return false;
    options.host = text.substr(0, colon);
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
        options.host = options.host.substr(1, options.host.size() - 2);
    }
    options.port = static_cast<std::uint16_t>(value);
    return true;
}

// Accepts a number only if it uses up the whole text, so "10x" fails. The two comparisons also
// turn away zero, negatives, infinity and NaN. `out` is overwritten even on failure, so it may be
// used only after a true result.
bool parsePositive(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && out > 0 && out < 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    LudoServer::ServerOptions options;
    std::string storePath = "rooms.sqlite";
    LudoServer::NatsStoreOptions nats;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Handled before the check for a value, as the one option that takes none.
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return usageError(std::string(arg) + ": unknown, or its value is missing");
        const std::string value = argv[++i];
        double number = 0;
        if (arg == "--listen") {
            if (!parseListen(value, options)) return usageError("--listen wants HOST:PORT");
        } else if (arg == "--store") {
            storePath = value;
        } else if (arg == "--nats") {
            // A repeated --nats replaces the earlier list, whereas --origin adds to its own.
            nats.urls.clear();
            // Empty pieces are skipped: "a,,b" gives "a" and "b", and "," alone gives nothing and
            // is refused below. Each round moves `start` past the comma found, or past the end,
            // which ends the loop.
            for (std::size_t start = 0; start <= value.size();) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                if (comma > start) nats.urls.push_back(value.substr(start, comma - start));
                start = comma + 1;
            }
            if (nats.urls.empty()) return usageError("--nats wants URL[,URL...]");
        } else if (arg == "--nats-bucket") {
            nats.bucket = value;
        } else if (arg == "--nats-replicas" && parsePositive(value, number) && number == static_cast<int>(number) &&
                   number <= 5) {
            // Only whole numbers from 1 to 5 arrive here: 2.5 differs from its cast 2, and 0.5
            // from its cast 0. The cast is in range because parsePositive() has already capped the
            // value.
            nats.replicas = static_cast<int>(number);
        } else if (arg == "--page") {
            options.pageDir = value;
        } else if (arg == "--origin") {
            options.origins.push_back(value);
        } else if (arg == "--pace-scale" && parsePositive(value, number)) {
            options.paceScale = number;
        } else if (arg == "--hello-timeout" && parsePositive(value, number)) {
            options.helloTimeoutSeconds = number;
        } else if (arg == "--max-connections-per-address" && parsePositive(value, number)) {
            options.maxConnectionsPerAddress = static_cast<int>(number);
        } else if (arg == "--frame-rate" && parsePositive(value, number)) {
            options.framesPerSecond = number;
        } else if (arg == "--join-rate" && parsePositive(value, number)) {
            options.joinsPerSecond = number;
        } else {
            // Reached by unknown options and also by known ones with a bad number, because the
            // parse is part of each numeric branch's condition and a failure falls through to
            // here.
            return usageError(std::string(arg) + " " + value + ": not understood");
        }
    }
    std::string error;
    std::unique_ptr<LudoServer::RoomStore> store;
    // Any --nats URL decides for the cluster, and the path from --store is then not used.
    if (nats.urls.empty()) {
        store = LudoServer::SqliteRoomStore::open(storePath, error);
    } else {
        store = LudoServer::NatsRoomStore::open(nats, error);
        std::string shown;
        // A URL may carry user:pass, so the list is put through redact() before it goes to the
        // log.
        for (const std::string& url : nats.urls) shown += (shown.empty() ? "" : ",") + LudoServer::NatsRoomStore::redact(url);
        if (store) {
            std::fprintf(stderr, "ludo-vexal-server: rooms in the bucket %s of NATS at %s, %d replicas\n",
                         nats.bucket.c_str(), shown.c_str(), nats.replicas);
        }
    }
    if (!store) {
        std::fprintf(stderr, "ludo-vexal-server: %s\n", error.c_str());
        return 1;
    }
    // `store` is declared before the server, so it is destroyed after it and the reference stays
    // valid for the server's whole life.
    LudoServer::Server server(options, *store);
    if (!server.listen(error)) {
        std::fprintf(stderr, "ludo-vexal-server: %s\n", error.c_str());
        return 1;
    }
    // parseListen() took the brackets off an IPv6 host. They are put back for printing, or the
    // port would run into the address: "::1" is shown as "[::1]:8080".
    const bool v6 = options.host.find(':') != std::string::npos;
    // Printed only once listen() has succeeded, with the port asked from the server because port 0
    // leaves the choice open. std::endl flushes, so a program reading this through a pipe gets the
    // line before run() starts.
    std::cout << "listening on " << (v6 ? "[" + options.host + "]" : options.host) << ":" << server.port() << std::endl;
    return server.run();
}
