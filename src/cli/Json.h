#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the program prints: a value that is written either as one line of JSON (--json) or as
// indented "name: value" lines for people. Objects keep their fields in the order they were set.
// Texts may hold any bytes an encoder returned: in JSON, invalid UTF-8 comes out as U+FFFD.
class JsonValue {
public:
    JsonValue() = default; // null
    JsonValue(bool value) : value_(value) {}
    JsonValue(int value) : value_(value) {}
    JsonValue(unsigned value) : value_(value) {}
    JsonValue(long value) : value_(value) {}
    JsonValue(unsigned long value) : value_(value) {}
    JsonValue(long long value) : value_(value) {}
    JsonValue(unsigned long long value) : value_(value) {}
    JsonValue(double value) : value_(value) {}
    JsonValue(const char* value) : value_(std::string(value)) {}
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(std::string_view value) : value_(std::string(value)) {}

    static JsonValue object() { return JsonValue(nlohmann::ordered_json::object()); }
    static JsonValue array() { return JsonValue(nlohmann::ordered_json::array()); }
    static JsonValue strings(const std::vector<std::string>& values);
    // A single-precision value with the digits it has, not those of its double: 0.1f is 0.1.
    static JsonValue fromFloat(float value);

    // Sets a field of an object (replacing one of the same name, which keeps its place).
    void set(std::string_view name, JsonValue value);
    // Appends to an array.
    void push(JsonValue value);

    // One line of JSON without a line end. Numbers that are not finite are written as null.
    std::string json() const;
    // For people: scalars as they are, objects as "name: value" lines indented by nesting, arrays of
    // scalars one item a line. Ends with a line end unless empty.
    std::string text() const;

private:
    explicit JsonValue(nlohmann::ordered_json value) : value_(std::move(value)) {}

    nlohmann::ordered_json value_;
};

// A JSON string literal with its quotes, escaped as JsonValue::json() escapes texts.
std::string jsonString(std::string_view text);
