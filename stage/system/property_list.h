// XML property lists: the format of sprite sheets, particle definitions and text dictionaries.
#pragma once

#include <cstddef>
#include <string>

#include "stage/base/value.h"

namespace stage {

/// Nesting of dictionaries and arrays deeper than this is refused rather than followed.
constexpr int kPropertyListMaxDepth = 256;

/// Parses an XML property list (dict, array, string, integer, real, true, false, data (base64), date (kept as its
/// text)); the root value, or a null Value with *error set when the text is not a property list.
/// Integers outside int64 saturate; a dictionary key without a value, a value without a key, an unknown element
/// or nesting deeper than kPropertyListMaxDepth makes the whole list invalid; of duplicate keys the last wins.
Value parsePropertyList(const char* data, std::size_t size, std::string* error = nullptr);
/// Writes an XML property list (used by tools and tests); deterministic key order.
/// Null values have no property-list form: inside containers they are left out, as the root they give an empty
/// list, which parsePropertyList refuses.
std::string writePropertyList(const Value& root);

}  // namespace stage
