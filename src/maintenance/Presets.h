#pragma once

#include "maintenance/ConfigTransfer.h"

#include <cstdint>
#include <string>

// Where the multiturn counter's new value goes for the page on display and the encoder type.
struct MultiturnTarget {
    int bank = -1; // -1: a direct register, no bank select
    uint8_t address = 0;
    unsigned width = 4; // 2 or 4 bytes
};
std::optional<MultiturnTarget> MultiturnTargetFor(ActivePage page, unsigned encoderType);

// "Apply" next to the new multiturn counter (both pages): reads the page for its write-protect
// message, writes the entered value (a negative one plus 2^MTlen) to the target, most significant
// byte first, and sends command 109. A failure is logged and shown as "Error (" + LastError + ")";
// a text that is no integer is refused with a message before anything is written. True on success.
bool SetMultiturnCounter(ConfigTools& t);

// The zero offset that makes the singleturn position st read 2 counts: current + st - 2 brought
// into 0 .. 2^stLen - 1.
int64_t NewZeroOffset(int64_t current, uint32_t st, unsigned stLen);

// What stops a zero preset: the flags of the last frame and the data sheet checksums, each text with
// its trailing ", "; empty when the preset may go ahead.
std::string ZeroPresetErrors(const Session& s);

// How a zero preset ended. The page's status texts and the messages tell the user; callers decide
// by this value.
enum class ZeroPresetOutcome {
    Set,      // the new zero offset written and, where there is one, the multiturn counter set to 0
    Refused,  // stopped before the offset was written: frame errors, data sheet checksums or a failed
              // read of the page ("Unable to set zero position" shown)
    Declined, // the configuration write declined: the lock question answered No, or the offset out of range
    Invalid,  // a field of the page refused by the configuration write (its message shown)
    Failed,   // a write or a multiturn step failed ("Error writing ..." shown)
};

// "Set zero here" on the Vorkan and Cirvex pages: data sheet and frame checks, multiturn counter
// to 0, the new zero offset through the active page's configuration write, the multiturn counter to
// 0 again, and the status texts.
ZeroPresetOutcome SetZeroHere(ConfigTools& t);
// "Set zero here" on the Strendo page (no multiturn step).
ZeroPresetOutcome SetStrendoZeroHere(ConfigTools& t);

// "Reset to factory settings" (all three pages): asks first, sends command 114, power-cycles the
// encoder and reads the pages back. True when the reset was sent.
bool ResetToFactory(ConfigTools& t);
