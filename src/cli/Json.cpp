/*
 * Wraps an insertion-ordered nlohmann JSON value that the command line prints either as compact
 * JSON or as indented "name: value" text. set and push turn the held value into an object or an
 * array on first use. text() walks the value recursively through writeText, which uses scalarText
 * for leaves. Both JSON paths use the replace error handler, so texts with invalid UTF-8 are
 * written rather than throwing.
 */
#include "cli/Json.h"

#include <charconv>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

std::string dump(const Json& value) {
    // An indent of -1 gives a single line, and ensure_ascii false keeps UTF-8 bytes as they are.
    // The replace handler writes U+FFFD for invalid sequences instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string numberText(double value) {
    // NaN and infinities become null, since JSON has no form for them.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars with no precision gives the shortest text that reads back to the same double. On an
    // error the value falls back to null.
    return error == std::errc{} ? std::string(buffer, end) : std::string("null");
}

std::string scalarText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float: return numberText(value.get<double>());
    case Json::value_t::string: return value.get_ref<const std::string&>();
    default: return "null";
    }
}

// Only a non-empty object or array opens an indented block. An empty one prints as a bare "name:"
// line.
bool isFilled(const Json& value) {
    return value.is_structured() && !value.empty();
}

void writeText(const Json& value, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    if (value.is_object()) {
        for (const auto& [name, field] : value.items()) {
            out += pad + name + ":";
            if (isFilled(field)) {
                out += '\n';
                writeText(field, out, indent + 1);
            } else {
                // An empty structured value and an empty string both produce "name:" with nothing
                // after the colon.
                const std::string scalar = field.is_structured() ? "" : scalarText(field);
                out += scalar.empty() ? "\n" : " " + scalar + "\n";
            }
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            if (item.is_object()) {
                // An object inside an array keeps the array's indent, and a blank line follows
                // each one so that items are separated.
                writeText(item, out, indent);
                out += '\n';
            } else if (item.is_array()) {
                writeText(item, out, indent + 1);
            } else {
                out += pad + scalarText(item) + "\n";
            }
        }
    } else {
        out += pad + scalarText(value) + "\n";
    }
}

} // namespace

JsonValue JsonValue::strings(const std::vector<std::string>& values) {
    return JsonValue(Json(values));
}

JsonValue JsonValue::fromFloat(float value) {
    // to_chars on a float gives the float's shortest digits, which are then read back as a double.
    // For example, 0.1f becomes "0.1" and then the double 0.1, not 0.100000001490116.
    if (!std::isfinite(value)) return JsonValue();
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double exact = 0.0;
    std::from_chars(text, end, exact);
    return JsonValue(exact);
}

void JsonValue::set(std::string_view name, JsonValue value) {
    // Calling set on a value that is not an object discards whatever it held before.
    if (!value_.is_object()) value_ = Json::object();
    value_[std::string(name)] = std::move(value.value_);
}

void JsonValue::push(JsonValue value) {
    if (!value_.is_array()) value_ = Json::array();
    value_.push_back(std::move(value.value_));
}

std::string JsonValue::json() const {
    return dump(value_);
}

std::string JsonValue::text() const {
    std::string out;
    writeText(value_, out, 0);
    return out;
}

std::string jsonString(std::string_view text) {
    return dump(Json(std::string(text)));
}
