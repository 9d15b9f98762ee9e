// std::from_chars and std::to_chars for floating point, locale-independent, where the standard library lacks
// them (emscripten's): the same results for the text this engine reads and writes.
#pragma once

#include <charconv>

namespace stage {

#if defined(__cpp_lib_to_chars)
inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
inline std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}
/// The shortest text that reads back to `value`.
inline std::to_chars_result toChars(char* first, char* last, double value) { return std::to_chars(first, last, value); }
#else
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
std::to_chars_result toChars(char* first, char* last, double value);
#endif

}  // namespace stage
