#include "stage/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {
// Copies any surface into straight RGBA8 rows; empty on failure.
Image fromSurface(SDL_Surface* surface) {
    Image image;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba == nullptr) return image;
    image.width = rgba->w;
    image.height = rgba->h;
    const std::size_t rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    image.rgba.resize(rowBytes * static_cast<std::size_t>(rgba->h));
    SDL_LockSurface(rgba);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(image.rgba.data() + rowBytes * static_cast<std::size_t>(y),
                    src + static_cast<std::size_t>(rgba->pitch) * static_cast<std::size_t>(y), rowBytes);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

// A stream that appends to a byte vector: the PNG is made in memory, so that writing the file is one checked
// step (the encoder's own file stream lets a failed flush pass for success).
std::vector<uint8_t>& streamBytes(SDL_RWops* stream) {
    return *static_cast<std::vector<uint8_t>*>(stream->hidden.unknown.data1);
}

SDL_RWops* appendingStream(std::vector<uint8_t>& bytes) {
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) return nullptr;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 = &bytes;
    stream->size = [](SDL_RWops* s) -> Sint64 { return static_cast<Sint64>(streamBytes(s).size()); };
    stream->seek = [](SDL_RWops* s, Sint64 offset, int whence) -> Sint64 {
        // Only asking where the end is: appending never goes back.
        if (offset != 0 || whence == RW_SEEK_SET) return SDL_SetError("an appending stream cannot seek");
        return static_cast<Sint64>(streamBytes(s).size());
    };
    stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = [](SDL_RWops* s, const void* data, size_t size, size_t count) -> size_t {
        const auto* p = static_cast<const uint8_t*>(data);
        streamBytes(s).insert(streamBytes(s).end(), p, p + size * count);
        return count;
    };
    stream->close = [](SDL_RWops* s) -> int {
        SDL_FreeRW(s);
        return 0;
    };
    return stream;
}

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Whether a PNG's chunks lie whole within the data, up to and with its IEND. The decoder's reader ignores a short
// read, so that a chunk running past the end (or a missing IEND) would have it read its stale buffer as the next
// chunk for ever; `why` says which it is.
bool pngChunksWhole(const ValueData& d, const char*& why) {
    std::size_t at = sizeof kPngSignature;
    while (d.size() - at >= 12) {
        const uint64_t length =
            uint64_t{d[at]} << 24 | uint64_t{d[at + 1]} << 16 | uint64_t{d[at + 2]} << 8 | uint64_t{d[at + 3]};
        if (length > d.size() - at - 12) {
            why = "a chunk runs past the end of the data";
            return false;
        }
        if (std::memcmp(d.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<std::size_t>(length);
    }
    why = "the data ends before the last chunk (IEND)";
    return false;
}

bool fitsBounds(int width, int height, int maxSide, std::size_t maxPixels) {
    return width <= maxSide && height <= maxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
}

void logTooLarge(const std::string& name, int width, int height, int maxSide, std::size_t maxPixels) {
    log("Image: \"%s\" is %d x %d pixels, more than a picture may be (%d a side, %zu pixels); it is not shown",
        name.c_str(), width, height, maxSide, maxPixels);
}
}  // namespace

Color4B Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color4B(0, 0, 0, 0);
    const uint8_t* p =
        rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

Image Image::decode(const ValueData& encoded, const std::string& nameForLog, int maxSide, std::size_t maxPixels) {
    if (encoded.empty()) {
        log("Image: cannot decode \"%s\": no data", nameForLog.c_str());
        return {};
    }
    const bool bounded = maxSide != INT32_MAX || maxPixels != SIZE_MAX;
    int width = 0, height = 0;
    if (declaredSize(encoded, width, height)) {
        if (!fitsBounds(width, height, maxSide, maxPixels)) {
            logTooLarge(nameForLog, width, height, maxSide, maxPixels);
            return {};
        }
    } else if (bounded) {
        // A format whose size is not known before decoding could ask for any amount of memory. Only headers
        // whose reading is certain to match the decoder's are trusted: GIF frames and BMP variants are not.
        log("Image: cannot decode \"%s\": not a PNG or JPEG picture", nameForLog.c_str());
        return {};
    }
    const char* broken = nullptr;
    const bool png =
        encoded.size() >= sizeof kPngSignature && std::memcmp(encoded.data(), kPngSignature, sizeof kPngSignature) == 0;
    if (png && !pngChunksWhole(encoded, broken)) {
        log("Image: cannot decode \"%s\": %s", nameForLog.c_str(), broken);
        return {};
    }
    SDL_RWops* stream = SDL_RWFromConstMem(encoded.data(), static_cast<int>(encoded.size()));
    SDL_Surface* surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    if (surface == nullptr) {
        log("Image: cannot decode \"%s\": %s", nameForLog.c_str(), IMG_GetError());
        return {};
    }
    if (!fitsBounds(surface->w, surface->h, maxSide, maxPixels)) {
        logTooLarge(nameForLog, surface->w, surface->h, maxSide, maxPixels);
        SDL_FreeSurface(surface);
        return {};
    }
    Image image = fromSurface(surface);
    SDL_FreeSurface(surface);
    if (image.empty()) log("Image: cannot convert \"%s\" to RGBA: %s", nameForLog.c_str(), SDL_GetError());
    return image;
}

bool Image::declaredSize(const ValueData& d, int& width, int& height) {
    const std::size_t n = d.size();
    auto be16 = [&d](std::size_t i) { return static_cast<uint32_t>(d[i] << 8 | d[i + 1]); };
    auto be32 = [&](std::size_t i) { return be16(i) << 16 | be16(i + 2); };
    auto set = [&](uint64_t w, uint64_t h) {
        width = static_cast<int>(std::min<uint64_t>(w, INT32_MAX));
        height = static_cast<int>(std::min<uint64_t>(h, INT32_MAX));
        return true;
    };
    if (n >= 24 && std::memcmp(d.data(), kPngSignature, sizeof kPngSignature) == 0) {
        if (std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
        return set(be32(16), be32(20));
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        // JPEG: walk the marker segments to the frame header, which holds the size.
        std::size_t i = 2;
        while (i + 4 <= n) {
            if (d[i] != 0xFF) return false;
            const uint8_t marker = d[i + 1];
            if (marker == 0xFF) {
                ++i;
            } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                i += 2;
            } else if (marker == 0xD9 || marker == 0xDA) {
                return false;  // the image data began before any frame header
            } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (i + 9 > n) return false;
                return set(be16(i + 7), be16(i + 5));
            } else {
                i += 2 + be16(i + 2);
            }
        }
        return false;
    }
    return false;
}

Image Image::load(const std::string& path) {
    ValueData encoded;
    std::string error;
    if (!FileUtils::readFile(path, FileKind::Picture, encoded, error)) {
        log("Image: cannot read \"%s\": %s", path.c_str(), error.c_str());
        return {};
    }
    return decode(encoded, path);
}

bool Image::savePng(const std::string& path) const {
    if (empty() || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        log("Image: nothing to write to \"%s\"", path.c_str());
        return false;
    }
    // SDL only reads the pixels here; the cast drops a const it never uses.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        log("Image: cannot write \"%s\": %s", path.c_str(), SDL_GetError());
        return false;
    }
    std::vector<uint8_t> png;
    SDL_RWops* stream = appendingStream(png);
    const bool encoded = stream != nullptr && IMG_SavePNG_RW(surface, stream, 1) == 0;
    SDL_FreeSurface(surface);
    if (!encoded) {
        log("Image: cannot encode \"%s\": %s", path.c_str(), IMG_GetError());
        return false;
    }
    std::string error;
    if (!FileUtils::writeFile(path, png.data(), png.size(), error)) {
        log("Image: cannot write \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace stage
