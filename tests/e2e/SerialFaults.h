#pragma once

namespace e2e {

// The faults the simulator injects, as the window cells of the fault matrix strike with them at one
// command P: "fault FORM@P", with "*1" for a fault of one command. Spoiling faults break the
// exchange; the others only deliver it oddly.
struct SerialFault {
    const char* name;
    const char* form;
    bool once;     // for one command only; else until the faults are cleared
    bool spoils;   // the exchange fails
    bool vanishes; // the interface drops off the bus: plugged in again after
    bool framesOnly = false; // changes position frames only
    bool bissOnly = false;   // strikes BiSS transactions only, not the interface's own commands
};

inline const SerialFault SerialFaults[] = {
    {"noreply", "noreply", true, true, false},
    {"late", "late=1200", true, true, false},
    {"split", "split=3:20", true, false, false},
    {"extra", "extra", true, false, false},
    {"garbage", "garbage", true, true, false},
    {"crc", "crc", false, false, false, true},
    {"bisstimeout", "timeout", true, true, false, false, true},
    {"encoderpulled", "pulled", false, true, false},
    {"unplugged", "vanish", true, true, true},
    {"supplylost", "nosupply", false, true, false},
};

// The encoder is polled again within 2 s of the fault ending. An interface that vanished is found
// again only by the next search, every 750 ms, whose power-on first drains the port for the whole
// read time-out (1050 ms after a probe that failed): its bound is those two and the connect.
constexpr long RecoveryLimitMs = 2000;
constexpr long RediscoveryLimitMs = 750 + 1050 + 1000;
inline long recoveryLimitMs(const SerialFault& fault) {
    return fault.vanishes ? RediscoveryLimitMs : RecoveryLimitMs;
}

} // namespace e2e
