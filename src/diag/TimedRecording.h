#pragma once

#include "diag/Recording.h"
#include "diag/RecordingFile.h"
#include "model/Session.h"

#include <cstdint>
#include <string>

// A recording of one row per poll tick (position, detail or debug mode): the open file, the tick
// it started at and the duration rule. The poll tick (PollTick) writes the rows at the end of each
// good tick, for the window and for quorel-cli alike.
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
