#pragma once

class QCustomPlot;
class QCPGraph;
class QCPCurve;

// The series of the window's three charts, by the names the rest of the program uses.

// Installation chart of the Vorkan status page: air gap over one revolution.
struct AirGapChart {
    QCustomPlot* chart = nullptr;
    QCPCurve* serSignal = nullptr; // points in the order added, so each revolution can be its own line
    QCPGraph* serPointErrWarn = nullptr;
    // Threshold lines: each a separate level from 0 to 360, so curves broken between levels.
    QCPCurve* serAmplMax = nullptr;
    QCPCurve* serAmplWarning = nullptr;
    QCPCurve* serAmplError = nullptr;
    QCPCurve* serSignal2 = nullptr;
    // serSignal's points taken with the frame's warning bit, and the line leading to each, drawn
    // over serSignal in the warning colour (a plottable has one pen).
    QCPCurve* serSignalWarning = nullptr;
};

struct ErrorMapChart {
    QCustomPlot* chart = nullptr;
    QCPGraph* SeriesErrMapZelen = nullptr;
};

// Sensor samples of the Vorkan debug page.
struct DebugChart {
    QCustomPlot* chart = nullptr;
    QCPGraph* seriesMIS = nullptr;
    QCPGraph* SeriesMISovojnicaMax = nullptr;
    QCPGraph* SeriesMISovojnicaMin = nullptr;
    QCPGraph* seriesDekodiranje = nullptr;
    QCPCurve* SeriesKomparacija = nullptr; // joined in the order added
    QCPGraph* SeriesNaklon1 = nullptr;
    QCPGraph* SeriesNaklon2 = nullptr;
};

// Axes, titles and empty series of each chart.
AirGapChart SetUpAirGapChart(QCustomPlot* chart);
ErrorMapChart SetUpErrorMapChart(QCustomPlot* chart);
DebugChart SetUpDebugChart(QCustomPlot* chart);
