// Colours: 8 bits per channel, and floats for blending.
#pragma once

#include <cstdint>

namespace stage {

// Plain colour values that default to opaque white and compare channel by channel. Three-channel
// colours widen to four with an alpha, rgb() drops it again, and the float form is made from the
// four-channel one.
struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t pr, uint8_t pg, uint8_t pb, uint8_t pa) : r(pr), g(pg), b(pb), a(pa) {}
    // Not explicit, so a Color3B can be passed where a Color4B is expected and comes out opaque.
    constexpr Color4B(Color3B c, uint8_t pa = 255) : r(c.r), g(c.g), b(c.b), a(pa) {}  // NOLINT: widening
    constexpr Color3B rgb() const { return {r, g, b}; }
    constexpr bool operator==(const Color4B&) const = default;

    static constexpr Color4B white() { return {255, 255, 255, 255}; }
    static constexpr Color4B black() { return {0, 0, 0, 255}; }
};

struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color4F&) const = default;

    // Dividing by 255 maps both ends exactly: 0 gives 0 and 255 gives 1, while 128 gives about
    // 0.502.
    static constexpr Color4F from(Color4B c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
};

}  // namespace stage
