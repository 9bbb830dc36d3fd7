/*
 * Runs the blocking super-fast recording loop, with the helpers around it: a steady-clock
 * stopwatch, a recording file started with its header line, and the summary text. RecordSuperFast
 * reads one position frame per pass and writes one row per read through a single reused buffer
 * into the RecordingFile. It paints the view at most every 40 ms so that the loop spends its time
 * on reads. It stops at the duration, after the first failed read or file error, or when the pump
 * is shutting down, and then closes the file.
 */
#include "diag/SuperFastRecording.h"

#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "util/NumberFormat.h"

#include <chrono>

namespace {

// The screen's pace: faster than anyone reads a number.
constexpr double DisplayPeriodMs = 40.0;

} // namespace

void SteadyStopwatch::start() {
    // The steady clock is not moved by changes to the wall clock, so the row times only grow.
    startNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
}

double SteadyStopwatch::elapsedMs() const {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return static_cast<double>(now - startNs_) / 1e6;
}

bool StartRecordingFile(RecordingFile& file, const std::string& path, RecordingMode mode, EncoderType type,
                        uint64_t nowMs) {
    // The header is the file's first row; when create fails, no header is tried.
    return file.create(path, nowMs) && file.writeRow(RecordingHeader(mode, type));
}

std::string SuperFastFinishedText(uint64_t samples, double totalMs) {
    // For example, 5000 samples in 2000 ms give 2500 Hz; a total of zero gives 0 instead of
    // dividing by zero.
    const int64_t rate = totalMs > 0.0 ? roundHalfEven(static_cast<double>(samples) * 1000.0 / totalMs) : 0;
    return "FINISHED. Number of samples: " + std::to_string(samples) +
           ". Frame rate: " + std::to_string(rate) + " Hz";
}

SuperFastResult RecordSuperFast(Session& s, RecordingFile& file, Stopwatch& stopwatch, const EventPump& pump,
                                uint32_t durationMs, SuperFastView& view) {
    TEncoderPosition& p = s.Position;
    SuperFastResult result;
    // After a failed read the row repeats the last frame's turns and counts.
    int32_t mt = p.MT_value;
    uint32_t st = p.ST_value;
    std::string error;
    std::string row; // one buffer for every row: no allocation per frame
    // Starting one period back makes the first pass paint at once.
    double shownAt = -DisplayPeriodMs;
    // False while a good frame is waiting to be painted; each good read clears it.
    bool frameShown = true;

    stopwatch.start();
    // The stopwatch restarts from 0, so this call starts a new flush period on its time.
    file.flushIfDue(0); // the flush period runs on the stopwatch from here
    do {
        ReadPosition(s);
        // Both kinds of failed read still write their row with the error text, and the loop
        // condition then ends the run.
        if (p.ErrComm != 0) {
            error = "COMMUNICATION ERROR (" + std::to_string(p.ErrComm) + ")";
            result.readFailed = result.communicationFailed = true;
        } else if (p.ErrTimeout) {
            view.showDisconnected();
            view.appendLog("BiSS Timeout error");
            error = "ENCODER TIMEOUT ERROR";
            result.readFailed = true;
        } else {
            error = FrameStatusText(p);
            TakePositionCount(s.encoderType, p);
            mt = p.MT_value;
            st = p.ST_value;
            frameShown = false;
        }
        ++result.samples;

        double at = stopwatch.elapsedMs();
        if (at - shownAt >= DisplayPeriodMs) {
            shownAt = at;
            if (!frameShown) view.showFrame(p);
            frameShown = true;
            view.showElapsed(ElapsedSecondsText(at / 1000.0));
            // Reading the time again after painting keeps the painting's time inside this row's
            // interval.
            at = stopwatch.elapsedMs(); // the row's time comes after the painting
        }

        row.clear();
        AppendSuperFastRow(row, at, p.RxData, mt, st, error);
        if (!file.writeRow(row) ||
            !file.flushIfDue(static_cast<uint64_t>(at))) {
            result.fileFailed = true;
            break;
        }
        // The shutdown check comes after the row is written, so the last read is kept.
        if (pump.shuttingDown()) break;
    } while (stopwatch.elapsedMs() <= durationMs && !result.readFailed);

    result.totalMs = stopwatch.elapsedMs();
    // A good frame that arrived after the last paint is shown before the summary.
    if (!frameShown) view.showFrame(p);
    // Closing writes the rows still in memory; a failure there also marks the file as failed.
    if (!file.close()) result.fileFailed = true;
    result.finishedText = SuperFastFinishedText(result.samples, result.totalMs);
    view.showElapsed(result.finishedText);
    return result;
}
