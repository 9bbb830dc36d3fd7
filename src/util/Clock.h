#pragma once

#include <cstdint>

// The program's time base: a millisecond tick and a blocking sleep. Production uses the steady clock;
// tests use a fake clock in which every wait advances time at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t tickMs() const = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

class SteadyClock final : public Clock {
public:
    uint64_t tickMs() const override;
    void sleepMs(uint32_t ms) override;
};
