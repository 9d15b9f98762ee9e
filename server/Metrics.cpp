/*
 * Turns the counts held in Metrics into one text page. Histogram::observe files each duration into
 * counters as it arrives, so rendering only prints what is already added up. Metrics::render
 * appends the plain values through series(), then the refusals by code, then the histogram.
 * Rendering resets nothing, so totals keep growing from one call to the next.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace LudoServer {

namespace {

// Nine significant digits without trailing zeros: the bound 0.00025 prints as "0.00025", where
// std::to_string would give "0.000250".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Appends to `out`, HELP and TYPE before the sample. Integers go through std::to_string, so large
// counts keep every digit, unlike number().
void series(std::string& out, const char* name, const char* type, const char* help, std::uint64_t value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    out += std::string(name) + " " + std::to_string(value) + "\n";
}

}  // namespace

void Histogram::observe(double seconds) {
    for (std::size_t i = 0; i < BOUNDS.size(); ++i) {
        // No break: the buckets are cumulative, so 0.003 s raises all seven from 0.005 up to 2.5.
        // A value equal to a bound belongs to it, as "le" requires.
        if (seconds <= BOUNDS[i]) ++counts_[i];
    }
    // Counted whatever the bound: 3 s fits no bucket and shows only here and in the sum.
    ++count_;
    sum_ += seconds;
}

std::string Histogram::render(const std::string& name) const {
    std::string out;
    for (std::size_t i = 0; i < BOUNDS.size(); ++i) {
        out += name + "_bucket{le=\"" + number(BOUNDS[i]) + "\"} " + std::to_string(counts_[i]) + "\n";
    }
    // The +Inf bucket has no slot in counts_; it is the total, so it equals _count.
    out += name + "_bucket{le=\"+Inf\"} " + std::to_string(count_) + "\n";
    out += name + "_sum " + number(sum_) + "\n" + name + "_count " + std::to_string(count_) + "\n";
    return out;
}

std::string Metrics::render(bool storeHealthy) const {
    std::string out;
    series(out, "ludo_rooms", "gauge", "Rooms held in memory: a device of theirs is connected.", rooms);
    series(out, "ludo_connections", "gauge", "WebSocket connections open.", connections);
    series(out, "ludo_connections_total", "counter", "WebSocket connections accepted.", connectionsTotal);
    series(out, "ludo_connections_refused_total", "counter",
           "Connections refused: too many from one address, a bad Origin, draining.", connectionsRefused);
    series(out, "ludo_frames_total", "counter", "WebSocket frames read.", framesTotal);
    series(out, "ludo_actions_total", "counter", "Accepted room changes, stored and broadcast.", actionsTotal);
    series(out, "ludo_store_errors_total", "counter", "Room store calls that failed.", storeErrorsTotal);
    series(out, "ludo_store_conflicts_total", "counter", "Room writes refused: another server wrote the room first.",
           storeConflictsTotal);
    series(out, "ludo_changes_caught_up_total", "counter", "Changes written by other servers, sent to devices here.",
           changesCaughtUpTotal);
    series(out, "ludo_rooms_resent_total", "counter", "Whole rooms sent to devices that missed more than the tail.",
           roomsResentTotal);
    series(out, "ludo_rate_limited_total", "counter", "Frames refused as too many.", rateLimitedTotal);
    series(out, "ludo_slow_clients_dropped_total", "counter", "Connections dropped for not reading their frames.",
           slowClientsDroppedTotal);
    series(out, "ludo_rooms_created_total", "counter", "Rooms created.", roomsCreatedTotal);
    series(out, "ludo_rooms_expired_total", "counter", "Rooms dropped after a day without an action.",
           roomsExpiredTotal);
    series(out, "ludo_store_up", "gauge", "1 when the room store answers.", storeHealthy ? 1 : 0);
    out +=
        "# HELP ludo_refusals_total Frames and intents refused, by error code.\n"
        "# TYPE ludo_refusals_total counter\n";
    // One sample per code, in the map's sorted order; with no refusals yet, only the HELP and TYPE
    // lines appear.
    for (const auto& [code, count] : refusalsTotal) {
        out += "ludo_refusals_total{code=\"" + code + "\"} " + std::to_string(count) + "\n";
    }
    // Histogram::render writes samples only, so its header is written here, under the same name as
    // the call below passes.
    out +=
        "# HELP ludo_action_broadcast_seconds From an action's arrival to its broadcast, stored.\n"
        "# TYPE ludo_action_broadcast_seconds histogram\n";
    out += actionBroadcastSeconds.render("ludo_action_broadcast_seconds");
    return out;
}

}  // namespace LudoServer
