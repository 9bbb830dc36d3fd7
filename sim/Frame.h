#pragma once

#include <cstdint>

namespace k415sim {

// CRC-6 of the BiSS position word, polynomial x^6 + x + 1, start value 0, over the `bits` lowest
// bits of data, most significant first, one bit at a time.
uint8_t crc6(uint64_t data, unsigned bits);

// The 64-bit frame word the interface reports for "4": multiturn, singleturn, nE, nW and the
// inverted CRC, left-aligned, the unused low bits zero. Counts wider than their fields are cut.
struct FrameFields {
    unsigned mtBits = 0;
    unsigned stBits = 0;
    uint64_t multiturn = 0;
    uint64_t singleturn = 0;
    bool error = false;   // sent as nE = 0
    bool warning = false; // sent as nW = 0
    bool corruptCrc = false;
};
uint64_t frameWord(const FrameFields& f);

} // namespace k415sim
