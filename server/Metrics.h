// What the server counts, for GET /metrics in Prometheus's text format: base units, counters ending in _total, a
// histogram for the time from an action's arrival to its broadcast. One thread writes and reads them: no atomics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace LudoServer {

/// A cumulative histogram over fixed bounds in seconds.
class Histogram {
public:
    /// From 100 us (a room step and a cached write) to 2.5 s (a store stalled on its disk).
    static constexpr std::array<double, 12> BOUNDS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                      0.01,   0.025,   0.05,   0.1,   0.5,    2.5};
    void observe(double seconds);
    /// The series of `name` (name_bucket{le=...}, name_sum, name_count).
    std::string render(const std::string& name) const;

private:
    std::array<std::uint64_t, BOUNDS.size()> counts_{};
    std::uint64_t count_ = 0;
    double sum_ = 0;
};

struct Metrics {
    std::uint64_t rooms = 0;                    ///< rooms held in memory (a device of theirs is connected)
    std::uint64_t connections = 0;              ///< WebSocket connections open
    std::uint64_t connectionsTotal = 0;         ///< WebSocket connections accepted
    std::uint64_t connectionsRefused = 0;       ///< refused: too many from one address, a bad Origin, draining
    std::uint64_t framesTotal = 0;              ///< frames read
    std::uint64_t actionsTotal = 0;             ///< accepted changes of rooms, stored and broadcast
    std::uint64_t storeErrorsTotal = 0;         ///< store calls that failed (nothing acknowledged)
    std::uint64_t storeConflictsTotal = 0;      ///< writes refused because another server wrote the room first
    std::uint64_t changesCaughtUpTotal = 0;     ///< changes of other servers sent to this server's devices
    std::uint64_t roomsResentTotal = 0;         ///< whole rooms sent to devices that fell past the tail
    std::uint64_t rateLimitedTotal = 0;         ///< frames refused RATE_LIMITED
    std::uint64_t slowClientsDroppedTotal = 0;  ///< connections dropped because their send queue was full
    std::uint64_t roomsCreatedTotal = 0;
    std::uint64_t roomsExpiredTotal = 0;
    std::map<std::string, std::uint64_t> refusalsTotal;  ///< refused frames and intents, by error code
    Histogram actionBroadcastSeconds;

    /// The exposition text, every series with its HELP and TYPE.
    std::string render(bool storeHealthy) const;
};

}  // namespace LudoServer
