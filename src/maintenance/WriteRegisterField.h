#pragma once

#include "model/Session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Dialogs;

// The integer a configuration field holds: its text, blanks around it removed, as a signed 32-bit
// number, decimal with an optional sign, or hexadecimal after a leading "0x" (up to 8 digits, taken
// as the 32-bit pattern, so "0xFFFFFFFF" is -1). Empty when the text is no such number.
std::optional<int32_t> FieldInteger(std::string_view text);

// The field's integer as the register bytes will hold it: a hexadecimal text spells an unsigned bit
// pattern ("0xF6" is 246, "0xFFFFFFFF" is 4294967295), a decimal text is signed. Empty as FieldInteger.
std::optional<int64_t> FieldValue(std::string_view text);

// What a field of width register bytes (1 to 4) accepts: every value its bytes hold, signed or
// unsigned, so an 8-bit field takes -128 to 255 and stores the low 8 bits ("246", "0xF6" and
// "-10" all store 0xF6).
struct FieldRange {
    int64_t low = 0;
    int64_t high = 0;
    bool holds(int64_t value) const { return value >= low && value <= high; }
};
FieldRange RegisterFieldRange(unsigned width);

// The message shown when a field's text is no integer.
std::string NotAnIntegerText(std::string_view text);

// Writes a field's integer as width (1 to 4) register bytes, most significant first: register first
// gets the highest of the width bytes, first + width - 1 the lowest (two's complement for negative
// numbers). An empty text writes nothing and succeeds.
struct FieldWriteResult {
    enum class Outcome {
        Written,      // every byte written, or the field was empty
        WriteFailed,  // a register write failed (reason in LastError); the later bytes were not sent
        NotAnInteger, // the text is no integer: nothing sent, message holds the text to show
        BadWidth,     // width not 1 to 4, or the field would run past register 255: nothing sent
    };
    Outcome outcome = Outcome::Written;
    std::string message; // the conversion error for NotAnInteger, else empty

    bool ok() const { return outcome == Outcome::Written; }
    explicit operator bool() const { return ok(); }
};

FieldWriteResult WriteRegisterField(Session& s, std::string_view text, unsigned firstRegister, unsigned width);

// The same for callers that stop at the first problem: the conversion error is shown through
// dialogs.error; true only when the field was written (or empty).
bool WriteRegisterField(Session& s, Dialogs& dialogs, std::string_view text, unsigned firstRegister,
                        unsigned width);
