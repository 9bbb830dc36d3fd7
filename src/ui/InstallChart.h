#pragma once

#include "model/AirGap.h"
#include "ui/Charts.h"

// Puts the installation chart's data into its plottables and sets the axis ranges; the caller
// replots. Null points stay NaN, so they break the line.
void ShowInstallationChart(const InstallationChart& model, const AirGapChart& chart);
