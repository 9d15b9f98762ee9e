#include "stage/scene/font_layout.h"

#include <algorithm>
#include <cstdint>

namespace stage {

namespace {

/// A code point and the byte where it starts.
struct CodePoint {
    uint32_t value;
    std::size_t byte;
};

// Malformed bytes count as one character each: a broken string still lays out, it just looks wrong.
std::vector<CodePoint> decodeUtf8(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        std::size_t length = 0;
        uint32_t value = 0;
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2, value = lead & 0x1Fu;
        } else if ((lead >> 4) == 0xE) {
            length = 3, value = lead & 0x0Fu;
        } else if ((lead >> 3) == 0x1E) {
            length = 4, value = lead & 0x07u;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            length = 1;
            value = 0xFFFD;
        }
        out.push_back({value, i});
        i += length;
    }
    return out;
}

bool isSpace(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Ideographs, kana, hangul, CJK punctuation and full-width forms: a line may break on either side of them.
bool isCjk(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool isIn(uint32_t c, std::u32string_view set) {
    return set.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

// Marks that must stay at the end of the line before them.
bool isClosing(uint32_t c) {
    return isIn(c,
                U",.!?;:)]}%'\"\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\uFF1B\uFF1A\uFF09\uFF3D\uFF5D\u300B\u300D"
                U"\u300F\u3011\u3015\u3009\u3017\u201D\u2019\u2026\u2014\uFF5E\u00B7\u30FB\u30FC\uFF05");
}

// Marks that must stay at the start of the line after them.
bool isOpening(uint32_t c) {
    return isIn(c, U"([{\uFF08\uFF3B\uFF5B\u300A\u300C\u300E\u3010\u3014\u3008\u3016\u201C\u2018");
}

bool canBreakBefore(uint32_t previous, uint32_t current) {
    if (isSpace(current)) return false;
    if (isSpace(previous)) return true;
    if (isClosing(current) || isOpening(previous)) return false;
    return isCjk(previous) || isCjk(current);
}

/// Pieces up to this many characters are measured whole before any search: one measure where most fit.
constexpr std::size_t kShortPiece = 256;

/// The largest end in [start, last] of a piece from `start` that `fits`, found by doubling the piece and then
/// halving the step, so that no piece much longer than the answer is measured. `start` when nothing fits.
template <typename Fits>
std::size_t longestFit(std::size_t start, std::size_t last, const Fits& fits) {
    std::size_t good = start, bad = last + 1, step = 1;
    while (good < last) {
        const std::size_t probe = start + std::min(step, last - start);
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
        step *= 2;
    }
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (fits(mid)) {
            good = mid;
        } else {
            bad = mid;
        }
    }
    return good;
}

/// Breaks one paragraph (code points [first, last) of `cps`, no '\n' inside) into lines.
class ParagraphBreaker {
public:
    ParagraphBreaker(std::string_view text, const std::vector<CodePoint>& cps, int maxWidth, const TextMeasure& measure)
        : text_(text), cps_(cps), maxWidth_(maxWidth), measure_(measure) {}

    void run(std::size_t first, std::size_t last, std::size_t maxLines, std::vector<TextLineRange>& out) {
        if (maxWidth_ <= 0 || first == last) {
            out.push_back({byteAt(first), byteAt(last)});
            return;
        }
        std::vector<std::size_t> breaks;
        for (std::size_t i = first + 1; i < last; ++i) {
            if (canBreakBefore(cps_[i - 1].value, cps_[i].value)) breaks.push_back(i);
        }
        std::size_t start = first;
        while (start < last && (maxLines == 0 || out.size() < maxLines)) {
            // Widths grow with the length: the longest piece that fits bounds every break worth trying. A short
            // rest is tried whole first, as it mostly fits.
            const bool shortRest = last - start <= kShortPiece && fits(start, last);
            const std::size_t fit =
                shortRest ? last : longestFit(start, last, [&](std::size_t end) { return fits(start, end); });
            // The rest fits: it keeps its trailing spaces, as a line that never wrapped would.
            if (fit == last) {
                out.push_back({byteAt(start), byteAt(last)});
                return;
            }
            // Spaces after the piece cost nothing at a break: they belong to no line.
            std::size_t reach = fit;
            while (reach < last && isSpace(cps_[reach].value)) ++reach;
            // The last break within reach, else as many characters of the first word as fit, at least one.
            auto it = std::upper_bound(breaks.begin(), breaks.end(), reach);
            const std::size_t end = (it != breaks.begin() && *(it - 1) > start) ? *(it - 1) : std::max(fit, start + 1);
            out.push_back({byteAt(start), byteAt(trimmedEnd(start, end))});
            start = end;
            while (start < last && isSpace(cps_[start].value)) ++start;
        }
    }

private:
    std::size_t byteAt(std::size_t index) const { return index < cps_.size() ? cps_[index].byte : text_.size(); }

    bool fits(std::size_t begin, std::size_t end) const {
        return measure_(text_.substr(byteAt(begin), byteAt(end) - byteAt(begin))) <= maxWidth_;
    }

    std::size_t trimmedEnd(std::size_t begin, std::size_t end) const {
        while (end > begin && isSpace(cps_[end - 1].value)) --end;
        return end;
    }

    std::string_view text_;
    const std::vector<CodePoint>& cps_;
    int maxWidth_;
    const TextMeasure& measure_;
};

}  // namespace

std::vector<TextLineRange> breakTextLines(std::string_view text, int maxWidth, const TextMeasure& measure,
                                          std::size_t maxLines) {
    std::vector<TextLineRange> lines;
    if (text.empty()) return lines;
    const std::vector<CodePoint> cps = decodeUtf8(text);
    ParagraphBreaker breaker(text, cps, maxWidth, measure);
    std::size_t first = 0;
    for (std::size_t i = 0; i <= cps.size() && (maxLines == 0 || lines.size() < maxLines); ++i) {
        if (i < cps.size() && cps[i].value != '\n') continue;
        std::size_t last = i;
        if (last > first && cps[last - 1].value == '\r') --last;
        breaker.run(first, last, maxLines, lines);
        first = i + 1;
    }
    return lines;
}

std::size_t fittingPrefix(std::string_view line, int maxWidth, const TextMeasure& measure) {
    if (line.size() <= kShortPiece && measure(line) <= maxWidth) return line.size();
    const std::vector<CodePoint> cps = decodeUtf8(line);
    auto byteAt = [&](std::size_t index) { return index < cps.size() ? cps[index].byte : line.size(); };
    const std::size_t fit =
        longestFit(0, cps.size(), [&](std::size_t end) { return measure(line.substr(0, byteAt(end))) <= maxWidth; });
    return byteAt(fit);
}

}  // namespace stage
