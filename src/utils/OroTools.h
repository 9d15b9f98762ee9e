// String, number and angle helpers.
#pragma once

#include <string>
#include <vector>

#include "stage/base/geometry.h"

class OroTools {
public:
    /// Decimal text of `value`, padded in front with "0" up to `width` characters when `width` > 0.
    static std::string oroIntToStr(int value, int width);
    /// The printf-style text of `format` and its arguments, however long it grows.
    __attribute__((format(printf, 1, 2))) static std::string oroFormat(const char* format, ...);
    /// The pieces of `text` between occurrences of `delimiter`: empty pieces between delimiters and before a
    /// leading one are kept, a trailing delimiter adds none; an empty `text` gives none. An empty delimiter
    /// gives the whole text as one piece.
    static std::vector<std::string> oroSplit(std::string text, std::string delimiter);
    /// Clockwise degrees (-180..180) that turn a picture pointing up (+y) to point from `from` to `to`:
    /// up 0, right 90, down 180, left -90. 0 when the points coincide.
    static float oroRotateAngle(const stage::Vec2& from, const stage::Vec2& to);
};
