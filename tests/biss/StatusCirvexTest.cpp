/*
 * Tests the two Cirvex status sections against scripted register replies: the BBM1 layout, read as
 * five or six small reads, and the BBM4 layout, read as three blocks. Each run queues big-endian
 * fields in the order the section reads them. It then checks the commands sent, the texts and
 * panel colours written to StatusDisplay, the Session values derived from them and, with logging
 * on, the log lines. The BBM1 section also takes a CirvexStatusLatch that keeps status panels lit
 * across runs until goodTick has been called enough times, so tests that check colours reset it
 * between cases.
 */
#include "tests/biss/StatusFixture.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace Colours;

// Default register values for one BBM1 run. Temperature and velocity are shown divided by ten, so
// 235 reads 23.5 °C and -15 reads -1.5 Hz.
struct Bbm1Registers {
    uint16_t status = 0;
    int16_t temperature = 235; // tenths of °C
    int16_t velocity = -15;    // tenths of Hz
    uint16_t level = 4096;
    uint8_t multiturn = 0;
    uint8_t pvlStatus = 0;
    uint8_t pvlExtended = 0;
};

struct CirvexStatus : StatusFixture {
    CirvexStatusLatch latch;

    CirvexStatus() {
        s.encoderType = EncoderTypes::Cirvex;
        s.Signature.PartNumber = "KTA1XT7F3A16ZR00";
        s.Signature.RingMagnetSize = 16;
    }

    // Queues one reply per read in the section's order: status, temperature, velocity, level and
    // multiturn. The two PVL bytes go in as one reply only when the PVL group is visible, since
    // otherwise the section makes no PVL read.
    bool run(const Bbm1Registers& r) {
        replyFields({{r.status, 2}});
        replyFields({{r.temperature, 2}});
        replyFields({{r.velocity, 2}});
        replyFields({{r.level, 2}});
        replyFields({{r.multiturn, 1}});
        if (options.pvlGroupVisible) replyFields({{r.pvlStatus, 1}, {r.pvlExtended, 1}});
        return CirvexStatusSection(s, options, latch, out);
    }
    // Only the status differs; every other register takes its default from Bbm1Registers.
    bool runStatus(uint16_t status) { return run({.status = status}); }
};

// With PVL shown, the six reads go to 74, 76, 78, 81, 83 and 84 with lengths 2, 2, 2, 2, 1 and 2.
// With PVL hidden there are five reads and the PVL label is never set.
TEST_F(CirvexStatus, ReadsItsRegistersInOrderAndShowsTheirValues) {
    options.pvlGroupVisible = true;
    ASSERT_TRUE(run({.multiturn = 0x45}));
    EXPECT_THAT(written(), ElementsAre("R02:074", "R02:076", "R02:078", "R02:081", "R01:083", "R02:084"));
    EXPECT_EQ(text("pnlCirvexStatus"), "0x0000");
    EXPECT_EQ(text("pnlCirvexTemp"), "23.5 °C");
    EXPECT_EQ(text("pnlCirvexVelocity"), "-1.5 Hz");
    EXPECT_EQ(text("pnlCirvexSignalLvl"), "4096");
    EXPECT_EQ(text("pnlCirvexBBMstatus"), "0x45");
    EXPECT_EQ(s.VelocityRaw, -15);
    EXPECT_DOUBLE_EQ(s.Velocity, -1.5);
    // Ring 16 at level 4096: about 4.84 mm.
    EXPECT_NEAR(s.AirGap, 4.84, 0.01);
    EXPECT_EQ(text("lblCirvexAirGap"), "Air gap: 4.8 ±0.2 mm with magnet 16 mm");

    freshDisplay();
    options.pvlGroupVisible = false;
    const std::size_t before = written().size();
    ASSERT_TRUE(run({}));
    EXPECT_EQ(writtenSince(before).size(), 5u);
    EXPECT_FALSE(out.texts.find("lblCirvex1BBM_PVL_status"));
}

// Bits 9 and 8 give the severity, red or orange. The condition bits 7, 6 and 3 take that colour,
// red when both are set. Bits 13 and 12 light red and bits 5 and 4 orange with no severity bit.
// Every run touches the same 16 panels, never the system or internal-comm ones, and this type
// writes no log lines.
TEST_F(CirvexStatus, SeverityBitsColourTheConditionPanelsAndNothingIsLogged) {
    const std::vector<StatusBitsCase> cases = {
        {0, {}, {}},
        {1u << 8 | 1u << 7, {{"pnlOWarning", Orange}, {"pnlOSignalHigh", Orange}}, {}},
        {1u << 9 | 1u << 7, {{"pnlOError", Red}, {"pnlOSignalHigh", Red}}, {}},
        // Both severities: red wins.
        {1u << 9 | 1u << 8 | 1u << 6 | 1u << 3,
         {{"pnlOError", Red}, {"pnlOWarning", Orange}, {"pnlOSignalLow", Red}, {"pnlOmultiturn", Red}},
         {}},
        // A condition without severity lights nothing, nor do the frame's flags.
        {1u << 7 | 1u << 6 | 1u << 3, {}, {}, 0, true, true},
        {1u << 13 | 1u << 12 | 1u << 5 | 1u << 4,
         {{"pnlOAcceleration", Red}, {"pnlOSafety", Red}, {"pnlOTemperature", Orange}, {"pnlOSpeed", Orange}},
         {}},
    };
    expectBitCases(cases, [&](const StatusBitsCase& c) {
        // Cleared per case, or bits latched by the previous case would stay lit.
        latch = {};
        const bool ok = runStatus(static_cast<uint16_t>(c.status));
        EXPECT_EQ(out.colours.entries().size(), 16u);
        EXPECT_FALSE(out.colours.find("pnlOSystem"));
        EXPECT_FALSE(out.colours.find("pnlOinternalComm"));
        return ok;
    });
}

// After a run with bits 8 and 7, the panel stays orange through twenty runs with status 0, as long
// as goodTick is called after each. After the twenty-first goodTick the delay and cycle counter
// are back at 0, and the next run shows gray.
TEST_F(CirvexStatus, TheLatchKeepsABitLitForTwentyOneGoodTicks) {
    ASSERT_TRUE(runStatus(1u << 8 | 1u << 7));
    latch.goodTick();
    for (int tick = 2; tick <= 21; ++tick) {
        freshDisplay();
        ASSERT_TRUE(runStatus(0));
        EXPECT_EQ(colour("pnlOSignalHigh"), Orange) << "tick " << tick;
        latch.goodTick();
    }
    EXPECT_EQ(latch.Encoder_Status_delay, 0);
    EXPECT_EQ(latch.CycleCounter, 0u);
    freshDisplay();
    ASSERT_TRUE(runStatus(0));
    EXPECT_EQ(colour("pnlOSignalHigh"), Gray);
}

// The multiturn byte 0xC5 drives seven BBM panels and lights three of them. Each PVL byte is shown
// as hex and binary, and its hint names every set bit, each name followed by a comma and a space.
// So 0xA1 gives three names, 0xFF all eight and 0x00 an empty hint.
TEST_F(CirvexStatus, MultiturnByteAndPvlBytes) {
    options.pvlGroupVisible = true;
    ASSERT_TRUE(run({.multiturn = 0xC5, .pvlStatus = 0xA1, .pvlExtended = 0x00}));
    const std::map<std::string, Rgb> expected = {
        {"pnlObbmCOMM_WNG", Orange}, {"pnlObbmPOS_WNG", Gray}, {"pnlObbmSPEED_ERR", Gray},
        {"pnlObbmBAT_WNG", Gray},    {"pnlObbmBAT_ERR", Red},  {"pnlObbmPOS_ERR", Gray},
        {"pnlObbmCOMM_ERR", Red}};
    for (const auto& [panel, c] : expected)
        EXPECT_EQ(colour(panel), c) << panel;
    EXPECT_EQ(text("lblCirvex1BBM_PVL_status"), "sta: 0xA1  0b10100001");
    EXPECT_EQ(out.hints.find("lblCirvex1BBM_PVL_status"),
              "Preset / Reboot / Sleep, Battery warning, Startup error, ");
    EXPECT_EQ(text("lblCirvex1BBM_PVL_status_ext"), "ext: 0x00  0b00000000");
    EXPECT_EQ(out.hints.find("lblCirvex1BBM_PVL_status_ext"), "");

    freshDisplay();
    ASSERT_TRUE(run({.pvlStatus = 0x00, .pvlExtended = 0xFF}));
    EXPECT_EQ(
        out.hints.find("lblCirvex1BBM_PVL_status_ext"),
        "Sleep state, NoMagnet state, Active state, PowerOn state, unused, NoMagnet state latched, Magnet "
        "error, Amplitude error, ");
}

// The velocity read fails after two good reads. Status and temperature, already shown, stay (-40
// tenths reads -4.0 °C). Velocity is never written, no panel is coloured because colouring follows
// all reads, and LastError is set.
TEST_F(CirvexStatus, AFailedReadKeepsWhatWasShownBeforeIt) {
    replyFields({{0x0200, 2}});
    replyFields({{-40, 2}});
    port->reply("Error\r");
    EXPECT_FALSE(CirvexStatusSection(s, options, latch, out));
    EXPECT_EQ(text("pnlCirvexStatus"), "0x0200");
    EXPECT_EQ(text("pnlCirvexTemp"), "-4.0 °C");
    EXPECT_FALSE(out.texts.find("pnlCirvexVelocity"));
    EXPECT_THAT(out.colours.entries(), IsEmpty());
    EXPECT_FALSE(s.LastError.empty());
}

// BBM4 register values. Battery is in millivolts and shown as-is, so 3012 reads 3012 mV.
struct Bbm4Registers {
    uint32_t status = 0;
    int16_t temperature = 31;
    uint32_t level = 0x01000000; // 4096 after the shift: h = 1
    int32_t velocity = 0;
    uint8_t multiturn = 0;
    uint16_t battery = 3012;
};

struct CirvexBbm4Status : StatusFixture {
    CirvexBbm4Status() {
        s.encoderType = EncoderTypes::CirvexBbm4;
        s.Signature.PartNumber = "KTV7NQF36A12ZR52";
        s.Signature.RingMagnetSize = 12;
    }

    // Three reads: the 4-byte status at 74, then temperature, level and velocity as one 10-byte
    // block at 78, then multiturn and battery as 3 bytes at 93.
    bool run(const Bbm4Registers& r) {
        replyFields({{r.status, 4}});
        replyFields({{r.temperature, 2}, {r.level, 4}, {r.velocity, 4}});
        replyFields({{r.multiturn, 1}, {r.battery, 2}});
        return CirvexBbm4StatusSection(s, options, out);
    }
};

// Temperature is in whole degrees here, unlike BBM1. Velocity -12346 shows as -1'235.0 rpm, with
// an apostrophe as thousands separator. The raw level 16777216 is shown rounded to 16'800'000,
// while SignalLevel holds 16777216 / 4096 = 4096. Asking for the persistent status moves only the
// first read, from 74 to 88.
TEST_F(CirvexBbm4Status, ReadsItsRegistersInOrderAndShowsTheirValues) {
    ASSERT_TRUE(run({.status = 0x12345678, .temperature = -12, .velocity = -12346, .multiturn = 0x7E}));
    EXPECT_THAT(written(), ElementsAre("R04:074", "R10:078", "R03:093"));
    EXPECT_EQ(text("pnlCirvexStatus"), "0x12345678");
    EXPECT_EQ(s.StatusTemperature, -12);
    EXPECT_EQ(text("pnlCirvexTemp"), "-12 °C");
    EXPECT_EQ(text("pnlCirvexVelocity"), "-1'235.0 rpm");
    EXPECT_EQ(text("pnlCirvexSignalLvl"), "16'800'000");
    EXPECT_EQ(s.SignalLevel, 4096);
    // Ring 12 at h = 1: -2.061 + 7.1544 - 10.278 + 8.5756 - 0.3 mm.
    EXPECT_NEAR(s.AirGap, 3.091, 0.001);
    EXPECT_EQ(text("lblCirvexAirGap"), "Air gap: 3.1 ±0.2 mm with magnet 12 mm");
    EXPECT_EQ(text("pnlCirvexBBMstatus"), "0x7E");
    EXPECT_EQ(text("lblCirvexBattVolt"), "Battery: 3012 mV");

    options.showPersistentStatus = true;
    const std::size_t before = written().size();
    ASSERT_TRUE(run({}));
    EXPECT_THAT(writtenSince(before), ElementsAre("R04:088", "R10:078", "R03:093"));
}

// cirvexBbm4LevelText keeps about three significant figures but never goes finer than hundreds. So
// 49 shows 0, and the ties 150 and 250 both show 200. The largest 32-bit level, 4294967295, shows
// 4'300'000'000. A level of 0 leaves AirGap at 0.
TEST_F(CirvexBbm4Status, SignalLevelIsShownRoundedToTwoOrThreeFigures) {
    struct Case {
        int64_t level;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0"},
        {49, "0"},
        {150, "200"},
        {250, "200"},
        {123456, "123'000"},
        {999999, "1'000'000"},
        {4294967295, "4'300'000'000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cirvexBbm4LevelText(c.level), c.text) << c.level;

    // Level 0: shown as 0, and the air gap has no formula below 1.
    ASSERT_TRUE(run({.level = 0}));
    EXPECT_EQ(text("pnlCirvexSignalLvl"), "0");
    EXPECT_EQ(s.AirGap, 0.0);
}

// Bit 11 alone gives a yellow multiturn panel, orange with bit 15 and red with bit 9. Bit 13
// lights signal low orange and bit 5 signal high red. Bits above 15 are ignored, and the frame's
// flags alone light Error and Warning. Every run touches 15 panels, and warning lines come before
// error lines.
TEST_F(CirvexBbm4Status, PanelsFollowTheStatusWordAndTheFrameFlags) {
    const std::vector<StatusBitsCase> cases = {
        {1u << 11, {{"pnlOmultiturn", Yellow}}, {"W: Multiturn b11"}},
        {1u << 15 | 1u << 11, {{"pnlOmultiturn", Orange}}, {"W: Multiturn b15", "W: Multiturn b11"}},
        {1u << 15 | 1u << 9, {{"pnlOmultiturn", Red}}, {"W: Multiturn b15", "E: Multiturn"}},
        {1u << 13 | 1u << 5,
         {{"pnlOSignalLow", Orange}, {"pnlOSignalHigh", Red}},
         {"W: Signal Low", "E: Signal High"}},
        {0xFFFF0000u, {{"pnlOError", Red}, {"pnlOWarning", Orange}}, {}, 0, true, true},
        {0xFFFF,
         {{"pnlOmultiturn", Red},
          {"pnlOTemperature", Orange},
          {"pnlOSignalLow", Red},
          {"pnlOSignalHigh", Red},
          {"pnlOSpeed", Orange},
          {"pnlOAcceleration", Red},
          {"pnlOSystem", Red},
          {"pnlOinternalComm", Red}},
         {"W: Multiturn b15", "W: Temperature", "W: Signal Low", "W: Signal High", "W: Multiturn b11",
          "W: High speed", "E: Multiturn", "E: Acceleration", "E: Signal Lost", "E: Signal High", "E: System",
          "E: Internal comm"}},
    };
    expectBitCases(cases, [&](const StatusBitsCase& c) {
        const bool ok = run({.status = c.status});
        EXPECT_EQ(out.colours.entries().size(), 15u);
        return ok;
    });
}

// Multiturn byte 0x99 lights four of the five BBM4 panels. Then the third read gets no reply: the
// section returns false but keeps the panel and log line from status bit 14, and the battery label
// is not written.
TEST_F(CirvexBbm4Status, MultiturnByteAndAFailedLastRead) {
    ASSERT_TRUE(run({.multiturn = 0x99}));
    const std::map<std::string, Rgb> expected = {{"pnlOBBM4battLow", Orange},
                                                         {"pnlOBBM4battErr", Red},
                                                         {"pnlOBBM4systemMTerr", Red},
                                                         {"pnlOBBM4mtInvalid", Gray},
                                                         {"pnlOBBM4overspeed", Red}};
    for (const auto& [panel, c] : expected)
        EXPECT_EQ(colour(panel), c) << panel;

    // The log lines and panels of the status word stand when the multiturn read fails.
    freshDisplay();
    options.logEncoderErrors = true;
    replyFields({{1u << 14, 4}});
    replyFields({{20, 2}, {0, 4}, {0, 4}});
    EXPECT_FALSE(CirvexBbm4StatusSection(s, options, out));
    EXPECT_EQ(out.logLines, std::vector<std::string>{"W: Temperature"});
    EXPECT_EQ(colour("pnlOTemperature"), Orange);
    EXPECT_FALSE(out.texts.find("lblCirvexBattVolt"));
}

} // namespace
