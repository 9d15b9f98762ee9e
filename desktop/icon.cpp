#include "desktop/icon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "stage/scene/sprite_frame_cache.h"

namespace desktop {

namespace {

using Pixel = std::array<float, 4>;  // premultiplied RGBA, 0..1

constexpr Pixel kSky = {0.20f, 0.60f, 0.90f, 1.0f};
constexpr float kCornerRadius = 0.18f;  // of the side
constexpr float kPlaneWidth = 0.86f;    // of the side
constexpr float kSafeRadius = 0.40f;    // of the side: what every launcher's mask keeps of a maskable icon

// The frame's picture upright, premultiplied, as floats. A rotated frame is stored turned 90 degrees clockwise.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;

    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    // Bilinear, in picture pixels (centres at +0.5).
    Pixel sample(float fx, float fy) const {
        const float x = fx - 0.5f, y = fy - 0.5f;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float tx = x - static_cast<float>(x0), ty = y - static_cast<float>(y0);
        Pixel out{};
        const Pixel p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
        for (int c = 0; c < 4; ++c) {
            const float top = p00[c] + (p10[c] - p00[c]) * tx;
            const float bottom = p01[c] + (p11[c] - p01[c]) * tx;
            out[c] = top + (bottom - top) * ty;
        }
        return out;
    }
};

Picture pictureOf(const stage::SpriteFrame& frame) {
    Picture p;
    const stage::Texture* texture = frame.getTexture();
    const stage::Rect r = frame.getRect();
    p.width = static_cast<int>(r.size.width);
    p.height = static_cast<int>(r.size.height);
    p.pixels.resize(static_cast<std::size_t>(p.width * p.height));
    const std::vector<uint8_t>& texels = texture->getPixels();
    const int stride = texture->getPixelsWide();
    const int ox = static_cast<int>(r.origin.x), oy = static_cast<int>(r.origin.y);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int sx = frame.isRotated() ? ox + (p.height - 1 - y) : ox + x;
            const int sy = frame.isRotated() ? oy + x : oy + y;
            Pixel& out = p.pixels[static_cast<std::size_t>(y * p.width + x)];
            if (sx < 0 || sy < 0 || sx >= stride || sy >= texture->getPixelsHigh()) continue;
            const std::size_t i =
                (static_cast<std::size_t>(sy) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(sx)) * 4;
            for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(texels[i + static_cast<std::size_t>(c)]) / 255.0f;
        }
    }
    return p;
}

// How far the plane's farthest visible pixel lies from the picture's centre, in picture pixels.
float reach(const Picture& p) {
    float farthest = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y)[3] <= 0) continue;
            // The pixel's far corner, so that the whole pixel lies within.
            const float dx = std::abs(static_cast<float>(x) + 0.5f - static_cast<float>(p.width) / 2) + 0.5f;
            const float dy = std::abs(static_cast<float>(y) + 0.5f - static_cast<float>(p.height) / 2) + 0.5f;
            farthest = std::max(farthest, std::hypot(dx, dy));
        }
    }
    return farthest;
}

// Coverage of the rounded square at pixel centre (x, y): 1 inside, 0 outside, a one-pixel ramp at the edge.
float squareCoverage(float x, float y, float side) {
    const float radius = kCornerRadius * side;
    const float cx = std::clamp(x, radius, side - radius), cy = std::clamp(y, radius, side - radius);
    const float d = std::hypot(x - cx, y - cy) - radius;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

}  // namespace

stage::Image makeIcon(int side, IconShape shape) {
    stage::SpriteFrameCache* cache = stage::SpriteFrameCache::getInstance();
    if (!cache->addSpriteFramesWithFile("res/ludo.plist")) return {};
    stage::SpriteFrame* frame = cache->getSpriteFrameByName("plane2.png");
    if (frame == nullptr || frame->getTexture() == nullptr) return {};
    const Picture plane = pictureOf(*frame);
    if (plane.width <= 0 || plane.height <= 0) return {};

    const float s = static_cast<float>(side);
    const bool maskable = shape == IconShape::Maskable;
    // A maskable plane keeps a pixel clear of the safe circle: the bilinear sample spreads its edge by one.
    const float scale = maskable ? (kSafeRadius * s - 1) / std::max(1.0f, reach(plane))
                                 : kPlaneWidth * s / static_cast<float>(plane.width);
    const float left = (s - static_cast<float>(plane.width) * scale) / 2;
    const float top = (s - static_cast<float>(plane.height) * scale) / 2;

    stage::Image icon;
    icon.width = side;
    icon.height = side;
    icon.rgba.resize(static_cast<std::size_t>(side * side) * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float cover = maskable ? 1.0f : squareCoverage(px, py, s);
            const Pixel fg = plane.sample((px - left) / scale, (py - top) / scale);
            Pixel out{};
            // The plane over the square, both premultiplied; the square's edge cuts the plane's wing tips too.
            for (int c = 0; c < 4; ++c) out[c] = (fg[c] + kSky[c] * (1 - fg[3])) * cover;
            const std::size_t i =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)) * 4;
            const float a = out[3];
            for (int c = 0; c < 3; ++c) {
                const float straight = a > 0 ? out[c] / a : 0;
                icon.rgba[i + static_cast<std::size_t>(c)] =
                    static_cast<uint8_t>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
            }
            icon.rgba[i + 3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
    }
    return icon;
}

}  // namespace desktop
