/*
 * Converts result cells between the forms the tables need, whether a back end returns a column as
 * text, double or integer. Text and numbers round-trip through SqlNumberText and CellNumber,
 * including NaN and the infinities.
 */
#include "results/SqlSession.h"

#include <charconv>
#include <cmath>

std::string CellText(const SqlCell& cell) {
    if (const auto* text = std::get_if<std::string>(&cell)) return *text;
    if (const auto* number = std::get_if<double>(&cell)) return SqlNumberText(*number);
    if (const auto* integer = std::get_if<int64_t>(&cell)) return std::to_string(*integer);
    return {};
}

std::optional<double> CellNumber(const SqlCell& cell) {
    if (const auto* number = std::get_if<double>(&cell)) return *number;
    if (const auto* integer = std::get_if<int64_t>(&cell)) return static_cast<double>(*integer);
    if (const auto* text = std::get_if<std::string>(&cell)) {
        double value = 0.0;
        // from_chars accepts "nan", "inf" and "infinity" in any case, with a leading minus. The
        // whole text must parse, so "12abc" and "" give nullopt.
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error == std::errc{} && end == text->data() + text->size()) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

int64_t CellInteger(const SqlCell& cell) {
    if (const auto* integer = std::get_if<int64_t>(&cell)) return *integer;
    // Truncates toward zero: 2.9 gives 2.
    if (const auto* number = std::get_if<double>(&cell)) return static_cast<int64_t>(*number);
    if (const auto* text = std::get_if<std::string>(&cell)) {
        int64_t value = 0;
        // A failed parse leaves 0, and a leading number is taken as it is: "42x" gives 42.
        std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    }
    return 0;
}

std::string SqlNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[32];
    // to_chars without a precision writes the shortest text that reads back to the same double, at
    // most 24 characters, such as "-1.2345678901234567e-308".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
