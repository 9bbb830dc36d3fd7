/*
 * Runs a power-cycling test: the encoder's supply is switched off and on at random intervals, and
 * the first poll after each power-on is compared with the previous position to log jumps and a
 * nonzero status. PowerCyclingTest keeps the random generator and the moving-direction state;
 * start must run before step. Each step alternates: with power on it polls, checks and switches
 * off; with power off it switches on and counts one cycle down. RunPowerCycling drives the steps
 * through a link-backed host, waits the returned interval between them, and switches the power on
 * when it leaves.
 */
#include "diag/PowerCycling.h"

#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "biss/StatusSections.h"
#include "diag/Recording.h"
#include "link/PowerAndClock.h"
#include "model/AirGap.h"
#include "util/NumberFormat.h"

#include <chrono>

std::string PowerCyclingPositionText(double position) {
    return ffNumber(position, 15, 4);
}

std::vector<std::string> PowerUpCheckLines(const PowerUpCheck& c, MovingDirection& direction) {
    std::vector<std::string> lines;
    const double before = c.oldPosition;
    const double now = c.newPosition;
    const std::string positions = "(" + PowerCyclingPositionText(before) + " -> " +
                                  PowerCyclingPositionText(now) + ") [" + c.remaining + "]";
    if (c.stationary) {
        // At rest, any change beyond ±2 in either direction is logged: 10.0 → 12.5 gives "Position
        // jump > 2°!".
        if (now < before - 2) lines.push_back("Position jump < 2°! " + positions);
        if (now > before + 2) lines.push_back("Position jump > 2°! " + positions);
    } else {
        // The direction is fixed by the first check after start, which resets direction_. Equal
        // positions give -1.
        if (direction.CikliranjeSmerInit) {
            direction.CikliranjeSmer = now > before ? 1.0 : -1.0;
            direction.CikliranjeSmerInit = false;
        }
        const double d = direction.CikliranjeSmer;
        // Multiplying by d lets one comparison serve both directions: with d = -1, 10 → 20 gives
        // -10 > -20, a reverse jump.
        if (before * d > now * d) lines.push_back("Position jump reverse! " + positions);
        if (now * d > before * d + 45) lines.push_back("Position jump > 45°! " + positions);
    }
    if (c.statusWord != 0) lines.push_back("Status = " + c.statusText + " [" + c.remaining + "]");
    return lines;
}

void PowerCyclingTest::start(Session& s, PowerCyclingHost& host, uint64_t seed) {
    // Folds the high 32 bits into the low ones so both halves of the 64-bit seed affect the
    // generator.
    random_.seed(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
    direction_ = MovingDirection{};
    host.pollCycle();
    // Baseline for the first power-up check.
    s.Position.Position_unit_Old = s.Position.Position_unit;
    host.clearLog();
    host.appendLog("Power cycling start " + std::to_string(host.remainingCycles()) + "x");
}

uint32_t PowerCyclingTest::randomInterval(uint32_t minMs, uint32_t maxMs) {
    // A degenerate range returns minMs. Otherwise the value is uniform in [minMs, maxMs): 100..200
    // yields 100–199.
    if (maxMs <= minMs) return minMs;
    return std::uniform_int_distribution<uint32_t>(minMs, maxMs - 1)(random_);
}

PowerCyclingTest::Step PowerCyclingTest::step(Session& s, PowerCyclingHost& host, uint32_t minMs,
                                              uint32_t maxMs) {
    Step result;
    // Checked first, so the step after the power-on that brings the count to 0 ends the test.
    if (host.remainingCycles() == 0) {
        host.appendLog("Power cycling finished.");
        result.finished = true;
        return result;
    }
    result.nextIntervalMs = randomInterval(minMs, maxMs);
    if (host.powerOnSelected()) {
        host.pollCycle();
        PowerUpCheck check;
        check.oldPosition = s.Position.Position_unit_Old;
        check.newPosition = s.Position.Position_unit;
        check.stationary = host.stationary();
        check.statusWord = s.StatusWord;
        check.statusText = host.statusText();
        check.remaining = std::to_string(host.remainingCycles());
        for (const std::string& line : PowerUpCheckLines(check, direction_))
            host.appendLog(line);
        // This position becomes the baseline for the next power-up check.
        s.Position.Position_unit_Old = s.Position.Position_unit;
        // A poll cycle that waits for a silent encoder lets the user stop the test meanwhile; the
        // stop switched the power on and resumed polling, and it stays so.
        if (host.running()) host.selectPower(false);
    } else {
        host.selectPower(true);
        // The count falls once per power-on, not per power-off.
        host.setRemainingCycles(host.remainingCycles() - 1);
    }
    return result;
}

uint64_t ClockSeed() {
    const auto steady = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return steady ^ (wall << 1);
}

namespace {

class LinkPowerCyclingHost final : public PowerCyclingHost {
public:
    LinkPowerCyclingHost(Session& s, const PowerCyclingSettings& settings,
                         const std::function<void(const std::string&)>& log)
        : s_(s), remaining_(settings.cycles), stationary_(settings.stationary), log_(log) {}

    // A frame; a check whose frame fails keeps the last position, as the window's tick does.
    void pollCycle() override {
        TEncoderPosition& p = s_.Position;
        ReadPosition(s_);
        // A failed frame leaves Position_unit unchanged, so the check compares the last good
        // position with itself.
        if (p.ErrComm != 0 || p.ErrTimeout) return;
        TakePositionCount(s_.encoderType, p);
        if (encoderFamily(s_.encoderType) != EncoderFamily::Vorkan) return;
        StatusDisplay display;
        StatusOptions options;
        options.showPersistentStatus = true;
        VorkanStatusSection(s_, options, chart_, display);
        panels_.take(display);
    }
    void selectPower(bool on) override {
        // Switches only on a change of state. powerOn_ starts true because RunPowerCycling
        // switches the power on before start.
        if (on != powerOn_) SwitchEncoderPower(s_.link, on);
        powerOn_ = on;
    }
    bool powerOnSelected() const override { return powerOn_; }
    int remainingCycles() const override { return remaining_; }
    void setRemainingCycles(int cycles) override { remaining_ = cycles; }
    bool stationary() const override { return stationary_; }
    std::string statusText() const override { return panels_.text("pnlVorkanstatus"); }
    void appendLog(const std::string& line) override { log_(line); }

private:
    Session& s_;
    int remaining_;
    bool stationary_;
    bool powerOn_ = true;
    // Refers to RunPowerCycling's log parameter, which outlives the host.
    const std::function<void(const std::string&)>& log_;
    ShownTexts panels_;
    InstallationChart chart_;
};

} // namespace

PowerCyclingResult RunPowerCycling(Session& s, Clock& clock, EventPump& pump,
                                   const PowerCyclingSettings& settings,
                                   const std::function<void(const std::string&)>& log) {
    LinkPowerCyclingHost host(s, settings, log);
    PowerCyclingTest test;
    // The power goes on and the encoder gets 200 ms before start's first poll.
    SwitchEncoderPower(s.link, true);
    Delay(clock, pump, 200);
    // The Vorkan-2 keeps its latched status in bank 0, as "Show Persistent Status" selects it.
    SelectPersistentStatusBank(s, PersistentStatusBoxes{true, false, false}, true);
    // A seed of 0 means a fresh clock-derived seed, so runs differ. Any other seed repeats the
    // same intervals.
    test.start(s, host, settings.seed != 0 ? settings.seed : ClockSeed());
    // The first wait uses minMs, because no interval has been drawn yet.
    uint32_t interval = settings.minMs;
    PowerCyclingResult result;
    for (;;) {
        Delay(clock, pump, interval);
        // A shutdown ends the loop with completed left false and cycles remaining.
        if (pump.shuttingDown()) break;
        const PowerCyclingTest::Step step = test.step(s, host, settings.minMs, settings.maxMs);
        if (step.finished) {
            result.completed = true;
            break;
        }
        interval = step.nextIntervalMs;
    }
    // Reached on both loop exits, so the encoder is never left unpowered.
    host.selectPower(true);
    // The encoder starts up before anything else asks it.
    clock.sleepMs(300);
    result.remaining = host.remainingCycles();
    return result;
}
