#include "biss/StatusRegisters.h"
#include "biss/StatusSections.h"

#include <array>

using namespace StatusRegisters;
using namespace Colours;

namespace {

// Vorkan-2: every panel follows its bit; Error and Warning follow bits 9 and 8 of the status word,
// not the frame's flags. Bits 7 and 2 are not shown.
constexpr BitRule Vorkan2Rules[] = {
    {15, "pnlMultiturnErr", LightRed, WhenClear::Gray, nullptr},
    {14, "pnlClipADC", Red, WhenClear::Gray, "E: Clipping"},
    {13, "pnlAmplitudaHi", Orange, WhenClear::Gray, "W: Signal High"},
    {12, "pnlAsicReset", Red, WhenClear::Gray, "E: Sensor Reset"},
    {11, "pnlSyncErr", Red, WhenClear::Gray, "E: Sync error"},
    {10, "pnlNoOffsetTable", Red, WhenClear::Gray, nullptr},
    {9, "pnlAError", Red, WhenClear::Gray, nullptr},
    {8, "pnlAWarning", Orange, WhenClear::Gray, nullptr},
    {6, "pnlAmplitudaWarn", Orange, WhenClear::Gray, "W: Signal low"},
    {5, "pnlAmplitudaErr", Red, WhenClear::Gray, "E: Signal lost"},
    {4, "pnlTemperaturaAsic", Orange, WhenClear::Gray, "W: Temperature"},
    {3, "pnlVref_out_of_range", Red, WhenClear::Gray, "E: Vref out of range"},
    {1, "pnlInvalidPNcode", Red, WhenClear::Gray, "E: Invalid decoding"},
    {0, "pnlSkokPozicije", Red, WhenClear::Gray, "E: Acceleration error"},
};

constexpr BitRule FrameFlagRules[] = {
    {FrameErrorBit, "pnlAError", Red, WhenClear::Gray, nullptr},
    {FrameWarningBit, "pnlAWarning", Orange, WhenClear::Gray, nullptr},
};

// Vorkan-4, low 16 bits. Speed and pattern panels carry a warning and an error row each; the error
// row comes later and wins, and neither resets the panel, which starts gray every run.
constexpr BitRule Vorkan4Rules[] = {
    {10, "pnlSkokPozicije", Orange, WhenClear::Unchanged, "W: High Speed"},
    {14, "pnlTemperaturaAsic", Orange, WhenClear::Gray, "W: Temperature"},
    {13, "pnlAmplitudaWarn", Orange, WhenClear::Gray, "W: Signal Low"},
    {12, "pnlAmplitudaHi", Orange, WhenClear::Gray, "W: Signal High"},
    {11, "pnlInvalidPNcode", Orange, WhenClear::Unchanged, "W: Mag Pattern"},
    {9, "pnlMultiturnErr", LightRed, WhenClear::Gray, "E: Multiturn"},
    {8, "pnlSkokPozicije", Red, WhenClear::Unchanged, "E: Acceleration"},
    {7, "pnlInvalidPNcode", Red, WhenClear::Unchanged, "E: Mag Pattern"},
    {6, "pnlAmplitudaErr", Red, WhenClear::Gray, "E: Signal Lost"},
    {5, "pnlClipADC", Red, WhenClear::Gray, "E: Clipping"},
    {4, "pnlSyncErr", Red, WhenClear::Gray, "E: System"},
    {3, "pnlVref_out_of_range", Red, WhenClear::Gray, "E: Power Supply"},
    {2, "pnlNoOffsetTable", Red, WhenClear::Gray, "E: FactoryData"},
    FrameFlagRules[0],
    FrameFlagRules[1],
};

// The two-channel encoders: one row per bit, a panel and a log line for each channel.
struct TwoChannelRow {
    unsigned bit;
    const char* panel[2];
    Rgb colour;
    WhenClear whenClear;
    const char* logLine[2];
};

constexpr TwoChannelRow TwoChannelRows[] = {
    {14,
     {"pnlNoOffsetTable", "pnlPosDiffWE2"},
     Orange,
     WhenClear::Unchanged,
     {"W1: Position Diff", "W2: Position Diff"}},
    {13,
     {"pnlAmplitudaWarn", "pnlAmplitudaWarn2"},
     Orange,
     WhenClear::Gray,
     {"W1: Signal Low", "W2: Signal Low"}},
    {12,
     {"pnlAmplitudaHi", "pnlAmplitudaHi2"},
     Orange,
     WhenClear::Gray,
     {"W1: Signal High", "W2: Signal High"}},
    {11, {"pnlSyncErr", "pnlAccuracyW2"}, Orange, WhenClear::Gray, {"W1: Accuracy", "W2: Accuracy"}},
    {10,
     {"pnlSkokPozicije", "pnlSkokPozicije2"},
     Orange,
     WhenClear::Unchanged,
     {"W1: High Speed", "W2: High Speed"}},
    {9, {"pnlMultiturnErr", "pnlMultiturnErr2"}, Orange, WhenClear::Gray, {"W1: Multiturn", "W2: Multiturn"}},
    {8,
     {"pnlSkokPozicije", "pnlSkokPozicije2"},
     Red,
     WhenClear::Unchanged,
     {"E1: Acceleration", "E2: Acceleration"}},
    {7,
     {"pnlInvalidPNcode", "pnlInvalidPNcode2"},
     Red,
     WhenClear::Gray,
     {"E1: Mag Pattern", "E2: Mag Pattern"}},
    {6,
     {"pnlAmplitudaErr", "pnlAmplitudaErr2"},
     Red,
     WhenClear::Gray,
     {"E1: Signal Lost", "E2: Signal Lost"}},
    {5, {"pnlClipADC", "pnlClipADC2"}, Red, WhenClear::Gray, {"E1: Clipping", "E2: Clipping"}},
    {4, {"pnlAsicReset", "pnlSystemE2"}, Red, WhenClear::Gray, {"E1: System", "E2: System"}},
    {3,
     {"pnlVref_out_of_range", "pnlVref_out_of_range2"},
     Red,
     WhenClear::Gray,
     {"E1: Power Supply", "E2: Power Supply"}},
    {2,
     {"pnlNoOffsetTable", "pnlPosDiffWE2"},
     Red,
     WhenClear::Unchanged,
     {"E1: Position Diff", "E2: Position Diff"}},
    {1,
     {"pnlTemperaturaAsic", "pnlTemperaturaAsic2"},
     Red,
     WhenClear::Gray,
     {"E1: Temperature", "E2: Temperature"}},
};

void applyChannel(unsigned channel, uint32_t flags, bool logging, StatusDisplay& out) {
    std::array<BitRule, std::size(TwoChannelRows)> rules{};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TwoChannelRow& row = TwoChannelRows[i];
        rules[i] = {row.bit, row.panel[channel], row.colour, row.whenClear, row.logLine[channel]};
    }
    applyBitRules(rules, flags, logging, out);
}

// The two-channel page shows the second column and names three first-column panels after what
// they mean on these encoders.
void showTwoChannels(const Session& s, bool logging, StatusDisplay& out) {
    out.widths.set("gbEncoderStatus", 280);
    out.texts.set("pnlNoOffsetTable", "Pos Diff");
    out.texts.set("pnlSyncErr", "Accuracy");
    out.texts.set("pnlAsicReset", "System Err");
    setGray({"pnlSkokPozicije", "pnlSkokPozicije2", "pnlNoOffsetTable", "pnlPosDiffWE2"}, out);
    applyChannel(0, s.StatusWord, logging, out);
    applyBitRules(FrameFlagRules, withFrameFlags(0, s.Position.ErrBit, s.Position.WarnBit), logging, out);
    applyChannel(1, s.StatusWord2, logging, out);
}

// The registers of each type, in the order they are read; the values go to the session.
struct VorkanReading {
    int16_t temperature = 0;
    int32_t positionDifference = 0; // counts, two-channel types only
};

// Vorkan-2 and Vorkan-4 read their status word, then one block: temperature, signal level and
// velocity. Vorkan-4's level is unsigned 32 bits and kept so: a level with the top bit set stays a
// large level instead of turning negative.
struct SingleChannelLayout {
    uint8_t status, persistentStatus, statusBytes;
    uint8_t block, blockBytes;
    unsigned levelBytes, velocityAt, velocityBytes;
    double velocityDivisor; // the register counts rpm (Vorkan-2) or tenths of rpm
};
constexpr SingleChannelLayout Vorkan2Layout{0x4A, 0x2C, 2, 0x4C, 7, 2, 4, 2, 1.0};
constexpr SingleChannelLayout Vorkan4Layout{0x4A, 0x58, 4, 0x4E, 10, 4, 6, 4, 10.0};

bool readSingleChannel(Session& s, const SingleChannelLayout& l, bool persistent, VorkanReading& r) {
    if (!readStatusWord(s, l.status, l.persistentStatus, l.statusBytes, persistent, s.StatusWord))
        return false;
    if (!ReadRegisters(s, l.block, l.blockBytes)) return false;
    r.temperature = s16(s, 0);
    s.SignalLevel = RxBankValue(s, 2, l.levelBytes);
    s.VelocityRaw = l.velocityBytes == 2 ? s16(s, l.velocityAt) : s32(s, l.velocityAt);
    s.Velocity = s.VelocityRaw / l.velocityDivisor;
    return true;
}

bool readTwoChannels(Session& s, bool persistent, VorkanReading& r) {
    if (!ReadRegisters(s, 0x4E, 10)) return false;
    r.temperature = s16(s, 0);
    s.SignalLevel = u16(s, 2);
    s.VelocityRaw = s32(s, 4);
    s.Velocity = s.VelocityRaw / 10.0;
    if (!ReadRegisters(s, 0x5E, 4)) return false;
    r.positionDifference = s32(s, 0);
    if (!readStatusWord(s, 0x4A, 0x58, 2, persistent, s.StatusWord)) return false;
    if (!readStatusWord(s, 0x62, 0x64, 2, persistent, s.StatusWord2)) return false;
    if (!ReadRegisters(s, 0x66, 2)) return false;
    s.SignalLevel2 = u16(s, 0);
    return true;
}

} // namespace

bool VorkanStatusSection(Session& s, const StatusOptions& options, InstallationChart& chart,
                         StatusDisplay& out) {
    const EncoderType type = s.encoderType;
    const bool vorkan2 = type == EncoderTypes::Vorkan2Old || type == EncoderTypes::Vorkan2;
    const bool vorkan4 = type == EncoderTypes::Vorkan4;
    const bool twoChannels = type == EncoderTypes::VorkanHighAccuracy || type == EncoderTypes::VorkanFs;
    // Another family has no Vorkan registers to read; its page is not shown.
    if (!vorkan2 && !vorkan4 && !twoChannels) return true;

    for (const char* panel : {"pnlVorkanstatus", "pnlVorkantemp", "pnlVorkansignalLvl", "pnlVorkanvelocity"})
        out.texts.set(panel, "");

    VorkanReading r;
    const bool persistent = options.showPersistentStatus;
    const bool read = vorkan2   ? readSingleChannel(s, Vorkan2Layout, persistent, r)
                      : vorkan4 ? readSingleChannel(s, Vorkan4Layout, persistent, r)
                                : readTwoChannels(s, persistent, r);
    if (!read) return false;

    if (twoChannels) {
        out.texts.set("pnlVorkanstatus", hexWord(s.StatusWord, 4) + "  " + hexWord(s.StatusWord2, 4));
        out.texts.set("pnlVorkanPosDiff",
                      ffFixed(r.positionDifference * s.Position.Resolution_unit, 5, 2) + "°");
    } else {
        out.texts.set("pnlVorkanstatus", hexWord(s.StatusWord, vorkan2 ? 4 : 8));
    }
    out.texts.set("pnlVorkantemp", std::to_string(r.temperature));

    // Only type 12 shows its second channel's level and gap.
    const bool secondLevel = type == EncoderTypes::VorkanHighAccuracy;
    out.texts.set("pnlVorkansignalLvl",
                  std::to_string(s.SignalLevel) + (secondLevel ? "  " + std::to_string(s.SignalLevel2) : ""));
    VorkanAirGap(s);
    out.texts.set("lblVorkanairGap", vorkanAirGapText(s));
    out.texts.set("pnlVorkanvelocity", ffNumber(s.Velocity, 4, 1));

    const bool logging = options.logEncoderErrors;
    if (vorkan2) {
        applyBitRules(Vorkan2Rules, s.StatusWord, logging, out);
    } else if (vorkan4) {
        setGray({"pnlInvalidPNcode", "pnlSkokPozicije"}, out);
        applyBitRules(Vorkan4Rules, withFrameFlags(s.StatusWord, s.Position.ErrBit, s.Position.WarnBit),
                      logging, out);
    } else {
        showTwoChannels(s, logging, out);
    }

    chart.addFrame(s, options.TestStOld);
    return true;
}
