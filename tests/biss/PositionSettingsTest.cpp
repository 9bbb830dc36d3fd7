/*
 * Checks the position settings helpers. countRange gives the number of values a bit length can
 * hold, and denominatorFromEds multiplies the data-sheet periods by the interpolation and keeps
 * the result between 1 and 1,000,000,000. The apply functions clamp bit lengths and set the
 * Session's Position counts and resolution, and edsReportDataLenText builds the data-length
 * report. Tests that need a Session use a fixture that gives it a FakeClock.
 */
#include "biss/PositionSettings.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

struct PositionSettingsFixture : ::testing::Test {
    FakeClock clock;
    Session s{clock};
};

TEST(PositionSettings, CountRanges) {
    const struct {
        unsigned bits;
        uint64_t count;
    } cases[] = {{0, 1},           {1, 2}, {16, 65536}, {17, 131072}, {24, 16777216}, {31, 2147483648u},
                 {32, 4294967296u}};
    for (const auto& c : cases)
        EXPECT_EQ(countRange(c.bits), c.count) << c.bits;
}

TEST(PositionSettings, DenominatorFromDataSheetStaysInRange) {
    const struct {
        uint32_t periods, interpolation, denominator;
    } cases[] = {
        {2048, 64, 131072},
        {1, 1, 1},
        {0, 4096, 1}, // a data sheet without periods
        {4096, 0, 1},
        {1'000'000'000, 1, 1'000'000'000},
        {1'000'000'001, 1, 1'000'000'000},
        {65536, 65536, 1'000'000'000}, // 2^32: does not wrap to 0
        {65537, 65537, 1'000'000'000}, // wraps to 131073 in 32 bits
        {0xFFFFFFFF, 0xFFFFFFFF, 1'000'000'000},
    };
    // The product is formed wider than 32 bits: 65537 x 65537 would wrap to 131073 but is clamped
    // to 1,000,000,000, while a zero factor gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(denominatorFromEds(c.periods, c.interpolation), c.denominator)
            << c.periods << " x " << c.interpolation;
}

TEST_F(PositionSettingsFixture, MultiturnLengthSetsRange) {
    applyMultiturnLength(s, 16);
    EXPECT_EQ(s.MTlen, 16);
    EXPECT_EQ(s.Position.MTmaxCount, 65536u);
    applyMultiturnLength(s, 0);
    EXPECT_EQ(s.Position.MTmaxCount, 1u);
    // Lengths above 24 are clamped to 24, and the count follows the clamped length.
    applyMultiturnLength(s, 40);
    EXPECT_EQ(s.MTlen, 24);
    EXPECT_EQ(s.Position.MTmaxCount, 16777216u);
}

TEST_F(PositionSettingsFixture, SingleturnLengthTakesTheDenominatorFromTheDataSheet) {
    s.EdsPeriodsPerRev = 2048;
    s.EdsInterpolation = 64;
    // The denominator 7 set here is replaced by 2048 x 64 = 131072 when the singleturn length
    // changes, and that denominator is also the returned value.
    applyResolution(s, 360, 7); // the user's own denominator is overruled by the next change
    const uint32_t denominator = applySingleturnLength(s, 17, 360);
    EXPECT_EQ(denominator, 131072u);
    EXPECT_EQ(s.STlen, 17);
    EXPECT_EQ(s.Position.STmaxCount, 131072u);
    EXPECT_DOUBLE_EQ(s.Position.Resolution_unit, 360.0 / 131072);

    applySingleturnLength(s, 32, 360);
    EXPECT_EQ(s.Position.STmaxCount, 4294967296u);
    // Singleturn lengths are clamped at 32.
    applySingleturnLength(s, 33, 360);
    EXPECT_EQ(s.STlen, 32);
}

TEST_F(PositionSettingsFixture, ResolutionIsNominatorOverDenominator) {
    const struct {
        int32_t nominator;
        uint32_t denominator;
        double unit;
    } cases[] = {
        {360, 1, 360.0},
        {360, 131072, 360.0 / 131072},
        {-10'000'000, 3, -10'000'000.0 / 3},
        {1, 1'000'000'000, 1e-9},
        {0, 5, 0.0},
        {360, 0, 360.0},               // below the range: 1
        {20'000'000, 1, 10'000'000.0}, // beyond the range: kept within it
    };
    // A denominator of 0 is treated as 1, and 20,000,000 / 1 comes out as 10,000,000.
    for (const auto& c : cases) {
        applyResolution(s, c.nominator, c.denominator);
        EXPECT_DOUBLE_EQ(s.Position.Resolution_unit, c.unit) << c.nominator << "/" << c.denominator;
    }
}

TEST_F(PositionSettingsFixture, EdsReportDataLenText) {
    s.Ch1DataLength = 35;
    s.ScdLength = 41;
    s.MTlen = 16;
    s.STlen = 17;
    // Lines are separated by CRLF, with the values aligned in one column and no line break after
    // the last one.
    EXPECT_EQ(edsReportDataLenText(s), "Total data length\r\nwritten in EDS:  35\r\nwritten in 0x43: 41\r\n"
                                       "Multiturn:       16\r\nSingleturn:      17");
}

} // namespace
