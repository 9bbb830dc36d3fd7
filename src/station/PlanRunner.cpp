#include "station/PlanRunner.h"

#include "station/StepKinds.h"

#include <array>

namespace {

// The one text of a write step refused after a failed check.
constexpr const char* NotRunText = "Not run: an earlier check failed.";

constexpr std::array Kinds{
    StepKind{"identify", RunIdentifyStep, false},
    StepKind{"datasheet", RunDataSheetStep, false},
    StepKind{"status", RunStatusStep, false},
    StepKind{"signal", RunSignalStep, false},
    StepKind{"noise", RunNoiseStep, false},
    StepKind{"config-verify", RunConfigVerifyStep, false},
    StepKind{"config-write", RunConfigWriteStep, true},
    StepKind{"zero", RunZeroStep, true},
    StepKind{"multiturn", RunMultiturnStep, true},
    StepKind{"usermem-write", RunUserMemoryWriteStep, true},
    StepKind{"power-cycle", RunPowerCycleStep, false},
    StepKind{"calibrate", RunCalibrateStep, true},
};

// The dialogs a procedure showed belong to the reason of a step that did not pass.
void AddDialogTexts(StepResult& result, const std::vector<std::string>& shown) {
    if (result.verdict == Verdict::Pass) return;
    bool first = true;
    for (const std::string& text : shown) {
        if (result.message.find(text) != std::string::npos) continue;
        result.message += result.message.empty() ? "" : first ? ": " : "; ";
        result.message += text;
        first = false;
    }
}

// A reason that quotes a register error keeps to one line of the step table.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char ch : text) {
        const bool lineEnd = ch == '\r' || ch == '\n';
        if (!lineEnd) line += ch;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

std::span<const StepKind> StepKinds() {
    return Kinds;
}

const StepKind* FindStepKind(std::string_view kind) {
    for (const StepKind& k : Kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

RunRecord RunTestPlan(StationTools& tools, const TestPlan& plan, const RunLabels& labels, RunObserver& observer) {
    RunRecord run;
    run.runId = NewRunId();
    run.station = labels.station;
    run.operatorName = labels.operatorName;
    run.planName = plan.name;
    run.planVersion = plan.version;
    run.planHash = plan.hash;
    run.started = WallClock::now();
    run.encoder = IdentityOf(tools.session);

    StopAwarePump pump(tools.pump, observer);
    StepDialogs dialogs(observer);
    StepContext context{tools, observer, pump, dialogs};
    bool checkFailed = false;
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const PlanStep& step = plan.steps[index];
        observer.stepStarted(index, step);
        const StepKind* kind = FindStepKind(step.kind);
        const bool stop = observer.stopRequested();
        const uint64_t startMs = tools.clock.tickMs();
        dialogs.shown.clear();
        const bool refused = !stop && kind != nullptr && kind->writes && checkFailed;
        StepResult result;
        if (stop) result = ErrorResult(StoppedText);
        else if (kind == nullptr) result = ErrorResult("Unknown step kind \"" + step.kind + "\"");
        else if (refused) result = ErrorResult(NotRunText);
        else result = kind->run(context, step);
        AddDialogTexts(result, dialogs.shown);
        result.message = OneLine(result.message);
        result.name = step.name.empty() ? step.kind : step.name;
        result.kind = step.kind;
        result.durationMs = static_cast<double>(tools.clock.tickMs() - startMs);
        // A refused write is the failed check's consequence, not a fault of its own: the run stays
        // "fail" (quorel-cli check: exit 4), as that check made it.
        if (!refused) run.verdict = WorseVerdict(run.verdict, result.verdict);
        const bool failed = result.verdict != Verdict::Pass;
        if (failed && kind != nullptr && !kind->writes) checkFailed = true;
        run.steps.push_back(result);
        observer.stepFinished(index, run.steps.back());
        // A stop ends the run with the step it cut short, or else with the next step. A refused
        // write goes on to the next step, as it was never tried; any other failure ends the plan
        // unless the step says continue.
        if (stop || run.steps.back().message == StoppedText) break;
        if (failed && !refused && !step.continueOnFail) break;
    }
    run.ended = WallClock::now();
    return run;
}
