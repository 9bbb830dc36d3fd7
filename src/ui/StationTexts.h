#pragma once

#include "results/ResultsStore.h"
#include "station/RunRecord.h"

#include <string>

// The texts the Station dialog shows of a run: plain functions of the run's record, free of widgets.

// "spread: 1.25 counts (≤ 4)", "air gap: 812 µm (500 to 1200)", "part number: BBM4-0012 (expected BBM4-*)": the value, its unit and
// its limits or the expected text.
std::string MeasurementText(const Measurement& measurement);
// Every value of a step, one per line.
std::string StepValuesText(const StepResult& step);
// "850 ms", "2.4 s".
std::string DurationText(double milliseconds);
// "PASS", "FAIL", "ERROR": the large verdict.
std::string VerdictBanner(Verdict verdict);

// Where the run went: the database, the local spool and why, or that it was lost and why.
std::string SavedRunText(const SavedRun& saved);

// A step of these kinds changes the encoder (a write, a power cycle, a calibration): the window then
// connects it anew, so that its pages show what it holds now.
bool RunChangedEncoder(const RunRecord& run);
