// The dice's pure half: hex and the rolls of a stream seed. No OpenSSL, so that the game module (also built for the
// browser) can follow and check the rolls; hashing stays with the caller.
#include "server/FairDice.h"

namespace LudoServer {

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

namespace FairDice {

stage::Random generatorOf(const Bytes32& streamSeed) {
    std::uint64_t words[4] = {};
    for (int k = 0; k < 4; ++k) {
        for (int b = 7; b >= 0; --b) words[k] = words[k] << 8 | streamSeed[static_cast<std::size_t>(8 * k + b)];
    }
    if ((words[0] | words[1] | words[2] | words[3]) == 0) return stage::Random(0);
    return stage::Random(words[0], words[1], words[2], words[3]);
}

int nextRoll(stage::Random& stream) { return 1 + static_cast<int>(stream.below(6)); }

}  // namespace FairDice
}  // namespace LudoServer
