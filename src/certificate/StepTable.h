#pragma once

#include "certificate/Table.h"
#include "station/RunRecord.h"

#include <cairo.h>

#include <vector>

// The certificate's table of steps: step, verdict, each value with what it was measured as, its
// limits and unit, and the message of a step that did not pass. It always fits the height it is
// given: first in a smaller font, then with rows left out (the steps that passed go first) and a
// last line saying how many.

// "4.93", "-0.5", "1e-05": numbers as the certificate shows them, whatever the locale.
std::string CertificateNumber(double value);
// "0.5 to 12", "≥ 1.4", "≤ 12", the expected text, or "" when the value has no limits.
std::string LimitsText(const Measurement& value);

// Whether every row of the run's steps fits height in the smallest font.
bool StepTableFits(cairo_t* cr, const RunRecord& run, double width, double height);
// Draws the table of run's steps at (x, y) in width, taking at most height; returns the height used.
double DrawStepTable(cairo_t* cr, const RunRecord& run, double x, double y, double width, double height);
