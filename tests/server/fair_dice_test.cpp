// The verifiable dice: the numbers of DICE.md's worked example (computed by tools/fair_dice_example.py, which
// shares no code with the server), and a reveal that does not match what was committed or rolled.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/FairDice.h"

namespace {

using namespace LudoServer;

// Holds the verifiable dice to one worked example and to altered copies of it. The tests share a
// seed, two nonces and ten rolls: the seed gives the commitment, the seed with the nonces gives
// the stream seed, and the generator built from that gives the rolls. The same numbers are looked
// up in the document's text, so a change to the derivation has to be made there too. The rest pins
// the byte order and the hex reader.
Bytes32 filled(std::uint8_t byte) {
    Bytes32 b{};
    b.fill(byte);
    return b;
}

Bytes32 exampleSeed() {
    Bytes32 seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i);
    return seed;
}

const std::vector<Bytes32> kExampleNonces = {filled(0xAA), filled(0xBB)};
const std::vector<int> kExampleRolls = {3, 5, 2, 4, 4, 2, 1, 3, 4, 5};

TEST(FairDice, TheWorkedExampleGivesTheDocumentedNumbers) {
    const Bytes32 seed = exampleSeed();
    EXPECT_EQ(toHex(FairDice::commitment(seed)), "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
    const Bytes32 stream = FairDice::streamSeed(seed, kExampleNonces);
    EXPECT_EQ(toHex(stream), "7a174c76ec19baf4be550a6631a5fee41ba86ea32cce8d426364caa1e8021cd2");
    // One generator serves all ten rolls, since each nextRoll moves it on; one built anew for each
    // roll would repeat the first.
    stage::Random generator = FairDice::generatorOf(stream);
    std::vector<int> rolls;
    for (int i = 0; i < 10; ++i) rolls.push_back(FairDice::nextRoll(generator));
    EXPECT_EQ(rolls, kExampleRolls);
    EXPECT_TRUE(FairDice::verify(FairDice::commitment(seed), seed, kExampleNonces, rolls));
}

TEST(FairDice, TheDocumentAndTheScriptStateTheSameNumbers) {
    // The doc's example block is what the script prints: a reader who runs it sees the very lines.
    const std::string doc = LUDO_SOURCE_DIR "/server/DICE.md";
    std::FILE* file = std::fopen(doc.c_str(), "rb");
    ASSERT_NE(file, nullptr) << doc;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    for (const char* line : {"commitment   630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd",
                             "stream seed  7a174c76ec19baf4be550a6631a5fee41ba86ea32cce8d426364caa1e8021cd2",
                             "rolls        3 5 2 4 4 2 1 3 4 5"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(FairDice, StreamWordsAreLittleEndianAndAnAllZeroSeedStartsFromSplitMix) {
    Bytes32 stream{};
    stream[0] = 0x01;   // word 0 = 1
    // Byte 15 is the top byte of the second word (bytes 8 to 15), so 0x80 there is 0x80 << 56 =
    // 2^63; read big-endian it would be 128.
    stream[15] = 0x80;  // word 1 = 2^63
    EXPECT_EQ(FairDice::generatorOf(stream).state(), (std::array<std::uint64_t, 4>{1, 1ULL << 63, 0, 0}));
    EXPECT_EQ(FairDice::generatorOf(Bytes32{}).state(), stage::Random(0).state());
}

TEST(FairDice, ATamperedRevealIsDetected) {
    const Bytes32 seed = exampleSeed();
    const Bytes32 committed = FairDice::commitment(seed);
    Bytes32 otherSeed = seed;
    otherSeed[31] ^= 1;
    std::vector<int> altered = kExampleRolls;
    // Always a different valid face: 3 % 6 + 1 = 4 here, and a 6 would become 1.
    altered[7] = altered[7] % 6 + 1;
    std::vector<int> longer = kExampleRolls;
    longer.push_back(1);  // the eleventh roll of the example is not 1 (see the script with more rolls)
    const struct {
        const char* what;
        Bytes32 seed;
        std::vector<Bytes32> nonces;
        std::vector<int> rolls;
    } cases[] = {
        {"another seed", otherSeed, kExampleNonces, kExampleRolls},
        {"one roll altered", seed, kExampleNonces, altered},
        {"the nonces in another order", seed, {kExampleNonces[1], kExampleNonces[0]}, kExampleRolls},
        {"a nonce left out", seed, {kExampleNonces[0]}, kExampleRolls},
        {"a roll added", seed, kExampleNonces, longer},
    };
    // The commitment is made from the seed alone, so it can only expose the first case; the other
    // four keep the true seed and must be caught by working the rolls out again.
    for (const auto& c : cases) EXPECT_FALSE(FairDice::verify(committed, c.seed, c.nonces, c.rolls)) << c.what;
}

TEST(FairDice, HexReadsOnlyExactLowerCaseDigits) {
    EXPECT_TRUE(bytes32FromHex(std::string(64, 'a')).has_value());
    EXPECT_FALSE(bytes32FromHex(std::string(64, 'A')).has_value());
    EXPECT_FALSE(bytes32FromHex(std::string(63, 'a')).has_value());
    // 64 characters, so the length is right and only the "g" can be the reason for refusal.
    EXPECT_FALSE(bytes32FromHex(std::string(62, 'a') + "g0").has_value());
}

}  // namespace
