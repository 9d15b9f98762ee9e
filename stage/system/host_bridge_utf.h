// UTF-16 to UTF-8 for the text of Java strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stage {

/// UTF-8 of `count` UTF-16 code units; a surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(const std::uint16_t* units, std::size_t count);

}  // namespace stage
