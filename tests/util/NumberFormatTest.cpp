#include "util/NumberFormat.h"

#include "tests/support/Locales.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const struct {
        double value;
        int64_t rounded;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-2.5001, -3},
        {123456.0, 123456},
        {4503599627370495.5, 4503599627370496},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

struct FloatCase {
    double value;
    int precision;
    int decimals;
    const char* number; // ffNumber
    const char* fixed;  // ffFixed
};

// The number formats are the program's own: the same under every desktop locale.
class FloatFormats : public UnderEachLocale {};
RUN_UNDER_EACH_LOCALE(FloatFormats);

TEST_P(FloatFormats, GroupingRoundingAndExponent) {
    const FloatCase cases[] = {
        {1234.5, 15, 4, "1'234.5000", "1234.5000"},
        {1260.0, 15, 4, "1'260.0000", "1260.0000"},
        {-1234567.891, 15, 2, "-1'234'567.89", "-1234567.89"},
        {999.0, 15, 0, "999", "999"},
        {100000.0, 15, 0, "100'000", "100000"},
        {0.0, 15, 4, "0.0000", "0.0000"},
        {0.25, 4, 1, "0.3", "0.3"}, // a half goes away from zero
        {-0.25, 4, 1, "-0.3", "-0.3"},
        {0.15, 4, 1, "0.2", "0.2"}, // 0.15 is stored just below, shown as the user typed it
        {1234.5, 4, 1, "1'235.0", "1235.0"}, // a half at the precision goes away from zero too
        {-1234.5, 4, 0, "-1'235", "-1235"},
        {12.34, 4, 1, "12.3", "12.3"},
        {9.96, 4, 1, "10.0", "10.0"}, // rounding carries into a new integer digit
        {0.005, 15, 2, "0.01", "0.01"},
        {0.0004, 15, 2, "0.00", "0.00"},
        {-0.0004, 15, 2, "0.00", "0.00"}, // no "-0.00"
        {123456.0, 10, 0, "123'456", "123456"},
        {10.0, 15, 2, "10.00", "10.00"},   // 1000 / 100: the clock line of the data sheet
        {12.3456, 3, 2, "12.30", "12.30"}, // precision limits the significant digits first
        {1234.5678, 5, 0, "1'235", "1235"},
        {12345.0, 5, 0, "12'345", "12345"},
        {1e-20, 15, 4, "0.0000", "0.0000"},
        // The integer part needs more digits than the precision: exponent notation, never grouped.
        {123456.0, 5, 1, "1.2346E5", "1.2346E5"},
        {100000.0, 5, 1, "1E5", "1E5"},
        {-1234567.0, 4, 1, "-1.235E6", "-1.235E6"},
        {1.5e20, 15, 4, "1.5E20", "1.5E20"},
        {99999.6, 5, 0, "1E5", "1E5"}, // rounding to five digits makes it six
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ffNumber(c.value, c.precision, c.decimals), c.number) << c.value;
        EXPECT_EQ(ffFixed(c.value, c.precision, c.decimals), c.fixed) << c.value;
    }
}

TEST_P(FloatFormats, SeparatorsComeFromTheFormat) {
    const NumberFormat comma{',', '.'};
    EXPECT_EQ(ffNumber(1234567.25, 15, 2, comma), "1.234.567,25");
    EXPECT_EQ(ffFixed(1234567.25, 15, 2, comma), "1234567,25");
    EXPECT_EQ(ffNumber(1.5e20, 15, 2, comma), "1,5E20");
    EXPECT_EQ(ffNumber(0.5, 15, 0, comma), "1");
}

TEST_P(FloatFormats, NotANumberAndInfinity) {
    EXPECT_EQ(ffNumber(std::nan(""), 15, 2), "NAN");
    EXPECT_EQ(ffFixed(std::numeric_limits<double>::infinity(), 15, 2), "INF");
    EXPECT_EQ(ffFixed(-std::numeric_limits<double>::infinity(), 15, 2), "-INF");
}

TEST_P(FloatFormats, GeneralFormatIsCsInTheCLocale) {
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {12.5306, 15, "12.5306"},
        {1000.0, 15, "1000"},
        {0.0, 15, "0"},
        {-0.5, 6, "-0.5"},
        {0.000015, 15, "1.5e-05"},
        {0.0001, 15, "0.0001"},
        {1234.56789012345678, 15, "1234.56789012346"},
        {1e15, 15, "1e+15"},
        {999999999999999.0, 15, "999999999999999"},
        {0.001, 6, "0.001"},
        {1e7, 6, "1e+07"},
        {1234567.0, 6, "1.23457e+06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalText(c.value, c.precision), c.text) << c.value;
}

// The quick way to the digits (the shortest ones, laid out as %g lays them) against C's own %g, on
// values of every size, on the stopwatch's milliseconds (nanoseconds / 1e6) and on values whose
// shortest digits are more than the precision keeps.
TEST(GeneralFormat, AgreesWithCsPrintfOnManyValues) {
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.0001, 0.00009999999999999999, 1e-5, 9.5, 99999.5,
                                  1e14, 1e15, 999999999999999.0, 999999999999999.4, 1e16, 123456789012345678.0,
                                  0.1, 0.3, 2.0 / 3.0, 1e300, -1e-300, 5e-324,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::nan("")};
    std::mt19937_64 random(2024);
    for (int i = 0; i < 3000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(static_cast<double>(bits % 100'000'000'000'000ull) / 1e6); // stopwatch ms
        values.push_back(std::ldexp(static_cast<double>(bits % 10'000'000), static_cast<int>(bits % 80) - 60));
    }
    for (const double value : values)
        for (int precision = 1; precision <= 17; ++precision) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", precision, value);
            std::string text = "x;";
            appendGeneralText(text, value, precision);
            ASSERT_EQ(text, std::string("x;") + expected) << "precision " << precision;
            ASSERT_EQ(generalText(value, precision), expected);
        }
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

// ffFixed's digits are C's 17 significant digits of the double, rounded by hand (halves up) to the
// precision: on values of every size from 0.001 to 10^15, where they come from integer arithmetic,
// and beyond, where they come from to_chars.
TEST(FixedFormat, DigitsAreCsSeventeenDigitsRoundedToFifteen) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        const double value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 110) - 72);
        char c17[64];
        std::snprintf(c17, sizeof c17, "%.16e", value);
        std::string digits;
        for (const char* p = c17; *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') digits += *p;
        const bool up = digits[15] >= '5';
        digits.resize(15);
        for (int k = 14; up && k >= 0; --k) {
            if (digits[k] != '9') {
                ++digits[k];
                break;
            }
            digits[k] = '0';
            if (k == 0) digits.insert(0, "1");
        }
        digits.resize(15);
        // 18 decimals show 15 digits from 0.001 on; from 10^15 on the text is "d.dddE15".
        if (value < 1e-3) continue;
        const std::string shown = ffFixed(value, 15, 18);
        std::string significant;
        for (const char c : shown.substr(0, shown.find('E')))
            if ((c >= '1' && c <= '9') || (c == '0' && !significant.empty())) significant += c;
        significant.resize(15, '0');
        ASSERT_EQ(significant, digits) << c17 << " shown as " << shown;
    }
}

TEST(IntegerTexts, HexIsUpperCaseAndAtLeastTheWidth) {
    EXPECT_EQ(hexText(0x5A, 2), "5A");
    EXPECT_EQ(hexText(0x5A, 4), "005A");
    EXPECT_EQ(hexText(0, 2), "00");
    EXPECT_EQ(hexText(0, 0), "0");
    EXPECT_EQ(hexText(0xDEADBEEF, 8), "DEADBEEF");
    EXPECT_EQ(hexText(0x12345, 2), "12345");
    EXPECT_EQ(hexText(0xFFFFFFFFFFFFFFFFull, 16), "FFFFFFFFFFFFFFFF");
}

TEST(IntegerTexts, BinaryKeepsExactlyTheLowBits) {
    EXPECT_EQ(binaryText(5, 4), "0101");
    EXPECT_EQ(binaryText(0x1F5, 8), "11110101");
    EXPECT_EQ(binaryText(0xFF, 0), "");
    EXPECT_EQ(binaryText(0x8000000000000001ull, 64),
              "1000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(binaryText(1, 70).size(), 64u);
}

} // namespace
