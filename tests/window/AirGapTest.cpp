/*
 * Drives the air-gap status page and its installation chart through StatusPagesFixture against a
 * simulated encoder, advancing the window with tick() between steps. The helpers find the
 * QCustomPlot and its curves by object name, then flatten a curve's data into points so the tests
 * can check order, gaps and values. Tests cover zeroing on touch, the single-turn ring and copied
 * statistics, multi-turn lines, warning and CRC marks, two-channel encoders and the Cirvex bar
 * marker.
 */
#include "tests/window/StatusPagesFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <qcustomplot.h>

#include <gmock/gmock.h>

#include <cmath>

namespace {

using ::testing::MatchesRegex;

struct AirGap : StatusPagesFixture {
    QCustomPlot* chart() const { return find<QCustomPlot>("chartAinstall"); }
    QCPCurve* curve(const char* name) const {
        auto* series = chart()->findChild<QCPCurve*>(name);
        // EXPECT rather than ASSERT, so a missing curve is reported with its name and the helper
        // still returns.
        EXPECT_NE(series, nullptr) << name;
        return series;
    }
    // A curve's points in drawing order; null points as NaN.
    static std::vector<QPointF> points(const QCPCurve* series) {
        std::vector<QPointF> all;
        // QCPCurve keeps its data ordered by its own parameter rather than by key, so this walk
        // yields the drawing order; that makes the later key-order checks meaningful.
        for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
            all.emplace_back(it->key, it->value);
        return all;
    }
    // Counts the NaN values, each of which breaks the curve into separate pieces; for example
    // {(0,300), (5,NaN), (10,301)} gives 1.
    static int nulls(const std::vector<QPointF>& all) {
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [](QPointF p) { return std::isnan(p.y()); }));
    }
    // The first tick that fails stops the loop and reports the window's log with it.
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(tick()) << log();
    }
    void doubleClick(const char* control) { QTest::mouseDClick(find<QWidget>(control), Qt::LeftButton); }
};

TEST_F(AirGap, ZeroOnTouchLowersNAndShowsTheCoefficients) {
    connectEncoder("vorkan-2");
    ASSERT_TRUE(tick());
    const float n = session.InstallN;
    const double gap = session.AirGap;
    // A gap above 100 makes the change in N after zeroing large enough to see.
    ASSERT_GT(gap, 100);

    doubleClick("lblVorkanairGap");
    // Zeroing subtracts the current gap from N; for example, N 1000 and a gap of 300 would leave
    // 700.
    EXPECT_FLOAT_EQ(session.InstallN, static_cast<float>(n - gap));
    EXPECT_EQ(text("lblInstallCoeff"),
              fromQt(displayText(installCoefficientsText(session.InstallK, session.InstallN))));
    EXPECT_TRUE(dialogs.shown.empty()) << "no message outside the advanced mode";
    // The gap label is only refreshed by the next tick, which reads the gap against the new N.
    ASSERT_TRUE(tick());
    EXPECT_EQ(text("lblVorkanairGap"), "Air gap: 0 µm (±20 µm)");

    // With the Test page shown the new N is also announced.
    click("btnShowAdvanced");
    doubleClick("lblVorkanairGap");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "message");
    // The message shows N rounded to the nearest whole number; 699.6 would read "N = 700".
    EXPECT_EQ(dialogs.shown[0].text, "N = " + std::to_string(std::lround(session.InstallN)));
}

TEST_F(AirGap, TheInstallationChartDrawsAClosedRingWhileTheShaftTurns) {
    connectEncoder("vorkan-2");
    device->setRpm(60);
    // At 60 rpm the shaft makes one turn per second; by the counts in this file, 20 ticks make one
    // turn.
    ticks(5);
    EXPECT_TRUE(points(curve("serSignal")).empty()) << "nothing is drawn before \"Draw \"";

    check("cbAinstallDraw");
    ticks(30); // one and a half turns
    const auto ring = points(curve("serSignal"));
    // More than one turn's worth of points. The first point below 20 degrees and the last above
    // 340 show the ring spans the whole turn, and the key order shows that after one and a half
    // turns there is still a single line.
    ASSERT_GE(ring.size(), 21u);
    EXPECT_TRUE(std::is_sorted(ring.begin(), ring.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }))
        << "one line over the turn, in key order";
    EXPECT_LT(ring.front().x(), 20);
    EXPECT_GT(ring.back().x(), 340);
    for (QPointF p : ring)
        EXPECT_NEAR(p.y(), 300, 20);

    // The threshold lines across the turn, and the gap axis up to the error line + 50.
    for (const char* line : {"serAmplMax", "serAmplWarning", "serAmplError"}) {
        const auto level = points(curve(line));
        // Only the first two points are checked for position; they run from 0 to 360 at the same
        // level.
        ASSERT_EQ(level.size(), 3u) << line;
        EXPECT_EQ(level[0].x(), 0) << line;
        EXPECT_EQ(level[1].x(), 360) << line;
        EXPECT_EQ(level[0].y(), level[1].y()) << line;
    }
    const double errorGap = points(curve("serAmplError"))[0].y();
    // The gap axis reaches 50 above the error level; an error line at 500 would give an upper
    // bound of 550.
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().upper, errorGap + 50);
    EXPECT_EQ(chart()->xAxis->range().upper, 360);

    click("btnACopyClipboard");
    const std::string copied = fromQt(QGuiApplication::clipboard()->text());
    EXPECT_THAT(copied, MatchesRegex("Part number: .+\r\nSerial number: .+\r\nFW version: .+\r\n"
                                     "Min: [0-9]+ µm\r\nMax: [0-9]+ µm\r\nAvg: [0-9]+ µm\r\n"));
    // Pulls each number out of the copied text. A label that is missing would read as 0 through
    // operator[].
    const QRegularExpression value("(Min|Max|Avg): ([0-9]+)");
    std::map<std::string, int> stats;
    for (auto match = value.globalMatch(toQt(copied)); match.hasNext();) {
        const auto m = match.next();
        stats[fromQt(m.captured(1))] = m.captured(2).toInt();
    }
    EXPECT_LE(stats["Min"], stats["Avg"]);
    EXPECT_LE(stats["Avg"], stats["Max"]);
    EXPECT_NEAR(stats["Avg"], 300, 20);
}

TEST_F(AirGap, MultipleLinesKeepsEachTurnAsItsOwnLine) {
    connectEncoder("vorkan-2");
    device->setRpm(60);
    check("cbAinstallDraw");
    ticks(10);
    check("cbAinstallMultiple");
    // Turning on multiple lines discards the single line drawn so far.
    EXPECT_TRUE(points(curve("serSignal")).empty()) << "switching empties the line";

    ticks(50); // two and a half turns
    const auto turns = points(curve("serSignal"));
    ASSERT_GE(nulls(turns), 2) << "a null point where each new turn starts";
    // Insertion order: the angle falls back only where a null point starts a new turn.
    for (std::size_t i = 1; i + 1 < turns.size(); ++i) {
        if (std::isnan(turns[i].y())) {
            EXPECT_LT(turns[i + 1].x(), turns[i - 1].x()) << i;
        } else if (!std::isnan(turns[i - 1].y())) {
            EXPECT_GT(turns[i].x(), turns[i - 1].x()) << i;
        }
    }

    click("btnAinstallClear");
    EXPECT_TRUE(points(curve("serSignal")).empty());
    // Clearing removes the recorded signal but draws the threshold lines again.
    EXPECT_EQ(points(curve("serAmplError")).size(), 3u) << "the threshold lines are drawn again";
    click("btnACopyClipboard");
    EXPECT_THAT(fromQt(QGuiApplication::clipboard()->text()),
                ::testing::EndsWith("Not enough data points recorded!\r\n"));
}

TEST_F(AirGap, WarningFramesAndCrcErrorsAreMarked) {
    connectEncoder("vorkan-2");
    device->setRpm(60);
    check("cbAinstallDraw");
    ticks(3);
    EXPECT_TRUE(points(curve("serSignalWarning")).empty());
    EXPECT_TRUE(chart()->findChild<QCPGraph*>("serPointErrWarn")->data()->isEmpty());

    fault("warning@4*2");
    fault("crc@4*2");
    ticks(4);
    const auto warnings = points(curve("serSignalWarning"));
    // Two warning frames each leave a short piece of line ending in a null point, and each CRC
    // error adds one mark.
    EXPECT_GE(warnings.size(), 2u);
    EXPECT_EQ(nulls(warnings), 2) << "one piece of line per warning frame";
    const auto* marks = chart()->findChild<QCPGraph*>("serPointErrWarn");
    ASSERT_EQ(marks->data()->size(), 2);
    // The marks sit 20 below the top of the gap axis.
    EXPECT_EQ(marks->data()->begin()->value, chart()->yAxis->range().upper - 20);
}

TEST_F(AirGap, TwoChannelEncodersDrawBothGaps) {
    connectEncoder("vorkan-ha");
    device->setRpm(60);
    check("cbAinstallDraw");
    ticks(25);
    const auto first = points(curve("serSignal"));
    const auto second = points(curve("serSignal2"));
    EXPECT_GE(first.size(), 21u);
    // The second channel's curve is fed from the same frames, so it holds as many points as the
    // first.
    EXPECT_EQ(second.size(), first.size());
}

TEST_F(AirGap, TheCirvexMarkerFollowsTheGapWithinTheBar) {
    connectEncoder("cirvex-12");
    const QWidget* bar = find("shCirvexBG");
    const int bottom = bar->y() + bar->height();
    for (double gap : {3.0, 4.0, 5.0}) {
        device->setAirGap(gap);
        ASSERT_TRUE(tick()) << log();
        // The gap is measured, so a tolerance is allowed around the value that was set.
        EXPECT_NEAR(session.AirGap, gap, 0.3);
        // The marker's top sits 28 pixels per unit of gap above the bar's bottom, plus 2; a gap of
        // 4.0 gives bottom − 114.
        EXPECT_EQ(find("shCirvexAcual")->y(), bottom - std::lround(session.AirGap * 28) - 2) << gap;
    }
    device->setAirGap(20);
    ASSERT_TRUE(tick());
    // A gap of 20 would put the marker above the bar, so it is held at the bar's top.
    EXPECT_EQ(find("shCirvexAcual")->y(), bar->y()) << "a gap beyond the bar stops at its top";
}

} // namespace
