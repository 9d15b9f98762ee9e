#include "stage/base/random.h"

// Before <sys/random.h>, in a block of its own: emscripten's uses size_t without declaring it.
#include <cstddef>

#include <sys/random.h>

#include <random>

namespace stage {

namespace {
constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

uint64_t splitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void Random::reseed(uint64_t seed) {
    // SplitMix64 never yields four zero words in a row, so the state is never the all-zero fixed point.
    for (uint64_t& word : s_) word = splitMix64(seed);
}

uint64_t Random::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

uint64_t entropySeed() {
    uint64_t seed = 0;
    // getentropy: the kernel's generator on Linux, the browser's crypto.getRandomValues in a page.
    if (getentropy(&seed, sizeof seed) == 0) return seed;
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace stage
