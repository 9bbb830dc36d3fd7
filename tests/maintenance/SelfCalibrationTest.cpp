/*
 * Tests self-calibration end to end: the accuracy estimate, one monitor pass that reads status and
 * results and colours the indicator panels, the copy text built from that state, and the start
 * routine that checks the fields, writes arc and timeout, sends the command and waits for the end.
 * Monitor tests use a scripted port that hands back fixed reply strings. Start tests use a
 * simulated device behind a port that records each command sent. CalibrationOnSimulator identifies
 * the encoder, reads its data sheet and runs one monitor pass to adopt the counter before any
 * start. Time comes from a FakeClock, so every measured wait is in its ticks.
 */
#include "maintenance/SelfCalibration.h"

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionFrame.h"
#include "sim/Device.h"
#include "sim/Encoder.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ScriptedPort.h"
#include "util/NumberFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Indicator = SelfCalIndicator;
// Shorthands for the panel colours the expected lights use; Lime and Green come from the self-cal
// palette, the rest from the common one.
constexpr Rgb Gray = Colours::Gray;
constexpr Rgb Red = Colours::Red;
constexpr Rgb Orange = Colours::Orange;
constexpr Rgb Lime = SelfCalColours::Lime;
constexpr Rgb Green = SelfCalColours::Finished;

// ---- Accuracy estimate ----------------------------------------------------------------------------

TEST(SelfCalEstimate, BeforeAndAfterInDegrees) {
    // Eccentricity is in µm and diameter in mm, as the failure message prints them; keepBefore
    // asks for no improvement. In the shown cases "after" is about a sixth of "before": 1.171 / 6
    // ≈ 0.195, 2.888 / 6 ≈ 0.481 and 45.025 / 6 ≈ 7.504. The 100 mm case breaks that pattern:
    // 0.003 / 6 would be about 0.0005, below the base error of about 0.0014, so the base error is
    // kept.
    const struct {
        float eccentricity;
        float diameter;
        bool keepBefore;
        const char* before;
        const char* after;
    } cases[] = {
        {10, 1.0f, false, "1.171", "0.195"},
        {25, 1.0f, false, "2.888", "0.481"},
        {0, 1.0f, false, "0.000", "0.000"},
        {10, 1.0f, true, "1.171", "1.171"}, // no correction: nothing improves
        // A large ring: a sixth of the estimate would fall below the base error, which stays.
        {1, 100.0f, false, "0.003", "0.001"},
        {500, 1.0f, false, "45.025", "7.504"},
    };
    // Each case goes through EstimateAccuracy on its own, and both bounds are compared as
    // formatted text, not as floats.
    for (const auto& c : cases) {
        const AccuracyEstimate e = EstimateAccuracy(c.eccentricity, c.diameter, c.keepBefore);
        // ffNumber with width 5 and 3 decimals gives the three-place strings in the table, so
        // values are compared after rounding.
        EXPECT_EQ(ffNumber(e.before, 5, 3), c.before) << c.eccentricity << " µm on " << c.diameter << " mm";
        EXPECT_EQ(ffNumber(e.after, 5, 3), c.after) << c.eccentricity << " µm on " << c.diameter << " mm";
    }
    // The base error alone, in single precision: 0.0259 e^(-0.029 x 100).
    EXPECT_FLOAT_EQ(EstimateAccuracy(1, 100.0f, false).after, 0.0259f * std::exp(-2.9f));
}

// ---- Monitor against scripted replies -------------------------------------------------------------

std::string readReply(std::initializer_list<uint8_t> bytes) {
    // Builds the text one successful read returns: the "0:00:" prefix, two hex digits for each
    // byte in order, then a carriage return. For example, {0x00, 0x0A} gives the prefix followed
    // by the digits for 00 and 0A. A bare "3\r" is scripted elsewhere wherever a read should fail.
    std::string reply = "0:00:";
    for (const uint8_t b : bytes)
        reply += hexText(b, 2);
    return reply + "\r";
}

// Gathers a session, an event pump and a scripted port on one fake clock for monitor passes.
// Members are initialised in declaration order, so the clock has to come before the session and
// pump that take it. The port can be attached only once s exists. counterStart is 0 here, so any
// nonzero counter already counts as a change.
struct ScriptedMonitor {
    FakeClock clock;
    Session s{clock};
    SleepingEventPump pump{clock};
    ScriptedPort* port = &attachScriptedPort(s.link, clock);
    SelfCalState state;
    uint8_t counterStart = 0;

    // Sets the type and firmware revision the monitor branches on, for example Vorkan-2 result
    // reads from revision 2589. It also sets a 20 ms read timeout.
    ScriptedMonitor(EncoderType type, uint32_t svn = 9870) {
        s.encoderType = type;
        s.Signature.FWverSVN = svn;
        s.link.ReadTimeoutMs = 20;
    }
    // One monitor pass. counterStart goes in by reference, and the pass may replace it (see the
    // first-pass test).
    SelfCalMonitorPass pass() { return SelfCalMonitor(s, state, counterStart, clock, pump); }
    // The 12 status bytes of bank 4 after the bank select's acknowledgement.
    void wordStatus(uint32_t status, uint16_t eccentricity = 0, uint16_t angle = 0, int16_t shift = 0) {
        // The "0\r" answers the bank select write. The read that follows carries the status word
        // big-endian, two zero bytes, then eccentricity, angle and shift, each as a big-endian
        // 16-bit value.
        port->reply("0\r");
        // The shift goes over as two's complement: -4 becomes 0xFFFC, sent as 0xFF then 0xFC.
        const auto sh = static_cast<uint16_t>(shift);
        port->reply(readReply({static_cast<uint8_t>(status >> 24), static_cast<uint8_t>(status >> 16),
                               static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status), 0, 0,
                               static_cast<uint8_t>(eccentricity >> 8), static_cast<uint8_t>(eccentricity),
                               static_cast<uint8_t>(angle >> 8), static_cast<uint8_t>(angle),
                               static_cast<uint8_t>(sh >> 8), static_cast<uint8_t>(sh)}));
    }
    // Byte-status types read their results as three separate 2-byte reads, in the order
    // eccentricity, angle, shift, each big-endian.
    void results(uint16_t eccentricity, uint16_t angle, int16_t shift) {
        for (const uint16_t v : {eccentricity, angle, static_cast<uint16_t>(shift)})
            port->reply(readReply({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}));
    }
};

// One expected colour per indicator panel, in the same order expectLights pairs them with
// indicators.
struct Lights {
    Rgb finished, successful, timeout, outOfRange, paramOutOfRange, noCorrection, userErrMap, encoderError,
        numerical, radial, write;
};

// Checks all eleven indicators. Each failure names the panel and prints the RGB shown, so one run
// reports every panel that differs, not just the first.
void expectLights(const SelfCalState& state, const Lights& l, const std::string& what) {
    const std::pair<Indicator, Rgb> expected[] = {{Indicator::Finished, l.finished},
                                                  {Indicator::Successful, l.successful},
                                                  {Indicator::Timeout, l.timeout},
                                                  {Indicator::OutOfRange, l.outOfRange},
                                                  {Indicator::ParamOutOfRange, l.paramOutOfRange},
                                                  {Indicator::NoCorrection, l.noCorrection},
                                                  {Indicator::UserErrMap, l.userErrMap},
                                                  {Indicator::EncoderError, l.encoderError},
                                                  {Indicator::NumericalErr, l.numerical},
                                                  {Indicator::RadialDisp, l.radial},
                                                  {Indicator::WriteErr, l.write}};
    for (const auto& [indicator, colour] : expected) {
        const Rgb shown = state.indicator(indicator);
        EXPECT_EQ(shown, colour) << what << ": " << selfCalPanelName(indicator) << " is " << int{shown.r}
                                 << "," << int{shown.g} << "," << int{shown.b};
    }
}

// Panels a status byte does not use keep their look: blue stands for "as before".
constexpr Rgb Before{0, 0, 200};

// For the status byte, the low two bits are the counter and the rest is the status. In the cases,
// 0x04 means timeout, 0x08 out of range, 0x10 bad input parameters, 0x20 no correction, 0x40 saved
// and 0x80 success. Finished lights only when the counter is nonzero, and a bare 0x01 counts as
// success only without the frame's error bit. The last four panels are never touched by a byte
// status.
TEST(SelfCalMonitor, StatusByteOfVorkan2AndCirvex) {
    const struct {
        const char* what;
        EncoderType type;
        uint8_t status;
        bool errorBit;
        Lights lights;
    } cases[] = {
        {"nothing ended",
         EncoderTypes::Cirvex,
         0x00,
         false,
         {Gray, Gray, Gray, Gray, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"ended cleanly",
         EncoderTypes::Cirvex,
         0x01,
         false,
         {Green, Lime, Gray, Gray, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"ended with the frame's error bit",
         EncoderTypes::Cirvex,
         0x01,
         true,
         {Green, Gray, Gray, Gray, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"success bit",
         EncoderTypes::Vorkan2,
         0x80,
         false,
         {Gray, Lime, Gray, Gray, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"input parameters out of range",
         EncoderTypes::Cirvex,
         0x13,
         false,
         {Green, Gray, Gray, Gray, Red, Gray, Gray, Before, Before, Before, Before}},
        {"timeout",
         EncoderTypes::Vorkan2,
         0x06,
         false,
         {Green, Gray, Red, Gray, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"out of range",
         EncoderTypes::Vorkan2,
         0x09,
         false,
         {Green, Gray, Gray, Red, Gray, Gray, Gray, Before, Before, Before, Before}},
        {"no correction necessary",
         EncoderTypes::Vorkan2,
         0xA1,
         false,
         {Green, Lime, Gray, Gray, Gray, Orange, Gray, Before, Before, Before, Before}},
        {"saved and active",
         EncoderTypes::Vorkan2,
         0xC2,
         false,
         {Green, Lime, Gray, Gray, Gray, Gray, Lime, Before, Before, Before, Before}},
    };
    for (const auto& c : cases) {
        // Revision 2000 keeps this Vorkan-2 below the result reads, so a single scripted reply is
        // enough for every case.
        ScriptedMonitor m(c.type, 2000); // a Vorkan-2 without results: one read
        // Filling every panel with Before shows which panels the pass left alone.
        m.state.indicators.fill(Before);
        m.s.Position.ErrBit = c.errorBit;
        m.port->reply(readReply({c.status}));
        const SelfCalMonitorPass pass = m.pass();
        ASSERT_EQ(pass.outcome, SelfCalMonitorPass::Outcome::Shown) << c.what;
        // For example, 0x13 gives counter 3 and CalStatus 0x10.
        EXPECT_EQ(m.state.SelfCalCounter, c.status & 3) << c.what;
        EXPECT_EQ(m.state.CalStatus, c.status & 0xFCu) << c.what;
        // Because counterStart is 0, the progress bar fills exactly when the counter bits are
        // nonzero.
        EXPECT_EQ(pass.progressFull, (c.status & 3) != 0) << c.what;
        expectLights(m.state, c.lights, c.what);
        // The display report has to carry the same Finished colour as the state, under the panel's
        // widget name.
        EXPECT_EQ(pass.display.colours.find("pnlAselfCalFinished"), c.lights.finished) << c.what;
    }
}

// For the 32-bit word, the low two bits are again the counter. In the cases, bit 4 means success
// and bit 6 failure, and failure wins over success. Bit 8 is timeout, 13 out of range, 5 no
// correction and 20 saved. Bits 9 and 12 light the encoder and numerical error panels, and bits 15
// and 21 light radial displacement and the write error. ParamOutOfRange is never touched by a word
// status.
TEST(SelfCalMonitor, StatusWordOfVorkan4CirvexBbm4AndStrendo) {
    const struct {
        const char* what;
        EncoderType type;
        uint32_t status;
        Lights lights;
    } cases[] = {
        {"nothing",
         EncoderTypes::Vorkan4,
         0,
         {Gray, Gray, Gray, Gray, Before, Gray, Gray, Gray, Gray, Gray, Gray}},
        {"success, saved",
         EncoderTypes::Vorkan4,
         (1u << 4) | (1u << 20) | 1,
         {Green, Lime, Gray, Gray, Before, Gray, Lime, Gray, Gray, Gray, Gray}},
        {"failed over success",
         EncoderTypes::StrendoRotary,
         (1u << 4) | (1u << 6) | 2,
         {Green, Red, Gray, Gray, Before, Gray, Gray, Gray, Gray, Gray, Gray}},
        {"timeout",
         EncoderTypes::CirvexBbm4,
         (1u << 8) | 3,
         {Green, Gray, Red, Gray, Before, Gray, Gray, Gray, Gray, Gray, Gray}},
        {"out of range, no correction",
         EncoderTypes::Vorkan4,
         (1u << 13) | (1u << 5),
         {Gray, Gray, Gray, Red, Before, Orange, Gray, Gray, Gray, Gray, Gray}},
        {"encoder and numerical errors",
         EncoderTypes::Vorkan4,
         (1u << 9) | (1u << 12),
         {Gray, Gray, Gray, Gray, Before, Gray, Gray, Red, Red, Gray, Gray}},
        {"radial displacement, NVRAM",
         EncoderTypes::StrendoRotary,
         (1u << 15) | (1u << 21),
         {Gray, Gray, Gray, Gray, Before, Gray, Gray, Gray, Gray, Red, Red}},
    };
    for (const auto& c : cases) {
        ScriptedMonitor m(c.type);
        m.state.indicators.fill(Before);
        // Eccentricity, angle and shift stay zero here, because only the lights are checked.
        m.wordStatus(c.status);
        const SelfCalMonitorPass pass = m.pass();
        ASSERT_EQ(pass.outcome, SelfCalMonitorPass::Outcome::Shown) << c.what;
        // Unlike the byte form, CalStatus keeps the whole word, counter bits included.
        EXPECT_EQ(m.state.CalStatus, c.status) << c.what;
        EXPECT_EQ(m.state.SelfCalCounter, c.status & 3) << c.what;
        expectLights(m.state, c.lights, c.what);
        // The bank is selected first.
        EXPECT_THAT(m.port->written(), ElementsAre("Ws004:064", "R12:000")) << c.what;
    }
}

// Shows which types print what. A Vorkan-2 gives results and estimates from revision 2589 onward,
// and only the counter below that. The Vorkan-4 gives both plus a trailing line break. The Strendo
// Rotary gives results without estimates. The other three types print nothing. The note text is
// the same for every type.
TEST(SelfCalMonitor, ResultTextByType) {
    const std::string counter = "Counter: 1\r\n";
    const std::string results = "Ring eccentricity: 10 µm\r\nEccentricity angle: 37 deg\r\n"
                                "Readhead radial shift: -4 µm\r\n";
    // These match the 10 µm case of the estimate test: ±1.171° before and ±0.195° after.
    const std::string estimates =
        "Est. accuracy before calib.: ±1.171°\r\nEst. accuracy after calib.: ±0.195°";
    const struct {
        const char* what;
        EncoderType type;
        uint32_t svn;
        std::string text;
    } cases[] = {
        {"Vorkan-2 with results", EncoderTypes::Vorkan2, 2589, counter + results + estimates},
        {"Vorkan-2 before results", EncoderTypes::Vorkan2, 2588, counter},
        {"Vorkan-4", EncoderTypes::Vorkan4, 0, counter + results + estimates + "\r\n"},
        {"Strendo Rotary", EncoderTypes::StrendoRotary, 0, counter + results},
        {"Cirvex", EncoderTypes::Cirvex, 0, ""},
        {"Cirvex BBM 4", EncoderTypes::CirvexBbm4, 0, ""},
        {"Strendo Linear", EncoderTypes::StrendoLinear, 0, ""},
    };
    for (const auto& c : cases) {
        ScriptedMonitor m(c.type, c.svn);
        // Byte types get status 0x81 (success, counter 1) and, at revision 2589 or later, the
        // three result reads. Word types get counter 1 with the success bit 4, and their results
        // come in the same 12-byte read.
        if (c.type == EncoderTypes::Vorkan2 || c.type == EncoderTypes::Cirvex) {
            m.port->reply(readReply({0x81}));
            if (c.svn >= 2589) m.results(10, 37, -4);
        } else {
            m.wordStatus(1 | (1u << 4), 10, 37, -4);
        }
        const SelfCalMonitorPass pass = m.pass();
        ASSERT_EQ(pass.outcome, SelfCalMonitorPass::Outcome::Shown) << c.what;
        EXPECT_EQ(pass.display.texts.find("lblSelfCalResult"), c.text) << c.what;
        EXPECT_EQ(
            pass.display.texts.find("lblSelfCalResultNote"),
            "NOTE: All values above are calculated estimates and are provided solely as a guideline for "
            "optimal installation of the encoder.")
            << c.what;
        // Every type here, even those that print nothing, sends at least one command.
        EXPECT_EQ(m.port->written().empty(), false);
    }
}

// Status 0x21 is no correction with counter 1. Here the "after" figure equals "before", ±1.171°
// for 10 µm, just as keepBefore gives in the estimate test.
TEST(SelfCalMonitor, NoCorrectionKeepsTheEstimate) {
    ScriptedMonitor two(EncoderTypes::Vorkan2);
    two.port->reply(readReply({0x21}));
    two.results(10, 0, 0);
    EXPECT_THAT(*two.pass().display.texts.find("lblSelfCalResult"), HasSubstr("after calib.: ±1.171°"));

    // A Vorkan-4 that failed keeps it as well.
    ScriptedMonitor four(EncoderTypes::Vorkan4);
    // Bit 6 marks a failed run, and with 10 µm the "after" figure again stays at 1.171.
    four.wordStatus(1 | (1u << 6), 10);
    EXPECT_THAT(*four.pass().display.texts.find("lblSelfCalResult"), HasSubstr("after calib.: ±1.171°"));
}

// A counterStart of 255 makes the pass adopt the device's counter instead of treating it as a
// change. Only a later, different counter lights Finished and fills the progress bar.
TEST(SelfCalMonitor, FirstPassAdoptsTheCounterWithoutClaimingACalibration) {
    ScriptedMonitor m(EncoderTypes::Cirvex);
    m.counterStart = 255; // the interface was just found
    m.port->reply(readReply({0x02}));
    const SelfCalMonitorPass pass = m.pass();
    EXPECT_EQ(m.counterStart, 2);
    EXPECT_FALSE(pass.progressFull);
    EXPECT_EQ(m.state.indicator(Indicator::Finished), Gray);
    EXPECT_EQ(m.state.indicator(Indicator::Successful), Gray);

    // The counter moves on: a calibration ended.
    m.port->reply(readReply({0x03}));
    EXPECT_TRUE(m.pass().progressFull);
    EXPECT_EQ(m.state.indicator(Indicator::Finished), Green);
    EXPECT_EQ(m.state.indicator(Indicator::Successful), Lime);
}

// A failed status read gives StatusLost after a wait of at least 100 ms on the clock, and the
// panels keep their colours. A failed result read gives ErrorExit. Types the monitor does not
// handle exit before writing anything and set LastError.
TEST(SelfCalMonitor, FailuresAndUnknownTypes) {
    // A status that cannot be read: wait, purge, and the tick goes on with nothing changed.
    ScriptedMonitor lost(EncoderTypes::Vorkan2);
    lost.port->reply("3\r");
    const uint64_t before = lost.clock.tickMs();
    EXPECT_EQ(lost.pass().outcome, SelfCalMonitorPass::Outcome::StatusLost);
    EXPECT_GE(lost.clock.tickMs() - before, 100u);
    EXPECT_EQ(lost.state.indicator(Indicator::Finished), Gray);

    // Results that cannot be read end the tick.
    ScriptedMonitor results(EncoderTypes::Vorkan2);
    results.port->reply(readReply({0x01}));
    // With the default revision 9870 the Vorkan-2 reads results. The first result read succeeds
    // and the second fails.
    results.port->reply(readReply({0x00, 0x0A}));
    results.port->reply("3\r");
    EXPECT_EQ(results.pass().outcome, SelfCalMonitorPass::Outcome::ErrorExit);

    for (const EncoderType type : {EncoderTypes::Vorkan2Old, EncoderTypes::Telvo, EncoderTypes::GenericFw1}) {
        ScriptedMonitor unknown(type);
        EXPECT_EQ(unknown.pass().outcome, SelfCalMonitorPass::Outcome::ErrorExit) << int{type};
        EXPECT_EQ(unknown.s.LastError, "CAL - Unknown encoder type)");
        EXPECT_THAT(unknown.port->written(), IsEmpty());
    }
}

// The copy starts with the identification lines and the status as eight hex digits, then one line
// per lit panel, then resultText. The line order is fixed by SelfCalResultsText, not by indicator
// order: "saved and active" comes before "Input parameters out of range". Successful prints
// "Self-cal FAILED" in red and "Calibration successful" in lime. A red Timeout prints the stored
// caption. Gray panels add no line.
TEST(SelfCalCopy, ReportsIdentificationStatusAndWhatIsLit) {
    FakeClock clock;
    Session s(clock);
    s.Signature.PartNumber = "QL075";
    s.Signature.FWverStr = "4.2.8.10234";
    s.Signature.SerialNumber = "QL21";
    SelfCalState state;
    state.CalStatus = 0x00100051;
    state.timeoutCaption = "Timeout - 21 seconds expired";
    state.indicator(Indicator::Finished) = Green;
    state.indicator(Indicator::Successful) = Red;
    state.indicator(Indicator::Timeout) = Red;
    state.indicator(Indicator::UserErrMap) = Lime;
    state.indicator(Indicator::ParamOutOfRange) = Red;
    state.resultText = "Counter: 1\r\n";
    EXPECT_EQ(SelfCalResultsText(s, state),
              "Part number: QL075\r\nFW version: 4.2.8.10234\r\nSerial number: QL21\r\n"
              "Self-cal status: 0x00100051\r\nProcedure finished\r\nSelf-cal FAILED\r\n"
              "Timeout - 21 seconds expired\r\nCalibration is saved and active\r\n"
              "Input parameters out of range\r\nCounter: 1\r\n");
    state.indicator(Indicator::Successful) = Lime;
    state.indicator(Indicator::Timeout) = Gray;
    state.indicator(Indicator::ParamOutOfRange) = Gray;
    // With NoCorrection orange, its line goes between success and "saved", and the lines of the
    // panels now gray are gone.
    state.indicator(Indicator::NoCorrection) = Orange;
    EXPECT_THAT(SelfCalResultsText(s, state),
                HasSubstr("Procedure finished\r\nCalibration successful\r\nNo correction necessary\r\n"
                          "Calibration is saved and active\r\nCounter: 1\r\n"));
}

// ---- Start against the simulator ------------------------------------------------------------------

// The simulator's port with every command the program sent kept.
class RecordingPort final : public SerialPort {
public:
    // Wraps the simulator's port. Every write is recorded before it is passed on, and the other
    // calls go straight through.
    RecordingPort(k415sim::Device& device, Clock& clock) : inner_(device, clock) {}
    int write(std::string_view bytes) override {
        sent.emplace_back(bytes);
        return inner_.write(bytes);
    }
    long bytesWaiting() override { return inner_.bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return inner_.read(maxBytes); }
    void waitForInput(uint32_t maxMs) override { inner_.waitForInput(maxMs); }
    bool purgeInput() override { return inner_.purgeInput(); }
    std::vector<std::string> sent;

private:
    SimulatedPort inner_;
};

// What the window would do with the start's reports.
struct RecordingView final : SelfCalStartView {
    // showStatus merges each report into the maps by widget name, so a later report overwrites
    // only the names it carries. maximum starts at 100 so a test can tell that it was never set.
    // progress starts at -1.
    std::vector<std::string> events;
    std::map<std::string, Rgb> colours;
    std::map<std::string, std::string> texts;
    int maximum = 100;
    int progress = -1;
    std::vector<std::string> log;
    void showStatus(const StatusDisplay& d) override {
        for (const auto& [name, colour] : d.colours.entries())
            colours[name] = colour;
        for (const auto& [name, text] : d.texts.entries())
            texts[name] = text;
    }
    void setProgressMaximum(int m) override { maximum = m; }
    void setProgress(int p) override { progress = p; }
    void setCalibrating(bool on) override { events.push_back(on ? "calibrating" : "idle"); }
    void refreshConfiguration() override { events.push_back("configuration read"); }
    void appendLog(const std::string& line) override { log.push_back(line); }
};

// Prepares one simulated encoder for start tests. device is listed before s, so it is built before
// the session that takes over the port. The session owns the recording port, and the fixture keeps
// only a raw pointer to it. counterStart 255 makes the constructor's first monitor pass adopt the
// counter.
struct CalibrationOnSimulator {
    // The EDS is read only if identification succeeds, and ready records whether both worked.
    explicit CalibrationOnSimulator(const std::string& name, double rpm = 30) : device(name) {
        auto owned = std::make_unique<RecordingPort>(device, clock);
        port = owned.get();
        s.link.ComPort = std::move(owned);
        s.link.ReadTimeoutMs = 600;
        ready = IdentifyEncoder(s) && ReadEds(s);
        // Brings the device's time up to the fake clock before setting the shaft speed.
        device.setNow(clock.tickMs());
        device.setRpm(rpm);
        monitor(); // the page is shown: the first pass adopts the counter
        // Clearing here leaves only the start's commands for the tests to inspect.
        port->sent.clear();
    }
    // Records the clock on both sides of the start, so waitedMs is the time the start spent.
    SelfCalStartOutcome start(const std::string& arc, const std::string& timeout) {
        started = clock.tickMs();
        const SelfCalStartOutcome outcome =
            StartSelfCalibration(s, state, counterStart, {arc, timeout}, clock, pump, dialogs, view);
        finished = clock.tickMs();
        return outcome;
    }
    // Each pass moves the clock 50 ms and reads a position frame first, since the byte status uses
    // the frame's error bit.
    SelfCalMonitorPass monitor() {
        clock.advance(50);
        ReadPosition(s);
        return SelfCalMonitor(s, state, counterStart, clock, pump);
    }
    bool sent(const std::string& command) const {
        return std::find(port->sent.begin(), port->sent.end(), command) != port->sent.end();
    }
    uint64_t waitedMs() const { return finished - started; }
    k415sim::Encoder::Bank bank(uint8_t b) { return device.encoder()->bankNow(b, clock.tickMs()); }

    FakeClock clock;
    k415sim::Device device;
    Session s{clock};
    SleepingEventPump pump{clock};
    ScriptedDialogs dialogs;
    RecordingView view;
    RecordingPort* port = nullptr;
    SelfCalState state;
    uint8_t counterStart = 255;
    uint64_t started = 0, finished = 0;
    bool ready = false;
};

// Checks every write before the "Ws167:072" key, with the value before the colon and the register
// after. The arc is split into high and low bytes: 270 = 1×256 + 14 gives "Ws001:004" and
// "Ws014:005", and 300 gives 1 and 44. Where a timeout is written, the progress maximum is ten per
// second (20 gives 200, 12 gives 120). Otherwise it stays at 100 and the caption shows 10 seconds.
TEST(SelfCalStart, WritesArcAndTimeoutByTypeAndWaitsAccordingly) {
    const struct {
        const char* encoder;
        const char* arc;
        const char* timeout;
        std::vector<std::string> writes; // arc and timeout writes, in order
        int progressMaximum;             // 100: left as it was
        const char* caption;
    } cases[] = {
        {"vorkan-4",
         "270",
         "20",
         {"Ws004:064", "Ws001:004", "Ws014:005", "Ws004:064", "Ws020:012"},
         200,
         "Timeout - 21 seconds expired"},
        {"vorkan-2",
         "300",
         "",
         {"Ws000:064", "Ws001:025", "Ws044:026", "Ws000:064"},
         100,
         "Timeout - 10 seconds expired"},
        {"vorkan-2",
         "300",
         "12",
         {"Ws000:064", "Ws001:025", "Ws044:026", "Ws000:064", "Ws012:033"},
         120,
         "Timeout - 12 seconds expired"},
        {"vorkan-2-svn9000",
         "200",
         "30",
         {"Ws000:064", "Ws000:025", "Ws200:026"},
         100,
         "Timeout - 10 seconds expired"},
        {"vorkan-2-svn2500", "200", "30", {}, 100, "Timeout - 10 seconds expired"},
        {"cirvex-12", "200", "30", {}, 100, "Timeout - 10 seconds expired"},
        {"cirvex-bbm4", "200", "5", {"Ws004:064", "Ws005:012"}, 50, "Timeout - 5 seconds expired"},
        {"strendo-rotary", "200", "5", {}, 100, "Timeout - 10 seconds expired"},
    };
    for (const auto& c : cases) {
        CalibrationOnSimulator f(c.encoder);
        ASSERT_TRUE(f.ready) << c.encoder;
        EXPECT_EQ(f.start(c.arc, c.timeout), SelfCalStartOutcome::Ran) << c.encoder << ": " << f.s.LastError;
        SCOPED_TRACE(std::string(c.encoder) + " arc " + c.arc + " timeout " + c.timeout);
        // The writes before the key and the command.
        const auto key = std::find(f.port->sent.begin(), f.port->sent.end(), "Ws167:072");
        ASSERT_NE(key, f.port->sent.end());
        EXPECT_EQ(std::vector<std::string>(f.port->sent.begin(), key), c.writes);
        ASSERT_LT(key + 1, f.port->sent.end());
        EXPECT_EQ(*(key + 1), "Ws065:073");
        EXPECT_EQ(f.view.maximum, c.progressMaximum);
        EXPECT_EQ(f.view.texts["pnlAselfCalTimeout"], c.caption);
        EXPECT_EQ(f.state.timeoutCaption, c.caption);
        EXPECT_THAT(f.view.events, ElementsAre("calibrating", "configuration read", "idle"));
        EXPECT_THAT(f.dialogs.shown, IsEmpty());
        // The encoder calibrated: at 30 rpm it needs at least two seconds, and a probe tells the end.
        EXPECT_GE(f.waitedMs(), 2000u);
        EXPECT_LT(f.waitedMs(), 3000u);
        EXPECT_GE(f.view.progress, 20);
    }
}

// When no probe is answered, the start waits its whole limit: 21000 ms for a Vorkan-4 with 20, and
// 10500 ms for the defaults. It probes about every 100 ms, so about 210 or 105 probes are
// expected, within 3.
TEST(SelfCalStart, GivesUpAfterTheLongestWait) {
    const struct {
        const char* encoder;
        const char* timeout;
        uint64_t waitMs;
    } cases[] = {{"vorkan-4", "20", 21000}, {"cirvex-12", "", 10500}, {"vorkan-2", "", 10500}};
    for (const auto& c : cases) {
        CalibrationOnSimulator f(c.encoder);
        ASSERT_TRUE(f.ready);
        f.device.setFault("timeout@R"); // every probe unanswered
        EXPECT_EQ(f.start("360", c.timeout), SelfCalStartOutcome::Ran) << c.encoder;
        EXPECT_GE(f.waitedMs(), c.waitMs) << c.encoder;
        EXPECT_LE(f.waitedMs(), c.waitMs + 250) << c.encoder;
        const auto probes = std::count(f.port->sent.begin(), f.port->sent.end(),
                                       c.encoder == std::string("vorkan-4") ? "R04:000" : "R01:082");
        EXPECT_NEAR(static_cast<double>(probes), static_cast<double>(c.waitMs) / 100.0, 3.0) << c.encoder;
    }
}

// An interface that vanishes while the encoder calibrates ends the wait at once: no port answers
// however long the start waits, and the window's poll cycle finds the interface again.
TEST(SelfCalStart, InterfaceVanishingEndsTheWait) {
    // The fault makes the interface vanish on the first probe. The session's port ends up closed,
    // the wait stops within a second, and the view still ends "idle".
    CalibrationOnSimulator f("vorkan-4");
    ASSERT_TRUE(f.ready);
    f.device.setFault("vanish@R*1"); // the first probe
    EXPECT_EQ(f.start("360", "20"), SelfCalStartOutcome::Ran);
    EXPECT_FALSE(f.s.link.portOpen()); // (and the recording port with it)
    EXPECT_LE(f.waitedMs(), 1000u) << "waited for a vanished interface";
    EXPECT_THAT(f.view.events, ElementsAre("calibrating", "configuration read", "idle"));
}

// Shows how the fields are checked: the arc must be 0 to 65535 and the timeout 0 to 255, and text
// that is not a number is refused. Only one error dialog is shown. Nothing is sent, the view is
// told nothing and the encoder does not start. The BBM 4 writes only the timeout, so its bad arc
// is not reported and the dialog names 'x'.
TEST(SelfCalStart, RefusesFieldsThatAreNoNumberOrDoNotFitBeforeWritingAnything) {
    const struct {
        const char* encoder;
        const char* arc;
        const char* timeout;
        const char* error;
    } cases[] = {
        {"vorkan-4", "abc", "20", "'abc' is not a valid integer value."},
        {"vorkan-4", "270", "2O", "'2O' is not a valid integer value."},
        {"vorkan-4", "270", "-5", "The calibration timeout must be 0 to 255, not -5."},
        {"vorkan-2", "270", "300", "The calibration timeout must be 0 to 255, not 300."},
        {"vorkan-2", "70000", "20", "The calibration arc must be 0 to 65535, not 70000."},
        {"vorkan-2", "-90", "20", "The calibration arc must be 0 to 65535, not -90."},
        {"cirvex-bbm4", "abc", "x", "'x' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        CalibrationOnSimulator f(c.encoder);
        ASSERT_TRUE(f.ready);
        EXPECT_EQ(f.start(c.arc, c.timeout), SelfCalStartOutcome::Refused) << c.encoder << " " << c.arc;
        EXPECT_THAT(f.dialogs.texts("error"), ElementsAre(c.error));
        EXPECT_THAT(f.port->sent, IsEmpty()) << c.error;
        EXPECT_THAT(f.view.events, IsEmpty());
        EXPECT_FALSE(f.device.encoder()->calibrating(f.clock.tickMs()));
    }
    // A field the start does not write is not judged: the Cirvex writes neither.
    CalibrationOnSimulator cirvex("cirvex-12");
    EXPECT_EQ(cirvex.start("abc", "-5"), SelfCalStartOutcome::Ran);
}

// With the encoder detached, the first write fails. The start logs one "Error (" line, shows the
// same text in an error dialog and never sends the command. The view sees no events, so
// calibrating is not reported before the writes succeed.
TEST(SelfCalStart, FailedWriteIsLoggedShownAndSendsNoCommand) {
    CalibrationOnSimulator f("vorkan-4");
    ASSERT_TRUE(f.ready);
    f.device.detachEncoder();
    EXPECT_EQ(f.start("270", "20"), SelfCalStartOutcome::Failed);
    ASSERT_EQ(f.view.log.size(), 1u);
    EXPECT_THAT(f.view.log[0], testing::StartsWith("Error ("));
    EXPECT_THAT(f.dialogs.texts("error"), ElementsAre(f.view.log[0]));
    EXPECT_FALSE(f.sent("Ws065:073"));
    EXPECT_THAT(f.view.events, IsEmpty());
}

// ---- Start and monitor together -------------------------------------------------------------------

TEST(SelfCalOnSimulator, TurningShaftEndsWithResultsAndEstimates) {
    // Before the start, a pass shows no progress, because the counter was adopted at setup. After
    // it, one pass shows the finished, successful and saved run. The Cirvex has no result text.
    // The simulator's eccentricity may read 11 to 13 µm, while angle and shift are exact. The
    // Strendo Rotary prints no estimates.
    for (const char* encoder : {"vorkan-4", "vorkan-2", "strendo-rotary", "cirvex-12"}) {
        CalibrationOnSimulator f(encoder);
        ASSERT_TRUE(f.ready);
        EXPECT_EQ(f.monitor().progressFull, false) << encoder;
        ASSERT_EQ(f.start("360", "20"), SelfCalStartOutcome::Ran) << encoder;
        const SelfCalMonitorPass pass = f.monitor();
        ASSERT_EQ(pass.outcome, SelfCalMonitorPass::Outcome::Shown) << encoder << ": " << f.s.LastError;
        EXPECT_TRUE(pass.progressFull) << encoder;
        EXPECT_EQ(f.state.indicator(Indicator::Finished), Green) << encoder;
        EXPECT_EQ(f.state.indicator(Indicator::Successful), Lime) << encoder;
        EXPECT_EQ(f.state.indicator(Indicator::Timeout), Gray) << encoder;
        const std::string copy = SelfCalResultsText(f.s, f.state);
        EXPECT_THAT(copy, HasSubstr("Procedure finished\r\nCalibration successful\r\n")) << encoder;
        EXPECT_THAT(copy, HasSubstr("Calibration is saved and active\r\n")) << encoder;
        const std::string result = *pass.display.texts.find("lblSelfCalResult");
        if (std::string(encoder) == "cirvex-12") {
            EXPECT_EQ(result, "") << encoder;
            continue;
        }
        EXPECT_TRUE(std::regex_search(
            result, std::regex("^Counter: 1\r\nRing eccentricity: 1[123] µm\r\n"
                               "Eccentricity angle: 37 deg\r\nReadhead radial shift: -4 µm")))
            << encoder << ": " << result;
        if (std::string(encoder) != "strendo-rotary") {
            EXPECT_TRUE(std::regex_search(result, std::regex("Est. accuracy before calib.: ±1\\.[0-9]{3}°\r\n"
                                                             "Est. accuracy after calib.: ±0\\.2[0-9]{2}°")))
                << encoder << ": " << result;
        }
    }
}

// With the shaft stopped, the Vorkan-4 waits out its 3 s and shows Timeout in red with Successful
// in red, so the copy says FAILED. The Vorkan-2 leaves Successful gray, so its copy goes from
// "finished" straight to the timeout caption.
TEST(SelfCalOnSimulator, StoppedShaftTimesOut) {
    CalibrationOnSimulator four("vorkan-4", 0);
    ASSERT_TRUE(four.ready);
    ASSERT_EQ(four.start("360", "3"), SelfCalStartOutcome::Ran);
    EXPECT_GE(four.waitedMs(), 3000u);
    four.monitor();
    EXPECT_EQ(four.state.indicator(Indicator::Finished), Green);
    EXPECT_EQ(four.state.indicator(Indicator::Timeout), Red);
    EXPECT_EQ(four.state.indicator(Indicator::Successful), Red);
    EXPECT_THAT(SelfCalResultsText(four.s, four.state),
                HasSubstr("Procedure finished\r\nSelf-cal FAILED\r\nTimeout - 3 seconds expired\r\n"));

    CalibrationOnSimulator two("vorkan-2", 0);
    ASSERT_TRUE(two.ready);
    ASSERT_EQ(two.start("360", "2"), SelfCalStartOutcome::Ran);
    two.monitor();
    EXPECT_EQ(two.state.indicator(Indicator::Timeout), Red);
    EXPECT_EQ(two.state.indicator(Indicator::Successful), Gray);
    EXPECT_THAT(SelfCalResultsText(two.s, two.state),
                HasSubstr("Procedure finished\r\nTimeout - 2 seconds expired\r\n"));
}

// A 60 s timeout on the BBM 4 lights OutOfRange and marks the run as failed. A 90° arc on the
// Vorkan-2 lights ParamOutOfRange, and that run ends in under a second.
TEST(SelfCalOnSimulator, ParametersTheEncoderRejects) {
    CalibrationOnSimulator f("cirvex-bbm4");
    ASSERT_TRUE(f.ready);
    ASSERT_EQ(f.start("360", "60"), SelfCalStartOutcome::Ran);
    f.monitor();
    EXPECT_EQ(f.state.indicator(Indicator::Finished), Green);
    EXPECT_EQ(f.state.indicator(Indicator::OutOfRange), Red);
    EXPECT_EQ(f.state.indicator(Indicator::Successful), Red);

    CalibrationOnSimulator vorkan("vorkan-2");
    ASSERT_TRUE(vorkan.ready);
    ASSERT_EQ(vorkan.start("90", "20"), SelfCalStartOutcome::Ran);
    EXPECT_LT(vorkan.waitedMs(), 1000u);
    vorkan.monitor();
    EXPECT_EQ(vorkan.state.indicator(Indicator::ParamOutOfRange), Red);
    EXPECT_THAT(SelfCalResultsText(vorkan.s, vorkan.state), HasSubstr("Input parameters out of range\r\n"));
}

} // namespace
