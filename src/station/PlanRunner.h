#pragma once

#include "biss/EncoderConnect.h"
#include "model/Session.h"
#include "station/RunRecord.h"
#include "station/TestPlan.h"
#include "util/Clock.h"
#include "util/Delay.h"

#include <cstddef>
#include <string>

// Runs a test plan on the connected encoder with the core procedures the pages call. Each step yields
// its values, limits, unit, verdict, message and duration. A failed step ends the plan unless it says
// continue = true; no write step runs after a failed check. The window's Station dialog and
// quorel-cli check both run plans through RunTestPlan.

// What a run works with: the session of a connected encoder and what its procedures wait on.
struct StationTools {
    Session& session;
    Clock& clock;
    EventPump& pump;
    const EncoderConnection& connection; // the connect sequence's identification and data sheet
};

struct RunLabels {
    std::string station;
    std::string operatorName;
};

// What the front end shows while a plan runs.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void stepStarted(std::size_t index, const PlanStep& step) { (void)index, (void)step; }
    virtual void stepFinished(std::size_t index, const StepResult& result) { (void)index, (void)result; }
    // A line for the log (the comms log, a procedure's message).
    virtual void log(const std::string& line) { (void)line; }
    // Asked between steps and inside long steps: true ends the run with an error at the next step.
    virtual bool stopRequested() const { return false; }
};

// The run ID, plan, labels and times are filled in; the certificate's name is left empty.
RunRecord RunTestPlan(StationTools& tools, const TestPlan& plan, const RunLabels& labels, RunObserver& observer);
