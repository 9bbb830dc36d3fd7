#pragma once

#include "sim/EncoderModel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace k415sim {

// One register bank as the encoder keeps it.
struct BankSlot {
    enum class Kind : uint8_t {
        Fixed,        // read-only (data sheet, signature, version)
        Config,       // configuration: saved by command 99, write protect applies
        Calibration,  // self-calibration parameters (bank 4): saved by command 99
        ErrorMap,     // error-map page: saved by command 99
        ErrorMapSums, // stored error-map page checksums (read-only)
        User,         // user memory: saved by command 117
        Debug,        // sensor samples, after the debug unlock
        Fault,        // hard-fault records, after the debug unlock
    };
    Kind kind = Kind::Fixed;
    std::array<uint8_t, 64> ram{}, flash{}, factory{};
    uint64_t writable = 0; // bit i: register i takes writes
    bool checksum = false; // register 63 holds the sum of registers 0 to 62
};

// Where a family keeps what the encoder itself acts on. -1: it has none.
struct Layout {
    int configBank = -1;
    int writeProtect = -1;   // register of configBank
    int zeroOffset = -1;     // 4 registers of configBank
    int countDirection = -1; // register of configBank
    int presetBank = -1;     // multiturn preset: bank, or directPreset
    int presetRegister = -1;
    int presetWidth = 0;
    bool directPreset = false;
    int errorMapFirst = -1; // first page (bank)
    int errorMapPages = 0;
    bool errorMapWide = false; // 16-bit values (32 per page) instead of 8-bit
    bool debugBanks = false;   // 223 to 225 behind the unlock
    unsigned sensors = 53;
    bool calibrates = false;
    int calArcBank = -1, calArcRegister = -1; // 16-bit arc in degrees
    int calTimeoutBank = -1, calTimeoutRegister = -1;
    bool twoChannels = false;
};

struct Image {
    std::array<uint8_t, 64> direct{}; // the fixed part of registers 0x40 to 0x7F
    std::array<std::unique_ptr<BankSlot>, 256> banks;
    Layout layout;
};

// The encoder as delivered: every bank with its factory contents in working memory and flash.
void buildImage(const EncoderModel& model, uint64_t seed, Image& image);

// Helpers shared by the builder and the encoder.
inline void putBE(uint8_t* p, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}
inline uint32_t getBE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}
inline uint8_t sum8(const uint8_t* p, int count) {
    unsigned s = 0;
    for (int i = 0; i < count; ++i)
        s += p[i];
    return static_cast<uint8_t>(s);
}

} // namespace k415sim
