/*
 * Serves a room's needs on the desktop: hashes, random bytes, invite links and the clipboard.
 * Hashing and copying are done at once inside the call, but their results go through
 * network_.later(), so that the callbacks run from a later pump(). Random bytes and links are
 * returned directly.
 */
#include "host/desktop_room_host.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>

#include "host/room_url.h"
#include "stage/base/log.h"

namespace host {

DesktopRoomHost::DesktopRoomHost(std::vector<std::string> serverUrls, std::string invite, CopyText copy)
    : serverUrls_(std::move(serverUrls)), invite_(std::move(invite)), copy_(std::move(copy)) {}

void DesktopRoomHost::sha256(const std::string& bytes, std::function<void(std::string digest)> done) {
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_sha256(),
                   nullptr) == 1) {
        // A SHA-256 digest fills 32 bytes of the larger buffer; a failed hash arrives as an empty
        // string.
        digest.resize(size);
    } else {
        digest.clear();
    }
    network_.later([done = std::move(done), digest = std::move(digest)] { done(digest); });
}

std::string DesktopRoomHost::randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // RAND_bytes() counts in int, so a larger size is refused before the cast could change it.
    if (size > INT_MAX || RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size)) != 1) {
        return {};
    }
    return bytes;
}

std::string DesktopRoomHost::inviteLink(const std::string& code) {
    return serverUrls_.empty() ? std::string() : roomInviteLink(serverUrls_.front(), code);
}

void DesktopRoomHost::share(const std::string& text, std::function<void(bool done)> done) {
    const bool copied = copy_ && copy_(text);
    // The log says what was offered: a player without a clipboard (and a test) can read it there.
    stage::logTagged("rooms", "%s the invitation: %s", copied ? "copied" : "could not copy", text.c_str());
    network_.later([done = std::move(done), copied] { done(copied); });
}

}  // namespace host
