#pragma once

#include "station/StepContext.h"

#include <optional>
#include <span>
#include <string_view>

// The step kinds of a test plan, each on the core procedure the window's page calls. A step
// function measures and judges; the runner adds the step's name, kind and duration.
using StepFunction = StepResult (*)(StepContext& context, const PlanStep& step);

struct StepKind {
    std::string_view kind;
    StepFunction run;
    bool writes; // changes the encoder: never run after a failed check
};
std::span<const StepKind> StepKinds();
const StepKind* FindStepKind(std::string_view kind);

// StepChecks.cpp
StepResult RunIdentifyStep(StepContext& context, const PlanStep& step);
StepResult RunDataSheetStep(StepContext& context, const PlanStep& step);
StepResult RunStatusStep(StepContext& context, const PlanStep& step);
// StepMeasures.cpp
StepResult RunSignalStep(StepContext& context, const PlanStep& step);
StepResult RunNoiseStep(StepContext& context, const PlanStep& step);
// StepConfig.cpp
StepResult RunConfigVerifyStep(StepContext& context, const PlanStep& step);
StepResult RunConfigWriteStep(StepContext& context, const PlanStep& step);
StepResult RunZeroStep(StepContext& context, const PlanStep& step);
StepResult RunMultiturnStep(StepContext& context, const PlanStep& step);
// StepMemory.cpp
StepResult RunUserMemoryWriteStep(StepContext& context, const PlanStep& step);
StepResult RunPowerCycleStep(StepContext& context, const PlanStep& step);
// StepCalibrate.cpp
StepResult RunCalibrateStep(StepContext& context, const PlanStep& step);

// What the service report shares with the steps.
// The status panels lit as error or warning, by section: "Signal Low (pnlAmplitudaWarn)" and its
// state word.
struct LitPanel {
    std::string control;
    std::string caption;
    std::string state; // "error", "warning"
};
std::vector<LitPanel> LitPanels(const StatusDisplay& display);

// One tick's signal level and air gap per channel the encoder has (air gap in µm).
struct SignalReading {
    std::vector<double> levels;
    std::vector<double> gapsUm;
    double angleDeg = 0.0;
};
// Whether the encoder's family reads a signal level and an air gap at all.
bool HasSignalLevel(const Session& s);
// The family's configuration fields as `quorel-cli config get` reads them, "Caption (name)" and
// text, with the labels the read fills; empty with error set when there is no page or the read failed.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadConfigurationRows(StepContext& context,
                                                                                      std::string& error);
