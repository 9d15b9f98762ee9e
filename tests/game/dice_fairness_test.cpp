// The dice's numbers over a long fixed-seed sequence: uniform faces and no dependence between rolls up to 64 apart.
// The sequence is fixed, so the figures are too: each threshold lies where a fair dice passes with a chance of
// about 1 - 1e-6, and the old dice's fault (rand() % 6 + 1 of the C library) fails them by far.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "game/RandomDice.h"

namespace {

constexpr std::size_t kRolls = 1000000;
constexpr int kMaxLag = 64;
constexpr double kMaxAbsZ = 5.0;          // a normal score: two-sided p = 5.7e-7
constexpr double kMaxFaceChiSquare = 37;  // 5 degrees of freedom: p ~ 1e-6
constexpr double kMaxPairChiSquare = 90;  // 35 degrees of freedom: p ~ 1e-6

struct Figures {
    double faceChiSquare = 0;
    double worstPairChiSquare = 0;  // over lags 1..64: the 36 (roll, roll k later) pairs
    int worstPairLag = 0;
    double worstCorrelationZ = 0;  // over lags 1..64: sqrt(n) x the serial correlation
    double worstParityZ = 0;       // over lags 1..64: roll even = roll k earlier even
    double worstParityXorZ = 0;    // over lags 1 <= a < b <= 64: roll even = (even a earlier) xor (even b earlier)
    int worstXorA = 0, worstXorB = 0;
    double parityXor3And31Z = 0;  // the C library's own recurrence
};

// How far `matches` out of `n` lies from a half, in standard deviations.
double halfZ(std::size_t matches, std::size_t n) {
    return (static_cast<double>(matches) - 0.5 * static_cast<double>(n)) / std::sqrt(0.25 * static_cast<double>(n));
}

// The parity of every roll as bits, so that a lag is a shift and a comparison 64 rolls at a time.
class ParityBits {
public:
    explicit ParityBits(const std::vector<int>& rolls) : n_(rolls.size()), words_((rolls.size() + 63) / 64) {
        for (std::size_t i = 0; i < n_; ++i) {
            if (rolls[i] % 2 == 0) words_[i / 64] |= uint64_t{1} << (i % 64);
        }
    }
    // 64 parities from roll `from` on (zero past the end).
    uint64_t at(std::size_t from) const {
        const std::size_t w = from / 64, b = from % 64;
        uint64_t word = w < words_.size() ? words_[w] >> b : 0;
        if (b != 0 && w + 1 < words_.size()) word |= words_[w + 1] << (64 - b);
        return word;
    }
    // The normal score of how often parity(i) = parity(i - a) xor parity(i - b) over the rolls i >= b; a = 0
    // drops that term.
    double z(int a, int b) const {
        std::size_t count = 0;
        const std::size_t tested = n_ - static_cast<std::size_t>(b);
        for (std::size_t i = 0; i < tested; i += 64) {
            const std::size_t left = std::min<std::size_t>(64, tested - i);
            const uint64_t mask = left == 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
            const std::size_t base = i + static_cast<std::size_t>(b);
            uint64_t predicted = at(base - static_cast<std::size_t>(b));
            if (a > 0) predicted ^= at(base - static_cast<std::size_t>(a));
            count += static_cast<std::size_t>(std::popcount(~(at(base) ^ predicted) & mask));
        }
        return halfZ(count, tested);
    }

private:
    std::size_t n_;
    std::vector<uint64_t> words_;
};

Figures measure(const std::vector<int>& rolls) {
    Figures f;
    const std::size_t n = rolls.size();
    std::array<double, 6> faces{};
    for (int r : rolls) faces[static_cast<std::size_t>(r - 1)] += 1;
    for (double count : faces) {
        const double expected = static_cast<double>(n) / 6;
        f.faceChiSquare += (count - expected) * (count - expected) / expected;
    }

    double mean = 0, variance = 0;
    for (int r : rolls) mean += r;
    mean /= static_cast<double>(n);
    for (int r : rolls) variance += (r - mean) * (r - mean);
    for (int lag = 1; lag <= kMaxLag; ++lag) {
        const std::size_t pairs = n - static_cast<std::size_t>(lag);
        std::array<double, 36> cells{};
        double covariance = 0;
        for (std::size_t i = 0; i < pairs; ++i) {
            const int x = rolls[i], y = rolls[i + static_cast<std::size_t>(lag)];
            cells[static_cast<std::size_t>((x - 1) * 6 + (y - 1))] += 1;
            covariance += (x - mean) * (y - mean);
        }
        double chi = 0;
        for (double count : cells) {
            const double expected = static_cast<double>(pairs) / 36;
            chi += (count - expected) * (count - expected) / expected;
        }
        if (chi > f.worstPairChiSquare) {
            f.worstPairChiSquare = chi;
            f.worstPairLag = lag;
        }
        const double z = covariance / variance * std::sqrt(static_cast<double>(n));
        if (std::abs(z) > std::abs(f.worstCorrelationZ)) f.worstCorrelationZ = z;
    }

    const ParityBits parity(rolls);
    for (int lag = 1; lag <= kMaxLag; ++lag) {
        const double z = parity.z(0, lag);
        if (std::abs(z) > std::abs(f.worstParityZ)) f.worstParityZ = z;
    }
    for (int a = 1; a < kMaxLag; ++a) {
        for (int b = a + 1; b <= kMaxLag; ++b) {
            const double z = parity.z(a, b);
            if (a == 3 && b == 31) f.parityXor3And31Z = z;
            if (std::abs(z) > std::abs(f.worstParityXorZ)) {
                f.worstParityXorZ = z;
                f.worstXorA = a;
                f.worstXorB = b;
            }
        }
    }
    return f;
}

std::vector<int> rollsOf(const std::function<int()>& draw) {
    std::vector<int> rolls(kRolls);
    for (int& r : rolls) r = draw();
    return rolls;
}

TEST(DiceFairnessTest, AMillionRollsAreUniformAndIndependentAtLagsUpTo64) {
    RandomDice::setSeed(20241225);
    const std::vector<int> rolls = rollsOf(RandomDice::drawNumber);
    ASSERT_TRUE(std::all_of(rolls.begin(), rolls.end(), [](int r) { return r >= 1 && r <= 6; }));
    const Figures f = measure(rolls);
    std::printf(
        "faces chi-square %.2f (5 dof); worst pair chi-square %.2f at lag %d (35 dof); worst |z|: "
        "correlation %.2f, parity %.2f, parity xor %.2f at lags %d and %d; parity xor at 3 and 31 %.2f\n",
        f.faceChiSquare, f.worstPairChiSquare, f.worstPairLag, std::abs(f.worstCorrelationZ), std::abs(f.worstParityZ),
        std::abs(f.worstParityXorZ), f.worstXorA, f.worstXorB, f.parityXor3And31Z);
    EXPECT_LT(f.faceChiSquare, kMaxFaceChiSquare);
    EXPECT_LT(f.worstPairChiSquare, kMaxPairChiSquare) << "lag " << f.worstPairLag;
    EXPECT_LT(std::abs(f.worstCorrelationZ), kMaxAbsZ);
    EXPECT_LT(std::abs(f.worstParityZ), kMaxAbsZ);
    EXPECT_LT(std::abs(f.worstParityXorZ), kMaxAbsZ) << "lags " << f.worstXorA << " and " << f.worstXorB;
}

TEST(DiceFairnessTest, TheSameSeedRollsTheSameNumbersAndTheMenuAppliesARequestedSeedOnce) {
    RandomDice::setSeed(7);
    const std::vector<int> first = {RandomDice::drawNumber(), RandomDice::drawNumber(), RandomDice::drawNumber(),
                                    RandomDice::drawNumber(), RandomDice::drawNumber(), RandomDice::drawNumber()};
    auto six = [] {
        std::vector<int> out;
        for (int i = 0; i < 6; ++i) out.push_back(RandomDice::drawNumber());
        return out;
    };
    RandomDice::requestSeed(7);
    EXPECT_NE(six(), first) << "a requested seed waits for the reseed point";
    RandomDice::reseed();
    EXPECT_EQ(six(), first);
    RandomDice::reseed();  // nothing requested: the sequence goes on
    EXPECT_NE(six(), first);
}

#ifdef __GLIBC__
// The thresholds are not too loose to see the fault they are there for.
TEST(DiceFairnessTest, TheOldDiceOfTheCLibraryFailsTheParityTest) {
    std::srand(20241225);
    const Figures f = measure(rollsOf([] { return std::rand() % 6 + 1; }));
    std::printf("rand() %% 6 + 1: faces chi-square %.2f; parity xor at lags 3 and 31 z = %.1f\n", f.faceChiSquare,
                f.parityXor3And31Z);
    EXPECT_GT(std::abs(f.parityXor3And31Z), 100) << "glibc's rand: r[i] = r[i-3] + r[i-31]";
    EXPECT_LT(f.faceChiSquare, kMaxFaceChiSquare) << "its faces alone look fair";
}
#endif

}  // namespace
