/*
 * Tests the Strendo linear status section, the diagnostic counters section and the persistent
 * status helpers on scripted register replies. The Strendo section reads status, temperature and
 * velocity in three reads. Only after all three does it write the temperature, velocity and panel
 * colours, picking the velocity unit from the part number. The counters section reads one 12-byte
 * block into the diagnostic group. The persistent status helpers decide which clear buttons are
 * enabled, select bank 0, and send the clear command behind the encoder key.
 */
#include "tests/biss/StatusFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace Colours;

// SignalLevel starts at 777 so the check that the section sets it to 0 means something.
struct StrendoStatus : StatusFixture {
    StrendoStatus() {
        s.encoderType = EncoderTypes::StrendoLinear;
        s.SignalLevel = 777;
    }

    // Queues the three replies in read order: a 4-byte status, a 2-byte temperature and a 4-byte
    // velocity.
    bool run(uint32_t status, int16_t temperature = 25, int32_t velocity = 0) {
        replyFields({{status, 4}});
        replyFields({{temperature, 2}});
        replyFields({{velocity, 4}});
        return StrendoStatusSection(s, options, out);
    }
};

// The status is shown as eight hex digits and the temperature in whole degrees. The persistent
// option moves the status read from 74 to 88.
TEST_F(StrendoStatus, ReadsStatusTemperatureAndVelocity) {
    ASSERT_TRUE(run(0x00010002, -3));
    EXPECT_THAT(written(), ElementsAre("R04:074", "R02:078", "R04:084"));
    EXPECT_EQ(text("pnlStrendoStatus"), "0x00010002");
    EXPECT_EQ(text("pnlStrendoTemperature"), "-3 °C");
    EXPECT_EQ(s.StatusTemperature, -3);
    EXPECT_EQ(s.SignalLevel, 0);

    options.showPersistentStatus = true;
    const std::size_t before = written().size();
    ASSERT_TRUE(run(0));
    EXPECT_THAT(writtenSince(before), ElementsAre("R04:088", "R02:078", "R04:084"));
}

// The third character picks the unit: L shows the raw value as mm/s, R divides by 10 as rpm, and F
// divides by 100 as rpm. Any other letter, or a part number shorter than three characters, leaves
// the panel unset and Velocity at its earlier 9.5. VelocityRaw is stored in every case.
TEST_F(StrendoStatus, VelocityUnitFollowsTheThirdCharacterOfThePartNumber) {
    struct Case {
        const char* partNumber;
        int32_t raw;
        std::optional<std::string> text; // nothing: the panel keeps what it showed
        double velocity;
    };
    const std::vector<Case> cases = {
        {"ZWL05A1", 1234, "1'234 mm/s", 1234}, {"ZWR05A1", -1234, "-123.4 rpm", -123.4},
        {"ZWF05A1", 1234, "12.34 rpm", 12.34}, {"ZWM05A1L0B32", 500, std::nullopt, 9.5},
        {"ZW", 500, std::nullopt, 9.5},
    };
    for (const Case& c : cases) {
        freshDisplay();
        s.Velocity = 9.5;
        s.Signature.PartNumber = c.partNumber;
        ASSERT_TRUE(run(0, 25, c.raw));
        EXPECT_EQ(out.texts.find("pnlStrendoVelocity"), c.text) << c.partNumber;
        EXPECT_DOUBLE_EQ(s.Velocity, c.velocity) << c.partNumber;
        EXPECT_EQ(s.VelocityRaw, c.raw);
    }
}

// Eight panels are touched on every run. With all bits set each one lights and the eight lines
// come warnings first. With logging off the same word writes no line.
TEST_F(StrendoStatus, PanelsAndLogLinesFollowTheStatusBits) {
    const std::vector<StatusBitsCase> cases = {
        {0, {}, {}},
        {1u << 13 | 1u << 6,
         {{"pnlStrendoSignalW", Orange}, {"pnlStrendoSignalE", Red}},
         {"W: Signals Distorted", "E: Signals Distorted"}},
        {0xFFFFFFFF,
         {{"pnlStrendoTemp", Orange},
          {"pnlStrendoSignalW", Orange},
          {"pnlStrendoAbsSignalLowW", Orange},
          {"pnlStrendoSignalsMismatch", Red},
          {"pnlStrendoAbsSignalLowE", Red},
          {"pnlStrendoSignalE", Red},
          {"pnlStrendoSysErr", Red},
          {"pnlStrendoNonInit", Red}},
         {"W: Temperature", "W: Signals Distorted", "W: Abs Signal Low", "E: Sensors Mismatch",
          "E: Abs Signal Low", "E: Signals Distorted", "E: System", "E: Position Uninitialized"}},
    };
    expectBitCases(cases, [&](const StatusBitsCase& c) {
        const bool ok = run(c.status);
        EXPECT_EQ(out.colours.entries().size(), 8u);
        return ok;
    });
    options.logEncoderErrors = false;
    freshDisplay();
    ASSERT_TRUE(run(0xFFFFFFFF));
    EXPECT_THAT(out.logLines, IsEmpty());
}

// A failed velocity read leaves only the status shown, since the temperature text and panel
// colours are written after the last read.
TEST_F(StrendoStatus, AFailedVelocityReadLeavesTheTemperatureUnshown) {
    replyFields({{0, 4}});
    replyFields({{25, 2}});
    port->reply("3\r");
    EXPECT_FALSE(StrendoStatusSection(s, options, out));
    EXPECT_EQ(text("pnlStrendoStatus"), "0x00000000");
    EXPECT_FALSE(out.texts.find("pnlStrendoTemperature"));
    EXPECT_THAT(out.colours.entries(), IsEmpty());
}

using DiagnosticCounters = StatusFixture;

// One 12-byte read at 104 holds power cycles and runtime as 4 unsigned bytes each, the minimum
// sensor temperature as a signed byte, one byte that is not shown, and the maximum as a signed
// 2-byte value. The second call has no reply queued: the group is still shown but no label is
// written.
TEST_F(DiagnosticCounters, ShowsCountersRuntimeAndSensorTemperatures) {
    replyFields({{4000000000u, 4}, {123456, 4}, {-20, 1}, {0x7F, 1}, {-300, 2}});
    ASSERT_TRUE(DiagnosticCountersSection(s, out));
    EXPECT_THAT(written(), ElementsAre("R12:104"));
    EXPECT_THAT(out.shown, ElementsAre("grpDiagnosticData"));
    EXPECT_EQ(text("lblNumPwrCycl"), "Number power cycles: 4000000000");
    EXPECT_EQ(text("lblRuntimeMin"), "Runtime minutes: 123456");
    EXPECT_EQ(text("lblSensorTemp"), "Min sensor temp: -20 °C\r\nMax sensor temp: -300 °C");

    freshDisplay();
    EXPECT_FALSE(DiagnosticCountersSection(s, out));
    EXPECT_THAT(out.shown, ElementsAre("grpDiagnosticData"));
    EXPECT_FALSE(out.texts.find("lblNumPwrCycl"));
    EXPECT_THAT(s.LastError, StartsWith("Read BiSS register failed."));
}

using PersistentStatus = StatusFixture;

// Vorkan clear follows the Vorkan box except on VorkanHighAccuracy, BBM4 clear follows its box,
// and Strendo clear is enabled in every case.
TEST_F(PersistentStatus, ClearButtonsFollowTheirBoxes) {
    struct Case {
        EncoderType type;
        PersistentStatusBoxes boxes;
        bool vorkan, cirvex4;
    };
    const std::vector<Case> cases = {
        {EncoderTypes::Vorkan2, {}, false, false},
        {EncoderTypes::Vorkan2, {.vorkan = true}, true, false},
        {EncoderTypes::VorkanHighAccuracy, {.vorkan = true, .cirvex4 = true}, false, true},
        {EncoderTypes::VorkanFs, {.vorkan = true}, true, false},
        {EncoderTypes::CirvexBbm4, {.cirvex4 = true, .strendo = true}, false, true},
    };
    for (const Case& c : cases) {
        const PersistentStatusButtons b = persistentStatusButtons(c.type, c.boxes);
        EXPECT_EQ(b.vorkanClearEnabled, c.vorkan) << int(c.type);
        EXPECT_EQ(b.cirvex4ClearEnabled, c.cirvex4) << int(c.type);
        EXPECT_TRUE(b.strendoClearEnabled);
    }
}

// A reply is queued only when a bank select is expected. Every case returns true, including those
// that send nothing.
TEST_F(PersistentStatus, SelectsBankZeroOnlyForAConnectedEncoderWithAVorkanOrBbm4Box) {
    struct Case {
        PersistentStatusBoxes boxes;
        bool connected;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {{.vorkan = true}, true, {"Ws000:064"}},
        {{.cirvex4 = true}, true, {"Ws000:064"}},
        {{.strendo = true}, true, {}},
        {{.vorkan = true}, false, {}},
    };
    for (const Case& c : cases) {
        const std::size_t before = written().size();
        if (!c.commands.empty()) replyWritten();
        EXPECT_TRUE(SelectPersistentStatusBank(s, c.boxes, c.connected));
        EXPECT_EQ(writtenSince(before), c.commands);
    }
}

// Clearing writes the key 167 to 72, then 98 to 73. A refused key stops before the command, and
// registerErrorLine wraps LastError as Error (...).
TEST_F(PersistentStatus, ClearSendsCommand98AfterTheKey) {
    replyWritten();
    replyWritten();
    EXPECT_TRUE(ClearPersistentStatus(s));
    EXPECT_THAT(written(), ElementsAre("Ws167:072", "Ws098:073"));

    // A refused key sends no command and leaves the reason for the log line.
    const std::size_t before = written().size();
    replyRefused();
    EXPECT_FALSE(ClearPersistentStatus(s));
    EXPECT_THAT(writtenSince(before), ElementsAre("Ws167:072"));
    EXPECT_THAT(registerErrorLine(s), StartsWith("Error ("));
    EXPECT_EQ(registerErrorLine(s), "Error (" + s.LastError + ")");
    EXPECT_FALSE(s.LastError.empty());
}

} // namespace
