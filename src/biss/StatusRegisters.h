#pragma once

#include "biss/RegisterAccess.h"
#include "model/Session.h"
#include "util/NumberFormat.h"

#include <cstdint>
#include <string>

// Reading the status registers: big-endian values out of RxBank and the status-word texts the
// sections share.
namespace StatusRegisters {

inline uint16_t u16(const Session& s, unsigned at) {
    return static_cast<uint16_t>(RxBankValue(s, at, 2));
}
inline int16_t s16(const Session& s, unsigned at) {
    return static_cast<int16_t>(u16(s, at));
}
inline uint32_t u32(const Session& s, unsigned at) {
    return RxBankValue(s, at, 4);
}
inline int32_t s32(const Session& s, unsigned at) {
    return static_cast<int32_t>(u32(s, at));
}

// "0x" and the value in upper-case hexadecimal with the given number of digits.
inline std::string hexWord(uint32_t value, unsigned digits) {
    return "0x" + hexText(value, digits);
}

// Reads a status word of 2 or 4 bytes from its live register, or from its persistent (latched)
// copy while the family's "Show Persistent Status" box is checked.
inline bool readStatusWord(Session& s, uint8_t live, uint8_t persistent, uint8_t count, bool showPersistent,
                           uint32_t& word) {
    if (!ReadRegisters(s, showPersistent ? persistent : live, count)) return false;
    word = RxBankValue(s, 0, count);
    return true;
}

} // namespace StatusRegisters
