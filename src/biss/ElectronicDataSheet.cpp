/*
 * Reads an encoder's electronic data sheet over register access: the common bank first, then the
 * profile bank whose number the common bank holds. The values the program needs are stored in the
 * Session. ReadEds is the silent path and stops at the first read error or bad checksum, recording
 * LastError. ReadEdsForDisplay first resets the session's values, logs read failures, keeps values
 * despite bad checksums, and formats both parts as text lines.
 */
#include "biss/ElectronicDataSheet.h"

#include "biss/Identification.h"
#include "biss/PositionSettings.h"
#include "biss/RegisterAccess.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <span>

namespace {

// No 8-bit bank number can equal this, so a bank that was never read cannot be mistaken for a real
// one.
constexpr uint16_t UnknownBank = 0xFFFF;

// Byte offsets of the two parts that the program uses.
namespace Common {
constexpr std::size_t UserBankFirst = 2;
constexpr std::size_t UserBankLast = 3;
constexpr std::size_t ProfileBank = 20;
constexpr std::size_t Ch1DataLength = 21;
} // namespace Common
namespace Profile {
constexpr std::size_t MultiturnLength = 10;
constexpr std::size_t CoarseLength = 12;
constexpr std::size_t FineLength = 14;
constexpr std::size_t PeriodsPerRev = 20;
constexpr std::size_t Interpolation = 24;
} // namespace Profile

uint32_t value(const TBiSS_bank& bank, std::size_t first, std::size_t count) {
    // Bytes are taken as big-endian: 0x01 then 0x2C give 300.
    return BigEndianValue(std::span<const uint8_t>(bank).subspan(first, count));
}

std::string num(uint64_t v) {
    return std::to_string(v);
}
std::string fraction(double v) {
    return ffNumber(v, 15, 2);
}
// CRC polynomials are stored without their always-set lowest bit.
std::string crcPoly(uint64_t stored) {
    // For example, a stored 0x21 is shown as 0x43.
    return "0x" + hexText(stored * 2 + 1, 2);
}

std::string joinLines(const std::vector<std::string>& lines, bool endLast) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // CRLF separates the lines; with endLast the text also ends with one, so {"a","b"} gives
        // "a\r\nb" or "a\r\nb\r\n".
        if (endLast || i + 1 < lines.size()) text += "\r\n";
    }
    return text;
}

unsigned singleturnLength(const TBiSS_bank& profile) {
    // Coarse and fine bits added together: 12 and 14 give 26.
    return unsigned{profile[Profile::CoarseLength]} + profile[Profile::FineLength];
}

void takeCommonValues(Session& s, const TBiSS_bank& common) {
    s.ProfileBank = common[Common::ProfileBank];
    s.Ch1DataLength = common[Common::Ch1DataLength];
    s.UserBankFirst = common[Common::UserBankFirst];
    s.UserBankLast = common[Common::UserBankLast];
}

// Returns false so that callers can return its result directly.
bool fail(Session& s, std::string text) {
    s.LastError = std::move(text);
    return false;
}

// One part of the data sheet for the silent reader: select its bank, read it, check its sum. The
// texts name the part ("Common", "Profile"; the checksum text spells the common part in lower case).
bool readCheckedPart(Session& s, uint16_t bank, const std::string& part, const std::string& checksumName,
                     bool& valid, TBiSS_bank& content) {
    if (!WriteRegister(s, Registers::BankSelect, static_cast<uint8_t>(bank)))
        return fail(s, "Error writing bank select register to EDS " + part + ": " + num(bank));
    if (!ReadRegisters(s, 0x00, 64)) return fail(s, "Error reading EDS " + part + " bank.");
    // The bank is copied out because the next register read replaces s.RxBank.
    content = s.RxBank;
    valid = BankChecksumOk(content);
    // The checksum note is appended, so any message already in LastError stays in front of it.
    if (!valid) s.LastError += "; EDS " + checksumName + " Checksum failed";
    return valid;
}

// One part of the data sheet for display: its bank as read, or nothing when the read failed, which goes
// to the log.
std::optional<TBiSS_bank> readShownPart(Session& s, uint16_t bank, EdsDisplay& shown) {
    if (ReadBankRegisters(s, static_cast<uint8_t>(bank), 0x00, 64)) return s.RxBank;
    // The read's own error text goes into the display log instead of ending the display.
    shown.logLines.push_back("Error (" + s.LastError + ")");
    return std::nullopt;
}

} // namespace

std::vector<std::string> EdsCommonLines(const TBiSS_bank& c) {
    std::vector<std::string> lines;
    lines.push_back("EDS ver: " + num(c[0]));
    lines.push_back("EDS length: " + num(c[1]) + " banks");
    lines.push_back("Bank user start: " + num(c[2]));
    lines.push_back("Bank user end: " + num(c[3]));
    lines.push_back("Max CLK freq: " +
                    (c[4] == 0 ? std::string("UNKNOWN") : fraction(1000.0 / c[4]) + " MHz"));
    // These bytes count quarter microseconds: 80 shows as 20 µs.
    lines.push_back("Min Timeout: " + fraction(c[5] * 0.25) + " µs");
    lines.push_back("Max Timeout: " + fraction(c[6] * 0.25) + " µs");
    // The S timeouts count steps of 0.025 µs and are listed only when non-zero.
    if (c[7] != 0) lines.push_back("Min Timeout S: " + fraction(c[7] * 0.025) + " µs");
    if (c[8] != 0) lines.push_back("Max Timeout S: " + fraction(c[8] * 0.025) + " µs");
    if (c[9] != 0) lines.push_back("TCLK_MIN: " + num(c[9]));
    if (c[10] != 0) lines.push_back("TCLK_MAX: " + num(c[10]));
    lines.push_back("Min cycle time: " + fraction(c[11] * 0.25) + " µs");
    lines.push_back("Max proces time SCD: " + fraction(c[12] * 0.25) + " µs");
    lines.push_back("Max proces time #clk: " + num(c[13]));
    lines.push_back("Max On Delay: " + num(value(c, 14, 2)) + " ms");
    lines.push_back("Data channels: " + num(c[16]));
    lines.push_back("EDS slaves validity: " + num(c[17]));
    lines.push_back("EDS slave ID: " + num(c[18]));
    lines.push_back("Ch 1 EDS bank addr: " + num(c[20]));
    lines.push_back("Ch 1 data length: " + num(c[21]) + " bits");
    lines.push_back("Ch 1 data format: " + num(c[22]));
    lines.push_back("Ch 1 CRC poly: " + crcPoly(c[23]));
    lines.push_back("BC_OFF: " + num(c[52]));
    return lines;
}

std::vector<std::string> EdsProfileLines(const TBiSS_bank& p) {
    // Accuracy values are stored doubled: a stored 100 shows as 50 counts.
    const auto counts = [&](std::size_t at) { return num(value(p, at, 2) / 2) + " counts"; };
    const auto kelvinToCelsius = [&](std::size_t at) {
        // The signed cast lets values below 273 go negative instead of wrapping: 233 shows as -40
        // °C.
        return std::to_string(static_cast<int64_t>(value(p, at, 2)) - 273) + " °C";
    };
    std::vector<std::string> lines;
    lines.push_back("BP3 ver: " + num(p[0]));
    lines.push_back("Profile length: " + num(p[1]) + " banks");
    lines.push_back("Profile identification: 0x" + hexText(p[2], 2) + hexText(p[3], 2));
    lines.push_back("SCD nError bit: " + num(p[4]));
    lines.push_back("SCD nWarning bit: " + num(p[5]));
    lines.push_back("Max power-on delay: " + num(p[6]) + " ms");
    lines.push_back("Encoder type: " + num(p[8]));
    lines.push_back("Position value: " + num(p[9]));
    lines.push_back("Multiturn data length: " + num(p[10]) + " bits");
    lines.push_back("Multiturn data format: " + num(p[11]));
    lines.push_back("Coarse data length: " + num(p[12]) + " bits");
    lines.push_back("Coarse data format: " + num(p[13]));
    lines.push_back("Fine data length: " + num(p[14]) + " bits");
    lines.push_back("Fine data format: " + num(p[15]));
    lines.push_back("Num of dist revolutions: " + num(value(p, 16, 4)));
    lines.push_back("Num signal periods / rev: " + num(value(p, 20, 4)) + " PPR");
    lines.push_back("Interpolation counts: " + num(value(p, 24, 4)) + " ");
    lines.push_back("CRC poly: " + crcPoly(value(p, 28, 4)));
    lines.push_back("CRC start value: " + num(value(p, 32, 4)));
    lines.push_back("Abs accuracy: " + counts(36));
    lines.push_back("Rel accuracy: " + counts(38));
    lines.push_back("Speed accuracy: " + counts(40));
    lines.push_back("Hysteresis: " + counts(42));
    lines.push_back("Max speed: " + num(value(p, 44, 2)) + " RPM");
    lines.push_back("Max acceleration: " + num(value(p, 46, 2)) + " RPM2");
    lines.push_back("Min temperature: " + kelvinToCelsius(48));
    lines.push_back("Max temperature: " + kelvinToCelsius(50));
    lines.push_back("Min voltage: " + num(value(p, 52, 2)) + " mV");
    lines.push_back("Max voltage: " + num(value(p, 54, 2)) + " mV");
    lines.push_back("Max current: " + num(value(p, 56, 2)) + " mA");
    return lines;
}

std::string EdsCommonText(const TBiSS_bank& common) {
    return joinLines(EdsCommonLines(common), false);
}
std::string EdsProfileText(const TBiSS_bank& profile) {
    return joinLines(EdsProfileLines(profile), true);
}

EdsChecksumLabel EdsChecksumLabelFor(const TBiSS_bank& bank) {
    const bool valid = BankChecksumOk(bank);
    // Byte 63 holds the checksum; the colour and the valid flag follow the same check.
    return {"Checksum: " + num(bank[63]), valid ? EdsColours::ChecksumGood : EdsColours::ChecksumBad, valid};
}

bool ReadEds(Session& s) {
    // The bank number must fit the 8-bit bank select register.
    if (s.EdsBank > 0xFF) return fail(s, "EDS common unknown bank");
    TBiSS_bank common{};
    if (!readCheckedPart(s, s.EdsBank, "Common", "common", s.EdsCommonValid, common)) return false;
    // The profile's bank number comes from common byte 20, so the common part must be read first.
    takeCommonValues(s, common);
    TBiSS_bank profile{};
    if (!readCheckedPart(s, s.ProfileBank, "Profile", "Profile", s.EdsProfileValid, profile)) return false;
    // The lengths are taken as the position page's spin edits would hold them: no frame field is
    // ever longer than a frame carries, so no decoder reads past its word.
    s.MTlen = static_cast<uint8_t>(
        std::min<unsigned>(profile[Profile::MultiturnLength], PositionSettingRange::MaxMultiturnBits));
    s.STlen = static_cast<uint8_t>(std::min(singleturnLength(profile), PositionSettingRange::MaxSingleturnBits));
    // Periods per revision and interpolation are 4-byte big-endian values at offsets 20 and 24.
    s.EdsPeriodsPerRev = value(profile, Profile::PeriodsPerRev, 4);
    s.EdsInterpolation = value(profile, Profile::Interpolation, 4);
    return true;
}

EdsDisplay ReadEdsForDisplay(Session& s, bool profileIsBp3) {
    EdsDisplay shown;
    // Everything is reset before reading, so a failure part way through leaves nothing from an
    // earlier encoder.
    s.ProfileBank = s.UserBankFirst = s.UserBankLast = UnknownBank;
    s.Ch1DataLength = 0;
    s.MTlen = s.STlen = 0;
    s.EdsCommonValid = s.EdsProfileValid = false;
    if (s.EdsBank > 0xFF) return shown;

    const auto common = readShownPart(s, s.EdsBank, shown);
    if (!common) return shown;
    // A wrong checksum is shown in red, but the part's values are still used.
    shown.commonText = EdsCommonText(*common);
    shown.commonChecksum = EdsChecksumLabelFor(*common);
    s.EdsCommonValid = shown.commonChecksum->valid;
    takeCommonValues(s, *common);
    // These flags tell the caller which session values this call has set.
    shown.userBankRangeSet = true;

    if (!profileIsBp3) {
        // A profile that is not BP3 is not read; only the fixed text is shown, and the frame
        // lengths stay 0.
        shown.profileText = NotBp3Text;
        return shown;
    }
    const auto profile = readShownPart(s, s.ProfileBank, shown);
    if (!profile) return shown;
    shown.profileText = EdsProfileText(*profile);
    shown.profileChecksum = EdsChecksumLabelFor(*profile);
    s.EdsProfileValid = shown.profileChecksum->valid;
    // The spin edits of the frame structure hold no more than a frame carries.
    s.MTlen = static_cast<uint8_t>(
        std::min<unsigned>((*profile)[Profile::MultiturnLength], PositionSettingRange::MaxMultiturnBits));
    s.STlen =
        static_cast<uint8_t>(std::min(singleturnLength(*profile), PositionSettingRange::MaxSingleturnBits));
    // The singleturn length's change handler takes its denominator from these: without them an
    // encoder shown here but never read silently (another maker's) would inherit the previous one's.
    s.EdsPeriodsPerRev = value(*profile, Profile::PeriodsPerRev, 4);
    s.EdsInterpolation = value(*profile, Profile::Interpolation, 4);
    // This is reached only once both parts have been read.
    shown.frameLengthsSet = true;
    return shown;
}
