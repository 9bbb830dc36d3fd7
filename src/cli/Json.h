#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// What the program prints: a value that is written either as one line of JSON (--json) or as
// indented "name: value" lines for people. Objects keep their fields in the order they were set.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;

    JsonValue() = default; // null
    JsonValue(bool value) : value_(value) {}
    JsonValue(int value) : value_(int64_t{value}) {}
    JsonValue(unsigned value) : value_(int64_t{value}) {}
    JsonValue(long value) : value_(int64_t{value}) {}
    JsonValue(unsigned long value) : value_(static_cast<int64_t>(value)) {}
    JsonValue(long long value) : value_(int64_t{value}) {}
    JsonValue(unsigned long long value) : value_(static_cast<int64_t>(value)) {}
    JsonValue(double value) : value_(value) {}
    JsonValue(const char* value) : value_(std::string(value)) {}
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(std::string_view value) : value_(std::string(value)) {}
    JsonValue(Array value) : value_(std::move(value)) {}

    static JsonValue object() { return JsonValue(Object{}); }
    static JsonValue array() { return JsonValue(Array{}); }
    static JsonValue strings(const std::vector<std::string>& values);
    // A single-precision value with the digits it has, not those of its double: 0.1f is 0.1.
    static JsonValue fromFloat(float value);

    // Sets a field of an object (replacing one of the same name); returns the field's value.
    JsonValue& set(std::string_view name, JsonValue value);
    // Appends to an array.
    void push(JsonValue value);
    // A field of an object; nullptr when there is none.
    const JsonValue* find(std::string_view name) const;

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    const Object& fields() const { return std::get<Object>(value_); }
    const Array& items() const { return std::get<Array>(value_); }

    // One line of JSON without a line end. Numbers that are not finite are written as null.
    std::string json() const;
    // For people: scalars as they are, objects as "name: value" lines indented by nesting, arrays of
    // scalars one item a line. Ends with a line end unless empty.
    std::string text() const;

private:
    explicit JsonValue(Object value) : value_(std::move(value)) {}
    void writeJson(std::string& out) const;
    void writeText(std::string& out, int indent) const;
    std::string scalarText() const;

    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> value_;
};

// A JSON string literal with its quotes; control characters, quotes and backslashes escaped.
std::string jsonString(std::string_view text);
