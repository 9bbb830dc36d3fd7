/*
 * Starts the encoder's self-calibration and follows it through its status registers, turning
 * status bits into coloured indicators and result text. StartSelfCalibration writes the arc and
 * timeout parameters where the encoder type and firmware have registers for them, records the
 * calibration counter, sends the key and the start command, and probes the encoder until it
 * answers again or the wait runs out. SelfCalMonitor is then called pass after pass: each reads
 * the status, compares the two-bit counter with the one recorded at the start to tell whether a
 * calibration has ended, and fills a StatusDisplay with indicator colours and texts. SelfCalState
 * carries the indicators, status, counter, timeout caption and result text between these calls and
 * SelfCalResultsText.
 */
#include "maintenance/SelfCalibration.h"

#include "biss/RegisterAccess.h"
#include "biss/StatusSections.h"
#include "link/Transport.h"
#include "maintenance/WriteRegisterField.h"
#include "util/Dialogs.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

using Indicator = SelfCalIndicator;

// selfCalPanelName indexes this by the SelfCalIndicator value and showIndicators walks it in step
// with state.indicators, so its order must follow the enum.
constexpr const char* PanelNames[SelfCalIndicatorCount] = {
    "pnlAselfCalFinished",   "pnlAselfCalSucessfull",      "pnlAselfCalTimeout",
    "pnlAselfCalOutOfRange", "pnlAselfCalParamOutOfRange", "pnlAselfCalNoCorrection",
    "pnlASelfCalUserErrMap", "pnlASelfCalEncoderError",    "pnlASelfCalNumericalErr",
    "pnlASelfCalRadialDisp", "pnlASelfCalWriteErr"};

constexpr uint8_t Bank0 = 0;
constexpr uint8_t CalibrationBank = 4;
// Vorkan-2 keeps its calibration byte at 0x52, Cirvex BBM 1 at 0x50.
constexpr uint8_t Vorkan2CalStatus = 0x52;
constexpr uint8_t CirvexCalStatus = 0x50;
// The wait used when no timeout register is written: 10500 ms, captioned "10 seconds".
constexpr uint32_t DefaultWaitMs = 10500;
// Both the pause after each probe and the pause after a lost status read.
constexpr uint32_t ProbePeriodMs = 100;

bool isType(const Session& s, std::initializer_list<EncoderType> types) {
    return std::find(types.begin(), types.end(), s.encoderType) != types.end();
}

// Vorkan2 from firmware revision 2589 (FWverSVN) on has the arc register and the result words at
// registers 27, 29 and 31 that the monitor reads.
bool hasVorkan2Results(const Session& s) {
    return s.encoderType == EncoderTypes::Vorkan2 && s.Signature.FWverSVN >= 2589;
}

// Gives the arc's bank and register through its out parameters; on false they are left as they
// were and the arc field is neither checked nor written. Vorkan4 needs firmware 4.2 or later.
bool writesArc(const Session& s, uint8_t& bank, unsigned& reg) {
    if (hasVorkan2Results(s)) {
        bank = Bank0, reg = 25;
        return true;
    }
    if (s.encoderType == EncoderTypes::Vorkan4 && s.Signature.FWverMajor == 4 &&
        s.Signature.FWverMinor >= 2) {
        bank = CalibrationBank, reg = 4;
        return true;
    }
    return false;
}

// Strendo encoders keep a timeout in bank 4 as well, but the start leaves it alone and waits the
// default time.
bool writesTimeout(const Session& s, uint8_t& bank, unsigned& reg) {
    // Vorkan2 from revision 9568 on has the timeout in bank 0 register 33; Vorkan4 and CirvexBbm4
    // in bank 4 register 12 for any firmware.
    if (s.encoderType == EncoderTypes::Vorkan2 && s.Signature.FWverSVN >= 9568) {
        bank = Bank0, reg = 33;
        return true;
    }
    if (isType(s, {EncoderTypes::Vorkan4, EncoderTypes::CirvexBbm4})) {
        bank = CalibrationBank, reg = 12;
        return true;
    }
    return false;
}

// A field that will be written must hold an integer that fits its register: a wider number would
// lose its high bytes on the way and the encoder would calibrate with something nobody entered.
bool fieldFits(std::string_view text, int64_t maximum, const char* what, Dialogs& dialogs) {
    // An empty field passes; the parse and the range are checked only for text that is there.
    // Example: "70000" for the arc (maximum 65535) is refused with its message.
    if (text.empty()) return true;
    const std::optional<int32_t> value = FieldInteger(text);
    if (!value) {
        dialogs.error(NotAnIntegerText(text));
        return false;
    }
    if (*value < 0 || *value > maximum) {
        dialogs.error("The " + std::string(what) + " must be 0 to " + std::to_string(maximum) + ", not " +
                      std::to_string(*value) + ".");
        return false;
    }
    return true;
}

bool bit(uint32_t value, unsigned n) {
    return ((value >> n) & 1u) != 0;
}

// An indicator that is off is always gray, whatever colour it would take when on.
void light(SelfCalState& state, Indicator i, bool on, Rgb colour) {
    state.indicator(i) = on ? colour : Colours::Gray;
}

std::string line(const std::string& text, bool lineEnd = true) {
    return lineEnd ? text + "\r\n" : text;
}

// Three lines, each ending in CR LF; the shift is signed and may be negative.
std::string resultLines(uint16_t eccentricity, uint16_t angle, int16_t shift) {
    return line("Ring eccentricity: " + std::to_string(eccentricity) + " µm") +
           line("Eccentricity angle: " + std::to_string(angle) + " deg") +
           line("Readhead radial shift: " + std::to_string(shift) + " µm");
}

// The last line's CR LF is optional because the Vorkan2 result text ends with it.
std::string estimateLines(const AccuracyEstimate& e, bool lastLineEnd) {
    return line("Est. accuracy before calib.: ±" + ffNumber(e.before, 5, 3) + "°") +
           line("Est. accuracy after calib.: ±" + ffNumber(e.after, 5, 3) + "°", lastLineEnd);
}

// Big-endian: bytes 1 and 44 at at and at + 1 give 300.
uint16_t bankWord(const TBiSS_bank& b, std::size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

} // namespace

const char* selfCalPanelName(SelfCalIndicator indicator) {
    return PanelNames[static_cast<std::size_t>(indicator)];
}

std::array<Rgb, SelfCalIndicatorCount> SelfCalState::filledGray() {
    std::array<Rgb, SelfCalIndicatorCount> gray;
    gray.fill(Colours::Gray);
    return gray;
}

// Sets each indicator's colour under its panel name and the timeout caption as the Timeout panel's
// text.
void showIndicators(const SelfCalState& state, StatusDisplay& out) {
    for (std::size_t i = 0; i < SelfCalIndicatorCount; ++i)
        out.colours.set(PanelNames[i], state.indicators[i]);
    out.texts.set(selfCalPanelName(Indicator::Timeout), state.timeoutCaption);
}

AccuracyEstimate EstimateAccuracy(float eccentricityUm, float ringDiameterMm, bool keepBefore) {
    // base is the floor of the estimate and is 0 when there is no eccentricity, so zero
    // eccentricity estimates 0 both before and after. Example: 10 µm on a 100 mm ring gives base
    // about 0.00143°, before about 0.0129° and after about 0.00215°.
    const float base = eccentricityUm == 0.0f ? 0.0f : 0.0259f * std::exp(-0.029f * ringDiameterMm);
    const float degreesPerRadian = 180.0f / std::numbers::pi_v<float>;
    AccuracyEstimate e;
    e.before = std::atan(eccentricityUm / 1000.0f * 2.0f / ringDiameterMm) * degreesPerRadian + base;
    e.after = keepBefore ? e.before : std::max(e.before / 6.0f, base);
    return e;
}

// ---- Start ------------------------------------------------------------------------------------

SelfCalStartOutcome StartSelfCalibration(Session& s, SelfCalState& state, uint8_t& SelfCalCounterStart,
                                         const SelfCalParameters& parameters, Clock& clock, EventPump& pump,
                                         Dialogs& dialogs, SelfCalStartView& view) {
    // The indicators are grayed and the panels shown gray at once, before any check or write.
    state.indicators.fill(Colours::Gray);
    s.LastError.clear();
    uint8_t arcBank = 0, timeoutBank = 0;
    unsigned arcRegister = 0, timeoutRegister = 0;
    const bool arc = writesArc(s, arcBank, arcRegister);
    const bool timeout = writesTimeout(s, timeoutBank, timeoutRegister);
    {
        StatusDisplay gray;
        for (std::size_t i = 0; i < SelfCalIndicatorCount; ++i)
            gray.colours.set(PanelNames[i], Colours::Gray);
        view.showStatus(gray);
    }
    // Both fields are judged before anything is written.
    if ((arc && !fieldFits(parameters.arc, 0xFFFF, "calibration arc", dialogs)) ||
        (timeout && !fieldFits(parameters.timeout, 0xFF, "calibration timeout", dialogs)))
        return SelfCalStartOutcome::Refused;

    // A failed write ends here: the session's register error line goes to the log and to an error
    // dialog, and nothing further is written.
    const auto fail = [&] {
        const std::string text = registerErrorLine(s);
        view.appendLog(text);
        dialogs.error(text);
        return SelfCalStartOutcome::Failed;
    };
    // The arc goes in as two bytes after its bank is selected; the timeout below as one byte.
    if (arc && !(WriteRegister(s, Registers::BankSelect, arcBank) &&
                 WriteRegisterField(s, parameters.arc, arcRegister, 2).ok()))
        return fail();
    uint32_t maximumWaitMs = DefaultWaitMs;
    if (timeout) {
        if (!(WriteRegister(s, Registers::BankSelect, timeoutBank) &&
              WriteRegisterField(s, parameters.timeout, timeoutRegister, 1).ok()))
            return fail();
        // A timeout that does not parse counts as 10 seconds. Example: 20 gives a progress maximum
        // of 200 and a wait of 21000 ms.
        const uint32_t seconds = static_cast<uint32_t>(FieldInteger(parameters.timeout).value_or(10));
        view.setProgressMaximum(static_cast<int>(10 * seconds));
        maximumWaitMs = 1050 * seconds;
    }
    // Integer division: 21000 ms is captioned "21 seconds", the default 10500 ms "10 seconds".
    state.timeoutCaption = "Timeout - " + std::to_string(maximumWaitMs / 1000) + " seconds expired";
    {
        StatusDisplay caption;
        caption.texts.set(selfCalPanelName(Indicator::Timeout), state.timeoutCaption);
        view.showStatus(caption);
    }
    // The counter is recorded before the command, so the monitor can tell that a calibration ended
    // by the counter moving away from this value.
    SelfCalCounterStart = state.SelfCalCounter;

    // The encoder may not acknowledge the command once it starts calibrating.
    if (!WriteRegister(s, Registers::Key, EncoderCommands::CommandKey)) return fail();
    WriteRegister(s, Registers::Command, EncoderCommands::StartSelfCalibration);

    view.setProgress(0);
    // Only the start time is kept in state; the loop below measures from its own tick.
    state.SelfCalStartTime = static_cast<uint32_t>(clock.tickMs());
    view.setCalibrating(true);
    const uint64_t started = clock.tickMs();
    // While it calibrates, the encoder answers no register access.
    while (true) {
        // Progress counts 100 ms steps, matching the maximum of 10 per second set above.
        view.setProgress(static_cast<int>((clock.tickMs() - started) / 100));
        pump.processEventsFor(0);
        // Vorkan4 is probed with four registers from 0, every other type with the single byte at
        // 0x52; any answer means the encoder is responding again.
        const bool answered = s.encoderType == EncoderTypes::Vorkan4 ? ReadRegisters(s, 0, 4)
                                                                     : ReadRegisters(s, Vorkan2CalStatus, 1);
        Delay(clock, pump, ProbePeriodMs);
        // An interface that vanished will not answer however long we wait: the poll cycle finds
        // it again once it is back.
        if (answered || !s.link.portOpen() || clock.tickMs() - started >= maximumWaitMs || pump.shuttingDown())
            break;
    }
    // One more pause, then unread input is dropped before the configuration is read again.
    Delay(clock, pump, ProbePeriodMs);
    PurgeInput(s.link);
    view.refreshConfiguration();
    view.setCalibrating(false);
    // Ran is returned even when the wait ran out with no answer.
    return SelfCalStartOutcome::Ran;
}

// ---- Monitor ----------------------------------------------------------------------------------

SelfCalMonitorPass SelfCalMonitor(Session& s, SelfCalState& state, uint8_t& SelfCalCounterStart, Clock& clock,
                                  EventPump& pump) {
    using namespace EncoderTypes;
    SelfCalMonitorPass pass;
    const EncoderType type = s.encoderType;
    // Vorkan2 and Cirvex keep counter and status in one byte; Vorkan4, CirvexBbm4 and
    // StrendoRotary in a four-byte word. StrendoLinear has its bank read, but neither form is
    // decoded, so its counter and status stay as earlier passes left them.
    const bool byteStatus = type == Vorkan2 || type == Cirvex;
    const bool wordStatus = type == Vorkan4 || type == CirvexBbm4 || type == StrendoRotary;
    bool read = false;
    if (type == Cirvex) {
        read = ReadRegisters(s, CirvexCalStatus, 1);
    } else if (type == Vorkan2) {
        read = ReadRegisters(s, Vorkan2CalStatus, 1);
    } else if (wordStatus || type == StrendoLinear) {
        // The bank select's result is not checked; the register read decides the pass.
        WriteRegister(s, Registers::BankSelect, CalibrationBank);
        read = ReadRegisters(s, 0, 12);
    } else {
        s.LastError = "CAL - Unknown encoder type)";
        pass.outcome = SelfCalMonitorPass::Outcome::ErrorExit;
        return pass;
    }
    // A failed read pauses, drops unread input and reports the status lost, with no indicator
    // changed.
    if (!read) {
        Delay(clock, pump, ProbePeriodMs);
        PurgeInput(s.link);
        pass.outcome = SelfCalMonitorPass::Outcome::StatusLost;
        return pass;
    }
    const TBiSS_bank status = s.RxBank;

    if (byteStatus) {
        // The low two bits are the counter and the upper six the status: a byte 0x85 gives counter
        // 1 and status 0x84.
        state.SelfCalCounter = status[0] & 3u;
        state.CalStatus = status[0] & 0xFCu;
    } else if (wordStatus) {
        state.CalStatus = RxBankValue(s, 0, 4);
        // The counter is the word's low two bits; the status keeps all 32 bits, counter included.
        state.SelfCalCounter = static_cast<uint8_t>(state.CalStatus & 3u);
    }
    // The first pass after the interface search adopts the encoder's counter before judging it, so
    // that a counter nobody has seen change yet does not pass for a calibration that just ended.
    if (SelfCalCounterStart == 255) SelfCalCounterStart = state.SelfCalCounter;
    // Any change counts as an end: start 3 and counter 0 gives ended, counter 3 does not.
    const bool ended = state.SelfCalCounter != SelfCalCounterStart;
    const uint32_t c = state.CalStatus;
    if (byteStatus) {
        // Success also shows when the counter moved with no error bit in the frame and no status
        // bit set.
        const bool clean = !s.Position.ErrBit && (c & 0xFCu) == 0;
        light(state, Indicator::Successful, bit(c, 7) || (ended && clean), SelfCalColours::Lime);
        light(state, Indicator::Timeout, bit(c, 2), Colours::Red);
        light(state, Indicator::OutOfRange, bit(c, 3), Colours::Red);
        light(state, Indicator::ParamOutOfRange, bit(c, 4), Colours::Red);
        light(state, Indicator::NoCorrection, bit(c, 5), Colours::Orange);
        light(state, Indicator::UserErrMap, bit(c, 6), SelfCalColours::Lime);
    } else if (wordStatus) {
        // Bit 6 turns the indicator red even when bit 4 is set.
        state.indicator(Indicator::Successful) =
            bit(c, 6) ? Colours::Red : (bit(c, 4) ? SelfCalColours::Lime : Colours::Gray);
        light(state, Indicator::Timeout, bit(c, 8), Colours::Red);
        light(state, Indicator::OutOfRange, bit(c, 13), Colours::Red);
        light(state, Indicator::NoCorrection, bit(c, 5), Colours::Orange);
        light(state, Indicator::UserErrMap, bit(c, 20), SelfCalColours::Lime);
        light(state, Indicator::EncoderError, bit(c, 9), Colours::Red);
        light(state, Indicator::NumericalErr, bit(c, 12), Colours::Red);
        light(state, Indicator::RadialDisp, bit(c, 15), Colours::Red);
        light(state, Indicator::WriteErr, bit(c, 21), Colours::Red);
    }
    light(state, Indicator::Finished, ended, SelfCalColours::Finished);
    // A counter that moved fills the progress bar.
    pass.progressFull = ended;

    std::string text = line("Counter: " + std::to_string(state.SelfCalCounter));
    // On Vorkan2 with result registers three words are read; a failure ends with ErrorExit, and
    // the indicators set so far still go out without result text.
    if (hasVorkan2Results(s)) {
        uint16_t values[3] = {};
        for (unsigned i = 0; i < 3; ++i) {
            if (!ReadRegisters(s, static_cast<uint8_t>(27 + 2 * i), 2)) {
                pass.outcome = SelfCalMonitorPass::Outcome::ErrorExit;
                showIndicators(state, pass.display);
                return pass;
            }
            values[i] = static_cast<uint16_t>(RxBankValue(s, 0, 2));
        }
        text += resultLines(values[0], values[1], static_cast<int16_t>(values[2]));
        // Bit 5 (no correction) keeps the "after" estimate equal to "before".
        text += estimateLines(EstimateAccuracy(values[0], state.CalRingDiameter, bit(c, 5)), false);
    } else if (type == Vorkan4 || type == StrendoRotary) {
        // Vorkan4 and StrendoRotary take their results from offsets 6, 8 and 10 of the 12 bytes
        // read from the calibration bank.
        const uint16_t eccentricity = bankWord(status, 6);
        text += resultLines(eccentricity, bankWord(status, 8), static_cast<int16_t>(bankWord(status, 10)));
        if (type == Vorkan4)
            text += estimateLines(
                EstimateAccuracy(eccentricity, state.CalRingDiameter, bit(c, 5) || bit(c, 6)), true);
    }
    // These types show no result text, though the counter line was built.
    const bool noResults = type == Cirvex || type == CirvexBbm4 || type == StrendoLinear;
    state.resultText = noResults ? std::string() : text;

    showIndicators(state, pass.display);
    pass.display.texts.set("lblSelfCalResult", state.resultText);
    pass.display.texts.set(
        "lblSelfCalResultNote",
        "NOTE: All values above are calculated estimates and are provided solely as a guideline "
        "for optimal installation of the encoder.");
    return pass;
}

std::string SelfCalResultsText(const Session& s, const SelfCalState& state) {
    const TEncoderSignature& sig = s.Signature;
    std::string text = line("Part number: " + sig.PartNumber) + line("FW version: " + sig.FWverStr) +
                       line("Serial number: " + sig.SerialNumber) +
                       line("Self-cal status: 0x" + hexText(state.CalStatus, 8));
    // An indicator counts as lit whenever it is not gray, whatever its colour.
    const auto lit = [&state](Indicator i) { return !(state.indicator(i) == Colours::Gray); };
    if (lit(Indicator::Finished)) text += line("Procedure finished");
    // Successful may be lime, red or gray; gray adds neither line.
    if (state.indicator(Indicator::Successful) == SelfCalColours::Lime)
        text += line("Calibration successful");
    if (state.indicator(Indicator::Successful) == Colours::Red) text += line("Self-cal FAILED");
    // The lines follow this list's order, not the enum's, and the timeout line uses the caption
    // set at the start.
    const std::pair<Indicator, std::string> captions[] = {
        {Indicator::Timeout, state.timeoutCaption},
        {Indicator::OutOfRange, "Calibration out of range"},
        {Indicator::NoCorrection, "No correction necessary"},
        {Indicator::UserErrMap, "Calibration is saved and active"},
        {Indicator::EncoderError, "Encoder in Error state"},
        {Indicator::NumericalErr, "Numerical error"},
        {Indicator::RadialDisp, "Radial displacement too high"},
        {Indicator::WriteErr, "NVRAM Write error"},
        {Indicator::ParamOutOfRange, "Input parameters out of range"},
    };
    for (const auto& [indicator, caption] : captions)
        if (lit(indicator)) text += line(caption);
    // The result text the last monitor pass kept comes after the indicator lines.
    return text + state.resultText;
}
