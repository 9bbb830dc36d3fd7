#pragma once

#include "certificate/Certificate.h"
#include "station/PlanRunner.h"

// The service report of the connected encoder without a plan: identification, data sheet, status in
// words, configuration, signal level and air gap, and a 500-sample noise measurement with its
// histogram. Gathered by the same procedures as the plan's steps; the certificate library draws it.
// A part that cannot be read gets a row saying why; the rest is still gathered.
ServiceReport GatherServiceReport(StationTools& tools, const RunLabels& labels, RunObserver& observer);
