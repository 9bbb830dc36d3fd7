/*
 * Writes a per-tick recording. start stores the mode, type, MIS count and start tick, then creates
 * the file with its header. writeRow stamps each row with its time since that tick, and stop
 * closes the file.
 */
#include "diag/TimedRecording.h"


bool TimedRecording::start(const std::string& path, RecordingMode mode, EncoderType type,
                           uint64_t startTickMs) {
    mode_ = mode;
    type_ = type;
    misSensors_ = MisSensorsFor(type);
    startTickMs_ = startTickMs;
    if (!file_.create(path, startTickMs)) return false;
    if (file_.writeRow(RecordingHeader(mode, type))) return true;
    // A file whose header could not be written is closed again, so running() stays false.
    file_.close();
    return false;
}

TimedRecording::Row TimedRecording::writeRow(RecordingRowInput input, uint64_t nowMs,
                                             uint32_t durationSeconds) {
    Row row;
    row.elapsedMs = nowMs - startTickMs_;
    row.elapsedText = ElapsedSecondsText(static_cast<double>(row.elapsedMs) / 1000.0);
    input.elapsedMs = row.elapsedMs;
    input.misSensors = misSensors_;
    row.written = file_.writeRow(RecordingRow(mode_, type_, input)) && file_.flushIfDue(nowMs);
    // The duration passes only strictly: with 2 seconds, a row at 2000 ms is not the last, but one
    // at 2001 ms is.
    row.durationPassed = durationSeconds >= 1 && row.elapsedMs > uint64_t{durationSeconds} * 1000;
    return row;
}

bool TimedRecording::stop() {
    return file_.close();
}
