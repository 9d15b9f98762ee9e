// Finding the picture a particle definition names: a file beside the definition, on the search path, or
// embedded in the definition itself.
#pragma once

#include <string>

#include "stage/render/texture.h"

namespace stage {

/// The texture for `fileName` (through the texture cache): first `folder` + `fileName` (when `folder`, the
/// definition file's folder with its trailing '/', is not empty), then `fileName` on the search path; when no
/// such file can be read, the picture embedded as `imageData` (base64 of a gzip, zlib or plain PNG), cached
/// under `fileName`. Null, with one log line, when none of them gives a picture. Owned by the cache (an
/// unnamed embedded picture: autoreleased).
Texture* loadParticleTexture(const std::string& fileName, const std::string& imageData, const std::string& folder);

}  // namespace stage
