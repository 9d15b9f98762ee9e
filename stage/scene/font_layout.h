// Line breaking for labels: hard breaks at '\n', soft breaks that fit a width, for Latin and Chinese text alike.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace stage {

/// One line of laid-out text: the bytes [begin, end) of the text it came from.
struct TextLineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const TextLineRange&) const = default;
};

/// The width in pixels of a piece of one line (no '\n' in it).
using TextMeasure = std::function<int(std::string_view)>;

/// Splits UTF-8 `text` into lines: at every '\n' (a "\r\n" counts as one), and, when `maxWidth` > 0, wherever a
/// line would grow wider than `maxWidth`. Soft breaks go after spaces, and before or after any Chinese, Japanese
/// or Korean character, but never before closing punctuation ("，。！）") nor after opening punctuation ("（“");
/// a word wider than the line is broken between characters. Spaces at a soft break belong to no line.
/// A width narrower than one character still puts one character on each line. With `maxLines` > 0 no more lines
/// than that are made (the rest of the text is not looked at). Each line costs measures of about its own length,
/// however long the paragraph it comes from.
std::vector<TextLineRange> breakTextLines(std::string_view text, int maxWidth, const TextMeasure& measure,
                                          std::size_t maxLines = 0);

/// The length in bytes of the longest start of `line` (whole characters) no wider than `maxWidth`; the whole
/// line when it fits. Measures pieces of about the length found, not of the whole line.
std::size_t fittingPrefix(std::string_view line, int maxWidth, const TextMeasure& measure);

}  // namespace stage
