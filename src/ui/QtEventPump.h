#pragma once

#include "util/Delay.h"

// Keeps the window alive during a Delay: runs the event loop until maxMs pass, sleeping in the
// system's wait for events instead of spinning. Once the application is shutting down every wait
// returns at once.
class QtEventPump final : public EventPump {
public:
    void processEventsFor(uint32_t maxMs) override;
    bool shuttingDown() const override;
    // The main window has closed: the program is on its way out.
    void setShuttingDown() { shuttingDown_ = true; }

private:
    bool shuttingDown_ = false;
};
