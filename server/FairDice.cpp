#include "server/FairDice.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace LudoServer {

bool systemEntropy(std::uint8_t* out, std::size_t size) {
    return size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0xF];
    }
    return text;
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool fromHex(std::string_view text, std::uint8_t* out, std::size_t size) {
    if (text.size() != size * 2) return false;
    for (std::size_t i = 0; i < size; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

std::optional<Bytes32> bytes32FromHex(std::string_view text) {
    Bytes32 bytes{};
    if (!fromHex(text, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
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
    for (const Bytes32& nonce : nonces) message.insert(message.end(), nonce.begin(), nonce.end());
    return sha256(message.data(), message.size());
}

stage::Random generatorOf(const Bytes32& streamSeed) {
    std::uint64_t words[4] = {};
    for (int k = 0; k < 4; ++k) {
        for (int b = 7; b >= 0; --b) words[k] = words[k] << 8 | streamSeed[static_cast<std::size_t>(8 * k + b)];
    }
    if ((words[0] | words[1] | words[2] | words[3]) == 0) return stage::Random(0);
    return stage::Random(words[0], words[1], words[2], words[3]);
}

int nextRoll(stage::Random& stream) { return 1 + static_cast<int>(stream.below(6)); }

bool verify(const Bytes32& committed, const Bytes32& seed, const std::vector<Bytes32>& nonces,
            const std::vector<int>& rolls) {
    const Bytes32 recomputed = commitment(seed);
    if (CRYPTO_memcmp(recomputed.data(), committed.data(), committed.size()) != 0) return false;
    stage::Random stream = generatorOf(streamSeed(seed, nonces));
    for (const int roll : rolls) {
        if (nextRoll(stream) != roll) return false;
    }
    return true;
}

}  // namespace FairDice
}  // namespace LudoServer
