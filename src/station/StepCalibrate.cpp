// Self-calibration: started with the arc and timeout the encoder holds, as the Calibration page
// starts it after a configuration read, then watched as the page's monitor watches it until the
// encoder's counter says it ended.
#include "station/StepKinds.h"

#include "maintenance/ConfigTransfer.h"
#include "maintenance/SelfCalibration.h"
#include "util/LineEnds.h"
#include "util/NumberFormat.h"

#include <algorithm>

namespace {

class StepSelfCalView final : public SelfCalStartView {
public:
    explicit StepSelfCalView(RunObserver& observer) : observer_(observer) {}
    void showStatus(const StatusDisplay&) override {}
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
    void setCalibrating(bool) override {}
    void refreshConfiguration() override {}
    void appendLog(const std::string& line) override { observer_.log(line); }

private:
    RunObserver& observer_;
};

// The plan's time for the whole step, the start's wait included: the waits end at the deadline.
class DeadlinePump final : public EventPump {
public:
    DeadlinePump(EventPump& inner, const Clock& clock, uint64_t deadlineMs)
        : inner_(inner), clock_(clock), deadlineMs_(deadlineMs) {}
    void processEventsFor(uint32_t maxMs) override { inner_.processEventsFor(maxMs); }
    bool shuttingDown() const override { return inner_.shuttingDown() || clock_.tickMs() >= deadlineMs_; }

private:
    EventPump& inner_;
    const Clock& clock_;
    uint64_t deadlineMs_;
};

bool CalibratesItself(EncoderType type) {
    using namespace EncoderTypes;
    constexpr EncoderType Types[] = {Vorkan2, Vorkan4, Cirvex, CirvexBbm4, StrendoRotary, StrendoLinear};
    return std::find(std::begin(Types), std::end(Types), type) != std::end(Types);
}

// The lines of "Copy results" after the encoder's identity and status: the lit indicators and the
// estimates.
std::vector<std::string> ResultLines(const Session& s, const SelfCalState& state) {
    std::vector<std::string> lines;
    for (const std::string& line : crLfLines(SelfCalResultsText(s, state)))
        if (!line.empty() && line.find(": ") == std::string::npos) lines.push_back(line);
    return lines;
}

} // namespace

StepResult RunCalibrateStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    if (!CalibratesItself(s.encoderType)) return ErrorResult("The " + TypeName(s) + " has no self-calibration");
    const uint64_t limitMs = static_cast<uint64_t>(IntegerParameter(step, "timeout-seconds").value_or(120)) * 1000;

    // The arc and the timeout as the configuration read fills the page's fields.
    ConfigRecord record;
    PlainConfigHost host(s, ActivePage::Calibration);
    ConfigTools tools{s, c.tools.clock, c.pump, c.dialogs, host, record};
    ApplyFieldRules(record, s);
    if (!ReadConfigOfEncoder(tools)) return ErrorResult("The configuration could not be read (" + s.LastError + ")");
    const SelfCalParameters parameters{record.text("edCAL_arc"), record.text("edCAL_timeout")};

    // The first pass adopts the encoder's counter, so that only a calibration started here ends it.
    SelfCalState state;
    uint8_t counterStart = 255;
    if (SelfCalMonitor(s, state, counterStart, c.tools.clock, c.pump).outcome == SelfCalMonitorPass::Outcome::ErrorExit)
        return ErrorResult("The calibration status could not be read (" + s.LastError + ")");
    StepSelfCalView view(c.observer);
    Clock& clock = c.tools.clock;
    DeadlinePump pump(c.pump, clock, clock.tickMs() + limitMs);
    switch (StartSelfCalibration(s, state, counterStart, parameters, clock, pump, c.dialogs, view)) {
    case SelfCalStartOutcome::Ran:
        break;
    case SelfCalStartOutcome::Refused:
        return ErrorResult("Not started");
    case SelfCalStartOutcome::Failed:
        return ErrorResult("The calibration could not be started (" + s.LastError + ")");
    }
    bool ended = false;
    do {
        const SelfCalMonitorPass pass = SelfCalMonitor(s, state, counterStart, clock, pump);
        if (pass.outcome == SelfCalMonitorPass::Outcome::ErrorExit)
            return ErrorResult("The calibration status could not be read (" + s.LastError + ")");
        ended = pass.outcome == SelfCalMonitorPass::Outcome::Shown && pass.progressFull;
        if (!ended) Delay(clock, pump, 100);
    } while (!ended && !pump.shuttingDown());
    if (!ended)
        return ErrorResult(c.stopRequested() ? StoppedText
                                             : "The calibration did not end within " +
                                                   std::to_string(limitMs / 1000) + " s");

    const bool successful = state.indicator(SelfCalIndicator::Successful) == SelfCalColours::Lime;
    const std::vector<std::string> lines = ResultLines(s, state);
    std::vector<Measurement> values{
        ComparedText("result", successful ? "Calibration successful" : "failed", "Calibration successful", successful),
        ShownText("status", "0x" + hexText(state.CalStatus, 8)),
    };
    std::string indicators;
    for (const std::string& line : lines) {
        values.push_back(ShownText("indicator", line));
        indicators += (indicators.empty() ? "" : ", ") + line;
    }
    StepResult result = MeasuredResult(std::move(values));
    if (!successful) result.message = "Self-calibration failed: " + indicators;
    return result;
}
