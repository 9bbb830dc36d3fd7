#pragma once

#include "sim/Device.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// Talks to a Device the way the program does, one command at a time, on a hand-kept clock.
struct Bench {
    explicit Bench(const std::string& encoder, uint64_t seed = 1) : device(encoder, seed) {}

    std::string ask(const std::string& command, uint64_t afterMs = 1) {
        now += afterMs;
        return device.answer(command, now);
    }
    // Reply without its carriage return; "" when none came.
    std::string reply(const std::string& command) {
        std::string r = ask(command);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        return r;
    }
    std::string write(int address, int value) {
        char c[16];
        std::snprintf(c, sizeof c, "Ws%03d:%03d", value, address);
        return reply(c);
    }
    bool command(int code) { return write(0x48, 0xA7) == "0" && write(0x49, code) == "0"; }
    // count registers from address, or nothing when the read fails.
    bool read(int address, int count, uint8_t* out) {
        char c[16];
        std::snprintf(c, sizeof c, "R%02d:%03d", count, address);
        const std::string r = reply(c);
        if (r.rfind("0:00:", 0) != 0 || r.size() != 5 + 2 * static_cast<std::size_t>(count)) return false;
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(std::stoul(r.substr(5 + 2 * i, 2), nullptr, 16));
        return true;
    }
    int readByte(int address) {
        uint8_t b = 0;
        return read(address, 1, &b) ? b : -1;
    }
    std::array<uint8_t, 64> bank(int number) {
        std::array<uint8_t, 64> b{};
        write(0x40, number);
        read(0, 64, b.data());
        return b;
    }
    std::array<uint8_t, 64> direct() {
        std::array<uint8_t, 64> b{};
        read(0x40, 64, b.data());
        return b;
    }
    void powerCycle() {
        ask("F");
        ask("N", 1200);
    }

    k415sim::Device device;
    uint64_t now = 1'000'000;
};

// The CRC-6 of the BiSS frame by polynomial long division (x^6 + x + 1), independent of the
// simulator's shift register. At most 58 bits (a 56-bit frame and its two status bits).
inline uint8_t crcByDivision(uint64_t data, unsigned bits) {
    uint64_t r = data << 6;
    for (int i = static_cast<int>(bits) + 5; i >= 6; --i)
        if ((r >> i) & 1) r ^= uint64_t{0x43} << (i - 6);
    return static_cast<uint8_t>(r & 0x3F);
}

struct DecodedFrame {
    bool ok = false; // 16 hexadecimal digits and a carriage return
    bool crcGood = false;
    bool error = false, warning = false;
    uint64_t multiturn = 0, singleturn = 0;
    uint64_t unusedBits = 0; // the bits below the frame
};

inline DecodedFrame decodeFrame(const std::string& reply, unsigned mt, unsigned st) {
    DecodedFrame f;
    if (reply.size() != 17 || reply[16] != '\r') return f;
    for (int i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(reply[static_cast<std::size_t>(i)]))) return f;
    const uint64_t w = std::stoull(reply.substr(0, 16), nullptr, 16);
    const unsigned l = mt + st;
    const uint64_t x = w >> (56 - l);
    f.ok = true;
    f.unusedBits = (56 - l) == 0 ? 0 : w & ((uint64_t{1} << (56 - l)) - 1);
    f.crcGood = crcByDivision(x >> 6, l + 2) == (~x & 0x3F);
    f.error = ((x >> 7) & 1) == 0;
    f.warning = ((x >> 6) & 1) == 0;
    const uint64_t data = x >> 8;
    f.singleturn = st >= 64 ? data : data & ((uint64_t{1} << st) - 1);
    f.multiturn = mt == 0 ? 0 : (data >> st) & ((uint64_t{1} << mt) - 1);
    return f;
}

inline uint8_t sum63(const std::array<uint8_t, 64>& b) {
    unsigned s = 0;
    for (int i = 0; i < 63; ++i)
        s += b[static_cast<std::size_t>(i)];
    return static_cast<uint8_t>(s);
}

inline uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}
