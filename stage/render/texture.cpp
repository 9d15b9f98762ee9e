/*
 * Keeps pictures in memory as premultiplied RGBA8 and raises a revision with each change. New
 * pixels come in through updatePixels for the whole picture or updateRegion for a part, and both
 * premultiply on the way, so pixels_ is always ready to upload. The GPU record hangs on the
 * texture, is made on request and goes through the registered releaser when the texture dies. The
 * releaser, the live count and the side limit are file-wide globals without locking.
 */
#include "stage/render/texture.h"

#include <cassert>
#include <cstring>

#include "stage/render/image.h"
#include "stage/render/texture_device.h"

namespace stage {

namespace {
TextureDeviceReleaser* g_releaser = nullptr;
std::size_t g_liveTextures = 0;
int g_maxSide = Texture::kDefaultMaxSide;

void premultiplyInto(const uint8_t* straight, std::size_t pixelCount, uint8_t* out) {
    for (std::size_t i = 0; i < pixelCount * 4; i += 4) {
        // With alpha 128 a channel of 200 becomes (25600 + 127) / 255 = 100; with 255 it stays
        // 200.
        const unsigned a = straight[i + 3];
        // Rounded, so that opaque and fully transparent pixels come out exact.
        out[i] = static_cast<uint8_t>((straight[i] * a + 127) / 255);
        out[i + 1] = static_cast<uint8_t>((straight[i + 1] * a + 127) / 255);
        out[i + 2] = static_cast<uint8_t>((straight[i + 2] * a + 127) / 255);
        out[i + 3] = static_cast<uint8_t>(a);
    }
}

void premultiply(const uint8_t* straight, std::size_t pixelCount, std::vector<uint8_t>& out) {
    out.resize(pixelCount * 4);
    premultiplyInto(straight, pixelCount, out.data());
}
}  // namespace

Texture::Texture() { ++g_liveTextures; }

Texture::~Texture() {
    // Dropping the record alone would leave the GPU object allocated, so the releaser is asked
    // first.
    releaseDeviceCopy();
    --g_liveTextures;
}

std::size_t Texture::liveTextures() { return g_liveTextures; }

// Not owned: it must be unset before it is destroyed, since texture destructors call through it.
void TextureDevice::setReleaser(TextureDeviceReleaser* releaser) { g_releaser = releaser; }

TextureDeviceCopy& TextureDevice::copyOf(Texture& texture) {
    if (!texture.device_) texture.device_ = std::make_unique<TextureDeviceCopy>();
    return *texture.device_;
}

Texture* Texture::createWithPixels(const uint8_t* rgba, int width, int height) {
    return stage::create<Texture>(rgba, width, height);
}

Texture* Texture::createFromFileData(const ValueData& encodedPng, const std::string& nameForLog) {
    const Image image = Image::decode(encodedPng, nameForLog, maxSide(), kPixelBudget);
    if (image.empty()) return nullptr;
    Texture* texture = createWithPixels(image.rgba.data(), image.width, image.height);
    if (texture != nullptr) texture->setName(nameForLog);
    return texture;
}

Texture* Texture::createTransparent(int width, int height) {
    if (width <= 0 || height <= 0 || !fitsLimits(width, height)) return nullptr;
    // A null pointer passes init() only because the size is 0 x 0; the real size is set directly
    // below.
    Texture* texture = createWithPixels(nullptr, 0, 0);
    texture->width_ = width;
    texture->height_ = height;
    // Zero bytes are the same straight or premultiplied, so no conversion is needed.
    texture->pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    ++texture->revision_;
    return texture;
}

int Texture::maxSide() { return g_maxSide; }

void Texture::setMaxSide(int pixels) { g_maxSide = pixels > 0 ? pixels : kDefaultMaxSide; }

bool Texture::fitsLimits(int width, int height) {
    // 16384 x 1024 just meets the budget, 16384 x 1025 does not. Expects sides that are not
    // negative.
    return width <= g_maxSide && height <= g_maxSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kPixelBudget;
}

bool Texture::init(const uint8_t* rgba, int width, int height) {
    if (width < 0 || height < 0) return false;
    if (rgba == nullptr && width > 0 && height > 0) return false;
    updatePixels(rgba, width, height);
    return true;
}

void Texture::updatePixels(const uint8_t* rgba, int width, int height) {
    // Bad input empties the picture instead of keeping the old one; init() refuses it earlier.
    if (width < 0 || height < 0 || (rgba == nullptr && width > 0 && height > 0)) {
        width = height = 0;
    }
    width_ = width;
    height_ = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A size such as 0 x 5 is stored as 0 x 0, so the size and the buffer agree.
    if (count == 0) {
        width_ = height_ = 0;
        pixels_.clear();
    } else {
        premultiply(rgba, count, pixels_);
    }
    ++revision_;
}

void Texture::updateRegion(const PixelRect& area, const uint8_t* rgba) {
    assert(area.x >= 0 && area.y >= 0 && area.right() <= width_ && area.bottom() <= height_ &&
           "updateRegion: the region must lie within the picture");
    if (area.empty() || rgba == nullptr || area.x < 0 || area.y < 0 || area.right() > width_ ||
        area.bottom() > height_) {
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(area.width) * 4;
    for (int y = 0; y < area.height; ++y) {
        // Rows step by the picture's width here but by the area's width in the source. In a
        // picture 512 wide, row 1 of an area at (10, 2) starts at (3 * 512 + 10) * 4 = 6184.
        const std::size_t at = (static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(width_) +
                                static_cast<std::size_t>(area.x)) *
                               4;
        premultiplyInto(rgba + static_cast<std::size_t>(y) * rowBytes, static_cast<std::size_t>(area.width),
                        &pixels_[at]);
    }
    ++revision_;
}

void Texture::setSmooth(bool smooth) {
    // Setting the same value leaves the revision alone and so causes no new upload.
    if (smooth_ == smooth) return;
    smooth_ = smooth;
    ++revision_;
}

void Texture::releaseDeviceCopy() {
    // A copy made on a device that has gone died with its context.
    if (device_ && device_->name != 0 && g_releaser != nullptr && g_releaser->deviceId() == device_->device) {
        g_releaser->releaseTexture(device_->name);
    }
    // Dropped in either case, so a later copyOf() starts from an empty record.
    device_.reset();
}

}  // namespace stage
