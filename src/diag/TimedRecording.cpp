#include "diag/TimedRecording.h"

#include "biss/EncoderConnect.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "biss/StatusSections.h"
#include "model/AirGap.h"

bool TimedRecording::start(const std::string& path, RecordingMode mode, EncoderType type,
                           uint64_t startTickMs) {
    mode_ = mode;
    type_ = type;
    misSensors_ = MisSensorsFor(type);
    startTickMs_ = startTickMs;
    if (!file_.create(path, startTickMs)) return false;
    if (file_.writeRow(RecordingHeader(mode, type))) return true;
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
    row.durationPassed = durationSeconds >= 1 && row.elapsedMs > uint64_t{durationSeconds} * 1000;
    return row;
}

bool TimedRecording::stop() {
    return file_.close();
}

namespace {

// The status section a detail row copies its panels from.
bool runDetailSection(Session& s, CirvexStatusLatch& latch, InstallationChart& chart, StatusDisplay& out) {
    using namespace EncoderTypes;
    const StatusOptions options;
    switch (s.encoderType) {
    case Vorkan2Old:
    case Vorkan2:
    case Vorkan4:
    case VorkanHighAccuracy:
    case VorkanFs:
        return VorkanStatusSection(s, options, chart, out);
    case Cirvex:
        return CirvexStatusSection(s, options, latch, out);
    case CirvexBbm4:
        return CirvexBbm4StatusSection(s, options, out);
    case StrendoRotary:
    case StrendoLinear:
        return StrendoStatusSection(s, options, out);
    default:
        return true;
    }
}

} // namespace

TimedRecordingResult RecordTimed(Session& s, Clock& clock, EventPump& pump, RecordingMode mode,
                                 const std::string& path, uint32_t durationSeconds, uint32_t intervalMs,
                                 TimedRecordingView& view) {
    TimedRecordingResult result;
    if (mode != RecordingMode::Position && mode != RecordingMode::Detail) {
        result.error = "Only the position and the detail recording run without the window";
        return result;
    }
    TimedRecording recording;
    if (!recording.start(path, mode, s.encoderType, clock.tickMs())) {
        result.error = recording.file().error();
        return result;
    }
    ShownTexts panels;
    CirvexStatusLatch latch;
    InstallationChart chart;
    while (!pump.shuttingDown()) {
        const uint64_t tickStart = clock.tickMs();
        TEncoderPosition& p = s.Position;
        ReadPosition(s);
        if (p.ErrComm != 0) {
            result.error = NoConnectionText(s.LastError);
            break;
        }
        if (p.ErrTimeout) {
            view.appendLog("Timeout error");
        } else {
            p.Position_cnt = PositionCount(s.encoderType, p);
            p.Position_unit = static_cast<double>(p.Position_cnt) * p.Resolution_unit;
            if (mode == RecordingMode::Detail) {
                StatusDisplay display;
                const bool read = runDetailSection(s, latch, chart, display);
                panels.take(display);
                for (const std::string& line : display.logLines)
                    view.appendLog(line);
                if (!read) {
                    result.error = NoConnectionText(s.LastError);
                    break;
                }
            }
            latch.goodTick();
            const std::string flags = FrameStatusText(p);
            RecordingRowInput input;
            input.position = &p;
            input.frameStatusText = flags;
            input.panels = &panels;
            const TimedRecording::Row row = recording.writeRow(input, clock.tickMs(), durationSeconds);
            if (!row.written) break;
            view.showElapsed(row.elapsedText);
            if (row.durationPassed) {
                result.completed = true;
                break;
            }
        }
        const uint64_t spent = clock.tickMs() - tickStart;
        if (spent < intervalMs) Delay(clock, pump, static_cast<uint32_t>(intervalMs - spent));
    }
    if (pump.shuttingDown() && result.error.empty()) result.completed = true;
    const bool closed = recording.stop();
    if (!closed || recording.file().failed()) {
        result.completed = false;
        result.error = recording.file().error();
    }
    result.rows = recording.file().rowsWritten() > 0 ? recording.file().rowsWritten() - 1 : 0; // the header
    return result;
}
