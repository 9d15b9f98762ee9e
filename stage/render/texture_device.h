// The renderers' back ends' book-keeping of the GPU copies of textures. Private to the engine.
#pragma once

#include <cstdint>

#include "stage/render/texture.h"

namespace stage {

/// The GPU object that holds a picture on device `device` (0: none).
struct TextureDeviceCopy {
    uint64_t device = 0;
    unsigned name = 0;
    uint64_t revision = 0;
    bool failed = false;  // the device refused this revision: it draws as nothing
};

/// Who frees GPU copies when textures die; the GL back end registers itself while its context lives.
class TextureDeviceReleaser {
public:
    virtual ~TextureDeviceReleaser() = default;
    virtual uint64_t deviceId() const = 0;
    virtual void releaseTexture(unsigned name) = 0;
};

/// The back ends' way into a texture's GPU copy.
class TextureDevice {
public:
    /// The copy's record, made empty on first use; it lives as long as the texture.
    static TextureDeviceCopy& copyOf(Texture& texture);
    /// Null while no back end holds GPU copies.
    static void setReleaser(TextureDeviceReleaser* releaser);
};

}  // namespace stage
