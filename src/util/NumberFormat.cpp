#include "util/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The significant digits of |value| and the number of them that stand before the decimal point
// (negative for 0.00ddd). A fixed array: a number is formatted without an allocation of its own.
struct Decimal {
    char digits[20] = {};
    int count = 0;
    int intDigits = 0;
};

// The exponent of a number written as to_chars writes it ("+05", "-12").
int exponentValue(const char* first, const char* last) {
    if (first != last && *first == '+') ++first;
    int value = 0;
    std::from_chars(first, last, value);
    return value;
}

// Keeps the first `keep` digits, rounding a dropped first digit of 5 or more upwards (halves away
// from zero, as a number typed by hand would be rounded).
void roundDigits(Decimal& d, int keep) {
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (!up) return;
    int i = keep - 1;
    for (; i >= 0 && d.digits[i] == '9'; --i)
        d.digits[i] = '0';
    if (i >= 0) {
        ++d.digits[i];
    } else {
        std::memmove(d.digits + 1, d.digits, static_cast<std::size_t>(d.count));
        d.digits[0] = '1';
        ++d.count;
        ++d.intDigits;
    }
}

#ifdef __SIZEOF_INT128__
// The 17 significant digits of a magnitude from 0.001 to 10^15, rounded to nearest with ties to even
// as to_chars rounds them, in integer arithmetic: magnitude is m * 2^e exactly, so its digits are
// m * 10^s / 2^-e for s = 16 - (the decimal exponent), which fits 128 bits in that range. False
// outside it.
bool seventeenDigitsExactly(double magnitude, Decimal& d) {
    if (!(magnitude >= 1e-3 && magnitude < 1e15)) return false;
    static constexpr uint64_t PowersOfTen[20] = {1ull,
                                                 10ull,
                                                 100ull,
                                                 1'000ull,
                                                 10'000ull,
                                                 100'000ull,
                                                 1'000'000ull,
                                                 10'000'000ull,
                                                 100'000'000ull,
                                                 1'000'000'000ull,
                                                 10'000'000'000ull,
                                                 100'000'000'000ull,
                                                 1'000'000'000'000ull,
                                                 10'000'000'000'000ull,
                                                 100'000'000'000'000ull,
                                                 1'000'000'000'000'000ull,
                                                 10'000'000'000'000'000ull,
                                                 100'000'000'000'000'000ull,
                                                 1'000'000'000'000'000'000ull,
                                                 10'000'000'000'000'000'000ull};
    // A normal double: magnitude = mantissa / 2^shift, shift from 3 to 62 in that range.
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    __extension__ typedef unsigned __int128 Wide; // GCC and Clang; MSVC takes the to_chars way
    constexpr uint64_t Low17 = PowersOfTen[16];
    // The decimal exponent from the binary one: floor(log10(2) * (52 - shift)), or one less.
    int exponent = ((52 - shift) * 1233) >> 12;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 16 - exponent; // 2 to 19
        if (scale < 0 || scale > 19) return false;
        const Wide scaled = Wide{mantissa} * PowersOfTen[scale];
        const Wide quotient = scaled >> shift;
        if (quotient >= Wide{Low17} * 10) {
            ++exponent;
            continue;
        }
        if (quotient < Wide{Low17}) {
            --exponent;
            continue;
        }
        auto digits = static_cast<uint64_t>(quotient);
        if (shift > 0) {
            const Wide remainder = scaled & ((Wide{1} << shift) - 1);
            const Wide half = Wide{1} << (shift - 1);
            if (remainder > half || (remainder == half && (digits & 1) != 0)) ++digits;
        }
        if (digits == Low17 * 10) {
            digits = Low17;
            ++exponent;
        }
        for (int i = 16; i >= 0; --i, digits /= 10)
            d.digits[i] = static_cast<char>('0' + digits % 10);
        d.count = 17;
        d.intDigits = exponent + 1;
        return true;
    }
    return false;
}
#else
bool seventeenDigitsExactly(double, Decimal&) {
    return false;
}
#endif

// |value| rounded to `precision` significant digits. The 17 digits that identify the double are
// taken first and rounded by hand, so that both roundings of a number (to the precision here, to
// the decimals later) treat halves alike.
Decimal toDecimal(double magnitude, int precision) {
    Decimal d;
    if (!seventeenDigitsExactly(magnitude, d)) {
        char text[64];
        const char* end =
            std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
        const char* p = text;
        for (; *p != 'e'; ++p)
            if (*p != '.') d.digits[d.count++] = *p;
        d.intDigits = exponentValue(p + 1, end) + 1;
    }
    roundDigits(d, precision);
    return d;
}

void roundToDecimals(Decimal& d, int decimals) {
    roundDigits(d, d.intDigits + decimals);
}

void appendExponentText(std::string& out, const Decimal& d, bool negative, const NumberFormat& format) {
    int digits = d.count;
    while (digits > 1 && d.digits[digits - 1] == '0')
        --digits;
    if (negative) out += '-';
    out += d.digits[0];
    if (digits > 1) {
        out += format.DecimalSeparator;
        out.append(d.digits + 1, static_cast<std::size_t>(digits - 1));
    }
    out += 'E';
    char exponent[12];
    out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, d.intDigits - 1).ptr);
}

void appendFloat(std::string& out, double value, int precision, int decimals, const NumberFormat& format,
                 bool grouped) {
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "INF" : "-INF";
        return;
    }
    precision = std::clamp(precision, 1, 15);
    decimals = std::clamp(decimals, 0, 18);

    Decimal d;
    if (value != 0.0) d = toDecimal(std::fabs(value), precision);
    if (d.intDigits > precision) return appendExponentText(out, d, value < 0, format);
    roundToDecimals(d, decimals);

    const auto digitAt = [&d](int k) { return k >= 0 && k < d.count ? d.digits[k] : '0'; };
    const bool zero = std::all_of(d.digits, d.digits + d.count, [](char c) { return c == '0'; });
    // Sign, 15 digits with 4 separators, the point and 18 decimals fit; the text goes out in one piece.
    char text[48];
    char* p = text;
    if (value < 0 && !zero) *p++ = '-';
    const int intLength = std::max(d.intDigits, 1); // "0" before the point of 0.ddd
    for (int i = 0; i < intLength; ++i) {
        if (grouped && i > 0 && (intLength - i) % 3 == 0) *p++ = format.ThousandSeparator;
        *p++ = d.intDigits > 0 ? digitAt(i) : '0';
    }
    if (decimals > 0) {
        *p++ = format.DecimalSeparator;
        for (int j = 0; j < decimals; ++j)
            *p++ = digitAt(d.intDigits + j);
    }
    out.append(text, p);
}

} // namespace

int64_t roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<int64_t>(whole);
}

std::string ffNumber(double value, int precision, int decimals, const NumberFormat& format) {
    std::string text;
    appendFloat(text, value, precision, decimals, format, true);
    return text;
}

void appendFfNumber(std::string& out, double value, int precision, int decimals, const NumberFormat& format) {
    appendFloat(out, value, precision, decimals, format, true);
}

std::string ffFixed(double value, int precision, int decimals, const NumberFormat& format) {
    std::string text;
    appendFloat(text, value, precision, decimals, format, false);
    return text;
}

std::string generalText(double value, int precision) {
    std::string text;
    appendGeneralText(text, value, precision);
    return text;
}

void appendGeneralText(std::string& out, double value, int precision) {
    precision = std::clamp(precision, 1, 17);
    char text[64];
    // The shortest digits that give the value back are quick to find. When there are no more of them
    // than a precision of up to 15 allows, they are the digits %g shows too (a double lies closer to
    // them than half a unit of the 15th digit, unless it is subnormal), and only the layout is left to do.
    if (precision <= 15 && (std::isnormal(value) || value == 0.0)) {
        char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
        const char* e = std::find(text, end, 'e');
        const bool negative = text[0] == '-';
        char digits[20];
        int count = 0;
        for (const char* p = text + (negative ? 1 : 0); p != e; ++p)
            if (*p != '.') digits[count++] = *p;
        const int exponent = exponentValue(e + 1, end);
        if (count <= precision) {
            if (exponent < -4 || exponent >= precision) {
                out.append(text, end); // "1.5e-05": %g's own scientific layout
                return;
            }
            if (negative) out += '-';
            if (exponent < 0) {
                out += "0.";
                out.append(static_cast<std::size_t>(-exponent - 1), '0');
                out.append(digits, static_cast<std::size_t>(count));
                return;
            }
            const int whole = exponent + 1;
            out.append(digits, static_cast<std::size_t>(std::min(count, whole)));
            if (count < whole) {
                out.append(static_cast<std::size_t>(whole - count), '0');
            } else if (count > whole) {
                out += '.';
                out.append(digits + whole, static_cast<std::size_t>(count - whole));
            }
            return;
        }
    }
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    out.append(text, result.ptr);
}

std::string hexText(uint64_t value, unsigned minDigits) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    unsigned digits = 1;
    while (digits < 16 && (value >> (4 * digits)) != 0)
        ++digits;
    std::string text(std::max(digits, minDigits), '0');
    for (auto it = text.rbegin(); value != 0; ++it, value >>= 4)
        *it = hexDigits[value & 0xF];
    return text;
}

std::string binaryText(uint64_t value, unsigned bits) {
    bits = std::min(bits, 64u);
    std::string text(bits, '0');
    for (unsigned i = 0; i < bits; ++i)
        if ((value >> i) & 1u) text[bits - 1 - i] = '1';
    return text;
}
