#pragma once

#include <QApplication>
#include <QPen>
#include <qcustomplot.h>

// A chart drawn like the installation chart: a level line and a rising line over fixed ranges with
// axis titles, shown offscreen at a fixed size.
struct ChartFixture {
    static constexpr int width = 640;
    static constexpr int height = 400;
    static inline const QColor levelColour{0, 0, 255};
    static inline const QColor risingColour{255, 0, 0};

    ChartFixture() {
        plot.resize(width, height);
        QCPGraph* level = plot.addGraph();
        level->setPen(QPen(levelColour, 3));
        level->setData({0, 100}, {50, 50});
        QCPGraph* rising = plot.addGraph();
        rising->setPen(QPen(risingColour, 2));
        rising->setData({0, 25, 50, 75, 100}, {0, 30, 45, 80, 100});
        plot.xAxis->setRange(0, 100);
        plot.yAxis->setRange(0, 100);
        plot.xAxis->setLabel("Angle [deg]");
        plot.yAxis->setLabel(QString::fromUtf8("Air gap [µm]"));
        plot.show();
        QApplication::processEvents();
        plot.replot();
    }

    // Where the level line crosses the middle of the x axis, in widget pixels.
    QPoint levelPoint() const {
        return {static_cast<int>(plot.xAxis->coordToPixel(50)),
                static_cast<int>(plot.yAxis->coordToPixel(50))};
    }

    QStringList tickLabels() const { return plot.xAxis->tickVectorLabels() + plot.yAxis->tickVectorLabels(); }

    QCustomPlot plot;
};
