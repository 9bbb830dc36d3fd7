/*
 * Drives each family's status section against the simulator the way the poll cycle does, checking
 * which panels light, which texts and log lines appear and what stays gray. StatusOnSimulator
 * connects and sets up one encoder in its constructor. Each section() call then resets the
 * display, advances the fake clock by one 50 ms frame, reads and converts a position, and hands
 * the session to the section function of the encoder's type. Conditions are set on the simulated
 * device (air gap, speed) or injected as faults before the next section() call. Options, latch and
 * chart live in the fixture and carry over between calls.
 */
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionFrame.h"
#include "biss/PositionSettings.h"
#include "biss/StatusSections.h"
#include "model/FamilyFormulas.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/SimulatedEncoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace Colours;

// A catalogue encoder on the in-process simulator, identified and set up as the connect sequence
// leaves it: data sheet read, frame lengths and degrees per count, family formulas run.
struct StatusOnSimulator : SimulatedEncoder {
    // ready records whether the connect sequence succeeded, but the rest of the constructor runs
    // either way, so tests must assert ready before trusting the session.
    explicit StatusOnSimulator(const std::string& name) : SimulatedEncoder(name) {
        ready = connectAsTheWindowDoes();
        // Both Cirvex types share one part-number reading and the install formulas; every other
        // type gets the Vorkan code formulas.
        const bool cirvex =
            s.encoderType == EncoderTypes::Cirvex || s.encoderType == EncoderTypes::CirvexBbm4;
        s.Signature.RingMagnetSize = cirvex ? PartNumberDigits(s.Signature.PartNumber, 11, 2, 999)
                                            : PartNumberDigits(s.Signature.PartNumber, 3, 3, 999);
        if (cirvex)
            CirvexInstallFormulas(s);
        else
            VorkanCodeFormulas(s);
    }

    // One position frame as the poll cycle reads and converts it, 50 ms after the last.
    void frame() {
        // Successive frames are 50 ms apart on the fake clock.
        clock.advance(50);
        ReadPosition(s);
        // A frame that fails to read ends the test here, with LastError as the message.
        ASSERT_EQ(s.Position.ErrComm, 0) << s.LastError;
        // Counts are the multiturn value times the counts per turn plus the singleturn value,
        // computed in 64 bits. For example, MT 2, STmaxCount 4096 and ST 100 give 8292.
        s.Position.Position_cnt =
            int64_t{s.Position.MT_value} * static_cast<int64_t>(s.Position.STmaxCount) + s.Position.ST_value;
        s.Position.Position_unit = static_cast<double>(s.Position.Position_cnt) * s.Position.Resolution_unit;
    }

    // The section of the encoder's family, run after a frame.
    bool section() {
        // Resetting out first keeps the panels and lines of the previous call from surviving into
        // this one.
        out = StatusDisplay{};
        frame();
        // Only the Cirvex section takes the latch and only the default one takes the chart; every
        // type not listed goes to the Vorkan section.
        switch (s.encoderType) {
        case EncoderTypes::Cirvex:
            return CirvexStatusSection(s, options, latch, out);
        case EncoderTypes::CirvexBbm4:
            return CirvexBbm4StatusSection(s, options, out);
        case EncoderTypes::StrendoRotary:
        case EncoderTypes::StrendoLinear:
            return StrendoStatusSection(s, options, out);
        default:
            return VorkanStatusSection(s, options, chart, out);
        }
    }

    // A missing panel reads as a default Rgb and a missing control as "<unset>", so an absent
    // entry fails a comparison with a real value.
    Rgb colour(const std::string& panel) const { return out.colours.find(panel).value_or(Rgb{}); }
    std::string text(const std::string& control) const { return out.texts.find(control).value_or("<unset>"); }
    // Every panel colour in the display's entry order, for checks that must hold over all panels.
    std::vector<Rgb> colours() const {
        std::vector<Rgb> all;
        for (const auto& entry : out.colours.entries())
            all.push_back(entry.second);
        return all;
    }

    // These members are kept across section() calls, unlike out, which each call resets; the latch
    // and chart therefore keep what earlier calls left in them.
    bool ready = false;
    StatusOptions options;
    StatusDisplay out;
    InstallationChart chart;
    CirvexStatusLatch latch;
};

// At nominal conditions every panel of each family must be gray, no line may be logged and the
// status word must be zero. A tolerance of 0 skips the gap value check, and a null control skips
// the gap text check.
TEST(StatusOnSimulatorTest, EveryFamilyShowsItsValuesAtTheNominalGapWithAllPanelsGray) {
    struct Case {
        const char* encoder;
        const char* gapControl;
        double gap, tolerance; // µm for Vorkan, mm for Cirvex
    };
    const std::vector<Case> cases = {
        {"vorkan-2", "lblVorkanairGap", 300, 20},
        {"vorkan-2-old", "lblVorkanairGap", 300, 20},
        {"vorkan-4", "lblVorkanairGap", 300, 20},
        {"vorkan-ha", "lblVorkanairGap", 0, 0},
        {"cirvex-12", "lblCirvexAirGap", 4.0, 0.5},
        {"cirvex-22", "lblCirvexAirGap", 6.5, 0.5},
        {"cirvex-bbm4", "lblCirvexAirGap", 3.5, 0.5},
        {"strendo-rotary", nullptr, 0, 0},
        {"strendo-linear", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        StatusOnSimulator sim(c.encoder);
        ASSERT_TRUE(sim.ready) << sim.s.LastError;
        sim.options.logEncoderErrors = true;
        ASSERT_TRUE(sim.section()) << sim.s.LastError;
        EXPECT_THAT(sim.colours(), Each(Gray));
        // Guards the Each(Gray) check above, which an empty list would pass.
        EXPECT_FALSE(sim.colours().empty());
        EXPECT_THAT(sim.out.logLines, IsEmpty());
        EXPECT_EQ(sim.s.StatusWord, 0u);
        if (c.gapControl) {
            EXPECT_THAT(sim.text(c.gapControl), StartsWith("Air gap: "));
            if (c.tolerance > 0) {
                EXPECT_NEAR(sim.s.AirGap, c.gap, c.tolerance);
            }
        }
    }
}

// Each row sets one condition and expects exactly the listed non-gray panels with their colours,
// and exactly the listed log lines in order.
TEST(StatusOnSimulatorTest, InjectedConditionsLightTheirPanelsAndWriteTheirLines) {
    using Lit = std::map<std::string, Rgb>;
    struct Case {
        const char* encoder;
        double gap;        // 0: nominal
        const char* fault; // nullptr: none
        Lit lit;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"vorkan-2", 900, nullptr, {{"pnlAmplitudaErr", Red}, {"pnlAError", Red}}, {"E: Signal lost"}},
        // The error bit of the status word writes no line.
        {"vorkan-2", 0, "error", {{"pnlAError", Red}}, {}},
        // Between the warning and the error level: the status bit and the frame's warning.
        {"vorkan-4",
         440,
         nullptr,
         {{"pnlAmplitudaWarn", Orange}, {"pnlAWarning", Orange}},
         {"W: Signal Low"}},
        {"vorkan-ha",
         2000,
         nullptr,
         {{"pnlAmplitudaErr", Red}, {"pnlAError", Red}, {"pnlAmplitudaErr2", Red}},
         {"E1: Signal Lost", "E2: Signal Lost"}},
        {"cirvex-bbm4", 9, nullptr, {{"pnlOSignalLow", Red}, {"pnlOError", Red}}, {"E: Signal Lost"}},
        {"strendo-rotary", 4, nullptr, {{"pnlStrendoAbsSignalLowE", Red}}, {"E: Abs Signal Low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        StatusOnSimulator sim(c.encoder);
        ASSERT_TRUE(sim.ready) << sim.s.LastError;
        sim.options.logEncoderErrors = true;
        // Called for every row, so a gap of 0 still reaches the device as the nominal setting.
        sim.device.setAirGap(c.gap);
        if (c.fault) sim.fault(c.fault);
        ASSERT_TRUE(sim.section()) << sim.s.LastError;
        Lit lit;
        // Only panels off gray are collected, so the map comparison fails on a missing lit panel
        // and on an extra one alike.
        for (const auto& [panel, colour] : sim.out.colours.entries())
            if (colour != Gray) lit[panel] = colour;
        EXPECT_EQ(lit, c.lit);
        EXPECT_EQ(sim.out.logLines, c.lines);
    }
}

// Counts the good ticks after an injected error until the error panel returns to gray. The loop
// stops at 30, so a panel that never clears ends with 30 and fails the count check.
TEST(StatusOnSimulatorTest, CirvexBbm1KeepsAnInjectedErrorLitUntilTheLatchClears) {
    StatusOnSimulator sim("cirvex-12");
    ASSERT_TRUE(sim.ready);
    sim.fault("error*2");
    int ticks = 0;
    for (; ticks < 30; ++ticks) {
        ASSERT_TRUE(sim.section()) << sim.s.LastError;
        // The colour check comes before goodTick, so ticks counts the good ticks given before the
        // panel first reads gray.
        if (sim.colour("pnlOError") == Gray) break;
        sim.latch.goodTick();
    }
    EXPECT_EQ(ticks, 21) << "the error stays on the panel for 21 good ticks";
}

// One frame at the nominal gap: the battery and status texts are compared whole, while the level
// and temperature are matched only by a fragment.
TEST(StatusOnSimulatorTest, CirvexBbm4ShowsTheRoundedLevelAndTheBattery) {
    StatusOnSimulator sim("cirvex-bbm4");
    ASSERT_TRUE(sim.ready);
    ASSERT_TRUE(sim.section()) << sim.s.LastError;
    EXPECT_THAT(sim.text("pnlCirvexSignalLvl"), HasSubstr("'000"));
    EXPECT_EQ(sim.text("lblCirvexBattVolt"), "Battery: 3412 mV");
    EXPECT_EQ(sim.text("pnlCirvexBBMstatus"), "0x00");
    EXPECT_THAT(sim.text("pnlCirvexTemp"), HasSubstr(" °C"));
}

// The order matters. A wide gap lights the error, the return to nominal clears the live status,
// and the persistent bank must then still show the error until ClearPersistentStatus.
TEST(StatusOnSimulatorTest, PersistentStatusHoldsABitUntilCleared) {
    StatusOnSimulator sim("vorkan-2");
    ASSERT_TRUE(sim.ready);
    sim.device.setAirGap(900);
    ASSERT_TRUE(sim.section());
    sim.device.setAirGap(0);
    ASSERT_TRUE(sim.section());
    EXPECT_EQ(sim.colour("pnlAmplitudaErr"), Gray) << "the live status is clear again";

    PersistentStatusBoxes boxes{.vorkan = true};
    // With this option set and the persistent bank selected, the next section must show red from
    // the held copy although the live status is clear.
    sim.options.showPersistentStatus = true;
    ASSERT_TRUE(SelectPersistentStatusBank(sim.s, boxes, true)) << sim.s.LastError;
    ASSERT_TRUE(sim.section()) << sim.s.LastError;
    EXPECT_EQ(sim.colour("pnlAmplitudaErr"), Red) << "the persistent copy still holds it";

    ASSERT_TRUE(ClearPersistentStatus(sim.s)) << sim.s.LastError;
    ASSERT_TRUE(sim.section());
    EXPECT_EQ(sim.colour("pnlAmplitudaErr"), Gray);
}

// The counters section writes to its own StatusDisplay rather than the fixture's, and runs without
// a position frame.
TEST(StatusOnSimulatorTest, DiagnosticCountersOfAnFs1Encoder) {
    StatusOnSimulator sim("generic-fw1");
    ASSERT_TRUE(sim.ready);
    StatusDisplay out;
    ASSERT_TRUE(DiagnosticCountersSection(sim.s, out)) << sim.s.LastError;
    EXPECT_THAT(out.texts.find("lblNumPwrCycl").value_or(""), StartsWith("Number power cycles: "));
    EXPECT_THAT(out.texts.find("lblSensorTemp").value_or(""),
                ::testing::MatchesRegex("Min sensor temp: [0-9]+ °C\r\nMax sensor temp: [0-9]+ °C"));
}

// At 60 rpm one turn takes 1 s, and 25 frames of 50 ms span 1.25 s, more than a whole turn. The
// collected points must therefore reach from below 20° to above 340°.
TEST(StatusOnSimulatorTest, TheInstallationChartDrawsAClosedRingWhileTheShaftTurns) {
    StatusOnSimulator sim("vorkan-2");
    ASSERT_TRUE(sim.ready);
    sim.device.setRpm(60);
    sim.chart.drawClick(true, sim.s);
    int32_t previous = 0;
    for (int tick = 0; tick < 25; ++tick) {
        // The section gets the previous frame's singleturn value; the first frame gets 0.
        sim.options.TestStOld = previous;
        ASSERT_TRUE(sim.section()) << sim.s.LastError;
        previous = static_cast<int32_t>(sim.s.Position.ST_value);
    }
    const auto& points = sim.chart.signal();
    // At least 21 points are required; each must lie within 20 of the 300 nominal gap, and all
    // must be sorted by angle.
    ASSERT_GE(points.size(), 21u);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.angle < b.angle; }));
    EXPECT_LT(points.front().angle, 20);
    EXPECT_GT(points.back().angle, 340);
    for (const ChartPoint& p : points)
        EXPECT_NEAR(p.gap, 300, 20);
    // The copied text must contain an average line that starts after a CR LF.
    EXPECT_THAT(sim.chart.copyDataText(sim.s.Signature), HasSubstr("\r\nAvg: "));
}

} // namespace
