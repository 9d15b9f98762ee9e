// WCAG's relative luminance and contrast ratio, for tests that judge whether one thing stands out against another.
#pragma once

#include <algorithm>
#include <cmath>

namespace ludo_test {

/// Relative luminance of an 8-bit sRGB colour (0 black, 1 white).
inline double luminance(double r, double g, double b) {
    auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/// The contrast ratio of two luminances: 1 for none, 21 for black on white.
inline double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

}  // namespace ludo_test
