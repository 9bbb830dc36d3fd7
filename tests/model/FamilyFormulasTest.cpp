/*
 * Pins down the family formulas that turn an encoder's signature into code-track values, Cirvex
 * air gaps, and Cirvex installation distances with gap bands. Each formula is tested twice: as a
 * free function taking explicit inputs, against a table of cases, and through its Session wrapper,
 * which reads the same inputs from the session and writes the results back into it. Table rows sit
 * on both sides of each ring-size and signal-level boundary, so a shifted bound changes an
 * expected row.
 */
#include "model/FamilyFormulas.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace EncoderTypes;

// The single-precision scale lies on the other side of some decimal bounds; the coefficient rows
// depend on it.
TEST(SinglePrecision, StoredScalesAgainstDecimalBounds) {
    // These three results are what the "stored X below X" case names in the Vorkan table rely on;
    // if one flipped, that extended row would expect different values.
    EXPECT_LT(static_cast<double>(2.1f), 2.1);
    EXPECT_LT(static_cast<double>(1.8f), 1.8);
    EXPECT_GE(static_cast<double>(1.35f), 1.35);
}

struct CodeCase {
    const char* what;
    // Fields in order: type, part number, ring size, firmware minor, SVN number, signature K and
    // N, and a trailing flag; omitted fields are zero or false.
    CodeTrackInputs in;
    // Fields in order: extended-gap flag, code scale, code step, code length, K, N.
    CodeTrackValues out;
};

// Part numbers: a Vorkan-4 whose 12th character ('H') marks the extended air gap, and one without.
constexpr const char* Vorkan4Extended = "QL0123456AAH0";
constexpr const char* Vorkan4Standard = "QL0123456AAA0";

TEST(VorkanCodeFormulas, RowsAndCoefficients) {
    // Standard rows by ring: 150 to 81 gives length 9, 80 to 50 gives 8, 49 to 30 gives 7, and 29
    // down to 0 gives 6. Above 150 the start values 1, 1, 1 with K and N zero come back, as the
    // ring 151 and 999 cases show.
    const CodeCase cases[] = {
        // Standard code track, coefficients by code length (a Vorkan-2 before firmware minor 9).
        {"ring above every row", {Vorkan2, "QH100", 151}, {false, 1.0f, 1, 1, 0.0f, 0.0f}},
        {"R 150", {Vorkan2, "QH100", 150}, {false, 0.883f, 6, 9, -70.293434f, 735.0f}},
        {"R 81", {Vorkan2, "QH100", 81}, {false, 0.883f, 6, 9, -70.293434f, 735.0f}},
        {"R 80", {Vorkan2, "QH100", 80}, {false, 0.9f, 6, 8, -71.619728f, 682.0f}},
        {"R 50", {Vorkan2, "QH100", 50}, {false, 0.9f, 6, 8, -71.619728f, 682.0f}},
        {"R 49", {Vorkan2, "QH100", 49}, {false, 1.05f, 7, 7, -83.556343f, 846.1f}},
        {"R 30", {Vorkan2, "QH100", 30}, {false, 1.05f, 7, 7, -83.556343f, 846.1f}},
        {"R 29", {Vorkan2, "QH100", 29}, {false, 1.2f, 8, 6, -95.492966f, 977.1f}},
        {"unreadable ring 0", {Vorkan2, "QH100", 0}, {false, 1.2f, 8, 6, -95.492966f, 977.1f}},
        {"ring code 999", {Vorkan2, "QH100", 999}, {false, 1.0f, 1, 1, 0.0f, 0.0f}},
        {"Telvo QJ3 whatever the ring", {Telvo, "QJ3X", 999}, {false, 1.5f, 10, 5, -119.36621f, 1236.0f}},
        {"Telvo QJ3 small ring", {Telvo, "QJ3X", 20}, {false, 1.5f, 10, 5, -119.36621f, 1236.0f}},
        {"Telvo QJ2", {Telvo, "QJ2X", 999}, {false, 1.0f, 1, 1, 0.0f, 0.0f}},
        {"Strendo shares the routine", {StrendoRotary, "ZWP", 49}, {false, 1.05f, 7, 7, -83.556343f, 846.1f}},

        // Extended air gap: Vorkan-4 with K = N = 0 in its signature, row chosen by the stored scale.
        {"ext, ring above every row", {Vorkan4, Vorkan4Extended, 151}, {true, 1.0f, 1, 1, -190.98593f, 0.0f}},
        {"ext R 150: stored 1.8 below 1.8",
         {Vorkan4, Vorkan4Extended, 150},
         {true, 1.8f, 6, 9, -214.85918f, 0.0f}},
        {"ext R 118", {Vorkan4, Vorkan4Extended, 118}, {true, 1.8f, 6, 9, -214.85918f, 0.0f}},
        {"ext R 117: stored 2.1 below 2.1",
         {Vorkan4, Vorkan4Extended, 117},
         {true, 2.1f, 7, 8, -286.47891f, 0.0f}},
        {"ext R 40", {Vorkan4, Vorkan4Extended, 40}, {true, 2.1f, 7, 8, -286.47891f, 0.0f}},
        {"ext R 39", {Vorkan4, Vorkan4Extended, 39}, {true, 1.2f, 8, 7, -190.98593f, 0.0f}},
        {"ext R 30", {Vorkan4, Vorkan4Extended, 30}, {true, 1.2f, 8, 7, -190.98593f, 0.0f}},
        {"ext R 29: stored 1.35 not below 1.35",
         {Vorkan4, Vorkan4Extended, 29},
         {true, 1.35f, 9, 6, -214.85918f, 0.0f}},
        {"High Accuracy, extended",
         {VorkanHighAccuracy, "QN0123456AAZ", 117},
         {true, 2.1f, 7, 8, -286.47891f, 0.0f}},

        // Vorkan-4 without the extended gap: fixed K, N by ring when the signature holds zeros.
        {"std R 115", {Vorkan4, Vorkan4Standard, 115}, {false, 0.883f, 6, 9, -71.619728f, 760.0f}},
        {"std R 150", {Vorkan4, Vorkan4Standard, 150}, {false, 0.883f, 6, 9, -71.619728f, 750.0f}},
        {"std R 100", {Vorkan4, Vorkan4Standard, 100}, {false, 0.883f, 6, 9, -71.619728f, 755.0f}},
        {"short part number has no 12th character",
         {Vorkan4, "QL01", 100},
         {false, 0.883f, 6, 9, -71.619728f, 755.0f}},
        {"lower-case letter does not count",
         {Vorkan4, "QL0123456AAh", 100},
         {false, 0.883f, 6, 9, -71.619728f, 755.0f}},
        {"identification flag is recomputed for type 3",
         {Vorkan4, Vorkan4Standard, 100, 0, 0, 0, 0, true},
         {false, 0.883f, 6, 9, -71.619728f, 755.0f}},

        // Signature coefficients are kept unless both are zero.
        {"signature K kept",
         {Vorkan4, Vorkan4Extended, 117, 0, 0, -35.5f, 0.0f},
         {true, 2.1f, 7, 8, -35.5f, 0.0f}},
        {"signature N kept",
         {Vorkan4, Vorkan4Standard, 117, 0, 0, 0.0f, 812.0f},
         {false, 0.883f, 6, 9, 0.0f, 812.0f}},

        // Late corrections of N.
        {"QH472 before SVN 9860",
         {Vorkan2, "QH472AB", 49, 0, 9859},
         {false, 1.05f, 7, 7, -83.556343f, 695.0f}},
        {"QH472 from SVN 9860", {Vorkan2, "QH472AB", 49, 0, 9860}, {false, 1.05f, 7, 7, -83.556343f, 846.1f}},
        {"Vorkan-2 minor 9, length 6", {Vorkan2, "QH100", 29, 9}, {false, 1.2f, 8, 6, -95.492966f, 950.0f}},
        {"Vorkan-2 minor 9, length 7", {Vorkan2, "QH100", 49, 9}, {false, 1.05f, 7, 7, -83.556343f, 865.0f}},
        {"Vorkan-2 minor 9, length 8", {Vorkan2, "QH100", 80, 9}, {false, 0.9f, 6, 8, -71.619728f, 748.0f}},
        {"Vorkan-2 minor 9, length 9",
         {Vorkan2, "QH100", 150, 9},
         {false, 0.883f, 6, 9, -70.293434f, 735.0f}},
        {"Vorkan-2 minor 8", {Vorkan2, "QH100", 29, 8}, {false, 1.2f, 8, 6, -95.492966f, 977.1f}},
        {"Vorkan-2 OLD minor 9", {Vorkan2Old, "QH100", 29, 9}, {false, 1.2f, 8, 6, -95.492966f, 977.1f}},
        {"minor 9 wins over QH472",
         {Vorkan2, "QH472AB", 49, 9, 100},
         {false, 1.05f, 7, 7, -83.556343f, 865.0f}},
    };
    // SCOPED_TRACE tags each failure with the case name, because the loop otherwise reports only
    // the field that differed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CodeTrackValues v = vorkanCodeFormulas(c.in);
        // Floats are compared exactly, since the expected values are the same single-precision
        // literals the formulas are meant to yield.
        EXPECT_EQ(v.deze, c.out.deze);
        EXPECT_EQ(v.codeScale, c.out.codeScale);
        EXPECT_EQ(v.codeStep, c.out.codeStep);
        EXPECT_EQ(v.codeLength, c.out.codeLength);
        EXPECT_EQ(v.installK, c.out.installK);
        EXPECT_EQ(v.installN, c.out.installN);
    }
}

struct SessionFixture : ::testing::Test {
    FakeClock clock;
    // The clock must be declared before the session: members are built in declaration order, and
    // the session takes the clock in its constructor.
    Session s{clock};
};

TEST_F(SessionFixture, VorkanCodeFormulasResetsAndFillsTheSession) {
    s.encoderType = Vorkan4;
    s.Signature.PartNumber = Vorkan4Extended;
    s.Signature.RingMagnetSize = 117;
    // Step, scale and length are set to values no row produces, so the checks below show the call
    // overwrote them.
    s.CodeScale = 3.0f;
    s.CodeStep = 42;
    s.CodeLength = 42;
    VorkanCodeFormulas(s);
    EXPECT_TRUE(s.Signature.Deze);
    EXPECT_EQ(s.CodeScale, 2.1f);
    EXPECT_EQ(s.CodeLength, 8);
    EXPECT_EQ(s.CodeStep, 7);
    EXPECT_EQ(s.InstallK, -286.47891f);
    EXPECT_EQ(s.InstallN, 0.0f);

    // With ring 500 no row matches, so the call must reset the code values it set on the first
    // call, not leave them.
    s.Signature.RingMagnetSize = 500; // no row: back to the start values
    // K and N are zeroed again so this call starts from the same both-zero signature as the first
    // one; otherwise the K written by the first call would be kept.
    s.InstallK = s.InstallN = 0.0f;
    VorkanCodeFormulas(s);
    EXPECT_EQ(s.CodeScale, 1.0f);
    EXPECT_EQ(s.CodeLength, 1);
    EXPECT_EQ(s.CodeStep, 1);
}

struct GapCase {
    const char* what;
    EncoderType type;
    const char* part;
    int32_t ring;
    // Signed 64-bit level, so zero and negative readings can be fed in; the test below expects
    // both to give a gap of 0.
    int64_t level;
    // Expected gaps are written as full double results, for example 0.40529999999999955, so the
    // tolerance only absorbs the last bits.
    double gap;
};

TEST(CirvexAirGap, FormulaBySizeAndType) {
    // Ring 30 on a plain Cirvex switches formula at levels 7400 and 650: 7401 uses the first, 7400
    // and 651 the middle one, and 650 down to 1 the last. Ring 16 and ring 30 on a BBM4, and ring
    // 40 on either type, give 0.
    const GapCase cases[] = {
        {"BBM4 reference part, h 1", CirvexBbm4, "KTV7NQF36Y12ZR51", 12, 4096, 3.3891},
        {"BBM4 reference part, h 2", CirvexBbm4, "KTV7NQF36Y12ZR51", 12, 8192, 0.40529999999999955},
        {"BBM4 R 12, h 1", CirvexBbm4, "KTV7NQF3612", 12, 4096, 3.0910},
        {"BBM4 R 12, h 0.5", CirvexBbm4, "KTV7NQF3612", 12, 2048, 4.667574999999999},
        {"BBM4 R 22, h 1", CirvexBbm4, "KTV7NQF3622", 22, 8192, 4.2495},
        {"BBM4 R 22, h 0.5", CirvexBbm4, "KTV7NQF3622", 22, 4096, 5.5735874999999995},
        {"BBM4 R 16 has no formula", CirvexBbm4, "KTV7NQF3616", 16, 4096, 0.0},
        {"BBM4 R 30 has no formula", CirvexBbm4, "KTV7NQF3630", 30, 4096, 0.0},
        {"R 12, h 1", Cirvex, "KT", 12, 4096, 3.391},
        {"R 12, h 0.5", Cirvex, "KT", 12, 2048, 4.967574999999999},
        {"R 16, s 4096", Cirvex, "KT", 16, 4096, 4.843326359739544},
        {"R 22", Cirvex, "KT", 22, 1000, 8.861313870786887},
        {"R 30 above 7400", Cirvex, "KT", 30, 7401, 2.5277830500940404},
        {"R 30 at 7400: middle", Cirvex, "KT", 30, 7400, 2.130839849484655},
        {"R 30 above 650", Cirvex, "KT", 30, 651, 6.357871732199296},
        {"R 30 at 650: last", Cirvex, "KT", 30, 650, 6.431062886440902},
        {"R 30 at 1", Cirvex, "KT", 30, 1, 24.45},
        {"other ring", Cirvex, "KT", 40, 4096, 0.0},
        {"reference part on type 4 uses its ring", Cirvex, "KTV7NQF36Y12ZR51", 12, 4096, 3.391},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(cirvexAirGap(c.type, c.part, c.ring, c.level), c.gap, 1e-9);
    }
}

TEST(CirvexAirGap, NoSignalGivesNoGapForEveryVariant) {
    // Each type, part and ring combination is tried at levels 0 and -5, so no formula path may
    // return a gap without a signal.
    for (const int64_t level : {int64_t{0}, int64_t{-5}})
        for (const EncoderType type : {Cirvex, CirvexBbm4})
            for (const char* part : {"KTV7NQF36Y12ZR51", "KT"})
                for (const int32_t ring : {12, 16, 22, 30, 40})
                    EXPECT_EQ(cirvexAirGap(type, part, ring, level), 0.0) << int(type) << part << ring;
}

TEST_F(SessionFixture, CirvexAirGapReadsSignalLevel) {
    s.encoderType = Cirvex;
    // No part number is set, so the plain ring 16 formula applies; at level 4096 it gives about
    // 4.8433, matching the "R 16, s 4096" row.
    s.Signature.RingMagnetSize = 16;
    s.SignalLevel = 4096;
    CirvexAirGap(s);
    EXPECT_NEAR(s.AirGap, 4.84, 0.005);
    // Setting the level back to 0 checks that the wrapper overwrites the previous gap instead of
    // keeping it.
    s.SignalLevel = 0;
    CirvexAirGap(s);
    EXPECT_EQ(s.AirGap, 0.0);
}

struct InstallCase {
    const char* what;
    EncoderType type;
    const char* part;
    int32_t ring;
    double distance;
    double tolerance;
    // Six band edges, from the upper end of the low error band to the lower end of the high error
    // band; in every row of the table they do not decrease.
    CirvexGapBands bands;
};

TEST(CirvexInstallFormulas, DistanceToleranceAndBands) {
    // In most rows the OK band is distance minus and plus tolerance: 5.5 with 1.0 gives 4.5 and
    // 6.5, while the type 4 R 30 row has 4.86 as its upper OK edge instead of 5.0. A BBM4 ring
    // without a formula leaves all bands at zero, and a ring or type without a formula gives bands
    // symmetric around 0.
    const InstallCase cases[] = {
        {"reference part",
         CirvexBbm4,
         "KTV7NQF36Y12ZR51",
         12,
         3.5,
         0.5,
         {1.76f, 2.27f, 3.0f, 4.0f, 4.48f, 4.85f}},
        {"BBM4 R 12", CirvexBbm4, "KTV7NQF3612", 12, 3.5, 0.5, {1.7f, 2.2f, 3.0f, 4.0f, 4.2f, 4.6f}},
        {"BBM4 R 22", CirvexBbm4, "KTV7NQF3622", 22, 5.5, 0.5, {4.06f, 4.39f, 5.0f, 6.0f, 6.19f, 6.49f}},
        {"BBM4 R 30", CirvexBbm4, "KTV7NQF3630", 30, 3.5, 0.5, {1.7f, 2.2f, 3.0f, 4.0f, 4.2f, 4.6f}},
        {"BBM4 other ring", CirvexBbm4, "KTV7NQF3616", 16, 0.0, 0.5, {}},
        {"BBM4 Y at 10 is not special", CirvexBbm4, "KTV7NQF36Y16", 16, 0.0, 0.5, {}},
        {"type 4 Y at 10", Cirvex, "KTV7NQF36Y16", 16, 3.5, 0.5, {0.0f, 2.33f, 3.0f, 4.0f, 4.48f, 4.88f}},
        {"type 4 reference part",
         Cirvex,
         "KTV7NQF36Y12ZR51",
         12,
         3.5,
         0.5,
         {1.76f, 2.27f, 3.0f, 4.0f, 4.48f, 4.85f}},
        {"type 4 Y later than 10",
         Cirvex,
         "KTV7NQF36AY2",
         12,
         4.0,
         1.0,
         {0.0f, 2.55f, 3.0f, 5.0f, 5.98f, 6.59f}},
        {"type 4 an earlier Y hides the 10th",
         Cirvex,
         "KYV7NQF36Y16",
         16,
         5.5,
         1.0,
         {0.0f, 4.26f, 4.5f, 6.5f, 7.67f, 8.4f}},
        {"type 4 R 12", Cirvex, "KTV7NQF3612", 12, 4.0, 1.0, {0.0f, 2.55f, 3.0f, 5.0f, 5.98f, 6.59f}},
        {"type 4 R 16", Cirvex, "KTV7NQF3616", 16, 5.5, 1.0, {0.0f, 4.26f, 4.5f, 6.5f, 7.67f, 8.4f}},
        {"type 4 R 22", Cirvex, "KTV7NQF3622", 22, 6.5, 1.0, {0.0f, 4.62f, 5.5f, 7.5f, 8.3f, 9.44f}},
        {"type 4 R 30", Cirvex, "KTV7NQF3630", 30, 4.0, 1.0, {0.0f, 2.47f, 3.0f, 4.86f, 4.86f, 5.45f}},
        {"type 4 other ring: bands around 0",
         Cirvex,
         "KTV7NQF3640",
         40,
         0.0,
         0.0,
         {-0.6f, -0.2f, 0.0f, 0.0f, 0.2f, 0.6f}},
        {"no Cirvex", Vorkan2, "QH100", 40, 0.0, 0.0, {-0.6f, -0.2f, 0.0f, 0.0f, 0.2f, 0.6f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same rows also vary the part number, because on type 4 the first 'Y' in it, from the
        // 10th character on, picks a row regardless of the ring; an earlier 'Y' hides it.
        const CirvexInstallValues v = cirvexInstallFormulas(c.type, c.part, c.ring);
        EXPECT_EQ(v.distance, c.distance);
        EXPECT_EQ(v.tolerance, c.tolerance);
        EXPECT_EQ(v.bands.errLoMax, c.bands.errLoMax);
        EXPECT_EQ(v.bands.warnLoMax, c.bands.warnLoMax);
        EXPECT_EQ(v.bands.okMin, c.bands.okMin);
        EXPECT_EQ(v.bands.okMax, c.bands.okMax);
        EXPECT_EQ(v.bands.warnHiMin, c.bands.warnHiMin);
        EXPECT_EQ(v.bands.errHiMin, c.bands.errHiMin);
    }
}

TEST_F(SessionFixture, CirvexInstallFormulasFillTheSession) {
    s.encoderType = Cirvex;
    s.Signature.PartNumber = "KTV7NQF3622";
    s.Signature.RingMagnetSize = 22;
    CirvexInstallFormulas(s);
    // Exact comparison works because 6.5 and 1.0 are exact in binary; the values are those of the
    // "type 4 R 22" row.
    EXPECT_EQ(s.Signature.NominalInstallationDistance, 6.5);
    EXPECT_EQ(s.Signature.InstallationTolerance, 1.0);
    // Reads the six session band fields in the same order as the band struct fields, so they can
    // be checked against one row of the table.
    const float bands[] = {s.GapErrLoMax, s.GapWarnLoMax, s.GapOkMin,
                           s.GapOkMax,    s.GapWarnHiMin, s.GapErrHiMin};
    const float expected[] = {0.0f, 4.62f, 5.5f, 7.5f, 8.3f, 9.44f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bands[i], expected[i]) << i;
}

} // namespace
