// A small, well-tested pseudo-random generator and the operating system's entropy to seed it.
#pragma once

#include <array>
#include <cstdint>

namespace stage {

/// xoshiro256** (Blackman and Vigna, "Scrambled linear pseudorandom number generators", 2018): 256 bits of
/// state, period 2^256 - 1, passes BigCrush and PractRand in all its output bits. The state is filled from the
/// seed by SplitMix64, as its authors advise, so that any seed (0 included) gives a good, non-zero state.
class Random {
public:
    explicit Random(uint64_t seed) { reseed(seed); }
    /// A raw state (not all zero), as the reference implementation's own checks start from.
    Random(uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3) : s_{s0, s1, s2, s3} {}
    /// Restarts the sequence: the same seed always gives the same numbers.
    void reseed(uint64_t seed);
    /// The whole state: a generator made from it goes on with the very numbers this one would draw next.
    std::array<uint64_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
    /// The next 64 bits.
    uint64_t next();
    /// Uniform in 0..range-1 (range > 0) without modulo bias (see uniformBelow).
    uint64_t below(uint64_t range) { return uniformBelow(*this, range); }
    /// Uniform in lo..hi, both included (lo <= hi).
    int between(int lo, int hi) {
        return lo + static_cast<int>(below(static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1)));
    }

    /// Rejection sampling over any source of uniform 64-bit words: the 2^64 mod range smallest words are drawn
    /// again, so that what is left is a whole number of copies of 0..range-1 and `word % range` is exact.
    template <class Source>
    static uint64_t uniformBelow(Source& source, uint64_t range) {
        const uint64_t rejected = (0 - range) % range;  // 2^64 mod range
        uint64_t word = source.next();
        while (word < rejected) word = source.next();
        return word % range;
    }

private:
    uint64_t s_[4] = {};
};

/// One step of SplitMix64 (Steele, Lea and Flood 2014): advances `state` and returns a well-mixed word. Also
/// the way to derive independent seeds from one seed and an index.
uint64_t splitMix64(uint64_t& state);

/// 64 bits of the operating system's entropy (getentropy; std::random_device when that fails).
uint64_t entropySeed();

}  // namespace stage
