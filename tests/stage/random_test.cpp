// The generator against its reference outputs, the unbiased range draw, seeding and the system's entropy.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "stage/base/random.h"

namespace stage {
namespace {

TEST(RandomTest, TheGeneratorAndItsSeederGiveTheReferenceOutputs) {
    // The first words of the authors' xoshiro256** from the state {1, 2, 3, 4}, and of SplitMix64 from 1234567.
    Random raw(1, 2, 3, 4);
    for (uint64_t expected : {11520ULL, 0ULL, 1509978240ULL, 1215971899390074240ULL}) EXPECT_EQ(raw.next(), expected);
    uint64_t state = 1234567;
    for (uint64_t expected : {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                              4593380528125082431ULL, 16408922859458223821ULL}) {
        EXPECT_EQ(splitMix64(state), expected);
    }
    // A seed fills the state with the next four SplitMix64 words of it.
    uint64_t seeder = 99;
    const uint64_t s0 = splitMix64(seeder), s1 = splitMix64(seeder), s2 = splitMix64(seeder), s3 = splitMix64(seeder);
    Random fromSeed(99), fromState(s0, s1, s2, s3);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fromSeed.next(), fromState.next()) << i;
}

// Hands out scripted words, so that the rejection is seen word by word.
struct Script {
    std::vector<uint64_t> words;
    std::size_t used = 0;
    uint64_t next() { return words.at(used++); }
};

TEST(RandomTest, TheRangeDrawRejectsTheWordsThatWouldBiasIt) {
    // 2^64 mod 6 = 4: words 0..3 would make 0..3 one count more likely than 4 and 5, so they are drawn again.
    Script script{{0, 3, 2, 9}};
    EXPECT_EQ(Random::uniformBelow(script, 6), 9u % 6);
    EXPECT_EQ(script.used, 4u);
    Script fourIsKept{{4}};
    EXPECT_EQ(Random::uniformBelow(fourIsKept, 6), 4u);
    Script top{{UINT64_MAX}};
    EXPECT_EQ(Random::uniformBelow(top, 6), UINT64_MAX % 6);
    // A power of two rejects nothing.
    Script none{{0}};
    EXPECT_EQ(Random::uniformBelow(none, 8), 0u);
    EXPECT_EQ(none.used, 1u);
}

TEST(RandomTest, BetweenStaysInItsBoundsAndReachesBoth) {
    Random random(5);
    std::array<int, 6> seen{};
    for (int i = 0; i < 600; ++i) {
        const int n = random.between(1, 6);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 6);
        ++seen[static_cast<std::size_t>(n - 1)];
    }
    for (int count : seen) EXPECT_GT(count, 0);
    EXPECT_EQ(random.between(-3, -3), -3);
}

TEST(RandomTest, OneSeedOneSequenceAndReseedingRestartsIt) {
    Random a(42), b(42), c(43);
    std::vector<uint64_t> first;
    for (int i = 0; i < 16; ++i) first.push_back(a.next());
    int same = 0;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(b.next(), first[static_cast<std::size_t>(i)]);
        same += c.next() == first[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    EXPECT_EQ(same, 0);
    a.reseed(42);
    EXPECT_EQ(a.next(), first[0]);
    Random zero(0);  // SplitMix64 makes a good state of it too
    EXPECT_NE(zero.next() | zero.next(), 0u);
}

TEST(RandomTest, TheSystemsEntropyDiffersFromCallToCall) {
    std::set<uint64_t> seeds;
    for (int i = 0; i < 8; ++i) seeds.insert(entropySeed());
    EXPECT_EQ(seeds.size(), 8u);  // two alike among 8 draws of 64 bits: a chance of about 2^-61
}

}  // namespace
}  // namespace stage
