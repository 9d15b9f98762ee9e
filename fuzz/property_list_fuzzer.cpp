// Arbitrary bytes as an XML property list: parse, and when it parses, write and parse again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "stage/system/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const stage::Value value = stage::parsePropertyList(reinterpret_cast<const char*>(data), size);
    if (value.isNull()) return 0;
    const std::string text = stage::writePropertyList(value);
    const stage::Value again = stage::parsePropertyList(text.data(), text.size());
    if (!(again == value)) std::abort();  // the writer and the reader disagree
    return 0;
}
