// The room server's hourly sweep against an SQLite store of a million rooms: the page of idle rooms it asks for
// (the expiry index), against listing every code as the sweep did before (and it then read every record).
// The file lives in the system's temporary folder (about 300 MB, made once per run): run on the disk you measure.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/SqliteRoomStore.h"

namespace {

namespace fs = std::filesystem;
using LudoServer::SqliteRoomStore;
using LudoServer::StoreStatus;

constexpr int kRooms = 1'000'000;
constexpr std::int64_t kNow = 1'000'000;
// One room in a hundred is past its deadline: the sweep of a busy day.
constexpr int kIdleEvery = 100;

/// The store file, made once and removed at exit: the rooms written in one transaction (a room at a time would be a
/// million fsyncs).
class MillionRooms {
public:
    MillionRooms() : dir_(fs::temp_directory_path() / ("room_store_bench-" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string file = (dir_ / "rooms.sqlite").string();
        std::string error;
        SqliteRoomStore::open(file, error);  // the schema
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO rooms (code, revision, record, expires_at) VALUES (?1, 1, ?2, ?3)", -1,
                           &insert, nullptr);
        const std::string record(200, 'r');
        for (int i = 0; i < kRooms; ++i) {
            const std::string code = "R" + std::to_string(i);
            sqlite3_bind_text(insert, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
            // Deadlines spread over the next day, and every hundredth room past its own.
            sqlite3_bind_int64(insert, 3, i % kIdleEvery == 0 ? kNow - 1 - i : kNow + 1 + i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        store_ = SqliteRoomStore::open(file, error);
    }
    ~MillionRooms() {
        store_.reset();
        fs::remove_all(dir_);
    }
    MillionRooms(const MillionRooms&) = delete;
    MillionRooms& operator=(const MillionRooms&) = delete;
    SqliteRoomStore& store() { return *store_; }

private:
    fs::path dir_;
    std::unique_ptr<SqliteRoomStore> store_;
};

SqliteRoomStore& millionRooms() {
    static MillionRooms rooms;
    return rooms.store();
}

void BM_SweepPageOfAMillionRooms(benchmark::State& state) {
    SqliteRoomStore& store = millionRooms();
    std::vector<std::string> codes;
    for (auto _ : state) {
        if (store.expiredCodes(kNow, 256, codes) != StoreStatus::OK || codes.size() != 256) {
            state.SkipWithError("the page is not full");
        }
        benchmark::DoNotOptimize(codes.data());
    }
}
BENCHMARK(BM_SweepPageOfAMillionRooms)->Unit(benchmark::kMicrosecond);

void BM_SweepWithNothingDueInAMillionRooms(benchmark::State& state) {
    SqliteRoomStore& store = millionRooms();
    std::vector<std::string> codes;
    for (auto _ : state) {
        if (store.expiredCodes(kNow - 2 * kRooms, 256, codes) != StoreStatus::OK || !codes.empty()) {
            state.SkipWithError("rooms due");
        }
        benchmark::DoNotOptimize(codes.data());
    }
}
BENCHMARK(BM_SweepWithNothingDueInAMillionRooms)->Unit(benchmark::kMicrosecond);

void BM_ListEveryCodeOfAMillionRooms(benchmark::State& state) {
    SqliteRoomStore& store = millionRooms();
    std::vector<std::string> codes;
    for (auto _ : state) {
        if (store.codes(codes) != StoreStatus::OK || codes.size() != kRooms) state.SkipWithError("codes missing");
        benchmark::DoNotOptimize(codes.data());
    }
}
BENCHMARK(BM_ListEveryCodeOfAMillionRooms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
