#pragma once

#include <cstdint>
#include <string>

// The separators numbers are shown with. The poll cycle uses "." and "'"; the CSV files and the
// position-noise report pick their own decimal separator.
struct NumberFormat {
    char DecimalSeparator = '.';
    char ThousandSeparator = '\'';
};

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). NaN gives 0;
// values beyond the 64-bit range saturate.
int64_t roundHalfEven(double value);

// value rounded to at most `precision` significant digits (1 to 15), then shown with exactly
// `decimals` decimals (0 to 18), halves rounded away from zero in both steps, the integer part grouped by
// three with the thousands separator: ffNumber(1234.5, 15, 4) is "1'234.5000". When the integer part needs
// more digits than the precision allows, the value is shown in exponent notation instead, as "1.2345E15" (no
// grouping, trailing zeros dropped). A value that rounds to zero has no sign.
std::string ffNumber(double value, int precision, int decimals, const NumberFormat& format = {});
// The same, appended to out.
void appendFfNumber(std::string& out, double value, int precision, int decimals, const NumberFormat& format = {});
// The same without grouping.
std::string ffFixed(double value, int precision, int decimals, const NumberFormat& format = {});

// value with at most `precision` (1 to 17) significant digits, trailing zeros dropped, in exponent
// notation below 1e-4 and from 10^precision on: C's "%.*g" under the C locale, whatever the locale
// of the process. generalText(12.5306, 15) is "12.5306", generalText(0.000015, 6) is "1.5e-05".
std::string generalText(double value, int precision);
// The same, appended to out (a row built in a reused buffer allocates nothing).
void appendGeneralText(std::string& out, double value, int precision);

// Upper-case hexadecimal with at least minDigits digits, leading zeros kept: hexText(0x5A, 4) is
// "005A". A value that needs more digits gets them; nothing is cut off.
std::string hexText(uint64_t value, unsigned minDigits);

// The low `bits` bits (0 to 64) of value as "0" and "1", most significant first; higher bits are
// dropped: binaryText(5, 4) is "0101".
std::string binaryText(uint64_t value, unsigned bits);
