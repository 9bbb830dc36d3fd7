#include "cli/Json.h"

#include <charconv>
#include <cmath>

JsonValue JsonValue::strings(const std::vector<std::string>& values) {
    Array items;
    for (const std::string& value : values)
        items.emplace_back(value);
    return JsonValue(std::move(items));
}

JsonValue JsonValue::fromFloat(float value) {
    if (!std::isfinite(value)) return JsonValue();
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double exact = 0.0;
    std::from_chars(text, end, exact);
    return JsonValue(exact);
}

JsonValue& JsonValue::set(std::string_view name, JsonValue value) {
    if (!isObject()) value_ = Object{};
    Object& fields = std::get<Object>(value_);
    for (auto& [key, existing] : fields)
        if (key == name) return existing = std::move(value);
    fields.emplace_back(std::string(name), std::move(value));
    return fields.back().second;
}

void JsonValue::push(JsonValue value) {
    if (!isArray()) value_ = Array{};
    std::get<Array>(value_).push_back(std::move(value));
}

const JsonValue* JsonValue::find(std::string_view name) const {
    if (!isObject()) return nullptr;
    for (const auto& [key, value] : fields())
        if (key == name) return &value;
    return nullptr;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

namespace {

std::string numberText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("null");
}

} // namespace

std::string JsonValue::scalarText() const {
    if (const auto* b = std::get_if<bool>(&value_)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<int64_t>(&value_)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value_)) return std::isfinite(*d) ? numberText(*d) : "null";
    if (const auto* s = std::get_if<std::string>(&value_)) return *s;
    return "null";
}

void JsonValue::writeJson(std::string& out) const {
    if (const auto* s = std::get_if<std::string>(&value_)) {
        out += jsonString(*s);
    } else if (const auto* a = std::get_if<Array>(&value_)) {
        out += '[';
        for (std::size_t k = 0; k < a->size(); ++k) {
            if (k > 0) out += ',';
            (*a)[k].writeJson(out);
        }
        out += ']';
    } else if (const auto* o = std::get_if<Object>(&value_)) {
        out += '{';
        for (std::size_t k = 0; k < o->size(); ++k) {
            if (k > 0) out += ',';
            out += jsonString((*o)[k].first);
            out += ':';
            (*o)[k].second.writeJson(out);
        }
        out += '}';
    } else {
        out += scalarText();
    }
}

std::string JsonValue::json() const {
    std::string out;
    writeJson(out);
    return out;
}

void JsonValue::writeText(std::string& out, int indent) const {
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    if (const auto* o = std::get_if<Object>(&value_)) {
        for (const auto& [name, value] : *o) {
            const bool nested = (value.isObject() && !value.fields().empty()) ||
                                (value.isArray() && !value.items().empty());
            out += pad + name + ":";
            if (nested) {
                out += '\n';
                value.writeText(out, indent + 1);
            } else {
                const std::string scalar = value.isObject() || value.isArray() ? "" : value.scalarText();
                out += scalar.empty() ? "\n" : " " + scalar + "\n";
            }
        }
    } else if (const auto* a = std::get_if<Array>(&value_)) {
        for (const JsonValue& item : *a) {
            if (item.isObject()) {
                item.writeText(out, indent);
                out += '\n';
            } else if (item.isArray()) {
                item.writeText(out, indent + 1);
            } else {
                out += pad + item.scalarText() + "\n";
            }
        }
    } else {
        out += pad + scalarText() + "\n";
    }
}

std::string JsonValue::text() const {
    std::string out;
    writeText(out, 0);
    return out;
}
