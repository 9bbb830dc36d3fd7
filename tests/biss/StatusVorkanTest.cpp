/*
 * Tests the Vorkan status section across its encoder types on scripted register replies. The type
 * decides the register layout. Vorkan2 and its older variant read a 2-byte status and a 7-byte
 * block, and Vorkan4 a 4-byte status and a 10-byte block. The two-channel types read a 10-byte
 * block and the position difference, then status, second status and second level in separate
 * reads. After all reads the section fills the texts and colours panels from the status bits. It
 * also writes log lines when logging is on, works out the air gap from the installation constants
 * and, while drawing, adds a point to the installation chart.
 */
#include "tests/biss/StatusFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace Colours;

// Default register values. Level 1000 with the fixture's constants gives an air gap of 411 µm.
struct VorkanRegisters {
    uint32_t status = 0;
    uint32_t status2 = 0;
    int16_t temperature = 21;
    uint32_t level = 1000;
    uint32_t level2 = 1000;
    int32_t velocity = 0;
    int32_t positionDifference = 0;
};

// The expected air gaps follow N + K·ln(level) with these constants, so level 1000 gives 1236 -
// 119.366 × 6.908 ≈ 411. Resolution_unit is 360/131072 degrees per count.
struct VorkanStatus : StatusFixture {
    VorkanStatus() {
        s.InstallK = -119.36621f;
        s.InstallN = 1236.0f;
        s.Position.Resolution_unit = 360.0 / 131072;
    }

    // Queues the replies in the given type's layout. The trailing zero fields fill bytes of each
    // block that no test checks.
    void script(EncoderType type, const VorkanRegisters& r) {
        switch (type) {
        case EncoderTypes::Vorkan2Old:
        case EncoderTypes::Vorkan2:
            replyFields({{r.status, 2}});
            replyFields({{r.temperature, 2}, {r.level, 2}, {r.velocity, 2}, {0, 1}});
            break;
        case EncoderTypes::Vorkan4:
            replyFields({{r.status, 4}});
            replyFields({{r.temperature, 2}, {r.level, 4}, {r.velocity, 4}});
            break;
        default:
            replyFields({{r.temperature, 2}, {r.level, 2}, {r.velocity, 4}, {0, 2}});
            replyFields({{r.positionDifference, 4}});
            replyFields({{r.status, 2}});
            replyFields({{r.status2, 2}});
            replyFields({{r.level2, 2}});
        }
    }

    // Sets the type before queuing replies, since the section picks its reads from s.encoderType.
    bool run(EncoderType type, const VorkanRegisters& r) {
        s.encoderType = type;
        script(type, r);
        return VorkanStatusSection(s, options, chart, out);
    }
    bool runStatus(EncoderType type, uint32_t status, uint32_t status2 = 0) {
        return run(type, {.status = status, .status2 = status2});
    }
};

// The persistent option swaps the status reads for their persistent copies. Vorkan2 reads 44 with
// it, Vorkan2Old reads 74 without it, Vorkan4 moves from 74 to 88, and the two-channel types move
// 74 and 98 to 88 and 100.
TEST_F(VorkanStatus, ReadsEachTypesRegistersInOrderAndThePersistentCopyWhenAsked) {
    struct Case {
        EncoderType type;
        bool persistent;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {EncoderTypes::Vorkan2Old, false, {"R02:074", "R07:076"}},
        {EncoderTypes::Vorkan2, true, {"R02:044", "R07:076"}},
        {EncoderTypes::Vorkan4, false, {"R04:074", "R10:078"}},
        {EncoderTypes::Vorkan4, true, {"R04:088", "R10:078"}},
        {EncoderTypes::VorkanHighAccuracy, false, {"R10:078", "R04:094", "R02:074", "R02:098", "R02:102"}},
        {EncoderTypes::VorkanFs, true, {"R10:078", "R04:094", "R02:088", "R02:100", "R02:102"}},
    };
    for (const Case& c : cases) {
        const std::size_t before = written().size();
        options.showPersistentStatus = c.persistent;
        EXPECT_TRUE(run(c.type, {})) << int(c.type);
        EXPECT_EQ(writtenSince(before), c.commands) << int(c.type) << " persistent " << c.persistent;
    }
}

// Vorkan2 shows velocity unscaled, the other types in tenths of rpm. Level 2147483648 gives 1236 -
// 119.366 × 21.488 ≈ -1329. A level of 0 is stored and used as 1, so the gap is N. The
// high-accuracy type shows both channels, while VorkanFs shows one but still stores the second
// status and level.
TEST_F(VorkanStatus, DecodesScalesAndShowsTheValuesOfEachType) {
    struct Case {
        EncoderType type;
        VorkanRegisters regs;
        std::string status, temperature, level, velocity, airGap;
        int64_t signalLevel;
        double velocityValue;
    };
    const std::vector<Case> cases = {
        {EncoderTypes::Vorkan2,
         {.status = 0x4000, .temperature = -5, .level = 1000, .velocity = -300},
         "0x4000",
         "-5",
         "1000",
         "-300.0",
         "Air gap: 411 µm (±20 µm)",
         1000,
         -300},
        // The level is unsigned 32 bits; the velocity register counts tenths of rpm.
        {EncoderTypes::Vorkan4,
         {.status = 0x80012345, .temperature = 40, .level = 0x80000000u, .velocity = -1234},
         "0x80012345",
         "40",
         "2147483648",
         "-123.4",
         "Air gap: -1329 µm (±20 µm)",
         2147483648,
         -123.4},
        // A level of 0 counts as 1: the largest gap the law gives, N itself. Type 12 shows both channels.
        {EncoderTypes::VorkanHighAccuracy,
         {.status = 0x4000,
          .status2 = 0x0004,
          .temperature = 30,
          .level = 1000,
          .level2 = 0,
          .velocity = 12346},
         "0x4000  0x0004",
         "30",
         "1000  0",
         "1'235.0",
         "Air gap: 411  1236 µm (±20 µm)",
         1000,
         1234.6},
        {EncoderTypes::VorkanFs,
         {.status = 1, .status2 = 2, .level = 0, .level2 = 5},
         "0x0001  0x0002",
         "21",
         "0",
         "0.0",
         "Air gap: 1236 µm (±20 µm)",
         1,
         0},
    };
    for (const Case& c : cases) {
        freshDisplay();
        ASSERT_TRUE(run(c.type, c.regs)) << int(c.type);
        EXPECT_EQ(text("pnlVorkanstatus"), c.status) << int(c.type);
        EXPECT_EQ(text("pnlVorkantemp"), c.temperature) << int(c.type);
        EXPECT_EQ(text("pnlVorkansignalLvl"), c.level) << int(c.type);
        EXPECT_EQ(text("pnlVorkanvelocity"), c.velocity) << int(c.type);
        EXPECT_EQ(text("lblVorkanairGap"), c.airGap) << int(c.type);
        EXPECT_EQ(s.SignalLevel, c.signalLevel) << int(c.type);
        EXPECT_DOUBLE_EQ(s.Velocity, c.velocityValue) << int(c.type);
        EXPECT_EQ(s.StatusWord, c.regs.status) << int(c.type);
    }
    // Left by the last case, VorkanFs.
    EXPECT_EQ(s.StatusWord2, 2u);
    EXPECT_EQ(s.SignalLevel2, 5);
}

// -100 counts × 360/131072 ≈ -0.2747°, shown as -0.27°. Vorkan4 never writes the panel.
TEST_F(VorkanStatus, TwoChannelTypesShowThePositionDifferenceInUserUnits) {
    ASSERT_TRUE(run(EncoderTypes::VorkanHighAccuracy, {.positionDifference = -100}));
    EXPECT_EQ(text("pnlVorkanPosDiff"), "-0.27°");
    freshDisplay();
    ASSERT_TRUE(run(EncoderTypes::Vorkan4, {}));
    EXPECT_FALSE(out.texts.find("pnlVorkanPosDiff"));
}

// Vorkan2 touches 14 panels on every run, and bit 14 lights clipping red. The all-ones word lights
// every panel and gives ten lines, with warnings and errors interleaved.
TEST_F(VorkanStatus, Vorkan2PanelsFollowTheirBitsAndLogEveryTick) {
    const std::vector<StatusBitsCase> cases = {
        {0x4000, {{"pnlClipADC", Red}}, {"E: Clipping"}},
        {0x0000, {}, {}},
        // Error and warning panels follow bits 9 and 8, not the frame; bits 7 and 2 show nowhere.
        {0x0384, {{"pnlAError", Red}, {"pnlAWarning", Orange}}, {}},
        {0, {}, {}, 0, true, true},
        {0xFFFF,
         {{"pnlMultiturnErr", LightRed},
          {"pnlClipADC", Red},
          {"pnlAmplitudaHi", Orange},
          {"pnlAsicReset", Red},
          {"pnlSyncErr", Red},
          {"pnlNoOffsetTable", Red},
          {"pnlAError", Red},
          {"pnlAWarning", Orange},
          {"pnlAmplitudaWarn", Orange},
          {"pnlAmplitudaErr", Red},
          {"pnlTemperaturaAsic", Orange},
          {"pnlVref_out_of_range", Red},
          {"pnlInvalidPNcode", Red},
          {"pnlSkokPozicije", Red}},
         {"E: Clipping", "W: Signal High", "E: Sensor Reset", "E: Sync error", "W: Signal low",
          "E: Signal lost", "W: Temperature", "E: Vref out of range", "E: Invalid decoding",
          "E: Acceleration error"}},
    };
    // A bit that stays set logs again on every tick.
    for (int tick = 0; tick < 2; ++tick)
        expectBitCases(cases, [&](const StatusBitsCase& c) {
            const bool ok = runStatus(EncoderTypes::Vorkan2, c.status);
            EXPECT_EQ(out.colours.entries().size(), 14u);
            return ok;
        });
}

// Vorkan4 touches 13 panels, never the ASIC reset one. Warning and error bits share panels, and
// the error colour wins. Bit 10 alone gives orange on pnlSkokPozicije and red with bit 8; bits 11
// and 7 share pnlInvalidPNcode the same way.
TEST_F(VorkanStatus, Vorkan4ErrorRowsOverrideWarningRowsOnSharedPanels) {
    const std::vector<StatusBitsCase> cases = {
        {1u << 10 | 1u << 8, {{"pnlSkokPozicije", Red}}, {"W: High Speed", "E: Acceleration"}},
        {1u << 10, {{"pnlSkokPozicije", Orange}}, {"W: High Speed"}},
        {0, {}, {}},
        {1u << 11 | 1u << 7, {{"pnlInvalidPNcode", Red}}, {"W: Mag Pattern", "E: Mag Pattern"}},
        // Only the low 16 bits count; the frame's flags light Error and Warning.
        {0xFFFF0000u, {{"pnlAError", Red}, {"pnlAWarning", Orange}}, {}, 0, true, true},
        {0x7FFC,
         {{"pnlSkokPozicije", Red},
          {"pnlTemperaturaAsic", Orange},
          {"pnlAmplitudaWarn", Orange},
          {"pnlAmplitudaHi", Orange},
          {"pnlInvalidPNcode", Red},
          {"pnlMultiturnErr", LightRed},
          {"pnlAmplitudaErr", Red},
          {"pnlClipADC", Red},
          {"pnlSyncErr", Red},
          {"pnlVref_out_of_range", Red},
          {"pnlNoOffsetTable", Red}},
         {"W: High Speed", "W: Temperature", "W: Signal Low", "W: Signal High", "W: Mag Pattern",
          "E: Multiturn", "E: Acceleration", "E: Mag Pattern", "E: Signal Lost", "E: Clipping", "E: System",
          "E: Power Supply", "E: FactoryData"}},
    };
    expectBitCases(cases, [&](const StatusBitsCase& c) {
        const bool ok = runStatus(EncoderTypes::Vorkan4, c.status);
        EXPECT_EQ(out.colours.entries().size(), 13u);
        EXPECT_FALSE(out.colours.find("pnlAsicReset"));
        return ok;
    });
}

// The high-accuracy type widens the status group to 280 and renames three panels. Second-channel
// panels follow status2: bit 14 turns the position difference panel orange, and adding bit 2 turns
// it red. Lines carry the channel number, channel 1 first. Here the frame's error flag lights
// pnlAError.
TEST_F(VorkanStatus, TwoChannelTypesWidenRecaptionAndLogChannelOneFirst) {
    const std::vector<StatusBitsCase> cases = {
        {0, {{"pnlPosDiffWE2", Orange}}, {"W2: Position Diff"}, 1u << 14},
        {0, {{"pnlPosDiffWE2", Red}}, {"W2: Position Diff", "E2: Position Diff"}, 1u << 14 | 1u << 2},
        {1u << 13,
         {{"pnlAmplitudaWarn", Orange}, {"pnlAError", Red}, {"pnlAmplitudaWarn2", Orange}},
         {"W1: Signal Low", "W2: Signal Low"},
         1u << 13,
         true},
        {1u << 11 | 1u << 4 | 1u << 1,
         {{"pnlSyncErr", Orange},
          {"pnlAsicReset", Red},
          {"pnlTemperaturaAsic", Red},
          {"pnlSkokPozicije2", Red},
          {"pnlSystemE2", Red}},
         {"W1: Accuracy", "E1: System", "E1: Temperature", "W2: High Speed", "E2: Acceleration",
          "E2: System"},
         1u << 10 | 1u << 8 | 1u << 4},
    };
    expectBitCases(cases, [&](const StatusBitsCase& c) {
        const bool ok = runStatus(EncoderTypes::VorkanHighAccuracy, c.status, c.status2);
        EXPECT_EQ(out.widths.find("gbEncoderStatus"), 280);
        EXPECT_EQ(text("pnlNoOffsetTable"), "Pos Diff");
        EXPECT_EQ(text("pnlSyncErr"), "Accuracy");
        EXPECT_EQ(text("pnlAsicReset"), "System Err");
        return ok;
    });
}

// Logging is never switched on here, so the all-ones words colour panels but write no line.
TEST_F(VorkanStatus, LinesAreWrittenOnlyWhileLoggingIsOn) {
    for (EncoderType type :
         {EncoderTypes::Vorkan2, EncoderTypes::Vorkan4, EncoderTypes::VorkanHighAccuracy}) {
        freshDisplay();
        ASSERT_TRUE(runStatus(type, 0xFFFF, 0xFFFF));
        EXPECT_THAT(out.logLines, IsEmpty()) << int(type);
        EXPECT_FALSE(out.colours.entries().empty());
    }
}

// The status read, third for this type, gets reply 3. The section returns false with a BiSS
// timeout, sets the four value texts to empty, colours nothing and never writes the air gap.
TEST_F(VorkanStatus, AFailedReadStopsTheSectionWithItsTextsEmptied) {
    s.encoderType = EncoderTypes::VorkanHighAccuracy;
    replyFields({{21, 2}, {1000, 2}, {0, 4}, {0, 2}});
    replyFields({{0, 4}});
    port->reply("3\r");
    EXPECT_FALSE(VorkanStatusSection(s, options, chart, out));
    EXPECT_THAT(s.LastError, StartsWith("Read BiSS register failed. BiSS Timeout"));
    EXPECT_THAT(written(), ElementsAre("R10:078", "R04:094", "R02:074"));
    for (const char* panel : {"pnlVorkanstatus", "pnlVorkantemp", "pnlVorkansignalLvl", "pnlVorkanvelocity"})
        EXPECT_EQ(text(panel), "") << panel;
    EXPECT_THAT(out.colours.entries(), IsEmpty());
    EXPECT_FALSE(out.texts.find("lblVorkanairGap"));
}

// A chart point is added only once drawing is switched on with drawClick. Its gap is the air gap
// at the default level 1000, and its angle of 10 is 370 less a full turn.
TEST_F(VorkanStatus, AddsAChartPointWhileDrawing) {
    s.Position.ST_value = 5000;
    s.Position.Position_unit = 370.0;
    options.TestStOld = 4000;
    ASSERT_TRUE(run(EncoderTypes::Vorkan2, {}));
    EXPECT_THAT(chart.signal(), IsEmpty());

    chart.drawClick(true, s);
    ASSERT_TRUE(run(EncoderTypes::Vorkan2, {}));
    ASSERT_EQ(chart.signal().size(), 1u);
    EXPECT_DOUBLE_EQ(chart.signal()[0].angle, 10.0);
    EXPECT_NEAR(chart.signal()[0].gap, 411.45, 0.01);
}

} // namespace
