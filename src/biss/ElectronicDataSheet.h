#pragma once

#include "biss/StatusDisplay.h"
#include "model/Session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The electronic data sheet: a common part in the bank named by direct register 0x41 and the BiSS
// profile BP3 in the bank the common part names. Report texts are UTF-8 ("µs", "°C").

namespace EdsColours {
constexpr Rgb ChecksumGood{174, 255, 215};
constexpr Rgb ChecksumBad = Colours::LightRed;
} // namespace EdsColours

// The lines of the common part and of the profile, in display order, without line ends.
std::vector<std::string> EdsCommonLines(const TBiSS_bank& common);
std::vector<std::string> EdsProfileLines(const TBiSS_bank& profile);
// As the labels show them: the common part's lines joined by "\r\n" (none after the last), the
// profile's lines each ended by "\r\n".
std::string EdsCommonText(const TBiSS_bank& common);
std::string EdsProfileText(const TBiSS_bank& profile);

// "Checksum: " + byte 63, light green when the checksum holds, light red when not.
struct EdsChecksumLabel {
    std::string text;
    Rgb colour;
    bool valid = false;
};
EdsChecksumLabel EdsChecksumLabelFor(const TBiSS_bank& bank);

inline constexpr const char* NotBp3Text = "BiSS Profile is not in PB3 format";

// The silent reader of the connect sequence: reads both parts, checks their checksums and sets
// EdsCommonValid, ProfileBank, Ch1DataLength, UserBankFirst/Last, EdsProfileValid, MTlen, STlen,
// EdsPeriodsPerRev and EdsInterpolation. A profile whose frame lengths exceed the ranges of the
// Encoder Position page (PositionSettingRange) is refused. On false, LastError says why and the values
// of the later steps keep what they had.
bool ReadEds(Session& s);

// What the "Read" button of the Encoder identification page shows. Empty optionals leave their
// control as it is.
struct EdsDisplay {
    std::optional<std::string> commonText;          // lblEDS1
    std::optional<EdsChecksumLabel> commonChecksum; // lblEDS1checksum
    bool userBankRangeSet = false; // seUserMemBankSel := UserBankFirst..UserBankLast, value UserBankFirst
    std::optional<std::string> profileText;          // lblEDS2, also NotBp3Text
    std::optional<EdsChecksumLabel> profileChecksum; // lblEDS2checksum
    bool frameLengthsSet = false;      // sePosMTlen, sePosSTlen := MTlen, STlen (run their change handlers)
    std::vector<std::string> logLines; // Memo1
};

// Reads the data sheet for display, reporting each part even when its checksum fails. profileIsBp3
// is whether the profile label of the direct registers (lbl0x42) names BP3; without it the profile
// part is not read.
EdsDisplay ReadEdsForDisplay(Session& s, bool profileIsBp3);
