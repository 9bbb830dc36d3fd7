/*
 * Checks the power-cycling diagnostic at three levels. The first level is the pure check,
 * PowerUpCheckLines, which turns an old and a new position into log lines. The second is the
 * PowerCyclingTest state machine, driven by start() and then repeated step() calls against a
 * FakeHost that plays the window. The third is RunPowerCycling, which runs the whole test without
 * a window on a simulated encoder. The same MovingDirection object must be passed to consecutive
 * checks, because moving checks learn a direction at the first call and judge later calls by it.
 */
#include "diag/PowerCycling.h"
#include "tests/diagnostics/RecordingSimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The status text and the remaining count are fixed, so every expected line ends in "[17]" and any
// status line reads "00000200". The direction is taken by reference, so a caller that reuses it
// carries the learned direction into the next check.
std::vector<std::string> check(double before, double now, bool stationary, MovingDirection& direction,
                               uint32_t statusWord = 0) {
    PowerUpCheck c;
    c.oldPosition = before;
    c.newPosition = now;
    c.stationary = stationary;
    c.statusWord = statusWord;
    c.statusText = "00000200";
    c.remaining = "17";
    return PowerUpCheckLines(c, direction);
}

TEST(PowerUpCheckTest, StationaryJumpsBeyondTwoUnitsEitherWay) {
    struct Case {
        double before, now;
        std::vector<std::string> lines;
    };
    // The limits are inclusive: a step of exactly 2 either way (10 -> 12, 10 -> 8) logs nothing,
    // while 0.0001 more does. The last case shows the number format: four decimals and an
    // apostrophe between thousands, so 1234.5 prints as "1'234.5000".
    const std::vector<Case> cases = {
        {10, 12, {}},
        {10, 8, {}},
        {10, 12.0001, {"Position jump > 2°! (10.0000 -> 12.0001) [17]"}},
        {10, 7.9999, {"Position jump < 2°! (10.0000 -> 7.9999) [17]"}},
        {0, 1234.5, {"Position jump > 2°! (0.0000 -> 1'234.5000) [17]"}},
    };
    for (const Case& c : cases) {
        // A fresh direction for each case, so no case sees what an earlier one learned.
        MovingDirection direction;
        EXPECT_EQ(check(c.before, c.now, true, direction), c.lines) << c.before << " -> " << c.now;
        EXPECT_TRUE(direction.CikliranjeSmerInit) << "the stationary test learns no direction";
    }
}

TEST(PowerUpCheckTest, MovingLearnsTheDirectionOnceThenReportsStepsBackAndBigStepsForward) {
    struct Case {
        std::vector<std::pair<double, double>> checks;
        double direction;
        std::vector<std::string> lines; // of the last check
    };
    // The first pair of each case sets the direction: 10 -> 20 gives +1, while 10 -> 10 and 30 ->
    // 20 give -1. The second pair is judged by it: a forward step of exactly 45 passes and 45.0001
    // is reported, any step against the direction is "reverse", and 20 -> -30 is a forward step of
    // 50 when the direction is -1.
    const std::vector<Case> cases = {
        {{{10, 20}, {20, 65}}, 1, {}}, // exactly 45
        {{{10, 20}, {20, 65.0001}}, 1, {"Position jump > 45°! (20.0000 -> 65.0001) [17]"}},
        {{{10, 20}, {20, 19}}, 1, {"Position jump reverse! (20.0000 -> 19.0000) [17]"}},
        // No movement at the first check: the direction becomes -1, so growing is reverse.
        {{{10, 10}, {10, 11}}, -1, {"Position jump reverse! (10.0000 -> 11.0000) [17]"}},
        {{{30, 20}, {20, -30}}, -1, {"Position jump > 45°! (20.0000 -> -30.0000) [17]"}},
    };
    for (const Case& c : cases) {
        MovingDirection direction;
        std::vector<std::string> lines;
        // Each check overwrites the lines, so only the last check's output is compared.
        for (const auto& [before, now] : c.checks)
            lines = check(before, now, false, direction);
        EXPECT_FALSE(direction.CikliranjeSmerInit);
        EXPECT_EQ(direction.CikliranjeSmer, c.direction);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(PowerUpCheckTest, TheStatusLineOnlyForANonZeroStatusWord) {
    MovingDirection direction;
    // The same direction object serves both calls. A status word of 0 with no movement gives no
    // lines at all. 0x200 adds the status line, built from the helper's status text rather than
    // from the number.
    EXPECT_THAT(check(5, 5, true, direction, 0), IsEmpty());
    EXPECT_THAT(check(5, 5, true, direction, 0x200), ElementsAre("Status = 00000200 [17]"));
}

// The window's controls, played by plain fields; the poll cycle hands out prepared positions.
class FakeHost final : public PowerCyclingHost {
public:
    explicit FakeHost(Session& s) : s_(s) {}
    // Each poll moves the next prepared position into the session and drops it from the queue.
    // Once the queue is empty, further polls leave the position where it was.
    void pollCycle() override {
        ++polls;
        if (!positions.empty()) {
            s_.Position.Position_unit = positions.front();
            positions.erase(positions.begin());
        }
    }
    void selectPower(bool on) override {
        // A command is recorded only when the selection changes. Since power starts on, the first
        // switch off records "F" and repeating a selection records nothing.
        if (on != power) commands.push_back(on ? "N" : "F");
        power = on;
    }
    bool powerOnSelected() const override { return power; }
    int remainingCycles() const override { return remaining; }
    void setRemainingCycles(int cycles) override { remaining = cycles; }
    bool stationary() const override { return isStationary; }
    std::string statusText() const override { return "0000"; }
    void appendLog(const std::string& line) override { log.push_back(line); }
    void clearLog() override { log.clear(); }

    bool power = true;
    int remaining = 0;
    bool isStationary = true;
    int polls = 0;
    std::vector<double> positions;
    std::vector<std::string> commands, log;

private:
    Session& s_;
};

struct PowerCyclingFixture : ::testing::Test {
    // The clock always reads 0 and sleeping returns at once, so every step runs without waiting.
    struct NoClock final : Clock {
        uint64_t tickMs() const override { return 0; }
        void sleepMs(uint32_t) override {}
    } clock;
    Session s{clock};
    FakeHost host{s};
    PowerCyclingTest test;
};

// Trace with one cycle. start() clears the older lines, logs the count and polls once, taking 100
// as the old position. The first step polls 103, logs the jump of 3 (more than 2, since the host
// is stationary) with the remaining count 1, switches the power off and makes 103 the old
// position. The second step switches the power on and counts down to 0 without polling. The third
// step finishes.
TEST_F(PowerCyclingFixture, OneCycleIsACheckAPowerOffAndAPowerOnThenTheTestFinishes) {
    host.remaining = 1;
    host.log = {"older lines"};
    host.positions = {100, 103};
    test.start(s, host, 42);
    EXPECT_THAT(host.log, ElementsAre("Power cycling start 1x"));
    EXPECT_EQ(s.Position.Position_unit_Old, 100);

    const PowerCyclingTest::Step first = test.step(s, host, 150, 400);
    EXPECT_FALSE(first.finished);
    EXPECT_THAT(host.commands, ElementsAre("F"));
    EXPECT_THAT(host.log,
                ElementsAre("Power cycling start 1x", "Position jump > 2°! (100.0000 -> 103.0000) [1]"));
    EXPECT_EQ(s.Position.Position_unit_Old, 103);

    const PowerCyclingTest::Step second = test.step(s, host, 150, 400);
    EXPECT_FALSE(second.finished);
    EXPECT_THAT(host.commands, ElementsAre("F", "N"));
    EXPECT_EQ(host.remaining, 0);
    EXPECT_EQ(host.polls, 2) << "only the start and the check poll";

    const PowerCyclingTest::Step last = test.step(s, host, 150, 400);
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(host.log.back(), "Power cycling finished.");
    EXPECT_EQ(host.polls, 2);
}

TEST_F(PowerCyclingFixture, ACounterOfZeroFinishesAtTheFirstStep) {
    // The host's counter defaults to 0, so the start line says "0x", the first step ends the test
    // and the power is never switched.
    test.start(s, host, 1);
    EXPECT_THAT(host.log, ElementsAre("Power cycling start 0x"));
    EXPECT_TRUE(test.step(s, host, 150, 400).finished);
    EXPECT_THAT(host.commands, IsEmpty());
}

TEST_F(PowerCyclingFixture, IntervalsAreDrawnFromMinUpToButNotIncludingMax) {
    host.remaining = 1000;
    test.start(s, host, 7);
    uint32_t lowest = UINT32_MAX, highest = 0;
    // After 2000 draws from 150..160 the lowest seen is 150 and the highest 159, so the upper
    // bound is never drawn. A range of 300..300 returns 300.
    for (int i = 0; i < 2000; ++i) {
        const uint32_t interval = test.randomInterval(150, 160);
        lowest = std::min(lowest, interval);
        highest = std::max(highest, interval);
    }
    EXPECT_EQ(lowest, 150u);
    EXPECT_EQ(highest, 159u);
    EXPECT_EQ(test.randomInterval(300, 300), 300u);

    // The same seed gives the same intervals; the clock seed differs from run to run.
    PowerCyclingTest again;
    again.start(s, host, 7);
    PowerCyclingTest first;
    first.start(s, host, 7);
    // Two tests started with seed 7 draw the same first interval.
    EXPECT_EQ(first.randomInterval(10, 10000), again.randomInterval(10, 10000));
    EXPECT_NE(ClockSeed(), ClockSeed());
}

// Without a window, on the simulator: a multiturn counter that comes up two turns on at one power-up
// is reported once, in degrees, and the test ends with the supply on.
TEST(RunPowerCyclingTest, AMultiturnJumpAtPowerUpIsReportedOnce) {
    EncoderOnSimulator enc("vorkan-4");
    ASSERT_TRUE(enc.ready) << enc.s.LastError;
    // The fault is the multiturn jump the comment above describes.
    enc.fault("mtjump=2@N*1");
    SleepingEventPump pump(enc.clock);
    std::vector<std::string> log;
    PowerCyclingSettings settings;
    settings.cycles = 3;
    settings.stationary = true;
    settings.seed = 5;
    const PowerCyclingResult r = RunPowerCycling(enc.s, enc.clock, pump, settings,
                                                 [&log](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.remaining, 0);
    // Three cycles give exactly three lines: the start line, one jump line and the finish line.
    // The jump carries "[2]" because the first power-on has already counted 3 down to 2 when the
    // next check runs.
    ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), "Power cycling start 3x");
    EXPECT_THAT(log[1], ::testing::StartsWith("Position jump > 2°! ("));
    EXPECT_THAT(log[1], ::testing::EndsWith(") [2]"))
        << "the jump shows at the check after the first power-up";
    EXPECT_EQ(log.back(), "Power cycling finished.");
    EXPECT_TRUE(enc.device.supplyOn());
}

} // namespace
