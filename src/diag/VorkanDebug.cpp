/*
 * Reads the Vorkan debug bank and turns it into the page's picture. DebugUnlock opens the bank;
 * each DebugRead then selects it, reads its 64 bytes and hands them to DecodeDebugBank.
 * DecodeDebugBank fills the fields by generation, widens the running envelopes and shifts the
 * cycle-time history. DrawDebugPicture, called separately, turns those fields into series, labels,
 * spectrum and tilt; its spectrum reads the window weights that SetCodeLength stores.
 * ReadHardFault dumps the two fault banks on its own.
 */
#include "diag/VorkanDebug.h"

#include "biss/RegisterAccess.h"
#include "util/LinearRegression.h"
#include "util/NumberFormat.h"
#include "util/TukeyWeight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr Rgb TiltGood{174, 255, 215};
constexpr Rgb TiltHigh{255, 255, 0};

// The byte at 'at' is the high byte and the next one the low byte; for example, 0x01 then 0x2C
// gives 300.
uint16_t word16(const TBiSS_bank& b, std::size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

bool isVorkan4(const Session& s) {
    return s.encoderType == EncoderTypes::Vorkan4;
}

// The Vorkan-4 decodes with its comparator from firmware minor 2 on; the Vorkan-2 shows its
// decoding from communication version 8 on.
bool decodingValid(const Session& s) {
    return isVorkan4(s) ? s.Signature.FWverMinor > 1 : s.Signature.FWverComm >= 8;
}

// Part numbers with "25" first at the 15th character report the reference voltage's minimum and
// maximum instead of one value.
bool reportsVrefRange(const std::string& partNumber) {
    // find reports only the first "25", so a part number with an earlier "25" does not qualify,
    // even if another one sits at index 14.
    return partNumber.find("25") == 14;
}

// Pads each bit of a code word so the bits stand over sensors codeStep apart. With Deze set, or
// with a code step other than 6, 7, 8 or 10, the bits are packed together.
std::string spacer(int32_t codeStep, bool deze) {
    if (deze) return {};
    switch (codeStep) {
    case 6:
        return std::string(8, ' ');
    case 7:
        return std::string(10, ' ');
    case 8:
        return std::string(13, ' ');
    case 10:
        return std::string(14, ' ');
    default:
        return {};
    }
}

// Code lengths outside 0 to 16 are clamped to the 16 bits a word holds; for example, code length
// 20 shows all 16 bits.
std::string codeWord(uint16_t word, int32_t codeLength) {
    return binaryText(word, static_cast<unsigned>(std::clamp(codeLength, 0, 16)));
}

// The Vorkan-4 has 56 samples at 0 to 55 and code words at 56 and 58. From firmware minor 2 it
// adds comparator level, warning and a 0-based decoding at 60 to 62, stored 1-based. Others have
// 53 samples and code words at 54 and 56. Up to communication version 7, speed, cycle time and
// reset counter follow at 58 to 62; later versions put the decoding at 53 and the cycle time at
// 58.
void readFields(const Session& s, const TBiSS_bank& b, VorkanDebugData& d) {
    const auto sample = [&](std::size_t i) { return static_cast<int8_t>(b[i]); };
    if (isVorkan4(s)) {
        d.MisSensors = 56;
        for (std::size_t i = 0; i < 56; ++i)
            d.Vorkandbg_MIS[i] = sample(i);
        d.Vorkandbg_k1 = codeWord(word16(b, 56), s.CodeLength);
        d.Vorkandbg_k2 = codeWord(word16(b, 58), s.CodeLength);
        if (s.Signature.FWverMinor > 1) {
            d.Vorkandbg_komparacijski_nivo = static_cast<int8_t>(b[60]);
            d.Vorkandbg_komp_warning = b[61];
            d.Vorkandbg_IzbranDekod = static_cast<uint8_t>(b[62] + 1);
        }
        return;
    }
    d.MisSensors = 53;
    for (std::size_t i = 0; i < 53; ++i)
        d.Vorkandbg_MIS[i] = sample(i);
    d.Vorkandbg_k1 = codeWord(word16(b, 54), s.CodeLength);
    d.Vorkandbg_k2 = codeWord(word16(b, 56), s.CodeLength);
    if (s.Signature.FWverComm <= 7) {
        d.Vorkandbg_Speed = static_cast<int16_t>(word16(b, 58));
        d.Vorkandbg_CycleTime = word16(b, 60);
        d.Vorkandbg_ResetCnt = b[62];
        return;
    }
    d.Vorkandbg_IzbranDekod = b[53];
    d.Vorkandbg_CycleTime = word16(b, 58);
    if (reportsVrefRange(s.Signature.PartNumber)) {
        d.Vorkandbg_Vref = word16(b, 60);
        d.Vorkandbg_Vref2 = word16(b, 62);
        // This layout has no reset counter byte, so the label shows 255.
        d.Vorkandbg_ResetCnt = 255;
    } else {
        d.Vorkandbg_ResetCnt = b[60];
        d.Vorkandbg_Vref = word16(b, 61);
        // A Vref2 of 0 makes vrefLabel show a single value.
        d.Vorkandbg_Vref2 = 0;
    }
}

// Keeps running extremes per sensor since the last ResetEnvelopes. Only this read's valid sensors
// are touched, so a 53-sensor read leaves entries 54 to 56 as they were.
void followEnvelopes(VorkanDebugData& d) {
    const std::size_t count = std::min<std::size_t>(d.MisSensors, DebugSensorSlots);
    for (std::size_t i = 0; i < count; ++i) {
        d.MISovojnicaMax[i] = std::max(d.MISovojnicaMax[i], d.Vorkandbg_MIS[i]);
        d.MISovojnicaMin[i] = std::min(d.MISovojnicaMin[i], d.Vorkandbg_MIS[i]);
    }
}

// Each envelope point sits half a sensor left of its sample, making a stair whose steps are
// centred on their sensors; the extra point at count + 0.5 closes the last step. For example,
// sensor 1 spans 0.5 to 1.5.
void drawSamplesAndEnvelopes(VorkanDebugData& d) {
    VorkanDebugPicture& p = d.picture;
    p.seriesMIS.clear();
    p.SeriesMISovojnicaMax.clear();
    p.SeriesMISovojnicaMin.clear();
    const std::size_t count = std::min<std::size_t>(d.MisSensors, DebugSensorSlots);
    for (std::size_t i = 0; i < count; ++i) {
        const double n = static_cast<double>(i + 1);
        p.seriesMIS.push_back({n, static_cast<double>(d.Vorkandbg_MIS[i])});
        p.SeriesMISovojnicaMax.push_back({n - 0.5, static_cast<double>(d.MISovojnicaMax[i])});
        p.SeriesMISovojnicaMin.push_back({n - 0.5, static_cast<double>(d.MISovojnicaMin[i])});
    }
    // With no sensors there is no last step to close, and count - 1 would wrap.
    if (count == 0) return;
    const double end = static_cast<double>(count) + 0.5;
    p.SeriesMISovojnicaMax.push_back({end, static_cast<double>(d.MISovojnicaMax[count - 1])});
    p.SeriesMISovojnicaMin.push_back({end, static_cast<double>(d.MISovojnicaMin[count - 1])});
}

// The decoding sensors and the comparator level with its warning band. A 53-sensor encoder's
// decoding sensors 54 to 56 are marked with what their entries hold; a sensor past 56 has no entry
// and is left out.
void drawDecoding(const Session& s, VorkanDebugData& d) {
    VorkanDebugPicture& p = d.picture;
    const bool deze = s.Signature.Deze;
    p.lblVorkandbg_dekod = "Decoding: " + std::to_string(d.Vorkandbg_IzbranDekod);
    p.seriesDekodiranje.clear();
    if (!deze)
        for (int32_t i = 0; i < s.CodeLength; ++i) {
            // The decoded sensors lie codeStep apart from the decoding sensor on; for example,
            // decoding 3 with step 7 gives 3, 10, 17 and so on. Any sensor outside 1 to 56 is
            // dropped.
            const int64_t x = int64_t{i} * s.CodeStep + d.Vorkandbg_IzbranDekod;
            if (x < 1 || x > static_cast<int64_t>(DebugSensorSlots)) continue;
            p.seriesDekodiranje.push_back(
                {static_cast<double>(x),
                 static_cast<double>(d.Vorkandbg_MIS[static_cast<std::size_t>(x - 1)])});
        }
    // The comparator series is one polyline drawn there and back: upper warning line left to
    // right, level right to left, lower warning line left to right. With Deze set, only the level
    // is drawn.
    const double level = d.Vorkandbg_komparacijski_nivo;
    const double warning = d.Vorkandbg_komp_warning;
    const double end = static_cast<double>(d.MisSensors) + 0.5;
    p.SeriesKomparacija.clear();
    if (!deze)
        p.SeriesKomparacija.insert(p.SeriesKomparacija.end(), {{0, level + warning}, {end, level + warning}});
    p.SeriesKomparacija.insert(p.SeriesKomparacija.end(), {{end, level}, {0, level}});
    if (!deze)
        p.SeriesKomparacija.insert(p.SeriesKomparacija.end(), {{0, level - warning}, {end, level - warning}});
}

std::string vrefLabel(const VorkanDebugData& d) {
    if (d.Vorkandbg_Vref2 != 0)
        return "Vref MIN: " + std::to_string(d.Vorkandbg_Vref) + "\r\n" +
               "Vref MAX: " + std::to_string(d.Vorkandbg_Vref2);
    return "Vref: " + std::to_string(d.Vorkandbg_Vref);
}

// Regression lines through the envelopes from the second sensor on; the tilt is the difference of
// their slopes.
void drawTilt(VorkanDebugData& d) {
    VorkanDebugPicture& p = d.picture;
    const int sensors = d.MisSensors;
    std::vector<RegressionPoint> upper, lower;
    // The regression runs on the 0-based indices 1 to sensors - 1; for example, 53 sensors give 52
    // points at x 1 to 52.
    for (int i = 1; i <= sensors - 1; ++i) {
        upper.push_back(
            {static_cast<double>(i), static_cast<double>(d.MISovojnicaMax[static_cast<std::size_t>(i)])});
        lower.push_back(
            {static_cast<double>(i), static_cast<double>(d.MISovojnicaMin[static_cast<std::size_t>(i)])});
    }
    const RegressionLine a = LinearRegression(upper);
    const RegressionLine b = LinearRegression(lower);
    // The line is evaluated at indices 1 and sensors - 1 but drawn at the 1-based sensor numbers 2
    // and sensors.
    const auto line = [sensors](const RegressionLine& r) {
        return std::vector<DebugPoint>{{2, r.slope + r.intercept},
                                       {static_cast<double>(sensors), r.slope * (sensors - 1) + r.intercept}};
    };
    p.SeriesNaklon1 = line(a);
    p.SeriesNaklon2 = line(b);
    // Scaled by 100: a slope difference of 0.15 per sensor gives a tilt of 15.0, which shows
    // yellow.
    const double tilt = (a.slope - b.slope) * 100.0;
    p.lblVorkandbg_NaklonSenzorja = "Sensor tilt = " + ffFixed(tilt, 15, 1);
    p.tiltColour = TiltColour(tilt);
}

} // namespace

VorkanDebugData::VorkanDebugData() {
    ResetEnvelopes(*this);
}

// The envelopes start inverted, at the extremes of the int8 range, so the next read sets both of
// them to its samples.
void ResetEnvelopes(VorkanDebugData& d) {
    d.MISovojnicaMin.fill(127);
    d.MISovojnicaMax.fill(-128);
}

// Weights 1 to min(N, 56) follow TukeyWeight over a length of N + 2 with 0.9. Slots past N keep
// their old weights, which CodeSpectrum never reads because it stops at N. The weights use
// s.CodeStep as it is at this call.
void SetCodeLength(Session& s, VorkanDebugData& d, int32_t codeLength) {
    s.CodeLength = codeLength;
    const int64_t n = int64_t{codeLength} * s.CodeStep;
    const int64_t weighed = std::min<int64_t>(n, DebugSensorSlots);
    for (int64_t j = 1; j <= weighed; ++j)
        d.TukeyWindowData[static_cast<std::size_t>(j - 1)] =
            static_cast<float>(TukeyWeight(static_cast<double>(j), static_cast<double>(n + 2), 0.9));
}

bool DebugUnlock(Session& s) {
    if (!WriteRegister(s, Registers::Key, EncoderCommands::CommandKey)) return false;
    if (!isVorkan4(s) && !WriteRegister(s, Registers::Key, EncoderCommands::DebugKey)) return false;
    if (!WriteRegister(s, Registers::Command, DebugBanks::OpenDebugData)) return false;
    return WriteRegister(s, Registers::BankSelect, DebugBanks::Sensors);
}

DebugReadOutcome DebugRead(Session& s, VorkanDebugData& d, bool bankSelectedByPage,
                           CycleSamples& cycleSamples) {
    if (!bankSelectedByPage && !WriteRegister(s, Registers::BankSelect, DebugBanks::Sensors))
        return DebugReadOutcome::Failed;
    // Reading the bank select back tells an encoder that refuses bank 223 apart from a failed
    // access.
    if (!ReadRegisters(s, Registers::BankSelect, 1)) return DebugReadOutcome::Failed;
    if (s.RxBank[0] != DebugBanks::Sensors) return DebugReadOutcome::NotSelectable;
    // The Vorkan-4 wants the key and the command before every read of the bank.
    if (isVorkan4(s) && !(WriteRegister(s, Registers::Key, EncoderCommands::CommandKey) &&
                          WriteRegister(s, Registers::Command, DebugBanks::OpenDebugData)))
        return DebugReadOutcome::Failed;
    if (!ReadRegisters(s, 0, 64)) return DebugReadOutcome::Failed;
    DecodeDebugBank(s, s.RxBank, d, cycleSamples);
    return DebugReadOutcome::Refreshed;
}

void DecodeDebugBank(const Session& s, const TBiSS_bank& bank, VorkanDebugData& d,
                     CycleSamples& cycleSamples) {
    readFields(s, bank, d);
    followEnvelopes(d);
    // Shifts the history one place towards the end, dropping entry 10, so that entry 1 can take
    // the newest value. Entry 0 is left alone, and counting down copies each value once.
    for (std::size_t k = cycleSamples.size() - 1; k >= 2; --k)
        cycleSamples[k] = cycleSamples[k - 1];
    cycleSamples[1] = d.Vorkandbg_CycleTime;
    ++d.refreshes;
}

void DrawDebugPicture(const Session& s, VorkanDebugData& d, const CycleSamples& cycleSamples,
                      float encClockMhz) {
    VorkanDebugPicture& p = d.picture;
    // Only older Vorkan-2 firmware reports a speed. It reuses the decoding label because
    // decodingValid is false there, so drawDecoding never overwrites it.
    if (!isVorkan4(s) && s.Signature.FWverComm <= 7)
        p.lblVorkandbg_dekod = "Speed: " + std::to_string(d.Vorkandbg_Speed);
    drawSamplesAndEnvelopes(d);
    if (decodingValid(s)) drawDecoding(s, d);
    p.lblKodaNaGrafu = CodeWordsLabel(d.Vorkandbg_k1, d.Vorkandbg_k2, s.CodeStep, s.Signature.Deze);
    // Shows the smallest of entries 1 to 10. If any entry is 0, the minimum is 0 and the earlier
    // label stays, which also keeps CycleTimeLabel from dividing by zero.
    const uint16_t fastest = *std::min_element(cycleSamples.begin() + 1, cycleSamples.end());
    if (fastest > 0) p.lblVorkandbg_cycle = CycleTimeLabel(fastest, encClockMhz);
    p.lblVorkandbg_resetCnt = "Sensor reset counter: " + std::to_string(d.Vorkandbg_ResetCnt);
    p.lblVorkandbg_vref = vrefLabel(d);
    p.spectrum = CodeSpectrum(d, s.CodeLength, s.CodeStep);
    drawTilt(d);
    p.revision = d.refreshes;
}

std::string CodeWordsLabel(const std::string& k1, const std::string& k2, int32_t codeStep, bool deze) {
    const std::string gap = spacer(codeStep, deze);
    std::string text;
    for (const char bit : k1)
        text += bit + gap;
    text += "\r\n";
    for (const char bit : k2)
        text += bit + gap;
    return text;
}

// Ticks over the clock in MHz give µs, and 1000 times the clock over the ticks gives kHz; for
// example, 500 ticks at 50 MHz give 10 µs and 100.0 kHz.
std::string CycleTimeLabel(uint16_t minimumTicks, float encClockMhz) {
    const float g = minimumTicks;
    return "Encoder cycle time:\r\n" + std::to_string(minimumTicks) + "\r\n" + " = " +
           std::to_string(roundHalfEven(g / encClockMhz)) + " µs" + "\r\n" + " = " +
           ffFixed(1000.0f * encClockMhz / g, 15, 1) + " kHz";
}

// Computes a Tukey-weighted DFT of the first N samples at k = codeLength - 1, codeLength and
// codeLength + 1 cycles over N. Each bar is the magnitude divided by 4, rounded half to even. An N
// of 0 or less gives three zeros.
std::array<int, 3> CodeSpectrum(const VorkanDebugData& d, int32_t codeLength, int32_t codeStep) {
    const int64_t n = int64_t{codeLength} * codeStep;
    const int64_t samples = std::clamp<int64_t>(n, 0, DebugSensorSlots);
    std::array<int, 3> heights{};
    if (n <= 0) return heights;
    for (int b = 0; b < 3; ++b) {
        const double k = codeLength - 1 + b;
        double sine = 0, cosine = 0;
        for (int64_t j = 1; j <= samples; ++j) {
            const auto at = static_cast<std::size_t>(j - 1);
            const double angle =
                2 * std::numbers::pi * k * static_cast<double>(j - 1) / static_cast<double>(n);
            const double weighted = static_cast<double>(d.Vorkandbg_MIS[at]) * d.TukeyWindowData[at];
            sine += std::sin(angle) * weighted;
            cosine += std::cos(angle) * weighted;
        }
        heights[static_cast<std::size_t>(b)] =
            static_cast<int>(roundHalfEven(std::sqrt(sine * sine + cosine * cosine) / 4.0));
    }
    return heights;
}

Rgb TiltColour(double tilt) {
    const double size = std::fabs(tilt);
    if (size < 10) return TiltGood;
    if (size < 20) return TiltHigh;
    return Colours::LightRed;
}

// Each fault bank is selected, checked by reading the select back, then read in full. A failure on
// the second bank discards the first bank's text too.
HardFaultDump ReadHardFault(Session& s) {
    HardFaultDump dump;
    for (const uint8_t bank : {DebugBanks::FaultFirst, DebugBanks::FaultSecond}) {
        if (!WriteRegister(s, Registers::BankSelect, bank) || !ReadRegisters(s, Registers::BankSelect, 1))
            return {HardFaultDump::Outcome::Failed, {}};
        if (s.RxBank[0] != bank) return {HardFaultDump::Outcome::NotSelectable, {}};
        if (!ReadRegisters(s, 0, 64)) return {HardFaultDump::Outcome::Failed, {}};
        dump.text += "Page " + std::to_string(bank) + "\r\n";
        // The 64 bytes become 16 lines of four two-digit hex bytes, written without separators.
        for (std::size_t line = 0; line < 16; ++line) {
            for (std::size_t i = 0; i < 4; ++i)
                dump.text += hexText(s.RxBank[4 * line + i], 2);
            dump.text += "\r\n";
        }
    }
    dump.outcome = HardFaultDump::Outcome::Dumped;
    return dump;
}
