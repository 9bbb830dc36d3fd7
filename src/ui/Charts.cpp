/*
 * Sets up the window's three charts. Each SetUp function labels and ranges the axes, adds empty
 * named series with their pens, and returns a struct of pointers that the rest of the program
 * fills. The series belong to the QCustomPlot, which created or registered them, so the structs
 * only borrow them. Each plottable is drawn over the ones added before it, so the order of the
 * adds is the stacking order. Calling a SetUp function twice on one chart adds a second set of
 * series.
 */
#include "ui/Charts.h"

#include <qcustomplot.h>

namespace {

const QColor SignalBlue(69, 102, 163);
const QColor Threshold(255, 128, 64);

// The same Latin-1 text becomes both the object name and the legend name. The series is returned
// so each helper can set it up in one expression.
template <typename Series> Series* named(Series* series, const char* name, const QPen& pen) {
    series->setObjectName(QString::fromLatin1(name));
    series->setName(QString::fromLatin1(name));
    series->setPen(pen);
    return series;
}

// A QCPGraph keeps its points sorted by key, so it holds one value per x position.
QCPGraph* graph(QCustomPlot* chart, const char* name, const QPen& pen) {
    return named(chart->addGraph(), name, pen);
}

QCPCurve* curve(QCustomPlot* chart, const char* name, const QPen& pen) {
    // A curve built on the chart's axes is registered with that plot. It keeps points in the order
    // they were added, so x may go backwards.
    return named(new QCPCurve(chart->xAxis, chart->yAxis), name, pen);
}

} // namespace

AirGapChart SetUpAirGapChart(QCustomPlot* chart) {
    chart->xAxis->setLabel(QStringLiteral("Position (deg)"));
    chart->xAxis->setRange(0, 360);
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(45);
    // With ssNone the step stays at 45 on any zoom: the 0–360 range gets nine ticks, 0, 45, … 360.
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    chart->xAxis->setTicker(ticker);
    chart->yAxis->setLabel(QStringLiteral("Air gap (µm)"));
    // This 0–550 span is only the starting view of the y axis.
    chart->yAxis->setRange(0, 550);

    AirGapChart c;
    c.chart = chart;
    c.serSignal = curve(chart, "serSignal", QPen(SignalBlue));
    c.serPointErrWarn = graph(chart, "serPointErrWarn", QPen(Qt::magenta));
    // Points only, with no line between them, each drawn as a 7 px diamond.
    c.serPointErrWarn->setLineStyle(QCPGraph::lsNone);
    c.serPointErrWarn->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, 7));
    c.serAmplMax = curve(chart, "serAmplMax", QPen(Threshold));
    c.serAmplWarning = curve(chart, "serAmplWarning", QPen(Threshold));
    c.serAmplError = curve(chart, "serAmplError", QPen(Qt::red));
    c.serSignal2 = curve(chart, "serSignal2", QPen(Qt::darkGreen));
    c.serSignalWarning = curve(chart, "serSignalWarning", QPen(QColor(255, 170, 0)));
    // This curve keeps its connecting line and also marks each point with a 3 px disc.
    c.serSignalWarning->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
    return c;
}

ErrorMapChart SetUpErrorMapChart(QCustomPlot* chart) {
    chart->xAxis->setLabel(QStringLiteral("Position"));
    chart->yAxis->setLabel(QStringLiteral("Correction"));
    ErrorMapChart c;
    c.chart = chart;
    // The error map chart gets labels but no fixed ranges here.
    c.SeriesErrMapZelen = graph(chart, "SeriesErrMapZelen", QPen(QColor(0, 128, 0)));
    return c;
}

DebugChart SetUpDebugChart(QCustomPlot* chart) {
    // A fixed starting span of -128 to 128, symmetric about zero.
    chart->yAxis->setRange(-128, 128);
    DebugChart c;
    c.chart = chart;
    c.seriesMIS = graph(chart, "seriesMIS", QPen(QColor(0, 64, 128), 2));
    // Envelope points sit half a sensor before each sensor: each step holds its value up to the next
    // point, so it is centred on its sensor.
    c.SeriesMISovojnicaMax = graph(chart, "SeriesMISovojnicaMax", QPen(Qt::gray));
    c.SeriesMISovojnicaMax->setLineStyle(QCPGraph::lsStepLeft);
    c.SeriesMISovojnicaMin = graph(chart, "SeriesMISovojnicaMin", QPen(Qt::gray));
    c.SeriesMISovojnicaMin->setLineStyle(QCPGraph::lsStepLeft);
    c.seriesDekodiranje = graph(chart, "seriesDekodiranje", QPen(QColor(255, 128, 0)));
    c.seriesDekodiranje->setLineStyle(QCPGraph::lsNone);
    // Filled 3 px squares in the pen colour, with no connecting line.
    c.seriesDekodiranje->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(255, 128, 0), QColor(255, 128, 0), 3));
    c.SeriesKomparacija = curve(chart, "SeriesKomparacija", QPen(QColor(255, 128, 0)));
    // Both series share one red pen, so only their data tells them apart.
    c.SeriesNaklon1 = graph(chart, "SeriesNaklon1", QPen(Qt::red));
    c.SeriesNaklon2 = graph(chart, "SeriesNaklon2", QPen(Qt::red));
    return c;
}
