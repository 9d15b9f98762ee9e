/*
 * Computes SHA-256 digests of move records and of lists of such digests through libcrypto's EVP
 * interface. A small wrapper owns the context: its constructor starts the hash, updates feed it
 * and finish ends it. A failed call throws, so callers never get a partial digest.
 */
#include "sim/move_digest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace sim {

namespace {

// Good for one digest: after finish the context is finalised and takes no more data.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) fail();
    }
    void update(const void* data, std::size_t size) {
        // An empty vector's data() may be null, so nothing is passed on for it; the result is then
        // the digest of no bytes.
        if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) fail();
    }
    Digest finish() {
        Digest digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size()) fail();
        return digest;
    }

private:
    // Only a broken libcrypto fails here: no figure may rest on a digest it did not compute.
    [[noreturn]] static void fail() { throw std::runtime_error("libcrypto's SHA-256 failed"); }

    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

}  // namespace

void MoveRecord::add(int seat, int roll, int plane) {
    bytes_.push_back(static_cast<std::uint8_t>(seat));
    bytes_.push_back(static_cast<std::uint8_t>(roll));
    // Seat 2 rolling 6 and passing adds 2, 6, 255.
    bytes_.push_back(static_cast<std::uint8_t>(plane < 0 ? 255 : plane));
}

Digest MoveRecord::digest() const {
    Sha256 sha;
    sha.update(bytes_.data(), bytes_.size());
    return sha.finish();
}

Digest runDigest(const std::vector<Digest>& games) {
    Sha256 sha;
    // Each digest has the same length, so joining them without separators is unambiguous; their
    // order changes the result.
    for (const Digest& game : games) sha.update(game.data(), game.size());
    return sha.finish();
}

std::string hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // High half first: the byte 0xA7 becomes "a7".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace sim
