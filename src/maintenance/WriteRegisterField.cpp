/*
 * Parses a configuration field's text into an integer and writes it to consecutive BiSS registers.
 * FieldInteger does the parsing that FieldValue and WriteRegisterField build on.
 * RegisterFieldRange gives bounds a caller can test FieldValue against, and the Dialogs overload
 * reduces the detailed result to true or false.
 */
#include "maintenance/WriteRegisterField.h"

#include "biss/RegisterAccess.h"
#include "util/Dialogs.h"

#include <algorithm>
#include <cctype>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<int32_t> FieldInteger(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;

    // Hexadecimal: only a leading "0x" (lower-case x) marks it, followed by 1 to 8 digits.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        const std::string_view digits = text.substr(2);
        if (digits.empty()) return std::nullopt;
        uint64_t value = 0;
        for (const char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(d);
            // The check is on the value after each digit, not on the digit count, so 0x100000000
            // fails while 0x0000000FF passes; it also keeps the 64-bit accumulator from
            // overflowing.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The negative limit is one larger, so -2147483648 parses but 2147483648 fails; a lone sign or
    // "+-5" comes back empty.
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

std::optional<int64_t> FieldValue(std::string_view text) {
    const std::optional<int32_t> value = FieldInteger(text);
    if (!value) return std::nullopt;
    // FieldInteger already folded a hex pattern into int32, so the text is checked again to undo
    // that: "0x80000000" is -2147483648 there but 2147483648 here.
    if (trimmed(text).substr(0, 2) == "0x") return static_cast<int64_t>(static_cast<uint32_t>(*value));
    return *value;
}

FieldRange RegisterFieldRange(unsigned width) {
    // Width 0 behaves as 1 and 7 as 4; width 2 gives 16 bits and the range -32768 to 65535.
    const unsigned bits = 8 * std::clamp(width, 1u, 4u);
    return {-(int64_t{1} << (bits - 1)), (int64_t{1} << bits) - 1};
}

std::string NotAnIntegerText(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value.";
}

FieldWriteResult WriteRegisterField(Session& s, std::string_view text, unsigned firstRegister, unsigned width) {
    using Outcome = FieldWriteResult::Outcome;
    // Register 254 with width 2 ends at 255 and passes; width 3 would reach 256 and is refused.
    if (width < 1 || width > 4 || firstRegister + width - 1 > 255) return {Outcome::BadWidth, {}};
    // Only a truly empty text is skipped; blanks alone go on to FieldInteger and end as
    // NotAnInteger.
    if (text.empty()) return {Outcome::Written, {}};
    const std::optional<int32_t> value = FieldInteger(text);
    if (!value) return {Outcome::NotAnInteger, NotAnIntegerText(text)};

    const auto bits = static_cast<uint32_t>(*value);
    for (unsigned i = 0; i < width; ++i) {
        // For width 2 and -2 the pattern is 0xFFFFFFFE: i=0 sends 0xFF to firstRegister, i=1 sends
        // 0xFE to the next; higher bytes are dropped.
        const unsigned shift = 8 * (width - 1 - i);
        const auto byte = static_cast<uint8_t>((bits >> shift) & 0xFFu);
        if (!WriteRegister(s, static_cast<uint8_t>(firstRegister + i), byte)) return {Outcome::WriteFailed, {}};
    }
    return {Outcome::Written, {}};
}

bool WriteRegisterField(Session& s, Dialogs& dialogs, std::string_view text, unsigned firstRegister,
                        unsigned width) {
    const FieldWriteResult result = WriteRegisterField(s, text, firstRegister, width);
    // BadWidth and WriteFailed return false without a dialog.
    if (result.outcome == FieldWriteResult::Outcome::NotAnInteger) dialogs.error(result.message);
    return result.ok();
}
