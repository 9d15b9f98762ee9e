#include "utils/OroTools.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

std::string OroTools::oroIntToStr(int value, int width) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%d", value);
    std::string text = digits;
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

std::vector<std::string> OroTools::oroSplit(std::string text, std::string delimiter) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (delimiter.empty()) return {text};  // nothing to split at; searching for "" would never advance
    std::size_t start = 0;
    std::size_t at = text.find(delimiter);
    while (at != std::string::npos && start < text.size()) {
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
        at = start < text.size() ? text.find(delimiter, start) : std::string::npos;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

float OroTools::oroRotateAngle(const stage::Vec2& from, const stage::Vec2& to) {
    const stage::Vec2 d = to - from;
    // Coinciding points have no direction (the angle to a zero vector is 0/0): keep the picture upright.
    if (d.x == 0 && d.y == 0) return 0;
    // The unsigned angle between (0, 1) and d: atan2 of |cross| and dot, in 0..pi.
    const float degrees = std::atan2(std::fabs(d.x), d.y) * 57.29578f;
    return d.x < 0 ? -degrees : degrees;
}

std::string OroTools::oroFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}
