// Textures loaded from picture files, shared by name.
#pragma once

#include <map>
#include <set>
#include <string>

#include "stage/base/ref.h"
#include "stage/render/texture.h"

namespace stage {

/// The process-wide cache of textures keyed by resource file name (as passed: "res/ludo.png").
class TextureCache {
public:
    static TextureCache* getInstance();

    /// The texture of a picture file, decoded and cached on first use. A missing or broken file logs one line
    /// naming it (once, until it is removed or the cache is emptied) and gives null. Owned by the cache.
    Texture* addImage(const std::string& file);
    /// Stores `texture` under `key` (retained), replacing what was there.
    void addTexture(const std::string& key, Texture* texture);
    /// The cached texture, or null (nothing is loaded or logged).
    Texture* getTextureForKey(const std::string& key) const;
    /// The key a texture is cached under, or empty.
    std::string getKeyForTexture(const Texture* texture) const;
    /// Drops the cache's reference; sprites still showing the texture keep theirs.
    void removeTexture(Texture* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    std::size_t size() const { return textures_.size(); }

    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

private:
    TextureCache() = default;

    std::map<std::string, Holder<Texture>> textures_;
    std::set<std::string> reportedMissing_;
};

}  // namespace stage
