#pragma once

#include "model/Session.h"
#include "util/Clock.h"
#include "util/Delay.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The power-cycling test: the encoder's supply goes off and on many times at random intervals, and
// after every power-up one poll cycle checks that the position is plausible and the status clean.
// Stationary: the shaft must not move (more than 2 units either way is a jump). Moving: the shaft
// turns steadily one way (a step back, or more than 45 units forward, is a jump). Findings go to the
// log; the test never stops on one.

// A position in the log, as the banner shows it without its unit: "1'234.5000".
std::string PowerCyclingPositionText(double position);

// The lines a power-up check logs, each ending in " [" + remaining + "]". In moving mode the first
// check learns the direction: +1 when the position grew, else -1.
struct PowerUpCheck {
    double oldPosition = 0.0; // Position_unit_Old
    double newPosition = 0.0; // Position_unit after the check's poll cycle
    bool stationary = false;  // "Stationary" checked
    uint32_t statusWord = 0;  // StatusWord of the check's status read
    std::string statusText;   // pnlVorkanstatus as the poll cycle left it
    std::string remaining;    // seSteviloIzklopov as shown
};
struct MovingDirection {
    bool CikliranjeSmerInit = true; // the direction is still to be learned
    double CikliranjeSmer = 1.0;
};
std::vector<std::string> PowerUpCheckLines(const PowerUpCheck& check, MovingDirection& direction);

// What the test drives: the window's controls, or the link directly for a caller without a window.
class PowerCyclingHost {
public:
    virtual ~PowerCyclingHost() = default;
    // One poll cycle: position and, because the test asks for it, the Vorkan status.
    virtual void pollCycle() = 0;
    // The power radio buttons: selecting one sends the interface's power command when it changes.
    virtual void selectPower(bool on) = 0;
    virtual bool powerOnSelected() const = 0;
    // seSteviloIzklopov: the cycles still to run, counted down in place.
    virtual int remainingCycles() const = 0;
    virtual void setRemainingCycles(int cycles) = 0;
    virtual bool stationary() const = 0;
    // The status panel's text as the last poll cycle left it.
    virtual std::string statusText() const = 0;
    // "Start" still checked: a stop during a step's wait has already switched the power on.
    virtual bool running() const { return true; }
    virtual void appendLog(const std::string& line) = 0;
    // The log is emptied when a run starts.
    virtual void clearLog() {}
};

// The state of one run and its steps. The caller owns the timer: start() and then step() each time
// the interval it returns has passed, until step() says the test finished.
class PowerCyclingTest {
public:
    // Seeds the generator, takes the reference position (one poll cycle), empties the log and writes
    // "Power cycling start Nx".
    void start(Session& s, PowerCyclingHost& host, uint64_t seed);

    struct Step {
        bool finished = false; // the counter had reached 0: "Power cycling finished." was logged
        uint32_t nextIntervalMs = 0;
    };
    // One step: at power-on a check and then power off; at power-off power on and one cycle fewer.
    // minMs and maxMs are the delay limits; the next interval is drawn from minMs up to, not
    // including, maxMs (minMs when they are equal).
    Step step(Session& s, PowerCyclingHost& host, uint32_t minMs, uint32_t maxMs);

    uint32_t randomInterval(uint32_t minMs, uint32_t maxMs);
    const MovingDirection& direction() const { return direction_; }

private:
    MovingDirection direction_;
    std::mt19937 random_{1};
};

// A seed from the clocks: the random intervals differ from run to run.
uint64_t ClockSeed();

// The test without a window: the supply through the interface's power commands, each check one
// position frame and, for the Vorkan families, their status section; delays waited on the clock.
struct PowerCyclingSettings {
    int cycles = 5000;
    uint32_t minMs = 150;
    uint32_t maxMs = 400;
    bool stationary = false;
    uint64_t seed = 0; // 0: from the clock
};
struct PowerCyclingResult {
    int remaining = 0;      // cycles not run: 0 when the test finished
    bool completed = false; // false: the pump ended it (Ctrl+C); the supply is on again either way
};
PowerCyclingResult RunPowerCycling(Session& s, Clock& clock, EventPump& pump,
                                   const PowerCyclingSettings& settings,
                                   const std::function<void(const std::string&)>& log);
