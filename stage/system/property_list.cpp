/*
 * Reads XML property lists into Value trees and writes such trees back as text. For reading,
 * pugixml parses the whole buffer first, then a recursive reader walks the single value under the
 * plist root. The first error stops the walk: it is kept as a byte offset and a message, passed up
 * through false returns, and turned into a line number only at the end, so a failed parse gives a
 * null Value and not a partial tree. Writing is a separate recursion that appends to one string
 * and reports no errors.
 */
#include "stage/system/property_list.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "stage/base/real_chars.h"
#include "stage/system/codec.h"

namespace stage {

namespace {

// ---- reading ----

struct Failure {
    // Byte offset into the text; -1 means that no position is known, and the message then goes out
    // without a line number.
    std::ptrdiff_t offset = -1;
    std::string message;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's text and must not outlive it. Text of blanks alone
// becomes empty, which both number parsers refuse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Takes a leading '+' or '-' off `s`; whether it was '-'.
bool takeSign(std::string_view& s) {
    // Takes one sign at most: of '+-5' the '-' stays in the view, and the parsers have to refuse
    // it themselves.
    if (s.empty() || (s.front() != '-' && s.front() != '+')) return false;
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

// Decimal (or 0x hexadecimal) with an optional sign, nothing else; beyond int64 it saturates.
bool parseInteger(std::string_view text, int64_t& out) {
    std::string_view s = trim(text);
    const bool negative = takeSign(s);
    int base = 10;
    // The size test asks for at least one character after the prefix, so a bare 0x stays decimal
    // and fails at the x. The sign is already gone, so -0x10 reads as -16.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    // Accumulate the magnitude as unsigned so that INT64_MIN itself is exact and nothing overflows.
    constexpr uint64_t kMax = uint64_t{1} << 63;  // |INT64_MIN|
    uint64_t magnitude = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Testing by division before multiplying keeps the product from passing 2^63. After
        // 922337203685477580 a final 8 still fits and gives exactly 2^63, while a 9 is capped
        // there. A capped magnitude stays capped, but the loop goes on, so a long numeral with a
        // stray letter at its end is still refused.
        if (magnitude <= (kMax - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        else
            magnitude = kMax;
    }
    if (negative) {
        // The magnitude 2^63 has no positive int64 form, so it is mapped to the minimum before the
        // cast; below it, cast and negation are exact.
        out = magnitude >= kMax ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    } else {
        out = magnitude >= kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
    }
    return true;
}

// Whether a decimal numeral that from_chars found out of range is too big (else too small), from its
// decimal exponent: digits before the point, minus leading zeros after it, plus the written exponent.
bool overflows(std::string_view s) {
    int64_t exponent = 0;
    const std::size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos) {
        int64_t written = 0;
        if (!parseInteger(s.substr(e + 1), written)) return false;
        // parseInteger may have saturated a huge exponent; bounding it to 2^40 either way keeps
        // the sums below clear of int64 overflow.
        exponent = std::clamp<int64_t>(written, -(int64_t{1} << 40), int64_t{1} << 40);
        s = s.substr(0, e);
    }
    const std::size_t point = std::min(s.find('.'), s.size());
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point < s.size() ? s.substr(point + 1) : std::string_view{};
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    // The sum tells the sign of the numeral's power of ten: 1e400 gives 400 + 1, too big, and
    // 1e-400 gives -400 + 1, too small.
    if (!whole.empty()) return exponent + static_cast<int64_t>(whole.size()) > 0;
    const std::size_t zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
    // With nothing but zeros before the point, the zeros after it pull the exponent down:
    // 0.001e400 gives 400 - 2 = 398, still too big.
    return exponent - static_cast<int64_t>(zeros) > 0;
}

// from_chars ignores the locale, so a "," decimal locale cannot change what a file means.
bool parseReal(std::string_view text, double& out) {
    std::string_view s = trim(text);
    const bool negative = takeSign(s);
    // from_chars accepts a '-' of its own, so without this test '--5' would read as 5.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
    if (s.empty()) return false;
    double value = 0;
    const auto [end, ec] = fromChars(s.data(), s.data() + s.size(), value);
    // The whole text has to be used up, so 1.5x is refused. A numeral that is out of range also
    // ends where its text ends, and passes on to the next test.
    if (end != s.data() + s.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Out of range is not an error: 1e400 becomes infinity and 1e-400 becomes zero, with the
        // sign put back below.
        value = overflows(s) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{}) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// Hostile text goes into error messages cut short.
std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    // Built by appending: GCC 12 at -O3 takes "'" + std::string(...) for an overlapping copy (-Wrestrict).
    std::string out;
    // Room for the shown characters, the opening quote and the four characters that close a
    // shortened text.
    out.reserve(kShown + 5);
    out += '\'';
    out += text.substr(0, kShown);
    out += text.size() > kShown ? "...'" : "'";
    return out;
}

// Text content of a leaf element: its character data and CDATA sections joined; elements inside are an error.
bool leafText(const pugi::xml_node& node, std::string& out, Failure& failure) {
    out.clear();
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            failure = {child.offset_debug(),
                       std::string("element <") + child.name() + "> inside <" + node.name() + ">"};
            return false;
        }
    }
    return true;
}

// Builds the Value from the parsed tree. A method that returns false has filled in the failure and
// left its out parameter unassigned; callers then return at once without changing the failure, so
// the innermost error is the one reported.
class Reader {
public:
    bool read(const pugi::xml_node& node, int depth, Value& out);
    Failure failure;

private:
    bool fail(const pugi::xml_node& node, std::string message) {
        failure = {node.offset_debug(), std::move(message)};
        return false;
    }
    bool readDict(const pugi::xml_node& node, int depth, Value& out);
    bool readArray(const pugi::xml_node& node, int depth, Value& out);
    bool readLeaf(const pugi::xml_node& node, std::string_view name, Value& out);
};

bool Reader::read(const pugi::xml_node& node, int depth, Value& out) {
    const std::string_view name = node.name();
    if (name == "dict" || name == "array") {
        // The outermost container arrives with depth 0 and what it holds with depth 1, so 256
        // nested containers pass and the 257th fails. This bounds the recursion through readDict
        // and readArray, and with it the call stack. Leaves are not counted.
        if (depth >= kPropertyListMaxDepth) {
            return fail(node, "nesting deeper than " + std::to_string(kPropertyListMaxDepth) + " levels");
        }
        return name == "dict" ? readDict(node, depth + 1, out) : readArray(node, depth + 1, out);
    }
    return readLeaf(node, name, out);
}

bool Reader::readDict(const pugi::xml_node& node, int depth, Value& out) {
    ValueMap map;
    std::string key;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;  // stray text between entries carries no meaning
        if (std::strcmp(child.name(), "key") != 0) {
            return fail(child, std::string("<") + child.name() + "> in <dict> without a <key> before it");
        }
        if (!leafText(child, key, failure)) return false;
        pugi::xml_node value = child.next_sibling();
        while (value && value.type() != pugi::node_element) value = value.next_sibling();
        // A second key in the value's place means that the first one has none. Without this test
        // readLeaf would report it as a key outside a dictionary, which would mislead.
        if (!value || std::strcmp(value.name(), "key") == 0) return fail(child, "key " + quoted(key) + " has no value");
        Value item;
        if (!read(value, depth, item)) return false;
        map.insert_or_assign(key, std::move(item));  // of duplicate keys the last wins
        // The value has been consumed too: the loop step now moves past it, where it would
        // otherwise be met as an element that is not a key.
        child = value;
    }
    out = Value(std::move(map));
    return true;
}

bool Reader::readArray(const pugi::xml_node& node, int depth, Value& out) {
    ValueVector list;
    for (const pugi::xml_node& child : node.children()) {
        // Text between items is skipped. An array with only blanks inside does arrive with a text
        // node, because of the parse options, and reads as empty.
        if (child.type() != pugi::node_element) continue;
        Value item;
        if (!read(child, depth, item)) return false;
        list.push_back(std::move(item));
    }
    out = Value(std::move(list));
    return true;
}

bool Reader::readLeaf(const pugi::xml_node& node, std::string_view name, Value& out) {
    // The element's name is the whole value, so its content is not looked at.
    if (name == "true" || name == "false") {
        out = Value(name == "true");
        return true;
    }
    std::string text;
    if (!leafText(node, text, failure)) return false;
    // A date becomes a plain string Value, so writePropertyList gives it back as a string element
    // and not as a date.
    if (name == "string" || name == "date") {
        out = Value(std::move(text));
    } else if (name == "integer") {
        int64_t v = 0;
        if (!parseInteger(text, v)) return fail(node, "bad integer " + quoted(text));
        out = Value(v);
    } else if (name == "real") {
        double v = 0;
        if (!parseReal(text, v)) return fail(node, "bad real " + quoted(text));
        out = Value(v);
    } else if (name == "data") {
        ValueData bytes;
        if (!base64Decode(text, bytes)) return fail(node, "bad base64 in <data>");
        out = Value(std::move(bytes));
    } else if (name == "key") {
        // Reached for a key inside an array or directly under the root; readDict takes its own
        // keys before it calls read.
        return fail(node, "<key> outside a <dict>");
    } else {
        return fail(node, "unknown element <" + std::string(name) + ">");
    }
    return true;
}

int lineOf(const char* data, std::size_t size, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const std::size_t end = std::min(size, static_cast<std::size_t>(offset));
    return 1 + static_cast<int>(std::count(data, data + end, '\n'));
}

// Returns a null node with the failure set, both when there is no element and when there is a
// second one. Text beside the value is ignored.
pugi::xml_node onlyElementChild(const pugi::xml_node& parent, Failure& failure) {
    pugi::xml_node found;
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (found) {
            failure = {child.offset_debug(), "more than one value in <plist>"};
            return {};
        }
        found = child;
    }
    if (!found) failure = {parent.offset_debug(), "<plist> holds no value"};
    return found;
}

// ---- writing ----

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // XML does not allow the sequence ]]> in character data, so this character is escaped
            // as well.
            case '>': out += "&gt;"; break;
            default:
                // Control characters as references: a raw CR would come back as LF, the rest is not XML.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    // A carriage return, for example, is written as &#13; in decimal.
                    out += "&#" + std::to_string(static_cast<int>(c)) + ";";
                } else {
                    // Bytes of multi-byte UTF-8 characters arrive here unchanged thanks to the
                    // unsigned cast above; where char is signed they would be negative and count
                    // as control characters.
                    out += c;
                }
        }
    }
}

// Escaping may be left out only for text that cannot hold markup characters, such as numbers and
// base64. No blanks go around the text, as they would become part of a string when read back.
void appendLeaf(std::string& out, const char* tag, std::string_view text, bool escape) {
    out += '<';
    out += tag;
    out += '>';
    if (escape)
        appendEscaped(out, text);
    else
        out += text;
    out += "</";
    out += tag;
    out += ">\n";
}

// Appends one value, indented by one tab per level and ended by a newline. It calls itself for the
// contents of containers, one level deeper.
void write(std::string& out, const Value& value, int indent) {
    const std::string tabs(static_cast<std::size_t>(indent), '\t');
    switch (value.type()) {
        // Nothing is written, not even the indent, so later array items move up: 1, null, 2 reads
        // back as two items, with the 2 at index 1.
        case Value::Type::None: return;
        case Value::Type::String:
            out += tabs;
            appendLeaf(out, "string", value.asString(), true);
            return;
        case Value::Type::Integer:
            out += tabs;
            appendLeaf(out, "integer", std::to_string(value.asInt64()), false);
            return;
        case Value::Type::Real: {
            // Shortest text that reads back to the same double, in no locale.
            char buf[64];
            const auto result = toChars(buf, buf + sizeof buf, value.asDouble());
            out += tabs;
            appendLeaf(out, "real", std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)), false);
            return;
        }
        case Value::Type::Boolean: out += tabs + (value.asBool() ? "<true/>\n" : "<false/>\n"); return;
        case Value::Type::Data:
            out += tabs;
            appendLeaf(out, "data", base64Encode(value.asData()), false);
            return;
        case Value::Type::Array:
            if (value.asArray().empty()) {
                out += tabs + "<array/>\n";
                return;
            }
            out += tabs + "<array>\n";
            for (const Value& item : value.asArray()) write(out, item, indent + 1);
            out += tabs + "</array>\n";
            return;
        case Value::Type::Dictionary:
            out += tabs + "<dict>\n";
            for (const auto& [key, item] : value.asDict()) {
                // The key has to go together with its null value: write would add nothing after
                // it, and readDict refuses the whole list over a key without a value.
                if (item.isNull()) continue;
                out += tabs + '\t';
                appendLeaf(out, "key", key, true);
                write(out, item, indent + 1);
            }
            out += tabs + "</dict>\n";
            return;
    }
}

}  // namespace

Value parsePropertyList(const char* data, std::size_t size, std::string* error) {
    // Each failure leaves through here and so gives a null Value. The line is counted only when
    // the caller wants the message.
    auto failWith = [&](std::ptrdiff_t offset, const std::string& message) {
        if (error) {
            const int line = lineOf(data, size, offset);
            *error = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
        }
        return Value();
    };
    // A null pointer with size 0 is let through and fails in the parser as an empty document.
    if (!data && size > 0) return failWith(-1, "no data");
    pugi::xml_document doc;
    // Whitespace-only text is kept when it is an element's only content: "<string> </string>" is a space.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    // load_buffer parses its own copy, so the caller's data stays unchanged and lineOf can still
    // count newlines in it afterwards.
    const pugi::xml_parse_result parsed = doc.load_buffer(data, size, options);
    if (!parsed) return failWith(parsed.offset, std::string("not XML: ") + parsed.description());
    const pugi::xml_node root = doc.document_element();
    if (!root || std::strcmp(root.name(), "plist") != 0) {
        return failWith(root ? root.offset_debug() : -1, "the root element is not <plist>");
    }
    Failure failure;
    const pugi::xml_node top = onlyElementChild(root, failure);
    if (!top) return failWith(failure.offset, failure.message);
    Reader reader;
    Value value;
    if (!reader.read(top, 0, value)) return failWith(reader.failure.offset, reader.failure.message);
    // Clearing the text on success lets a caller reuse one string and tell the outcome from it.
    if (error) error->clear();
    return value;
}

std::string writePropertyList(const Value& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    if (root.isNull()) return out + "<plist version=\"1.0\"/>\n";
    out += "<plist version=\"1.0\">\n";
    write(out, root, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace stage
