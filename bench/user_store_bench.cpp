// The key-value store's save and start-up costs, with durability on (every flush is fsynced before it returns).
// The file lives in the system's temporary folder: run on the disk whose figure you want.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "stage/system/user_store.h"

namespace {

namespace fs = std::filesystem;
using stage::UserStore;

// A fresh folder for one benchmark, removed with it.
class BenchFolder {
public:
    explicit BenchFolder(const char* name)
        : dir_(fs::temp_directory_path() / ("user_store_bench-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~BenchFolder() { fs::remove_all(dir_); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::string file() const { return (dir_ / "UserDefault.sqlite").string(); }

private:
    fs::path dir_;
};

// The game's record: eleven small values and the saved board, about 400 characters.
constexpr int kNumbers = 11;

std::string board(int generation) {
    std::string text = std::to_string(generation) + "|";
    while (text.size() < 400) text += static_cast<char>('0' + (generation + static_cast<int>(text.size())) % 10);
    return text;
}

void setRecord(UserStore& store, int generation, bool numbersToo) {
    if (numbersToo) {
        for (int i = 0; i < kNumbers; ++i) store.setIntegerForKey("number_" + std::to_string(i), generation + i);
    }
    store.setStringForKey("board", board(generation));
}

// Every key changes: the worst case of one save.
void BM_FlushWholeGameRecord(benchmark::State& state) {
    BenchFolder folder("whole");
    UserStore store;
    if (!store.openFile(folder.file())) state.SkipWithError("cannot open the store");
    int generation = 0;
    for (auto _ : state) {
        setRecord(store, ++generation, true);
        store.flush();
    }
    state.counters["keys"] = kNumbers + 1;
}
BENCHMARK(BM_FlushWholeGameRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole record is set again but only the board differs, as when a game is left twice with the same
// settings: unchanged values are not written.
void BM_FlushRecordWithOnlyTheBoardChanged(benchmark::State& state) {
    BenchFolder folder("board");
    UserStore store;
    if (!store.openFile(folder.file())) state.SkipWithError("cannot open the store");
    setRecord(store, 0, true);
    store.flush();
    int generation = 0;
    for (auto _ : state) {
        for (int i = 0; i < kNumbers; ++i) store.setIntegerForKey("number_" + std::to_string(i), i);
        setRecord(store, ++generation, false);
        store.flush();
    }
}
BENCHMARK(BM_FlushRecordWithOnlyTheBoardChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: open, check and load a store that holds the record and the sound switches.
void BM_OpenStoreWithRecord(benchmark::State& state) {
    BenchFolder folder("open");
    {
        UserStore store;
        store.openFile(folder.file());
        setRecord(store, 1, true);
        for (const char* key : {"sound", "music", "effects"}) store.setBoolForKey(key, true);
        store.flush();
    }
    for (auto _ : state) {
        UserStore store;
        store.openFile(folder.file());
        benchmark::DoNotOptimize(store.getStringForKey("board"));
    }
}
BENCHMARK(BM_OpenStoreWithRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
