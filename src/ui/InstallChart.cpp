#include "ui/InstallChart.h"

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double Null = std::numeric_limits<double>::quiet_NaN();

// A curve's points in the order given; QCPCurve keeps that order through its parameter t.
void setPoints(QCPCurve* curve, const std::vector<double>& keys, const std::vector<double>& values) {
    QVector<double> t(static_cast<qsizetype>(keys.size()));
    for (qsizetype i = 0; i < t.size(); ++i)
        t[i] = static_cast<double>(i);
    curve->setData(t, QVector<double>(keys.begin(), keys.end()),
                   QVector<double>(values.begin(), values.end()), true);
}

void setSeries(QCPCurve* curve, const std::vector<ChartPoint>& points) {
    std::vector<double> keys, values;
    keys.reserve(points.size());
    values.reserve(points.size());
    for (const ChartPoint& p : points) {
        keys.push_back(p.angle);
        values.push_back(p.gap);
    }
    setPoints(curve, keys, values);
}

// The points taken with the warning bit, each with the line from the point before it: a line
// coloured per point is coloured by the point it leads to.
void setWarnings(QCPCurve* curve, const std::vector<ChartPoint>& points) {
    std::vector<double> keys, values;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].warning) continue;
        if (i > 0 && !std::isnan(points[i - 1].gap)) {
            keys.push_back(points[i - 1].angle);
            values.push_back(points[i - 1].gap);
        }
        keys.push_back(points[i].angle);
        values.push_back(points[i].gap);
        keys.push_back(points[i].angle);
        values.push_back(Null);
    }
    setPoints(curve, keys, values);
}

// Each threshold a level from 0 to the axis end, levels kept apart by null points.
void setLevels(QCPCurve* curve, const std::vector<double>& levels, double right) {
    std::vector<double> keys, values;
    for (double level : levels) {
        keys.insert(keys.end(), {0.0, right, right});
        values.insert(values.end(), {level, level, Null});
    }
    setPoints(curve, keys, values);
}

} // namespace

void ShowInstallationChart(const InstallationChart& model, const AirGapChart& chart) {
    setSeries(chart.serSignal, model.signal());
    setSeries(chart.serSignal2, model.signal2());
    setWarnings(chart.serSignalWarning, model.signal());

    QVector<double> markKeys, markValues;
    for (const ChartPoint& p : model.crcMarks()) {
        markKeys.push_back(p.angle);
        markValues.push_back(p.gap);
    }
    chart.serPointErrWarn->setData(markKeys, markValues);

    // The threshold lines were drawn to 360, or to a Telvo's length, when "Draw " was clicked.
    const double right = model.bottomMaximum();
    setLevels(chart.serAmplMax, model.amplMaxLines(), right);
    setLevels(chart.serAmplWarning, model.amplWarningLines(), right);
    setLevels(chart.serAmplError, model.amplErrorLines(), right);

    QCustomPlot* plot = chart.chart;
    plot->yAxis->setRange(0, model.leftMaximum());
    if (plot->xAxis->range().upper != right) {
        plot->xAxis->setRange(0, right);
        // Steps of 45° over a turn; a Telvo's length takes the ticker's own steps.
        if (right == InstallationChart::DesignBottomMaximum) {
            auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
            ticker->setTickStep(45);
            ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
            plot->xAxis->setTicker(ticker);
        } else {
            plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        }
    }
}
