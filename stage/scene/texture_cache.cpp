/*
 * Keeps one shared texture per file name and remembers names that failed to load. A load looks in
 * the texture map first, then in the failed set, and only then reads and decodes the file, ending
 * in one of the two.
 */
#include "stage/scene/texture_cache.h"

#include "stage/base/log.h"
#include "stage/system/file_utils.h"

namespace stage {

TextureCache* TextureCache::getInstance() {
    // Never destroyed: textures released during static destruction would find it gone.
    static TextureCache* cache = new TextureCache();
    return cache;
}

Texture* TextureCache::addImage(const std::string& file) {
    if (auto it = textures_.find(file); it != textures_.end()) return it->second.get();
    // A file that failed once is not read again each frame; one line was enough.
    if (reportedMissing_.count(file) != 0) return nullptr;
    std::string why;
    const ValueData data = FileUtils::getInstance()->getDataFromFile(file, FileKind::Picture, &why);
    if (data.empty()) {
        reportedMissing_.insert(file);
        log("TextureCache: cannot read picture \"%s\": %s", file.c_str(), why.empty() ? "it is empty" : why.c_str());
        return nullptr;
    }
    Texture* texture = Texture::createFromFileData(data, file);  // logs a broken picture itself
    if (texture == nullptr) {
        // Undecodable data counts as a failure just like an unreadable file, so the next call
        // returns null before reading.
        reportedMissing_.insert(file);
        return nullptr;
    }
    textures_[file] = texture;
    return texture;
}

void TextureCache::addTexture(const std::string& key, Texture* texture) {
    if (texture == nullptr) return;
    textures_[key] = texture;
    // Without this, a later removeTexture would uncover the old failure and addImage would refuse
    // the name.
    reportedMissing_.erase(key);
}

Texture* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = textures_.find(key);
    return it == textures_.end() ? nullptr : it->second.get();
}

std::string TextureCache::getKeyForTexture(const Texture* texture) const {
    // Scans in key order: a texture held under "a.png" and "b.png" yields "a.png".
    for (const auto& [key, held] : textures_) {
        if (held.get() == texture) return key;
    }
    return {};
}

void TextureCache::removeTexture(Texture* texture) {
    // Goes through the whole map, since addTexture can store one texture under several keys.
    for (auto it = textures_.begin(); it != textures_.end();) {
        it = it->second.get() == texture ? textures_.erase(it) : std::next(it);
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    textures_.erase(key);
    // Lets addImage try the file again.
    reportedMissing_.erase(key);
}

void TextureCache::removeAllTextures() {
    textures_.clear();
    reportedMissing_.clear();
}

}  // namespace stage
