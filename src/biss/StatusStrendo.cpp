/*
 * Reads the Strendo status word, temperature and velocity, stores them in the session, and colours
 * the status panels from StrendoRules, adding log lines when logging is on. The velocity's unit
 * depends on the part number, so showVelocity runs only after the raw value has been read.
 */
#include "biss/StatusRegisters.h"
#include "biss/StatusSections.h"

using namespace StatusRegisters;
using namespace Colours;

namespace {

// Each row grays its panel when its bit is clear. Bits 15, 12, 10, 9, 5, 3, 2 and 0 are not shown.
constexpr BitRule StrendoRules[] = {
    {14, "pnlStrendoTemp", Orange, WhenClear::Gray, "W: Temperature"},
    {13, "pnlStrendoSignalW", Orange, WhenClear::Gray, "W: Signals Distorted"},
    {11, "pnlStrendoAbsSignalLowW", Orange, WhenClear::Gray, "W: Abs Signal Low"},
    {8, "pnlStrendoSignalsMismatch", Red, WhenClear::Gray, "E: Sensors Mismatch"},
    {7, "pnlStrendoAbsSignalLowE", Red, WhenClear::Gray, "E: Abs Signal Low"},
    {6, "pnlStrendoSignalE", Red, WhenClear::Gray, "E: Signals Distorted"},
    {4, "pnlStrendoSysErr", Red, WhenClear::Gray, "E: System"},
    {1, "pnlStrendoNonInit", Red, WhenClear::Gray, "E: Position Uninitialized"},
};

// The velocity register's unit follows the third character of the part number: linear encoders
// count mm/s, rotary ones tenths or hundredths of rpm. Other part numbers leave the panel as it is.
void showVelocity(Session& s, StatusDisplay& out) {
    const std::string& pn = s.Signature.PartNumber;
    // A part number shorter than three characters falls to the default case and leaves the panel
    // unchanged.
    const char kind = pn.size() > 2 ? pn[2] : '\0';
    std::string text;
    switch (kind) {
    case 'L':
        s.Velocity = s.VelocityRaw;
        text = ffNumber(s.Velocity, 4, 0) + " mm/s";
        break;
    case 'R':
        // Example: a raw 1234 gives 123.4 rpm.
        s.Velocity = s.VelocityRaw / 10.0;
        text = ffNumber(s.Velocity, 4, 1) + " rpm";
        break;
    case 'F':
        // Example: a raw 1234 gives 12.34 rpm.
        s.Velocity = s.VelocityRaw / 100.0;
        text = ffNumber(s.Velocity, 4, 2) + " rpm";
        break;
    default:
        // Returns before s.Velocity is assigned, so it keeps its earlier value.
        return;
    }
    out.texts.set("pnlStrendoVelocity", text);
}

} // namespace

bool StrendoStatusSection(Session& s, const StatusOptions& options, StatusDisplay& out) {
    if (!readStatusWord(s, 0x4A, 0x58, 4, options.showPersistentStatus, s.StatusWord)) return false;
    out.texts.set("pnlStrendoStatus", hexWord(s.StatusWord, 8));
    // Strendo reads no signal level, so the level is zeroed to leave no earlier value in the
    // session.
    s.SignalLevel = 0;

    if (!ReadRegisters(s, 0x4E, 2)) return false;
    s.StatusTemperature = s16(s, 0);
    // The 4-byte velocity is read at 0x54, separately from the temperature at 0x4E.
    if (!ReadRegisters(s, 0x54, 4)) return false;
    s.VelocityRaw = s32(s, 0);
    out.texts.set("pnlStrendoTemperature", std::to_string(s.StatusTemperature) + " °C");

    showVelocity(s, out);
    // The whole 32-bit word is tested, but only the bits listed in the table have any effect.
    applyBitRules(StrendoRules, s.StatusWord, options.logEncoderErrors, out);
    return true;
}
