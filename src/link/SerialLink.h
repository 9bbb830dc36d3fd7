#pragma once

#include "link/SerialPort.h"
#include "util/Clock.h"

#include <cstdint>
#include <memory>
#include <string>

// The program's one link to the interface: the open port (none means "no port"), the reply
// time-out and the communication log.
struct SerialLink {
    explicit SerialLink(Clock& clock) : clock(clock) {}

    Clock& clock;
    std::unique_ptr<SerialPort> ComPort; // empty: no port open
    uint32_t ReadTimeoutMs = 400;
    bool LogComms = false;
    std::string CommsLog;

    bool portOpen() const { return ComPort != nullptr; }
};
