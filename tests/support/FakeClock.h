#pragma once

#include "util/Clock.h"

// A clock in which every wait advances time at once, so a 1050 ms time-out costs nothing.
class FakeClock final : public Clock {
public:
    uint64_t tickMs() const override { return now_; }
    void sleepMs(uint32_t ms) override { now_ += ms; }
    void advance(uint64_t ms) { now_ += ms; }

private:
    uint64_t now_ = 1'000'000;
};
