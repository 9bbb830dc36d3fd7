#pragma once

#include <cstdint>

namespace k415sim {

// The shaft (or the carriage of a linear scale) on the test bench: it stands or moves at a set
// speed. Changing the speed keeps the position continuous.
class Shaft {
public:
    // Revolutions (for a linear scale: millimetres) travelled since the bench was set up.
    double position(uint64_t nowMs) const {
        return base_ +
               speedPerMs_ * static_cast<double>(static_cast<int64_t>(nowMs) - static_cast<int64_t>(since_));
    }
    double rpm() const { return speedPerMs_ * 60000.0; }
    void setRpm(double rpm, uint64_t nowMs) {
        base_ = position(nowMs);
        since_ = nowMs;
        speedPerMs_ = rpm / 60000.0;
    }

private:
    double base_ = 0.0137; // a little off zero, so a standing shaft shows a non-zero position
    uint64_t since_ = 0;
    double speedPerMs_ = 0.0;
};

// A small deterministic generator for noise and jitter (splitmix64).
inline uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A uniformly distributed integer in -peak .. peak.
inline int64_t randomOffset(uint64_t& state, uint32_t peak) {
    if (peak == 0) return 0;
    return static_cast<int64_t>(nextRandom(state) % (2ull * peak + 1)) - static_cast<int64_t>(peak);
}

} // namespace k415sim
