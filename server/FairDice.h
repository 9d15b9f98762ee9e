// Dice that every seated device can check afterwards: the room commits to a secret seed before the game, each device
// adds a nonce of its own, and the rolls follow from both. When the game is over the seed is revealed, and anyone
// recomputes every roll from it and the public nonces (DICE.md gives the scheme and a worked example).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stage/base/random.h"

namespace LudoServer {

using Bytes32 = std::array<std::uint8_t, 32>;

/// Fills `size` bytes at `out` with unpredictable bytes; false when the source failed. The rooms take one so that a
/// fuzzer can replay them; everything else uses systemEntropy.
using Entropy = bool (*)(std::uint8_t* out, std::size_t size);
// Hex, generatorOf and nextRoll are in ludo::protocol (DiceStream.cpp), which the game module links; the rest needs
// OpenSSL and is the server's (ludo::room).

/// The system's entropy through OpenSSL's RAND_bytes.
bool systemEntropy(std::uint8_t* out, std::size_t size);

/// Lower-case hex of bytes.
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const Bytes32& bytes) { return toHex(bytes.data(), bytes.size()); }
/// The bytes of exactly `size` * 2 lower-case hex digits; false on anything else.
bool fromHex(std::string_view text, std::uint8_t* out, std::size_t size);
std::optional<Bytes32> bytes32FromHex(std::string_view text);

/// SHA-256 of some bytes (OpenSSL).
Bytes32 sha256(const std::uint8_t* data, std::size_t size);

namespace FairDice {

/// What the room publishes before any nonce: SHA-256(seed).
Bytes32 commitment(const Bytes32& seed);
/// SHA-256(seed || nonce_1 || ... || nonce_n), the nonces in seat order.
Bytes32 streamSeed(const Bytes32& seed, const std::vector<Bytes32>& nonces);
/// The generator's four words from a stream seed: bytes 8k..8k+7 little-endian as word k. An all-zero seed (the
/// generator's fixed point, which SHA-256 will not give in practice) starts from SplitMix64 of 0 instead.
stage::Random generatorOf(const Bytes32& streamSeed);
/// The next roll, 1..6: 1 + uniformBelow(6) of the stream.
int nextRoll(stage::Random& stream);
/// Whether `seed` is the one committed to and `rolls` are the first rolls of its stream with `nonces`.
bool verify(const Bytes32& commitment, const Bytes32& seed, const std::vector<Bytes32>& nonces,
            const std::vector<int>& rolls);

}  // namespace FairDice
}  // namespace LudoServer
