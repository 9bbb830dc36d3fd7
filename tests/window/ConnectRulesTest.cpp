/*
 * Unit tests for the rules the connect sequence applies to an encoder's identity, run straight on
 * the rule functions without a window. Each test is a table of cases looped through one rule, with
 * the part number, firmware version or encoder type as input, so a failure names the case that
 * broke. The rules cover the ring magnet size and Telvo count size read from fixed places in the
 * part number, the 64 MHz clock, Cirvex BBM groups, the Cirvex gap bar's pixel bands, firmware
 * compatibility and which Vorkan configuration controls a firmware gets.
 */
#include "biss/ConnectRules.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

// Cirvex types read characters 11 and 12 ("12" in the first part number), Vorkan-2, Vorkan-4 and
// Telvo read characters 3 to 5 ("150", "305"); anything not a number or past the string's end
// gives 999, as "A50" and "QL" show.
TEST(ConnectRules, RingMagnetSizeFromItsPlaceInThePartNumber) {
    const struct {
        EncoderType type;
        const char* partNumber;
        int32_t size;
    } cases[] = {
        {EncoderTypes::Cirvex, "KTV7NQF36Y12ZR51", 12}, // characters 11 and 12
        {EncoderTypes::CirvexBbm4, "KTV7NQF36Y22ZR51", 22},
        {EncoderTypes::CirvexBbm4, "KTV7NQF36YX2ZR51", 999}, // not a number
        {EncoderTypes::Vorkan2, "QL150B1A", 150},            // characters 3 to 5
        {EncoderTypes::Telvo, "QJ305A050B1", 305},
        {EncoderTypes::Vorkan4, "QLA50", 999},
        {EncoderTypes::Vorkan4, "QL", 999}, // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(RingMagnetSizeFromPartNumber(c.type, c.partNumber), c.size) << c.partNumber;
}

// A W or T as the first character does not count ("W48QL", "T7AB"), while one at any later place
// does ("QLW48A", "AT7"); the empty part number gives false.
TEST(ConnectRules, SixtyFourMegahertzOnlyAfterTheFirstCharacter) {
    const std::pair<const char*, bool> cases[] = {
        {"QLW48A", true}, {"W48QL", false}, {"AT7", true}, {"T7AB", false}, {"QL150", false}, {"", false},
    };
    for (const auto& [partNumber, fast] : cases)
        EXPECT_EQ(RunsAt64Mhz(partNumber), fast) << partNumber;
}

// Characters 7 to 9 of "QJ305A050B1" are "050", giving 50; "5X0" is not a number and a
// six-character part number has no such characters, and both fall back to 1.
TEST(ConnectRules, TelvoCountSizeFromCharactersSevenToNine) {
    EXPECT_EQ(TelvoNominator("QJ305A050B1"), 50);
    EXPECT_EQ(TelvoNominator("QJ305A5X0B1"), 1);
    EXPECT_EQ(TelvoNominator("QJ305A"), 1);
}

// The Y must be the first one in the part number and stand at character 10: "KYV7…" has an earlier
// Y and "…36X12Y…" has it at 13, so both give no groups, and a Vorkan-2 gets none whatever its
// part number. For a Cirvex, SVN 10079 adds the PVL group that 10078 lacks.
TEST(ConnectRules, CirvexGroupsFollowTheFirstYAtTheTenthCharacter) {
    const struct {
        EncoderType type;
        const char* partNumber;
        uint32_t svn;
        CirvexBbmGroups groups;
    } cases[] = {
        {EncoderTypes::Cirvex, "KTV7NQF36Y12ZR51", 10078, {true, false, false}},
        {EncoderTypes::Cirvex, "KTV7NQF36Y12ZR51", 10079, {true, false, true}},
        {EncoderTypes::CirvexBbm4, "KTV7NQF36Y12ZR51", 20000, {false, true, false}},
        {EncoderTypes::Cirvex, "KYV7NQF36Y12ZR51", 20000, {false, false, false}}, // an earlier Y
        {EncoderTypes::Cirvex, "KTV7NQF36X12YR51", 20000, {false, false, false}},
        {EncoderTypes::Vorkan2, "KTV7NQF36Y12ZR51", 20000, {false, false, false}},
    };
    for (const auto& c : cases) {
        const CirvexBbmGroups groups = CirvexBbmGroupsFor(c.type, c.partNumber, c.svn);
        EXPECT_EQ(groups.bbm1, c.groups.bbm1) << c.partNumber << " " << c.svn;
        EXPECT_EQ(groups.bbm4, c.groups.bbm4) << c.partNumber << " " << c.svn;
        EXPECT_EQ(groups.bbm1Pvl, c.groups.bbm1Pvl) << c.partNumber << " " << c.svn;
    }
}

// Top 10 with a 200-pixel bar puts the bottom at 210, and each band is measured up from it at 28
// pixels per millimetre: 3.5 mm is 98, 3.0 is 84, 2.5 is 70, 1.5 is 42, 1.0 is 28. The lowest band
// is one pixel taller than its threshold, so 4 pixels make a band of 5 starting at 205.
TEST(ConnectRules, CirvexBarBandsAt28PixelsPerMillimetre) {
    FakeClock clock;
    Session s(clock);
    s.GapErrLoMax = 0.125f; // 3.5 pixels: halves go to the even neighbour, 4
    s.GapWarnLoMax = 1.0f;
    s.GapOkMin = 1.5f;
    s.GapOkMax = 2.5f;
    s.GapWarnHiMin = 0.375f * 8; // 84
    s.GapErrHiMin = 3.5f;
    const CirvexGapBar bar = CirvexGapBarFor(10, s);
    EXPECT_EQ(bar.errHi, (BarBand{11, 200 - 98}));
    EXPECT_EQ(bar.warnHi, (BarBand{210 - 98, 98 - 84}));
    EXPECT_EQ(bar.ok, (BarBand{210 - 70, 70 - 42}));
    EXPECT_EQ(bar.warnLo, (BarBand{210 - 28, 28 - 4}));
    EXPECT_EQ(bar.errLo, (BarBand{210 - 4 - 1, 5}));

    s.GapErrLoMax = 0.375f; // 10.5 pixels: 10
    EXPECT_EQ(CirvexGapBarFor(10, s).errLo, (BarBand{199, 11}));
    // 9 mm is 252 pixels, more than the 200-pixel bar, so the band's height is clamped to 0.
    s.GapErrHiMin = 9.0f; // beyond the bar: an empty band, not a negative one
    EXPECT_EQ(CirvexGapBarFor(10, s).errHi.height, 0);
}

// The cases fix the boundary: major 2 passes from 2.3.8 (2.3.7 and 2.2.9 fail), 4.0.0 passes, and
// majors 1 and 3 fail whatever their minor and comm numbers.
TEST(ConnectRules, FirmwareCompatibility) {
    const struct {
        uint32_t major, minor, comm;
        bool compatible;
    } cases[] = {
        {2, 2, 9, false}, {2, 3, 7, false}, {2, 3, 8, true},  {2, 9, 8, true},
        {4, 0, 0, true},  {1, 9, 9, false}, {3, 9, 9, false},
    };
    for (const auto& c : cases) {
        TEncoderSignature sig;
        sig.FWverMajor = c.major;
        sig.FWverMinor = c.minor;
        sig.FWverComm = c.comm;
        EXPECT_EQ(FirmwareCompatible(sig), c.compatible) << c.major << "." << c.minor << "." << c.comm;
    }
}

// Write protect appears at minor 3 / SVN 1523 and is gone again by minor 9 / SVN 9573. Multiturn
// arc and extended serial come at minor 5, persistent status at minor 7. A multiturn length of 0
// turns off the arc and the preset, and the extended air gap (Deze) turns off the filter speed.
TEST(ConnectRules, VorkanControlsByFirmwareRevision) {
    const struct {
        const char* name;
        EncoderType type;
        uint32_t minor, svn;
        bool deze;
        unsigned mtLen;
        VorkanControls expected;
    } cases[] = {
        // writeProtect, multiturnArc, multiturnPreset, posFilterSpeed, persistentStatus, extendedSerial
        {"before write protect",
         EncoderTypes::Vorkan2,
         2,
         1522,
         false,
         16,
         {false, false, true, true, false, false}},
        {"write protect", EncoderTypes::Vorkan2, 3, 1523, false, 16, {true, false, true, true, false, false}},
        {"multiturn arc", EncoderTypes::Vorkan2, 5, 2211, false, 16, {true, true, true, true, false, true}},
        {"single turn", EncoderTypes::Vorkan2, 5, 2500, false, 0, {true, false, false, true, false, true}},
        {"persistent status",
         EncoderTypes::Vorkan2,
         7,
         9568,
         false,
         16,
         {true, true, true, true, true, true}},
        {"after write protect",
         EncoderTypes::Vorkan2,
         9,
         9573,
         false,
         16,
         {false, true, true, true, true, true}},
        {"Vorkan-4", EncoderTypes::Vorkan4, 0, 0, false, 12, {true, true, true, true, true, false}},
        {"extended air gap", EncoderTypes::Vorkan4, 0, 0, true, 12, {true, true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        TEncoderSignature sig;
        // The major version follows the type, so Vorkan-4 cases need no minor or SVN and leave
        // both at 0.
        sig.FWverMajor = c.type == EncoderTypes::Vorkan4 ? 4 : 2;
        sig.FWverMinor = c.minor;
        sig.FWverSVN = c.svn;
        sig.Deze = c.deze;
        const VorkanControls got = VorkanControlsFor(c.type, sig, c.mtLen);
        EXPECT_EQ(got.writeProtect, c.expected.writeProtect) << c.name;
        EXPECT_EQ(got.multiturnArc, c.expected.multiturnArc) << c.name;
        EXPECT_EQ(got.multiturnPreset, c.expected.multiturnPreset) << c.name;
        EXPECT_EQ(got.posFilterSpeed, c.expected.posFilterSpeed) << c.name;
        EXPECT_EQ(got.persistentStatus, c.expected.persistentStatus) << c.name;
        EXPECT_EQ(got.extendedSerial, c.expected.extendedSerial) << c.name;
    }
}

} // namespace
