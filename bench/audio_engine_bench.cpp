// Time to start an effect that is already cached, on the device (SDL_mixer on the driver SDL_AUDIODRIVER
// names; dummy by default here) and on the silent back end (our own code alone).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stage/system/audio_engine.h"

namespace {

namespace fs = std::filesystem;
using stage::AudioEngine;

// A 0.3 s, 44.1 kHz 16-bit mono click: the size of the game's button effect.
std::string writeEffect() {
    const fs::path path = fs::temp_directory_path() / ("audio_engine_bench_" + std::to_string(getpid()) + ".wav");
    const uint32_t frames = 13230;
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    out.write("RIFF", 4);
    put(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>(6000 * std::sin(i * 0.06))), 2);
    return path.string();
}

void playCached(benchmark::State& state, AudioEngine::Device device) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string file = writeEffect();
    AudioEngine::open(device);
    AudioEngine::preload(file);
    int played = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AudioEngine::play2d(file));
        // A game has a handful of effects sounding at once: stop them in batches, outside the timing.
        if (++played % 8 == 0) {
            state.PauseTiming();
            AudioEngine::stopAll();
            state.ResumeTiming();
        }
    }
    AudioEngine::end();
    fs::remove(file);
}

void BM_PlayCachedEffectOnDevice(benchmark::State& state) { playCached(state, AudioEngine::Device::Automatic); }
void BM_PlayCachedEffectSilent(benchmark::State& state) { playCached(state, AudioEngine::Device::Silent); }

BENCHMARK(BM_PlayCachedEffectOnDevice);
BENCHMARK(BM_PlayCachedEffectSilent);

}  // namespace

BENCHMARK_MAIN();
