#pragma once

#include "util/Clock.h"

#include <cstdint>

// How a wait keeps the window alive: the window supplies an implementation that processes its
// messages; code without a window (tests, tools) just sleeps on the clock.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes pending messages and waits for new ones, returning after at most maxMs.
    virtual void processEventsFor(uint32_t maxMs) = 0;
    virtual bool shuttingDown() const = 0;
};

class SleepingEventPump final : public EventPump {
public:
    explicit SleepingEventPump(Clock& clock) : clock_(clock) {}
    void processEventsFor(uint32_t maxMs) override { clock_.sleepMs(maxMs); }
    bool shuttingDown() const override { return false; }

private:
    Clock& clock_;
};

// Waits ms milliseconds while the pump keeps the window responsive; returns early on shutdown.
void Delay(Clock& clock, EventPump& pump, uint32_t ms);
