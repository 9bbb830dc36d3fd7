#pragma once

#include "diag/Recording.h"
#include "diag/RecordingFile.h"
#include "model/Session.h"
#include "util/Clock.h"
#include "util/Delay.h"

#include <cstdint>
#include <string>

// A recording of one row per poll tick (position, detail or debug mode): the open file, the tick
// it started at and the duration rule. The window's poll cycle writes the rows at the end of each
// good tick; recordTimed below does the same without a window.
class TimedRecording {
public:
    // Creates the file at path with the header of the mode for the type; startTickMs is
    // ShraniStartTick. False with file().error() set when the file cannot be created.
    bool start(const std::string& path, RecordingMode mode, EncoderType type, uint64_t startTickMs);

    struct Row {
        bool written = false;        // false: a write error stopped the recording (file().error())
        bool durationPassed = false; // this was the last row: the recording is to stop now
        uint64_t elapsedMs = 0;
        std::string elapsedText; // "12.3 seconds", for lblShraniElapsedTimeMs
    };
    // One tick's row. durationSeconds 0 records without limit; else the row whose elapsed time passes
    // durationSeconds × 1000 is the last. The rows reach the disk at least once a second.
    Row writeRow(RecordingRowInput input, uint64_t nowMs, uint32_t durationSeconds);

    // Rows collected since the last flush reach the disk when a second has passed (a timer of the
    // window calls this between ticks, so a slow poll does not keep rows in memory).
    bool flushIfDue(uint64_t nowMs) { return file_.flushIfDue(nowMs); }
    // Closes the file; false when the last rows could not be written (file().error()).
    bool stop();

    bool running() const { return file_.isOpen(); }
    RecordingMode mode() const { return mode_; }
    EncoderType type() const { return type_; }
    uint64_t ShraniStartTick() const { return startTickMs_; }
    // MIS values per debug row.
    unsigned MisSensors() const { return misSensors_; }
    const RecordingFile& file() const { return file_; }

private:
    RecordingFile file_;
    RecordingMode mode_ = RecordingMode::Position;
    EncoderType type_ = EncoderTypes::Unknown;
    uint64_t startTickMs_ = 0;
    unsigned misSensors_ = 53;
};

// What a recording without a window reports as it goes.
class TimedRecordingView {
public:
    virtual ~TimedRecordingView() = default;
    virtual void showElapsed(const std::string& text) = 0;
    // A line of the status sections' error log or of a skipped tick ("Timeout error").
    virtual void appendLog(const std::string& line) = 0;
};

struct TimedRecordingResult {
    bool completed = false; // the duration passed, or the pump ended it (Ctrl+C)
    uint64_t rows = 0;      // rows in the file
    std::string error; // why it stopped early: the file, or the link ("No connection to the encoder. (...)")
};

// A position or detail recording without a window, on the connected encoder of the session: every
// intervalMs one frame and, in detail mode, the family's status section, one row per good frame, until
// durationSeconds pass (0: until the pump reports shutdown). Time-out replies write no row (as in the
// window); a failed exchange ends the recording with its error. The file is closed in every case.
TimedRecordingResult RecordTimed(Session& s, Clock& clock, EventPump& pump, RecordingMode mode,
                                 const std::string& path, uint32_t durationSeconds, uint32_t intervalMs,
                                 TimedRecordingView& view);
