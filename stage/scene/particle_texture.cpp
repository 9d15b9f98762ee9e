#include "stage/scene/particle_texture.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stage/base/log.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/codec.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {
// An embedded picture is a small sprite; anything that inflates past this is not one.
constexpr std::size_t kMaxEmbeddedPicture = 16u << 20;

bool compressed(const ValueData& d) {
    if (d.size() < 2) return false;
    if (d[0] == 0x1f && d[1] == 0x8b) return true;  // gzip
    // zlib: deflate with a window of at most 32 KiB, and a header checksum that is a multiple of 31.
    return (d[0] & 0x0f) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0;
}

std::string shown(const std::string& fileName) {
    return fileName.empty() ? std::string("(unnamed)") : "\"" + fileName + "\"";
}

// Logs one line and gives null when the embedded text is not a picture.
Texture* decodeEmbedded(const std::string& fileName, const std::string& imageData) {
    ValueData bytes;
    if (!base64Decode(imageData, bytes)) {
        log("ParticleSystem: embedded picture %s is not base64; particles draw as solid squares",
            shown(fileName).c_str());
        return nullptr;
    }
    if (compressed(bytes)) {
        ValueData inflated;
        if (!inflateData(bytes, inflated, kMaxEmbeddedPicture)) {
            log("ParticleSystem: embedded picture %s cannot be inflated; particles draw as solid squares",
                shown(fileName).c_str());
            return nullptr;
        }
        bytes.swap(inflated);
    }
    const std::string name = fileName.empty() ? "embedded particle picture" : fileName + " (embedded)";
    return Texture::createFromFileData(bytes, name);
}
}  // namespace

Texture* loadParticleTexture(const std::string& fileName, const std::string& imageData, const std::string& folder) {
    TextureCache* cache = TextureCache::getInstance();
    std::vector<std::string> names;
    if (!fileName.empty()) {
        if (!folder.empty() && fileName.front() != '/') names.push_back(folder + fileName);
        names.push_back(fileName);
    }
    for (const std::string& name : names) {
        if (Texture* t = cache->getTextureForKey(name)) return t;
    }
    // Only files that exist go to the cache, which logs the ones it cannot read: a picture that is simply
    // absent is the normal case for a definition that embeds it.
    bool reported = false;
    for (const std::string& name : names) {
        if (!FileUtils::getInstance()->isFileExist(name)) continue;
        if (Texture* t = cache->addImage(name)) return t;
        reported = true;  // a broken picture: the cache said so
    }
    if (imageData.empty()) {
        if (!reported) {
            log("ParticleSystem: no picture %s and none embedded; particles draw as solid squares",
                shown(fileName).c_str());
        }
        return nullptr;
    }
    // Every knock-out makes its particles anew: a broken embedded picture is decoded and reported once.
    static std::set<std::pair<std::string, std::size_t>> failed;
    const auto key = std::make_pair(fileName, std::hash<std::string>{}(imageData));
    if (failed.count(key) != 0) return nullptr;
    Texture* texture = decodeEmbedded(fileName, imageData);
    if (texture == nullptr) failed.insert(key);
    if (texture != nullptr && !fileName.empty()) cache->addTexture(fileName, texture);
    return texture;
}

}  // namespace stage
