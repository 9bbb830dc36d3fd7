// The commands that record and measure: record and noise, on the diagnostics core of the window.
#include "cli/Commands.h"
#include "diag/UnattendedTicks.h"

#include "biss/PositionDisplay.h"
#include "diag/PollTick.h"
#include "diag/PositionNoise.h"
#include "diag/Recording.h"
#include "diag/SuperFastRecording.h"
#include "diag/TimedRecording.h"
#include "maintenance/ConfigTransfer.h"
#include "util/LineEnds.h"

#include <cmath>

namespace {

// Pairs a --mode word with its recording mode; RunRecording compares the option text against each
// entry in turn, so an unknown word leaves the mode null and becomes a usage error.
struct ModeName {
    std::string_view name;
    RecordingMode mode;
};
// "fast" is the super-fast blocking loop; "position" the window's "Record position to file (Fast)";
// "detail" the position with the family's status and air gap.
constexpr ModeName Modes[] = {
    {"fast", RecordingMode::SuperFast},
    {"position", RecordingMode::Position},
    {"detail", RecordingMode::Detail},
};

// The super-fast loop's lines on standard error.
class CliRecordingView final : public SuperFastView {
public:
    // The view holds a reference to the context, so it must not outlive the CliContext it was
    // built from.
    explicit CliRecordingView(CliContext& c) : c_(c) {}
    // Elapsed time and frames are dropped here. Only disconnections and log lines reach the user,
    // through c_.report.
    void showElapsed(const std::string&) override {}
    void showFrame(const TEncoderPosition&) override {}
    void showDisconnected() override { c_.report(EncoderDisconnected); }
    void appendLog(std::string_view line) override { c_.report(std::string(line)); }

private:
    CliContext& c_;
};

} // namespace

// Every option is checked before openEncoder, so a usage error never opens a connection. The fast
// mode then runs the blocking loop into a RecordingFile, and the other modes run RecordTicks. Both
// paths print one JSON object (file, mode, rows, completion), and the exit code follows the first
// failure found.
int RunRecording(CliContext& c) {
    const CommandLine& line = c.line;
    const auto modeText = line.value("mode");
    if (!modeText) throw UsageError("record needs --mode fast, position or detail", "record");
    const ModeName* mode = nullptr;
    for (const ModeName& m : Modes)
        if (m.name == *modeText) mode = &m;
    if (mode == nullptr) throw UsageError("--mode must be fast, position or detail, not \"" + *modeText + "\"", "record");
    const bool superFast = mode->mode == RecordingMode::SuperFast;
    const auto secondsText = line.value("seconds");
    if (superFast && !secondsText) throw UsageError("record --mode fast needs --seconds", "record");
    // The fast mode needs at least 1 second, while the other modes accept 0 and default to 0 when
    // --seconds is absent. For example, --seconds 3 in fast mode gives 3, which is passed below as
    // 3000 ms. The cap of 86400 keeps seconds * 1000 at most 86,400,000, which fits in uint32_t.
    const auto seconds = static_cast<uint32_t>(secondsText ? ParseInteger(*secondsText, superFast ? 1 : 0, 86400, "--seconds") : 0);
    const auto interval = line.value("interval");
    if (superFast && interval) throw UsageError("--interval is for the position and detail modes", "record");
    // The interval range is 1 to 10000 ms with a default of 50. In fast mode --interval has
    // already been rejected, so the value stays 50 and is not passed on.
    const auto intervalMs = static_cast<uint32_t>(interval ? ParseInteger(*interval, 1, 10000, "--interval") : 50);

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    Session& s = c.session;
    // A first operand names the file. Without one, the name is built from the mode, the
    // signature's part and serial numbers, and the current time stamp. This needs the session
    // signature, so it can only happen after openEncoder.
    const std::string path =
        !line.operands.empty() ? line.operands[0]
                               : RecordingFileName(mode->mode, s.Signature.PartNumber, s.Signature.SerialNumber,
                                                   RecordingTimeStampNow());
    CliRecordingView view(c);
    JsonValue out = JsonValue::object();
    out.set("file", path);
    out.set("mode", std::string(mode->name));
    int code = ExitCode::Done;
    if (superFast) {
        RecordingFile file;
        // The file is started before any frame is read, so a path that cannot be written fails
        // without sampling. The current tick is given as its start time.
        if (!StartRecordingFile(file, path, RecordingMode::SuperFast, s.encoderType, c.clock.tickMs()))
            return c.failed(file.error());
        SteadyStopwatch stopwatch;
        const SuperFastResult result = RecordSuperFast(s, file, stopwatch, c.pump, seconds * 1000, view);
        c.flushCommsLog();
        out.set("rows", result.samples);
        out.set("duration_ms", result.totalMs);
        out.set("finished", result.finishedText);
        // "completed" is true only when neither the reads nor the file writes failed. For the exit
        // code, a file failure is checked before a read failure, so its error text is the one
        // reported.
        out.set("completed", !result.readFailed && !result.fileFailed);
        if (result.fileFailed) code = c.failed(file.error());
        else if (result.readFailed) code = c.failed(NoConnectionText(s.LastError));
    } else {
        // Progress lines and comms-log flushes are passed in as callbacks, so RecordTicks writes
        // through the context. The encoder error log stays on unless --no-error-log is given.
        const TickRecordingResult result =
            RecordTicks(s, c.clock, c.pump, mode->mode, path, seconds, intervalMs, !line.has("no-error-log"),
                        [&](const std::string& text) { c.report(text); }, [&] { c.flushCommsLog(); });
        out.set("rows", result.rows);
        out.set("completed", result.completed);
        // An error text fails with that message. A link failure that has no text only sets Failed.
        if (!result.error.empty()) code = c.failed(result.error);
        else if (result.linkFailed) code = ExitCode::Failed;
    }
    // The summary is printed before the failure code is returned, so a script still gets the file,
    // the rows and the completion flag.
    c.print(out);
    return code;
}

int RunNoise(CliContext& c) {
    const auto samplesText = c.line.value("samples");
    // ParseInteger admits 500 to 5000, and the next line keeps only those two ends. For example,
    // 1000 passes the range check but is then refused.
    const auto samples = samplesText ? ParseInteger(*samplesText, 500, 5000, "--samples") : 5000;
    if (samples != 500 && samples != 5000) throw UsageError("--samples must be 500 or 5000", "noise");
    // 500 samples read the signal level and the velocity with each position, as the window's
    // "SignalLevel" box does.
    const bool withSignalLevel = samples == 500;

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    Session& s = c.session;
    // Each sample is one poll tick, as in the window. After the sampling the report names the
    // position and velocity filters as the Vorkan Config page's read shows them (another family's
    // encoder leaves them empty, as in the window).
    UnattendedTicks ticks(s);
    ReportingTickSink sink([&](const std::string& text) { c.report(text); });
    // The lambda captures locals by reference, so it must run while this function is still
    // running. It reads the configuration into a local record, passes each of the config host's
    // log lines on as a report, and returns the two filter fields' texts as a pair.
    TickNoiseHost host(ticks.context, UnattendedTickNeeds(s), sink, c.pump, [&] {
        ConfigRecord record;
        PlainConfigHost configHost(s);
        ConfigTools tools{s, c.clock, c.pump, c.dialogs, configHost, record};
        ReadVorkanConfig(tools);
        for (const std::string& logLine : configHost.lines)
            c.report(logLine);
        return std::pair{record.text("edAC_PosFiltVal"), record.text("edAC_VelFiltVal")};
    });
    const NoiseResult result = MeasurePositionNoise(s, host, withSignalLevel);
    c.flushCommsLog();

    const auto statistics = [](const NoiseStatistics& n) {
        JsonValue out = JsonValue::object();
        out.set("minimum", n.minimum);
        out.set("maximum", n.maximum);
        // The spread is maximum minus minimum. For example, a minimum of 100 and a maximum of 104
        // give 4.
        out.set("spread", n.maximum - n.minimum);
        out.set("mean", n.mean);
        out.set("sigma", n.sigma);
        return out;
    };
    if (c.line.json) {
        JsonValue out = JsonValue::object();
        out.set("samples", result.samples);
        out.set("samples_taken", result.samplesTaken);
        out.set("position", statistics(result.position));
        // The mean signal level and the velocity statistics are optional. When the result holds
        // none, each is written as JSON null.
        out.set("mean_signal_level", result.meanSignalLevel ? JsonValue(*result.meanSignalLevel) : JsonValue());
        out.set("velocity", result.velocity ? statistics(*result.velocity) : JsonValue());
        out.set("report", result.report);
        c.print(out);
    } else {
        // The window's report as the clipboard gets it, with the line ends of this system.
        std::string report = withLineFeeds(result.report);
        // A scalar's text form gets its own line end from JsonValue::text. Without dropping the
        // report's last newline, the output would end in an empty line.
        if (report.ends_with('\n')) report.pop_back();
        c.print(JsonValue(report));
    }
    // The result is printed first; a short run then fails. For example, 320 of 500 samples gives a
    // message that ends with the session's last error.
    if (result.samplesTaken < result.samples)
        return c.failed("The encoder stopped answering after " + std::to_string(result.samplesTaken) + " of " +
                        std::to_string(result.samples) + " samples (" + s.LastError + ")");
    return ExitCode::Done;
}
