/*
 * Pumps events until the clock reaches start plus ms, re-measuring each pass; shutdown stops it
 * early.
 */
#include "util/Delay.h"

void Delay(Clock& clock, EventPump& pump, uint32_t ms) {
    const uint64_t end = clock.tickMs() + ms;
    while (!pump.shuttingDown()) {
        const uint64_t now = clock.tickMs();
        if (now >= end) return;
        pump.processEventsFor(static_cast<uint32_t>(end - now));
    }
}
