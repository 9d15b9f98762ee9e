#include "stage/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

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
}  // namespace

Color4B Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color4B(0, 0, 0, 0);
    const uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

Image Image::decode(const ValueData& encoded, const std::string& nameForLog) {
    if (encoded.empty()) {
        log("Image: cannot decode \"%s\": no data", nameForLog.c_str());
        return {};
    }
    SDL_RWops* stream = SDL_RWFromConstMem(encoded.data(), static_cast<int>(encoded.size()));
    SDL_Surface* surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    if (surface == nullptr) {
        log("Image: cannot decode \"%s\": %s", nameForLog.c_str(), IMG_GetError());
        return {};
    }
    Image image = fromSurface(surface);
    SDL_FreeSurface(surface);
    if (image.empty()) log("Image: cannot convert \"%s\" to RGBA: %s", nameForLog.c_str(), SDL_GetError());
    return image;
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
