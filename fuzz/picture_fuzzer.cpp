// Arbitrary bytes as a picture file: whatever the header declares, a picture is made only within the limits, and
// the header reader never reads past the data.
#include <cstddef>
#include <cstdint>

#include "stage/base/log.h"
#include "stage/render/image.h"
#include "stage/render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        stage::setLogToStderr(false);
        // Small limits keep each run cheap; the checks are the same at any size.
        stage::Texture::setMaxSide(512);
        return true;
    }();
    (void)quiet;
    stage::AutoreleasePool pool;
    const stage::ValueData bytes(data, data + size);
    int width = 0, height = 0;
    const bool declared = stage::Image::declaredSize(bytes, width, height);
    if (declared && (width < 0 || height < 0)) __builtin_trap();
    stage::Texture* texture = stage::Texture::createFromFileData(bytes, "fuzz.png");
    if (texture != nullptr) {
        if (!stage::Texture::fitsLimits(texture->getPixelsWide(), texture->getPixelsHigh())) __builtin_trap();
        const auto pixels =
            static_cast<std::size_t>(texture->getPixelsWide()) * static_cast<std::size_t>(texture->getPixelsHigh());
        if (texture->getPixels().size() != pixels * 4) __builtin_trap();
    }
    return 0;
}
