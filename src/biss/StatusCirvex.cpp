/*
 * Reads the Cirvex status registers for the BBM 1 multiturn variant (type 4) and the BBM 4 variant
 * (type 5), stores the decoded values in the session and fills the status page through
 * StatusDisplay. Each section reads in a fixed order and returns false at the first failed read.
 * Panel colours come from the constant SeverityRule and BitRule tables, applied by
 * applySeverityRules and applyBitRules. The BBM 1 section ORs each status word into a
 * CirvexStatusLatch, so its panels follow the latched bits until goodTick clears them.
 */
#include "biss/StatusRegisters.h"
#include "biss/StatusSections.h"
#include "model/FamilyFormulas.h"

#include <cmath>

using namespace StatusRegisters;
using namespace Colours;

namespace {

// Returns a mask with only bit n set. n must be below 32.
constexpr uint32_t bit(unsigned n) {
    return 1u << n;
}

// BBM 1: bits 7, 6 and 3 name a condition, bits 9 and 8 give its severity (error, warning).
constexpr SeverityRule Bbm1Panels[] = {
    {"pnlOAcceleration", bit(13), 0, 0},
    {"pnlOSafety", bit(12), 0, 0},
    {"pnlOError", bit(9), 0, 0},
    {"pnlOWarning", 0, bit(8), 0},
    {"pnlOSignalHigh", bit(9) | bit(7), bit(8) | bit(7), 0},
    {"pnlOSignalLow", bit(9) | bit(6), bit(8) | bit(6), 0},
    {"pnlOTemperature", 0, bit(5), 0},
    {"pnlOSpeed", 0, bit(4), 0},
    {"pnlOmultiturn", bit(9) | bit(3), bit(8) | bit(3), 0},
};

// The BBM 1 multiturn status byte; bit 7 is not shown.
constexpr BitRule Bbm1MultiturnRules[] = {
    {6, "pnlObbmCOMM_WNG", Orange, WhenClear::Gray, nullptr},
    {5, "pnlObbmPOS_WNG", Orange, WhenClear::Gray, nullptr},
    {4, "pnlObbmSPEED_ERR", Orange, WhenClear::Gray, nullptr},
    {3, "pnlObbmBAT_WNG", Orange, WhenClear::Gray, nullptr},
    {2, "pnlObbmBAT_ERR", Red, WhenClear::Gray, nullptr},
    {1, "pnlObbmPOS_ERR", Red, WhenClear::Gray, nullptr},
    {0, "pnlObbmCOMM_ERR", Red, WhenClear::Gray, nullptr},
};

// The PVL status bytes of the BBM 1 multiturn, named from bit 7 down.
constexpr const char* PvlStatusNames[8] = {
    "Preset / Reboot / Sleep, ", "Power down reset, ", "Battery warning, ",     "Battery error, ",
    "Position error, ",          "Counter error, ",    "Configuration error, ", "Startup error, "};
constexpr const char* PvlExtendedNames[8] = {
    "Sleep state, ", "NoMagnet state, ",         "Active state, ", "PowerOn state, ",
    "unused, ",      "NoMagnet state latched, ", "Magnet error, ", "Amplitude error, "};

// Writes the byte to the label in hex and binary, and builds a hint from the name of every set
// bit, highest bit first. Example: 0x30 with PvlStatusNames sets bits 5 and 4, giving the hint
// "Battery warning, Battery error, " with the trailing separator kept.
void showPvlByte(const char* label, const char* name, uint8_t value, const char* const (&bitNames)[8],
                 StatusDisplay& out) {
    out.texts.set(label, std::string(name) + ": " + hexWord(value, 2) + "  0b" + binaryText(value, 8));
    std::string hint;
    for (unsigned i = 0; i < 8; ++i)
        if (value & (0x80u >> i)) hint += bitNames[i];
    out.hints.set(label, hint);
}

// BBM 4, low 16 bits of the status word and the frame's own flags.
constexpr SeverityRule Bbm4Panels[] = {
    {"pnlOmultiturn", bit(9), bit(15), bit(11)},
    {"pnlOTemperature", 0, bit(14), 0},
    {"pnlOSignalLow", bit(6), bit(13), 0},
    {"pnlOSignalHigh", bit(5), bit(12), 0},
    {"pnlOSpeed", 0, bit(10), 0},
    {"pnlOAcceleration", bit(8), 0, 0},
    {"pnlOSystem", bit(4), 0, 0},
    {"pnlOinternalComm", bit(1), 0, 0},
    {"pnlOError", bit(FrameErrorBit), 0, 0},
    {"pnlOWarning", 0, bit(FrameWarningBit), 0},
};

// These rows only write log lines and have no panel, because Bbm4Panels does the colouring. Bits
// 7, 3, 2 and 0 have no line.
constexpr BitRule Bbm4LogLines[] = {
    {15, nullptr, {}, WhenClear::Unchanged, "W: Multiturn b15"},
    {14, nullptr, {}, WhenClear::Unchanged, "W: Temperature"},
    {13, nullptr, {}, WhenClear::Unchanged, "W: Signal Low"},
    {12, nullptr, {}, WhenClear::Unchanged, "W: Signal High"},
    {11, nullptr, {}, WhenClear::Unchanged, "W: Multiturn b11"},
    {10, nullptr, {}, WhenClear::Unchanged, "W: High speed"},
    {9, nullptr, {}, WhenClear::Unchanged, "E: Multiturn"},
    {8, nullptr, {}, WhenClear::Unchanged, "E: Acceleration"},
    {6, nullptr, {}, WhenClear::Unchanged, "E: Signal Lost"},
    {5, nullptr, {}, WhenClear::Unchanged, "E: Signal High"},
    {4, nullptr, {}, WhenClear::Unchanged, "E: System"},
    {1, nullptr, {}, WhenClear::Unchanged, "E: Internal comm"},
};

// Bits 6, 5 and 2 of the BBM 4 multiturn byte have no panel.
constexpr BitRule Bbm4MultiturnRules[] = {
    {7, "pnlOBBM4battLow", Orange, WhenClear::Gray, nullptr},
    {4, "pnlOBBM4battErr", Red, WhenClear::Gray, nullptr},
    {3, "pnlOBBM4systemMTerr", Red, WhenClear::Gray, nullptr},
    {1, "pnlOBBM4mtInvalid", Red, WhenClear::Gray, nullptr},
    {0, "pnlOBBM4overspeed", Red, WhenClear::Gray, nullptr},
};

// Computes the gap into s.AirGap from the session's values and shows it with the ring magnet size.
// The BBM 4 section scales SignalLevel before calling this, as its formula expects.
void showAirGap(Session& s, StatusDisplay& out) {
    CirvexAirGap(s);
    out.texts.set("lblCirvexAirGap", cirvexAirGapText(s.AirGap, s.Signature.RingMagnetSize));
}

} // namespace

// Example: 123456 gives log10 ≈ 5.09, so d ≈ 3.09, which rounds to 3 for a step of 1000. Then
// 123.456 rounds to 123, and 123000 is formatted.
std::string cirvexBbm4LevelText(int64_t signalLevel) {
    // Two significant figures are all the level is good for: round to a power of ten two below
    // the level's magnitude, never finer than hundreds.
    double d = signalLevel > 0 ? std::log10(static_cast<double>(signalLevel)) - 2 : 2;
    // A level of 0 or below skips log10, which is undefined there, and uses step 100. Example:
    // 5000 gives d ≈ 1.70, which is raised to 2 for a step of 100, so the level stays 5000.
    if (d < 2) d = 2;
    const double step = std::pow(10.0, static_cast<double>(roundHalfEven(d)));
    const double rounded = static_cast<double>(roundHalfEven(static_cast<double>(signalLevel) / step)) * step;
    return ffNumber(rounded, 10, 0);
}

// Reads the status word, temperature, velocity, signal level and multiturn byte in that order,
// storing StatusWord, VelocityRaw, Velocity and SignalLevel in the session. The PVL bytes are read
// only while their group is visible.
bool CirvexStatusSection(Session& s, const StatusOptions& options, CirvexStatusLatch& latch,
                         StatusDisplay& out) {
    if (!ReadRegisters(s, 0x4A, 2)) return false;
    s.StatusWord = u16(s, 0);
    out.texts.set("pnlCirvexStatus", hexWord(s.StatusWord, 4));

    if (!ReadRegisters(s, 0x4C, 2)) return false;
    // The register counts tenths of a degree, so a raw 253 shows 25.3 °C.
    out.texts.set("pnlCirvexTemp", ffNumber(s16(s, 0) / 10.0, 4, 1) + " °C");

    if (!ReadRegisters(s, 0x4E, 2)) return false;
    s.VelocityRaw = s16(s, 0);
    // The raw value is in tenths of Hz, so -125 gives -12.5 Hz.
    s.Velocity = s.VelocityRaw / 10.0;
    out.texts.set("pnlCirvexVelocity", ffNumber(s.Velocity, 4, 1) + " Hz");

    if (!ReadRegisters(s, 0x51, 2)) return false;
    s.SignalLevel = u16(s, 0);
    out.texts.set("pnlCirvexSignalLvl", std::to_string(s.SignalLevel));

    if (!ReadRegisters(s, 0x53, 1)) return false;
    const uint8_t multiturn = s.RxBank[0];
    out.texts.set("pnlCirvexBBMstatus", hexWord(multiturn, 2));

    showAirGap(s, out);

    // The word is ORed in before colouring, so a bit seen on any tick since goodTick last cleared
    // the latch keeps its panel coloured.
    latch.Encoder_Status_delay |= static_cast<uint16_t>(s.StatusWord);
    // Example: a latched 0x0280 (bits 9 and 7) turns pnlOError and pnlOSignalHigh red. A latched
    // 0x0180 turns pnlOWarning and pnlOSignalHigh orange and leaves pnlOError gray.
    applySeverityRules(Bbm1Panels, latch.Encoder_Status_delay, out);
    // The multiturn byte is used live, not latched, and logging is passed as false, so this
    // section writes no log lines.
    applyBitRules(Bbm1MultiturnRules, multiturn, false, out);

    if (options.pvlGroupVisible) {
        if (!ReadRegisters(s, 0x54, 2)) return false;
        showPvlByte("lblCirvex1BBM_PVL_status", "sta", s.RxBank[0], PvlStatusNames, out);
        showPvlByte("lblCirvex1BBM_PVL_status_ext", "ext", s.RxBank[1], PvlExtendedNames, out);
    }
    return true;
}

// Reads the status word, live or persistent, then one 10-byte block of temperature, level and
// velocity, then the multiturn byte and the battery voltage. The status panels also follow the
// position frame's own error and warning flags.
bool CirvexBbm4StatusSection(Session& s, const StatusOptions& options, StatusDisplay& out) {
    if (!readStatusWord(s, 0x4A, 0x58, 4, options.showPersistentStatus, s.StatusWord)) return false;
    out.texts.set("pnlCirvexStatus", hexWord(s.StatusWord, 8));

    if (!ReadRegisters(s, 0x4E, 10)) return false;
    s.StatusTemperature = s16(s, 0);
    // The block is big-endian: temperature at byte 0 (2 bytes), level at byte 2 (4 bytes),
    // velocity at byte 6 (4 bytes).
    s.SignalLevel = u32(s, 2);
    s.VelocityRaw = s32(s, 6);
    s.Velocity = s.VelocityRaw / 10.0;
    out.texts.set("pnlCirvexTemp", std::to_string(s.StatusTemperature) + " °C");
    out.texts.set("pnlCirvexVelocity", ffNumber(s.Velocity, 4, 1) + " rpm");
    // The level text is built from the full value, before the shift below scales it down.
    out.texts.set("pnlCirvexSignalLvl", cirvexBbm4LevelText(s.SignalLevel));
    // The air-gap formula of BBM 4 expects the level in units of 4096.
    s.SignalLevel >>= 12;

    showAirGap(s, out);

    // Keeps the low 16 status bits and puts the frame flags at bits 16 and 17, so the tables can
    // test them like status bits.
    const uint32_t flags = withFrameFlags(s.StatusWord, s.Position.ErrBit, s.Position.WarnBit);
    applySeverityRules(Bbm4Panels, flags, out);
    // These rows have no panel, so this call only adds log lines, and only when logging is on.
    applyBitRules(Bbm4LogLines, flags, options.logEncoderErrors, out);

    if (!ReadRegisters(s, 0x5D, 3)) return false;
    const uint8_t multiturn = s.RxBank[0];
    out.texts.set("pnlCirvexBBMstatus", hexWord(multiturn, 2));
    applyBitRules(Bbm4MultiturnRules, multiturn, false, out);
    // Bytes 1 and 2 of the 3-byte read hold the battery voltage in mV.
    out.texts.set("lblCirvexBattVolt", "Battery: " + std::to_string(u16(s, 1)) + " mV");
    return true;
}
