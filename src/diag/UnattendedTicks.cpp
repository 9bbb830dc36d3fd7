/*
 * Runs the window's poll tick without a window. RecordTicks starts a TimedRecording and wires it
 * and a ReportingTickSink into an UnattendedTicks context. It then runs RunPollTick at the pacer's
 * rhythm until the pacer stops, an exchange fails, a row fails to write or the duration passes.
 * The sink keeps each tick's row so the loop can decide, and the file is closed whatever ended the
 * run.
 */
#include "diag/UnattendedTicks.h"

#include "biss/ConnectRules.h"

void ReportingTickSink::showStatus(TickSection, const StatusDisplay& display) {
    panels.take(display);
    for (const std::string& line : display.logLines)
        report_(line);
}

TickNeeds UnattendedTickNeeds(const Session& s) {
    TickNeeds needs;
    needs.status.pvlGroupVisible =
        CirvexBbmGroupsFor(s.encoderType, s.Signature.PartNumber, s.Signature.FWverSVN).bbm1Pvl;
    return needs;
}

TickRecordingResult RecordTicks(Session& s, Clock& clock, EventPump& pump, RecordingMode mode,
                                const std::string& path, uint32_t durationSeconds, uint32_t intervalMs,
                                bool logEncoderErrors, const ReportingTickSink::Report& report,
                                const std::function<void()>& afterTick) {
    TickRecordingResult result;
    TimedRecording recording;
    if (!recording.start(path, mode, s.encoderType, clock.tickMs())) {
        result.error = recording.file().error();
        return result;
    }
    UnattendedTicks ticks(s);
    ReportingTickSink sink(report);
    // The sink's panels are the ones the rows copy, so they must be the same object the sink's
    // showStatus fills.
    ticks.context.recording = {&recording, &sink.panels, nullptr, durationSeconds};
    TickNeeds needs = UnattendedTickNeeds(s);
    needs.detailRecording = mode == RecordingMode::Detail;
    needs.debugRecording = mode == RecordingMode::Debug;
    needs.status.logEncoderErrors = logEncoderErrors;
    TickPacer pacer(clock, pump, intervalMs);
    while (pacer.waitForNext()) {
        ticks.state.EncoderConnected = true;
        // Cleared every tick, so that a time-out tick, which writes no row, is not judged by the
        // previous tick's row.
        sink.lastRow.reset();
        const TickOutcome outcome = RunPollTick(ticks.context, needs, sink);
        if (afterTick) afterTick();
        if (outcome == TickOutcome::ErrorExit || outcome == TickOutcome::InterfaceLost) {
            result.linkFailed = true;
            break;
        }
        if (!sink.lastRow) continue;
        if (!sink.lastRow->written) break;
        if (sink.lastRow->durationPassed) {
            result.completed = true;
            break;
        }
    }
    // A stop by the pump counts as completed unless a failed exchange ended the run; a file
    // failure below still overrides it.
    if (pump.shuttingDown() && !result.linkFailed) result.completed = true;
    if (!recording.stop() || recording.file().failed()) {
        result.completed = false;
        result.error = recording.file().error();
    }
    // rowsWritten includes the header, so 11 written gives 10 rows; 0 guards the subtraction.
    result.rows = recording.file().rowsWritten() > 0 ? recording.file().rowsWritten() - 1 : 0; // the header
    return result;
}
