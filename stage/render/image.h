// A picture in memory (straight RGBA8, rows top to bottom): screenshots, and PNG files read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stage/base/color.h"
#include "stage/base/value.h"

namespace stage {

struct Image {
    int width = 0;
    int height = 0;
    /// width x height x 4 bytes, straight alpha, rows top to bottom.
    std::vector<uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    /// The pixel at column `x`, row `y` counted from the top; transparent black outside.
    Color4B at(int x, int y) const;

    /// Decodes a PNG (or any format SDL_image reads); an empty image and one log line naming `nameForLog`
    /// when the data is broken, or when the picture is wider or higher than `maxSide` or has more than
    /// `maxPixels` pixels. With either limit set, only PNG and JPEG are decoded, measured from their headers
    /// before anything is allocated; other formats are refused.
    static Image decode(const ValueData& encoded, const std::string& nameForLog, int maxSide = INT32_MAX,
                        std::size_t maxPixels = SIZE_MAX);
    /// The size a PNG or JPEG header declares; false for other or broken data.
    static bool declaredSize(const ValueData& encoded, int& width, int& height);
    /// Reads a file by path (not through the resource search path; at most a picture's bound, see FileKind);
    /// empty and one log line on failure.
    static Image load(const std::string& path);
    /// Writes a PNG whole or not at all (FileUtils::writeFile); one log line and false on failure.
    bool savePng(const std::string& path) const;
};

}  // namespace stage
