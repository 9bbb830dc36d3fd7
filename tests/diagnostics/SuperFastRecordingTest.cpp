/*
 * Tests the high-rate recording loop and the timed tick recorder against an in-process encoder
 * simulator that runs on a fake clock. The fixture opens a SuperFast recording file in SetUp. Each
 * test then calls RecordSuperFast, which reads frames through the session, writes rows, updates
 * the view and asks the pump whether to stop. Afterwards the test reads the CSV back through
 * crlfLines and rowFields and compares it with the returned result and with what the view
 * collected. Faults injected into the simulator drive the time-out, communication-error, shutdown
 * and full-disk exits, and the RecordTicks tests run the unattended recorder with a pump that
 * sleeps on the same clock.
 */
#include "diag/SuperFastRecording.h"
#include "biss/PositionFrame.h"
#include "diag/TimedRecording.h"
#include "diag/UnattendedTicks.h"
#include "tests/diagnostics/RecordingSimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The stopwatch of the tests runs on the fake clock.
class FakeStopwatch final : public Stopwatch {
public:
    // Keeps a reference to the clock, not a copy, so the clock must outlive the stopwatch; elapsed
    // time moves only when the simulator's clock is advanced.
    explicit FakeStopwatch(const FakeClock& clock) : clock_(clock) {}
    void start() override { start_ = clock_.tickMs(); }
    // Whole milliseconds since start(); if start() was never called, start_ stays 0 and the result
    // is the clock's full tick count.
    double elapsedMs() const override { return static_cast<double>(clock_.tickMs() - start_); }

private:
    const FakeClock& clock_;
    uint64_t start_ = 0;
};

// Counts redraws and collects texts and log lines, so tests can check how often the window was
// updated and what it was told.
class RecordingView final : public SuperFastView {
public:
    int frames = 0, disconnected = 0;
    std::vector<std::string> elapsed, log;
    void showFrame(const TEncoderPosition&) override { ++frames; }
    void showDisconnected() override { ++disconnected; }
    void showElapsed(const std::string& text) override { elapsed.push_back(text); }
    void appendLog(std::string_view line) override { log.emplace_back(line); }
};

// processEventsFor lets no time pass, so only encoder reads advance the clock; shuttingDown
// reports whatever the test set in closing.
class ClosingPump final : public EventPump {
public:
    bool closing = false;
    void processEventsFor(uint32_t) override {}
    bool shuttingDown() const override { return closing; }
};

struct SuperFastFixture : ::testing::Test {
    EncoderOnSimulator enc{"cirvex-bbm4"};
    // Declared after enc on purpose: members initialise in declaration order, so enc.clock already
    // exists when the stopwatch binds to it.
    FakeStopwatch stopwatch{enc.clock};
    ClosingPump pump;
    RecordingView view;
    RecordingFile file;
    TempFolder folder{"superfast"};
    // Relies on folder being declared above it, for the same reason of initialisation order.
    std::string path = folder.file("POSITION_fast.csv");

    // ASSERTs in SetUp abort the test, so no test body runs without an identified encoder and an
    // open file whose header matches the encoder type.
    void SetUp() override {
        ASSERT_TRUE(enc.ready) << enc.s.LastError;
        ASSERT_TRUE(
            StartRecordingFile(file, path, RecordingMode::SuperFast, enc.s.encoderType, enc.clock.tickMs()));
    }
};

// The MT and ST that the reply of a row decodes to, with the encoder's frame lengths.
FrameFields decodeReply(const std::string& field, const Session& s) {
    // EXPECT rather than ASSERT: a missing prefix is reported, but decoding still goes ahead on
    // whatever follows the first two characters.
    EXPECT_THAT(field, StartsWith("0x"));
    return decodeFrame(frameWordFromHex(field.substr(2)), s.MTlen, s.STlen);
}

TEST_F(SuperFastFixture, OneSecondOfFramesWithTimesAndPositionsThatMatchTheReplies) {
    // A turning shaft makes successive replies differ, so a row whose MT or ST was taken from the
    // wrong reply would not match its RX field.
    enc.device.setRpm(30);
    const SuperFastResult result = RecordSuperFast(enc.s, file, stopwatch, pump, 1000, view);
    EXPECT_FALSE(result.readFailed);
    EXPECT_FALSE(result.fileFailed);

    const std::vector<std::string> lines = crlfLines(path);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Time(ms);RX;MT;ST;Error;");
    // One row per sample; the header line is not counted.
    EXPECT_EQ(lines.size() - 1, result.samples);
    double previous = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = rowFields(lines[i]);
        ASSERT_EQ(f.size(), 5u) << lines[i];
        const double ms = std::strtod(f[0].c_str(), nullptr);
        EXPECT_GT(ms, previous) << "times grow: " << lines[i];
        previous = ms;
        const FrameFields frame = decodeReply(f[1], enc.s);
        EXPECT_EQ(f[2], std::to_string(frame.multiturn)) << lines[i];
        EXPECT_EQ(f[3], std::to_string(frame.singleturn)) << lines[i];
        // Good frames leave the error column empty.
        EXPECT_EQ(f[4], "") << lines[i];
    }
    // Ends with the first frame past the duration.
    EXPECT_GT(previous, 1000.0);
    // The duration is checked after a row is written, so exactly one row passes 1000 ms and the
    // row before it is at or below it.
    EXPECT_LE(std::strtod(rowFields(lines[lines.size() - 2])[0].c_str(), nullptr), 1000.0);
    EXPECT_EQ(result.finishedText, SuperFastFinishedText(result.samples, result.totalMs));
    EXPECT_EQ(view.elapsed.back(), result.finishedText);
    // The window follows at the screen's pace, not per frame.
    EXPECT_GT(view.frames, 10);
    EXPECT_LT(view.frames, 40);
}

TEST(SuperFastTextTest, FinishedTextRoundsTheRateHalvesToEven) {
    // The rate is samples divided by seconds, rounded half to even: 5 in 2000 ms is 2.5 Hz and
    // gives 2, while 7 in 2000 ms is 3.5 Hz and gives 4. A total of 0 ms yields 0 Hz instead of a
    // division by zero.
    EXPECT_EQ(SuperFastFinishedText(1000, 1000.0), "FINISHED. Number of samples: 1000. Frame rate: 1000 Hz");
    EXPECT_EQ(SuperFastFinishedText(5, 2000.0), "FINISHED. Number of samples: 5. Frame rate: 2 Hz");
    EXPECT_EQ(SuperFastFinishedText(7, 2000.0), "FINISHED. Number of samples: 7. Frame rate: 4 Hz");
    EXPECT_EQ(SuperFastFinishedText(3, 0.0), "FINISHED. Number of samples: 3. Frame rate: 0 Hz");
}

TEST_F(SuperFastFixture, ATimeOutReplyWritesItsRowWithTheLastPositionAndEnds) {
    enc.device.setRpm(30);
    // A successful read first leaves a known position in the session, and the faulted run reports
    // that position.
    ReadPosition(enc.s);
    enc.clock.advance(100);
    enc.fault("timeout@4*1");
    const SuperFastResult result = RecordSuperFast(enc.s, file, stopwatch, pump, 1000, view);
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(result.samples, 1u);
    const std::vector<std::string> lines = crlfLines(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = rowFields(lines[1]);
    ASSERT_EQ(f.size(), 5u);
    // The time-out reply carries no position, so the row repeats the MT and ST the session still
    // holds.
    EXPECT_EQ(f[2], std::to_string(enc.s.Position.MT_value));
    EXPECT_EQ(f[3], std::to_string(enc.s.Position.ST_value));
    EXPECT_EQ(f[4], "ENCODER TIMEOUT ERROR");
    EXPECT_EQ(view.disconnected, 1);
    EXPECT_THAT(view.log, ElementsAre("BiSS Timeout error"));
    // One sample at 1000 Hz means the run's total time came to 1 ms on the fake stopwatch.
    EXPECT_EQ(view.elapsed.back(), "FINISHED. Number of samples: 1. Frame rate: 1000 Hz");
}

// The row carries the error text; the recording's log line is its caller's (the window says the
// connection was lost once, quorel-cli gives it as its failure).
TEST_F(SuperFastFixture, ACommunicationErrorEndsTheRecordingAfterItsRow) {
    struct Case {
        const char* fault;
        const char* error;
    };
    // No reply is a time-out of the link; a reply of the wrong length is malformed.
    for (const Case& c :
         {Case{"noreply@4", "COMMUNICATION ERROR (-1)"}, Case{"extra=AB@4", "COMMUNICATION ERROR (99)"}}) {
        // Each case reuses the fixture's file and path, so faults and the log are cleared and the
        // file is restarted to begin again from its header.
        enc.device.clearFaults();
        view.log.clear();
        ASSERT_TRUE(
            StartRecordingFile(file, path, RecordingMode::SuperFast, enc.s.encoderType, enc.clock.tickMs()));
        enc.fault(c.fault);
        const SuperFastResult result = RecordSuperFast(enc.s, file, stopwatch, pump, 1000, view);
        EXPECT_TRUE(result.readFailed) << c.fault;
        EXPECT_TRUE(result.communicationFailed) << c.fault;
        const std::vector<std::string> lines = crlfLines(path);
        ASSERT_EQ(lines.size(), 2u) << c.fault;
        // The error text goes in the last column of the single row.
        EXPECT_EQ(rowFields(lines[1]).back(), c.error);
        // The recording itself logs nothing for these errors.
        EXPECT_THAT(view.log, IsEmpty()) << c.fault;
    }
}

TEST_F(SuperFastFixture, StopsAtOnceWhenTheProgramShutsDown) {
    // The shutdown is already signalled before the loop starts, yet one read still happens and its
    // row is written before the file closes.
    pump.closing = true;
    const SuperFastResult result = RecordSuperFast(enc.s, file, stopwatch, pump, 10000, view);
    EXPECT_EQ(result.samples, 1u);
    EXPECT_EQ(crlfLines(path).size(), 2u) << "the file is closed with its row";
}

TEST_F(SuperFastFixture, AFullDiskEndsTheLoopWithTheFileError) {
    // On Linux, /dev/full opens without error but every write fails with no space left, so the
    // failure appears only when data is flushed.
    ASSERT_TRUE(StartRecordingFile(file, "/dev/full", RecordingMode::SuperFast, enc.s.encoderType, 0));
    const SuperFastResult result = RecordSuperFast(enc.s, file, stopwatch, pump, 5000, view);
    EXPECT_TRUE(result.fileFailed);
    EXPECT_EQ(file.error(), "Cannot write the recording file /dev/full (No space left on device)");
    EXPECT_LE(result.totalMs, 1100.0) << "the first flush fails, a second into the run";
}


// The recording without a window: rows at the interval, panels from the status sections.
TEST(RecordTimedTest, DetailRowsCarryTheStatusTextsAndStopAfterTheDuration) {
    struct Case {
        const char* encoder;
        std::size_t fields;
    };
    // Detail rows have a different number of columns for each encoder type, given here as the
    // expected field count.
    for (const Case& c :
         {Case{"cirvex-bbm4", 7}, Case{"vorkan-ha", 9}, Case{"strendo-rotary", 6}, Case{"telvo", 5}}) {
        EncoderOnSimulator enc(c.encoder);
        ASSERT_TRUE(enc.ready) << c.encoder << enc.s.LastError;
        const TempFolder folder("timed");
        const std::string path = folder.file("POSITION_D_x.csv");
        SleepingEventPump pump(enc.clock);
        // The checks below treat 2 and 50 as a 2000 ms duration and a 50 ms interval: 2000 / 50
        // gives 40 rows, hence at least 40 lines. The log callback discards its lines.
        const TickRecordingResult result = RecordTicks(enc.s, enc.clock, pump, RecordingMode::Detail, path, 2,
                                                       50, false, [](const std::string&) {});
        EXPECT_TRUE(result.completed) << c.encoder << ": " << result.error;
        const std::vector<std::string> lines = crlfLines(path);
        ASSERT_GE(lines.size(), 40u) << c.encoder;
        EXPECT_EQ(lines.size() - 1, result.rows);
        EXPECT_EQ(lines[0], RecordingHeader(RecordingMode::Detail, enc.s.encoderType));
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(rowFields(lines[i]).size(), c.fields) << c.encoder << ": " << lines[i];
        const std::vector<std::string> last = rowFields(lines.back());
        // As in the fast recording, the row that crosses the duration is written and is the last
        // one.
        EXPECT_GT(std::stoul(last[0]), 2000u) << "the row that passed the duration is the last";
        EXPECT_LE(std::stoul(rowFields(lines[lines.size() - 2])[0]), 2000u);
    }
}

TEST(RecordTimedTest, ALostInterfaceEndsTheRecordingWithAClosedFile) {
    EncoderOnSimulator enc("vorkan-2");
    ASSERT_TRUE(enc.ready);
    const TempFolder folder("timed");
    const std::string path = folder.file("POSITION_x.csv");
    SleepingEventPump pump(enc.clock);
    std::vector<std::string> log;
    // No reply from the first read onward, so the link fails before any row is written.
    enc.fault("noreply@4");
    const TickRecordingResult result =
        RecordTicks(enc.s, enc.clock, pump, RecordingMode::Position, path, 0, 50, false,
                    [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(result.linkFailed);
    // The failure is reported once through the log callback.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], StartsWith("No connection to the encoder. ("));
    // The file is left closed with its header alone.
    EXPECT_THAT(crlfLines(path), ElementsAre("Time(ms);RX;MT;ST;Error;"));
}

} // namespace
