/*
 * Hashes and checks the dice's commit-and-reveal scheme with OpenSSL. A seed is hashed alone for
 * its commitment and together with the nonces for the stream seed, from which verify replays the
 * rolls.
 */
#include "server/FairDice.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace LudoServer {

bool systemEntropy(std::uint8_t* out, std::size_t size) {
    // RAND_bytes takes an int length, so larger sizes are refused before the cast.
    return size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1;
}

Bytes32 sha256(const std::uint8_t* data, std::size_t size) {
    Bytes32 digest{};
    unsigned length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

namespace FairDice {

Bytes32 commitment(const Bytes32& seed) { return sha256(seed.data(), seed.size()); }

Bytes32 streamSeed(const Bytes32& seed, const std::vector<Bytes32>& nonces) {
    std::vector<std::uint8_t> message(seed.begin(), seed.end());
    // Order matters: the same nonces in another order give other rolls.
    for (const Bytes32& nonce : nonces) message.insert(message.end(), nonce.begin(), nonce.end());
    return sha256(message.data(), message.size());
}

bool verify(const Bytes32& committed, const Bytes32& seed, const std::vector<Bytes32>& nonces,
            const std::vector<int>& rolls) {
    const Bytes32 recomputed = commitment(seed);
    if (CRYPTO_memcmp(recomputed.data(), committed.data(), committed.size()) != 0) return false;
    stage::Random stream = generatorOf(streamSeed(seed, nonces));
    // One generator runs through the whole list, so a roll must match by position; an empty list
    // passes once the commitment holds.
    for (const int roll : rolls) {
        if (nextRoll(stream) != roll) return false;
    }
    return true;
}

}  // namespace FairDice
}  // namespace LudoServer
