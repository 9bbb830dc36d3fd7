#pragma once

#include "station/RunRecord.h"

#include <cairo.h>

// Draws a step's chart as vectors into the box (x, y, width, height): title, axes with ticks and
// titles, the histogram's bars or the curve, and its limit lines in red. Points that are not finite
// are left out; a chart without any reads "no data".
void DrawChart(cairo_t* cr, const StepChart& chart, double x, double y, double width, double height);
