#include "sim/Frame.h"

namespace k415sim {

uint8_t crc6(uint64_t data, unsigned bits) {
    // Shift register of the generator x^6 + x + 1: the bit falling out of x^5 feeds back into x^1
    // and x^0.
    uint8_t crc = 0;
    for (unsigned i = bits; i-- > 0;) {
        const unsigned in = static_cast<unsigned>((data >> i) & 1u);
        const unsigned feedback = ((crc >> 5) & 1u) ^ in;
        crc = static_cast<uint8_t>((crc << 1) & 0x3F);
        if (feedback) crc ^= 0x03;
    }
    return crc;
}

uint64_t frameWord(const FrameFields& f) {
    const unsigned dataBits = f.mtBits + f.stBits;
    auto field = [](uint64_t value, unsigned bits) {
        return bits >= 64 ? value : value & ((1ull << bits) - 1);
    };
    uint64_t x =
        (dataBits == 0) ? 0 : (field(f.multiturn, f.mtBits) << f.stBits) | field(f.singleturn, f.stBits);
    x = (x << 2) | (f.error ? 0u : 2u) | (f.warning ? 0u : 1u);
    uint8_t crc = static_cast<uint8_t>(~crc6(x, dataBits + 2) & 0x3F);
    if (f.corruptCrc) crc ^= 0x15;
    x = (x << 6) | crc;
    const unsigned frameBits = dataBits + 8;
    return frameBits >= 64 ? x : x << (64 - frameBits);
}

} // namespace k415sim
