/*
 * Converts a Value from the type it holds to the one a caller asks for, falling back to zero,
 * empty or null on a mismatch. Scalar readers switch on type(), and numeric reads of strings go
 * through the parsers at the top. Const container readers fall back to shared empty objects, while
 * the non-const ones overwrite the value. type() is the variant's index, so each std::get relies
 * on the enum and the variant listing their types in the same order.
 */
#include "stage/base/value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "stage/base/real_chars.h"

namespace stage {

namespace {

// Returned by reference when a read finds nothing, so they need static lifetime; a local empty
// object would dangle.
const Value kNull;
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const ValueData kEmptyData;

// Locale-independent: "1.5" is one and a half whatever LC_NUMERIC says. Garbage reads as 0.
double parseReal(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '+') ++p;
    double d = 0;
    fromChars(p, s.c_str() + s.size(), d);
    return d;
}

// Leading blanks and a sign allowed, trailing garbage ignored, out of range saturates: never undefined.
int64_t parseInteger(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) {
        // "1.5e3" or "nan": fall back to the real reading.
        const double d = parseReal(p);
        if (!std::isfinite(d)) return 0;
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    return v;
}

int64_t clampToInt64(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace

std::string Value::asString() const {
    switch (type()) {
        case Type::String: return std::get<std::string>(v_);
        case Type::Integer: return std::to_string(std::get<int64_t>(v_));
        case Type::Real: {
            // to_chars ignores the locale: a comma-decimal locale must not change stored text.
            char buf[64];
            auto result = toChars(buf, buf + sizeof buf, std::get<double>(v_));
            return std::string(buf, result.ptr);
        }
        case Type::Boolean: return std::get<bool>(v_) ? "true" : "false";
        default: return {};
    }
}

int64_t Value::asInt64() const {
    switch (type()) {
        case Type::String: return parseInteger(std::get<std::string>(v_));
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: return clampToInt64(std::get<double>(v_));
        case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
        default: return 0;
    }
}

// Saturates instead of wrapping: 3000000000 gives 2147483647.
int Value::asInt() const {
    const int64_t v = asInt64();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double Value::asDouble() const {
    switch (type()) {
        case Type::String: return parseReal(std::get<std::string>(v_));
        case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
        default: return 0.0;
    }
}

bool Value::asBool() const {
    switch (type()) {
        case Type::String: {
            const std::string& s = std::get<std::string>(v_);
            // The match is exact, so "False", "0.0" and " 0" read as true, although asInt gives 0
            // for them.
            return !(s.empty() || s == "0" || s == "false" || s == "NO" || s == "no");
        }
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0.0;
        case Type::Boolean: return std::get<bool>(v_);
        default: return false;
    }
}

const ValueVector& Value::asArray() const {
    const auto* a = std::get_if<ValueVector>(&v_);
    return a ? *a : kEmptyVector;
}

const ValueMap& Value::asDict() const {
    const auto* m = std::get_if<ValueMap>(&v_);
    return m ? *m : kEmptyMap;
}

const ValueData& Value::asData() const {
    const auto* d = std::get_if<ValueData>(&v_);
    return d ? *d : kEmptyData;
}

ValueVector& Value::asArray() {
    // A mismatch changes the value itself: a string held here is lost and an empty array takes its
    // place, which lets a caller fill a null value directly.
    if (type() != Type::Array) v_ = ValueVector{};
    return std::get<ValueVector>(v_);
}

ValueMap& Value::asDict() {
    if (type() != Type::Dictionary) v_ = ValueMap{};
    return std::get<ValueMap>(v_);
}

const Value& Value::operator[](const std::string& key) const {
    const auto* m = std::get_if<ValueMap>(&v_);
    // Inserts nothing, unlike std::map's operator[]. A miss yields a null Value, so lookups chain:
    // v["a"]["b"] is null when "a" is missing.
    if (!m) return kNull;
    auto it = m->find(key);
    return it == m->end() ? kNull : it->second;
}

}  // namespace stage
