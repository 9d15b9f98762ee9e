/*
 * Parses and prints floating-point numbers with strtod, strtof and snprintf, compiled only when
 * the standard library doesn't announce __cpp_lib_to_chars. Parsing first finds where the numeral
 * ends, then converts a copy of just that part. Printing raises the precision until the text reads
 * back equal.
 */
#include "stage/base/real_chars.h"

#if !defined(__cpp_lib_to_chars)

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace stage {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithNoCase(const char* p, const char* last, const char* word) {
    for (; *word != '\0'; ++p, ++word) {
        // Setting bit 0x20 lowers ASCII letters, so the word itself must be given in lower case.
        // The end test comes first, so nothing at or past last is read.
        if (p == last || (*p | 0x20) != *word) return false;
    }
    return true;
}

// The end of the longest numeral from_chars's general format accepts at `first` ([-]digits[.digits][e[+-]digits],
// "inf", "infinity", "nan"); `first` itself when there is none.
const char* numeralEnd(const char* first, const char* last) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // The longer word is tried first; otherwise "infinity" would match "inf" and end after three
    // letters.
    if (startsWithNoCase(p, last, "infinity")) return p + 8;
    if (startsWithNoCase(p, last, "inf")) return p + 3;
    if (startsWithNoCase(p, last, "nan")) return p + 3;
    const char* const digitsStart = p;
    while (p != last && isDigit(*p)) ++p;
    bool digits = p != digitsStart;
    if (p != last && *p == '.') {
        const char* const fractionStart = ++p;
        while (p != last && isDigit(*p)) ++p;
        // Digits on either side of the point are enough: "5." and ".5" are numerals, "." alone is
        // not.
        digits = digits || p != fractionStart;
    }
    if (!digits) return first;
    if (p != last && (*p == 'e' || *p == 'E')) {
        // q looks ahead and p follows only once a digit is found, so "2e+" ends after the 2 while
        // "2e5x" ends after the 5.
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

// strtod and strtof on a copy of just the numeral; the C library here has no locale but "C".
template <typename Real, typename Convert>
std::from_chars_result parse(const char* first, const char* last, Real& value, Convert convert) {
    const char* end = numeralEnd(first, last);
    if (end == first) return {first, std::errc::invalid_argument};
    // The copy supplies the terminator that the input range may lack. It also keeps the C function
    // from reading further than the scan: "0x10" is cut to "0" and not taken as hexadecimal.
    const std::string numeral(first, end);
    errno = 0;
    const Real read = convert(numeral.c_str());
    // On a range error value stays as it was, yet the returned pointer is past the numeral, so a
    // caller can tell this from text that is no number.
    if (errno == ERANGE) return {end, std::errc::result_out_of_range};
    value = read;
    return {end, std::errc()};
}

}  // namespace

std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return parse(first, last, value, [](const char* s) { return std::strtod(s, nullptr); });
}

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return parse(first, last, value, [](const char* s) { return std::strtof(s, nullptr); });
}

std::to_chars_result toChars(char* first, char* last, double value) {
    char buffer[40];
    int length = 0;
    // The fewest significant digits that read back to the same double.
    for (int precision = 1; precision <= 17; ++precision) {
        length = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        // 0.1 stops at one digit, a third needs 16, and 17 are enough for any double. NaN never
        // equals itself, so the precision test is what ends its loop.
        if (std::strtod(buffer, nullptr) == value || precision == 17) break;
    }
    // The text is copied without a terminator, so a length equal to the space left still fits.
    if (length < 0 || length > last - first) return {last, std::errc::value_too_large};
    std::memcpy(first, buffer, static_cast<std::size_t>(length));
    return {first + length, std::errc()};
}

}  // namespace stage

#endif
