// The room's record, as every accepted change writes it and every catch-up reads it, with its tail of the last 64
// changes full and, for comparison, the same room with none (a record of the first format). Run:
// build/bench/room_record_bench
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "server/RoomRecord.h"

namespace {

using namespace LudoServer;

/// A room some 150 changes into a game: the creator's person (out of time, so the computer decides for it) and
/// three computers.
Room roomUnderWay() {
    Setup setup;
    setup.seats = {SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::COMPUTER, SeatKind::COMPUTER};
    setup.flyNumbers = {1, 1, 1, 1, 1, 1};
    Answer answer;
    TimeMs now = 1'767'225'600'000;
    std::optional<Room> room = Room::create(setup, now, answer);
    ClientMessage start;
    start.type = MessageType::START;
    room->apply(answer.token, start, now);
    ClientMessage nonce;
    nonce.type = MessageType::NONCE;
    nonce.nonce.fill(7);
    room->apply(answer.token, nonce, now);
    while (room->revision() < 150 && room->phase() == RoomPhase::PLAYING) {
        now = room->nextDeadline();
        room->tick(now);
    }
    return *room;
}

Room withoutTail(const Room& room) {
    nlohmann::json record = nlohmann::json::parse(RoomRecord::write(room));
    record["format"] = 1;
    record.erase("tail");
    std::string reason;
    return *RoomRecord::read(record.dump(), reason);
}

void write(benchmark::State& state, const Room& room) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = RoomRecord::write(room);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["record_bytes"] = static_cast<double>(bytes);
}

void read(benchmark::State& state, const Room& room) {
    const std::string text = RoomRecord::write(room);
    std::string reason;
    for (auto _ : state) {
        std::optional<Room> back = RoomRecord::read(text, reason);
        benchmark::DoNotOptimize(back);
    }
    state.counters["record_bytes"] = static_cast<double>(text.size());
}

void BM_RoomRecordWriteFullTail(benchmark::State& state) { write(state, roomUnderWay()); }
void BM_RoomRecordWriteNoTail(benchmark::State& state) { write(state, withoutTail(roomUnderWay())); }
void BM_RoomRecordReadFullTail(benchmark::State& state) { read(state, roomUnderWay()); }
void BM_RoomRecordReadNoTail(benchmark::State& state) { read(state, withoutTail(roomUnderWay())); }
BENCHMARK(BM_RoomRecordWriteFullTail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomRecordWriteNoTail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomRecordReadFullTail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomRecordReadNoTail)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
