// Pictures the renderer draws from: pixels kept in memory and uploaded to the GPU on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/base/value.h"

namespace stage {

struct TextureDeviceCopy;

/// A rectangle of whole pixels, origin at the picture's top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

/// A picture uploaded to the renderer (or just its pixels and size on the null renderer).
/// Pixels are held with premultiplied alpha: the renderer's default blend is {1, 771}. The memory copy stays,
/// so a back end created later (or after a lost GL context) uploads it again without the file.
class Texture : public Ref {
public:
    /// Straight (non-premultiplied) RGBA8, rows top to bottom; copied. 0 x 0 gives an empty texture that draws
    /// nothing; a null `rgba` with a non-zero size, or a negative size, gives null (never null otherwise).
    /// Autoreleased.
    static Texture* createWithPixels(const uint8_t* rgba, int width, int height);
    /// Decodes a PNG or JPEG (other formats are refused). Broken data, or a picture beyond maxSide() or
    /// kPixelBudget, logs one line naming `nameForLog` and gives null, before anything large is allocated; a
    /// picture that decodes is never null. Autoreleased.
    static Texture* createFromFileData(const ValueData& encodedPng, const std::string& nameForLog);
    /// A fully transparent picture, to be filled by updateRegion. Null unless both sides are positive and within
    /// fitsLimits(). Autoreleased.
    static Texture* createTransparent(int width, int height);

    /// The widest and highest picture the renderer can hold: the GL back end sets its GL_MAX_TEXTURE_SIZE while
    /// it lives; without one (the null renderer) it is kDefaultMaxSide.
    static int maxSide();
    static void setMaxSide(int pixels);
    static constexpr int kDefaultMaxSide = 16384;
    /// The most pixels one picture may have (64 MB of RGBA), whatever its sides.
    static constexpr std::size_t kPixelBudget = std::size_t{16} << 20;
    /// Whether a picture of this size may be made: within maxSide() on both sides and within kPixelBudget.
    static bool fitsLimits(int width, int height);
    ~Texture() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    /// The size in design units (one pixel is one unit).
    Size getContentSize() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }
    /// Replaces the picture (straight RGBA8, rows top to bottom); the size may change. Labels re-render into it.
    void updatePixels(const uint8_t* rgba, int width, int height);
    /// Replaces the pixels of `area` (within the picture; straight RGBA8, rows top to bottom, `area.width` a row),
    /// the rest kept.
    void updateRegion(const PixelRect& area, const uint8_t* rgba);

    /// What the picture is, for log lines (the file it came from); may be empty.
    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    /// Premultiplied RGBA8, rows top to bottom, as uploaded.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    bool hasPremultipliedAlpha() const { return true; }
    /// Linear filtering (the default) or nearest, for pixel-exact drawing.
    void setSmooth(bool smooth);
    bool isSmooth() const { return smooth_; }
    /// Rises whenever the pixels or the filtering change; back ends re-upload when it differs from theirs.
    uint64_t getRevision() const { return revision_; }

    /// Number of textures alive (for leak checks).
    static std::size_t liveTextures();

    Texture();
    bool init(const uint8_t* rgba, int width, int height);

private:
    // The back ends keep their GPU copy here, through stage/render/texture_device.h.
    friend class TextureDevice;
    void releaseDeviceCopy();

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string name_;
    bool smooth_ = true;
    uint64_t revision_ = 1;
    std::unique_ptr<TextureDeviceCopy> device_;  // made on first upload
};

}  // namespace stage
