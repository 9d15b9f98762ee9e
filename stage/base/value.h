// The value type read from property lists: string, integer, real, boolean, array, dictionary or data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace stage {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
using ValueData = std::vector<uint8_t>;

class Value {
public:
    enum class Type { None, String, Integer, Real, Boolean, Array, Dictionary, Data };

    Value() = default;
    Value(const char* s) : v_(std::string(s)) {}    // NOLINT: implicit conversions read like literals
    Value(std::string s) : v_(std::move(s)) {}      // NOLINT
    Value(int i) : v_(static_cast<int64_t>(i)) {}   // NOLINT
    Value(int64_t i) : v_(i) {}                     // NOLINT
    Value(double d) : v_(d) {}                      // NOLINT
    Value(float f) : v_(static_cast<double>(f)) {}  // NOLINT
    Value(bool b) : v_(b) {}                        // NOLINT
    Value(ValueVector a) : v_(std::move(a)) {}      // NOLINT
    Value(ValueMap m) : v_(std::move(m)) {}         // NOLINT
    Value(ValueData d) : v_(std::move(d)) {}        // NOLINT

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::None; }

    /// Conversions never fail: a value of another type converts as a property-list reader would expect
    /// ("12" reads as 12, true as 1, anything unconvertible as 0 or empty).
    std::string asString() const;
    int asInt() const;
    int64_t asInt64() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    bool asBool() const;

    /// The container inside, or an empty one for a value of another type.
    const ValueVector& asArray() const;
    const ValueMap& asDict() const;
    const ValueData& asData() const;
    ValueVector& asArray();
    ValueMap& asDict();

    /// Dictionary lookup; a missing key or a non-dictionary gives the null value.
    const Value& operator[](const std::string& key) const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::string, int64_t, double, bool, ValueVector, ValueMap, ValueData> v_;
};

}  // namespace stage
