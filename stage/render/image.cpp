#include "stage/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "stage/base/log.h"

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
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr) {
        log("Image: cannot read \"%s\": %s", path.c_str(), IMG_GetError());
        return {};
    }
    Image image = fromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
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
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!ok) log("Image: cannot write \"%s\": %s", path.c_str(), IMG_GetError());
    return ok;
}

}  // namespace stage
