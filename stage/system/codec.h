// Byte codecs for resource files: base64 (the <data> of property lists) and zlib/gzip inflation
// (compressed pictures embedded in particle definitions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "stage/base/value.h"

namespace stage {

/// Decodes standard base64 into `out` (replaced). Whitespace anywhere is ignored and the final '=' padding is
/// optional; any other character, padding in the middle or a dangling sextet makes it false with `out` empty.
bool base64Decode(std::string_view text, ValueData& out);
/// Standard base64 with '=' padding, on one line.
std::string base64Encode(const ValueData& data);

/// Inflates gzip (one or more members) or zlib data, told apart by their headers, into `out` (replaced).
/// False, with `out` empty, on corrupt, truncated or trailing data, or when the output would exceed
/// `maxOutput` bytes.
bool inflateData(const ValueData& in, ValueData& out, std::size_t maxOutput = 64u << 20);

}  // namespace stage
