// The poll tick every front end runs: which sections run for which encoder and need, the time-out
// and error exits, and the start-to-start pace of quorel-cli's ticks.
#include "diag/PollTick.h"
#include "diag/PositionNoise.h"
#include "tests/diagnostics/RecordingSimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using namespace EncoderTypes;

// Joins the names of the sections that are on with single spaces, always in this order, so each
// case below compares one string; no sections give "".
std::string sectionsText(const TickSections& r) {
    std::string text;
    const auto add = [&](bool on, const char* name) {
        if (on) text += std::string(text.empty() ? "" : " ") + name;
    };
    add(r.vorkanStatus, "vorkan");
    add(r.calibrationMonitor, "calibration");
    add(r.vorkanDebug, "debug");
    add(r.cirvexBbm1, "cirvex");
    add(r.cirvexBbm4, "cirvex4");
    add(r.strendo, "strendo");
    add(r.diagnosticCounters, "counters");
    return text;
}

TEST(PollTickTest, SectionsFollowTheTypeAndWhatThePageOrRecordingNeeds) {
    struct Case {
        EncoderType type;
        uint32_t pages;
        bool debug, detail, beriStatus, logErrors;
        const char* sections;
    };
    using namespace TickPages;
    // Each row: encoder type, the pages shown, the debug and detail recordings, the power-cycling
    // status need, logging of encoder errors, and the sections expected; 0 pages means no page is
    // open.
    const Case cases[] = {
        {Vorkan4, 0, false, false, false, false, ""},
        {Vorkan4, VorkanStatus, false, false, false, false, "vorkan"},
        {VorkanFs, 0, false, false, false, true, "vorkan"},        // the error log needs the status
        {Vorkan2, 0, false, false, true, false, "vorkan"},         // power cycling reads it every tick
        {Vorkan2Old, 0, true, false, false, false, "vorkan debug"}, // the diagnostic recording
        {VorkanHighAccuracy, VorkanDebug, false, false, false, false, ""}, // no debug view for type 12
        {VorkanHighAccuracy, UserMemory, false, false, false, false, "counters"},
        {GenericFw1, UserMemory, false, false, false, false, "counters"},
        {Cirvex, CirvexStatus, false, false, false, false, "cirvex"},
        {Cirvex, 0, false, false, false, true, ""}, // the error log is the Vorkan status's
        {CirvexBbm4, 0, true, false, false, false, "cirvex4"},
        {CirvexBbm4, 0, false, true, false, false, "cirvex4"},
        {StrendoLinear, 0, true, false, false, false, ""}, // no Strendo part in a diagnostic row
        {StrendoRotary, 0, false, true, false, false, "strendo"},
        {Telvo, Calibration, false, true, false, false, "calibration"},
        {Quendo, SystemConfig, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh TickNeeds per row, so no flag set for one row carries over to the next.
        TickNeeds needs;
        needs.pages = c.pages;
        needs.debugRecording = c.debug;
        needs.detailRecording = c.detail;
        needs.BeriStatus = c.beriStatus;
        needs.status.logEncoderErrors = c.logErrors;
        EXPECT_EQ(sectionsText(SectionsFor(c.type, needs)), c.sections)
            << "type " << int{c.type} << " pages " << c.pages;
    }
}

// What a tick produced, in order.
struct RecordingSink final : TickSink {
    std::vector<std::string> events;
    // Always succeeds, so a tick that needs a connection goes on to read.
    bool connectEncoder(TickNeeds&) override {
        events.push_back("connect");
        return true;
    }
    void showFrame(const Session&) override { events.push_back("frame"); }
    void showTimedOut(const Session&, bool disconnected) override {
        events.push_back(disconnected ? "timed out, disconnected" : "timed out");
    }
    void showStatus(TickSection section, const StatusDisplay&) override {
        // Records the section's name, e.g. "vorkan", the same spelling sectionsText uses.
        events.push_back(std::string(tickSectionName(section)));
    }
    void appendLog(const std::string& line) override { events.push_back("log: " + line); }
};

struct TickOnSimulator : ::testing::Test {
    // Declared before context, which keeps references to enc.s, state and chart; members are
    // constructed in declaration order, so these must stay above it.
    EncoderOnSimulator enc{"vorkan-2"};
    PollTickState state;
    InstallationChart chart;
    TickContext context{enc.s, state, chart, {}};
    RecordingSink sink;
    TickNeeds needs;

    void SetUp() override {
        ASSERT_TRUE(enc.ready);
        // Starting connected means a test's first tick reads at once, without a "connect" event.
        state.EncoderConnected = true;
    }
    TickOutcome tick() {
        // 50 ms of simulated time passes before every tick, as between real ticks.
        enc.clock.advance(50);
        return RunPollTick(context, needs, sink);
    }
};

TEST_F(TickOnSimulator, AVorkan2OnItsStatusPageRidesOutTwentyTimeOutsAndTheTwentyFirstDisconnects) {
    needs.pages = TickPages::VorkanStatus;
    // Enough time-outs to fail each of the next twenty ticks, which must all be ridden out without
    // losing the connection.
    enc.fault("timeout@4*20");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(tick(), TickOutcome::TimedOut) << i;
    EXPECT_TRUE(state.EncoderConnected);
    EXPECT_EQ(state.WAR_DisconnectCounter, 20);
    // One good frame in between starts the count again.
    ASSERT_EQ(tick(), TickOutcome::Good);
    EXPECT_EQ(state.WAR_DisconnectCounter, 0);
    enc.fault("timeout@4*21");
    // Ticks 1 to 20 of the second run of time-outs; their outcomes were checked above.
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_TRUE(state.EncoderConnected);
    // Cleared so only the twenty-first tick's events remain.
    sink.events.clear();
    EXPECT_EQ(tick(), TickOutcome::TimedOut);
    EXPECT_FALSE(state.EncoderConnected);
    // The disconnecting time-out shows as a plain time-out, with no log line.
    EXPECT_THAT(sink.events, ElementsAre("timed out"));
}

// Without the status page open, the first time-out disconnects; the rows show logging off, logging
// on, and logging on with power cycling, which keeps the log line out.
TEST_F(TickOnSimulator, ATimeOutElsewhereDisconnectsAndIsLoggedUnlessPowerCyclingRuns) {
    struct Case {
        bool logErrors, powerCycling;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {false, false, {"timed out, disconnected"}},
        {true, false, {"timed out, disconnected", "log: Timeout error"}},
        {true, true, {"timed out, disconnected"}},
    };
    for (const Case& c : cases) {
        needs.status.logEncoderErrors = c.logErrors;
        needs.powerCyclingRuns = c.powerCycling;
        // The previous row left the encoder disconnected, and SetUp runs only once per test.
        state.EncoderConnected = true;
        sink.events.clear();
        enc.fault("timeout@4*1");
        EXPECT_EQ(tick(), TickOutcome::TimedOut);
        EXPECT_FALSE(state.EncoderConnected);
        EXPECT_EQ(sink.events, c.events);
    }
}

TEST_F(TickOnSimulator, AFailedSectionReadTakesTheErrorExitAfterShowingWhatItRead) {
    needs.pages = TickPages::VorkanStatus;
    ASSERT_EQ(tick(), TickOutcome::Good);
    // The position of the good tick, to check that the failed tick below does not replace it.
    const double lastGood = enc.s.Position.Position_unit_Old;
    sink.events.clear();
    enc.fault("noreply@R*1");
    // The frame and the Vorkan status are shown before the failed read ends the tick, then the
    // tick logs and disconnects.
    EXPECT_EQ(tick(), TickOutcome::ErrorExit);
    EXPECT_FALSE(state.EncoderConnected);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0], "frame");
    EXPECT_EQ(sink.events[1], "vorkan");
    EXPECT_THAT(sink.events[2], ::testing::StartsWith("log: No connection to the encoder. ("));
    // The frame of a failed tick is no last good value.
    EXPECT_EQ(enc.s.Position.Position_unit_Old, lastGood);
    // Not connected: the next tick connects first.
    sink.events.clear();
    EXPECT_EQ(tick(), TickOutcome::Good);
    // Three events: connect, then the usual frame and status.
    EXPECT_THAT(sink.events, ElementsAre("connect", "frame", "vorkan"));
}

TEST(TickPacerTest, TicksStartEveryIntervalStartToStartAndALongTickIsFollowedAtOnce) {
    struct Case {
        uint32_t intervalMs;
        std::vector<uint64_t> tickMs; // how long each tick takes
        std::vector<uint64_t> starts; // when each starts, from the first
    };
    const Case cases[] = {
        {50, {20, 20, 20, 20}, {0, 50, 100, 150}},
        {50, {70, 20, 20}, {0, 70, 120}}, // no burst to catch up
        {0, {3, 3, 3}, {0, 3, 6}},        // back to back
    };
    // A fresh clock and pacer per row, so the start times of one row do not shift the next.
    for (const Case& c : cases) {
        FakeClock clock;
        SleepingEventPump pump(clock);
        TickPacer pacer(clock, pump, c.intervalMs);
        const uint64_t first = clock.tickMs();
        std::vector<uint64_t> starts;
        for (const uint64_t spent : c.tickMs) {
            ASSERT_TRUE(pacer.waitForNext());
            // Start times are measured from the first wait, so the first is always 0.
            starts.push_back(clock.tickMs() - first);
            clock.advance(spent);
        }
        EXPECT_EQ(starts, c.starts) << "interval " << c.intervalMs;
    }
}

// A noise sample without the window is a whole tick too: the sections the needs ask for run with
// every sample, and the filters are read once the sampling is done.
TEST_F(TickOnSimulator, NoiseSamplesAreWholeTicksAndTheFiltersAreReadAfterThem) {
    needs.pages = TickPages::VorkanStatus;
    SleepingEventPump pump(enc.clock);
    // The filter callback records "filters", so its place in the event list shows when the filters
    // were read.
    TickNoiseHost host(context, needs, sink, pump, [&] {
        sink.events.push_back("filters");
        return std::pair<std::string, std::string>{"8", "16"};
    });
    const NoiseResult r = MeasurePositionNoise(enc.s, host, false);
    EXPECT_EQ(r.samplesTaken, 5000u);
    // Two events per sample, frame and Vorkan status, for 5000 samples, plus the single read of
    // the filters: 10001.
    ASSERT_EQ(sink.events.size(), 2u * 5000 + 1);
    EXPECT_EQ(sink.events[0], "frame");
    EXPECT_EQ(sink.events[1], "vorkan");
    EXPECT_EQ(sink.events.back(), "filters");
    // The report's first line carries the two values returned by the callback.
    EXPECT_THAT(r.report, ::testing::StartsWith("filtri:\t8 , 16\r\n"));
}

} // namespace
