/*
 * Checks the air-gap law for Vorkan encoders, the Cirvex gap text and bar marker, and
 * InstallationChart, which builds gap-versus-angle points from position frames. The fixture sets
 * up a Vorkan2 encoder with K and N coefficients, and VorkanAirGap turns the session's signal
 * level into a gap stored on the session. The chart takes frames only after drawClick(true), and
 * only once the count has moved more than ten from the previous value. multipleClick empties the
 * points; with true, later points keep their insertion order and get a null point at the wrap.
 * copyDataText gives statistics only for more than twenty points.
 */
#include "model/AirGap.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using ::testing::IsEmpty;

struct AirGapFixture : ::testing::Test {
    FakeClock clock;
    Session s{clock};

    AirGapFixture() {
        s.encoderType = EncoderTypes::Vorkan2;
        s.InstallK = -119.36621f;
        // These K and N are also the Telvo coefficients used in the chart cases.
        s.InstallN = 1236.0f;
    }
};

using VorkanAirGapLaw = AirGapFixture;

// The values fit K·ln(level) + N. Level 1000 gives 1236 - 119.366·6.908 ≈ 411.45, and any level of
// 1 or less gives N, because ln 1 = 0.
TEST_F(VorkanAirGapLaw, LevelsBelowOneCountAsOne) {
    struct Case {
        int64_t level;
        double gap;
    };
    const std::vector<Case> cases = {{1000, 411.447}, {1, 1236.0}, {0, 1236.0}, {-7, 1236.0}, {19000, 59.98}};
    for (const Case& c : cases)
        EXPECT_NEAR(vorkanAirGap(s.InstallK, s.InstallN, c.level), c.gap, 0.05) << c.level;
}

TEST_F(VorkanAirGapLaw, StoresAndLabelsOneOrTwoChannels) {
    struct Case {
        EncoderType type;
        int64_t level, level2;
        const char* label;
        int64_t storedLevel;
    };
    // Vorkan4 with level 0 writes the clamped level 1 back to the session. The high-accuracy type
    // also shows a second gap, 1236 from a second level of 0, while VorkanFs shows one channel
    // even though its second level is set.
    const std::vector<Case> cases = {
        {EncoderTypes::Vorkan2, 1000, 0, "Air gap: 411 µm (±20 µm)", 1000},
        {EncoderTypes::Vorkan4, 0, 0, "Air gap: 1236 µm (±20 µm)", 1},
        {EncoderTypes::VorkanHighAccuracy, 1000, 0, "Air gap: 411  1236 µm (±20 µm)", 1000},
        {EncoderTypes::VorkanFs, 1000, 5, "Air gap: 411 µm (±20 µm)", 1000},
    };
    for (const Case& c : cases) {
        s.encoderType = c.type;
        s.SignalLevel = c.level;
        s.SignalLevel2 = c.level2;
        // -1 marks the second gap as not computed; the mark is checked after the loop.
        s.AirGap2 = -1;
        VorkanAirGap(s);
        EXPECT_EQ(vorkanAirGapText(s), c.label) << int(c.type);
        EXPECT_EQ(s.SignalLevel, c.storedLevel) << int(c.type);
        EXPECT_EQ(s.SignalLevel2, c.level2) << int(c.type);
    }
    EXPECT_EQ(s.AirGap2, -1); // only type 12 computes the second channel
}

// Zero on touch lowers N by the current gap, so the same level then reads 0. Level 700 gives
// 454.02, N becomes 781.98, and the message rounds it to 782; 1200.5 is shown as 1200. The
// coefficient text has two decimals.
TEST_F(VorkanAirGapLaw, ZeroOnTouchMakesTheCurrentLevelReadZero) {
    s.SignalLevel = 700;
    VorkanAirGap(s);
    const double before = s.AirGap;
    ASSERT_NEAR(before, 454.02, 0.01);
    ZeroAirGapOnTouch(s);
    EXPECT_NEAR(s.InstallN, 1236.0 - before, 0.001);
    VorkanAirGap(s);
    EXPECT_EQ(vorkanAirGapText(s), "Air gap: 0 µm (±20 µm)");
    EXPECT_EQ(zeroOnTouchMessage(s.InstallN), "N = 782");

    EXPECT_EQ(zeroOnTouchMessage(1200.5f), "N = 1200");
    EXPECT_EQ(installCoefficientsText(-71.619728f, 682.0f), "K = -71.62\r\nN = 682.00");
    EXPECT_EQ(installCoefficientsText(-119.36621f, -35.25f), "K = -119.37\r\nN = -35.25");
}

TEST(CirvexAirGapDisplay, TextAndMarkerInsideTheBar) {
    // The gap text rounds to one decimal.
    EXPECT_EQ(cirvexAirGapText(3.4567, 12), "Air gap: 3.5 ±0.2 mm with magnet 12 mm");
    EXPECT_EQ(cirvexAirGapText(0, 30), "Air gap: 0.0 ±0.2 mm with magnet 30 mm");

    struct Case {
        double gap;
        int top;
    };
    // Background from 10 to 210: 28 pixels per millimetre up from the bottom, the marker 2 above.
    const std::vector<Case> cases = {
        {0.0, 208}, {1.0, 180},  {4.84, 72},  {7.0, 12},     {7.1, 10},
        {50.0, 10}, {1e300, 10}, {-1.0, 210}, {-1e300, 210}, {std::nan(""), 208},
    };
    // Bar bottom 10 + 200 = 210. For example, 1 mm gives 210 - 28 - 2 = 180, 7.1 mm or more is
    // held at the top of 10, negative gaps at 210, and NaN is placed like 0.
    for (const Case& c : cases)
        EXPECT_EQ(cirvexMarkerTop(c.gap, 10, 200), c.top) << c.gap;
}

struct InstallationChartTest : AirGapFixture {
    InstallationChart chart;

    InstallationChartTest() {
        // 360/4096 degrees per count, so count 4085 is about 359.03° and count 11 about 0.97°.
        s.Position.Resolution_unit = 360.0 / 4096;
        s.AirGap = 300;
        s.AirGap2 = 310;
    }

    // One good frame at the given singleturn count after a previous one at `previous`.
    void frame(int32_t previous, uint32_t st, double gap = 300) {
        s.Position.ST_value = st;
        // The position follows the count, so the point's angle matches it.
        s.Position.Position_unit = st * s.Position.Resolution_unit;
        s.AirGap = gap;
        chart.addFrame(s, previous);
    }

    // Rounds angles to 0.1 degree so they can be compared exactly.
    std::vector<double> angles(const std::vector<ChartPoint>& series) const {
        std::vector<double> a;
        for (const ChartPoint& p : series)
            a.push_back(std::round(p.angle * 10) / 10);
        return a;
    }
    // Counts the NaN-gap points, which break the drawn line.
    static std::size_t nulls(const std::vector<ChartPoint>& series) {
        std::size_t n = 0;
        for (const ChartPoint& p : series)
            n += std::isnan(p.gap) ? 1 : 0;
        return n;
    }
};

TEST_F(InstallationChartTest, AddsAPointOnlyWhileDrawingAndOnceTheShaftMovedMoreThanTenCounts) {
    frame(0, 100);
    EXPECT_THAT(chart.signal(), IsEmpty());
    // Frames before this draw click add nothing.
    chart.drawClick(true, s);

    struct Case {
        int32_t previous;
        uint32_t st;
        bool added;
    };
    const std::vector<Case> cases = {
        {100, 110, false},
        {100, 111, true},
        {111, 100, true},
        {100, 90, false},
        // Computed in 64 bits: a previous value of -1 and a count of 2^32 - 1 lie far apart.
        {-1, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        const std::size_t before = chart.signal().size();
        frame(c.previous, c.st);
        EXPECT_EQ(chart.signal().size(), before + (c.added ? 1 : 0)) << c.previous << " -> " << c.st;
    }

    // Once drawing stops, frames add nothing, leaving the three points added above.
    chart.drawClick(false, s);
    frame(0, 1000);
    EXPECT_EQ(chart.signal().size(), 3u);
}

TEST_F(InstallationChartTest, AnglesComeIntoOneTurn) {
    chart.drawClick(true, s);
    struct Case {
        double position;
        double angle;
    };
    // Positions are folded into one turn, but a positive whole turn reads 360 while zero and a
    // negative whole turn read 0.
    const std::vector<Case> cases = {{370, 10},
                                     {720, 360},
                                     {360, 360},
                                     {-10, 350},
                                     {-360, 0},
                                     {0, 0},
                                     {1e12 + 45, std::fmod(1e12 + 45, 360)}};
    for (const Case& c : cases) {
        // Cleared before each frame, so the one point checked is always this case's.
        chart.multipleClick(true);
        s.Position.Position_unit = c.position;
        s.Position.ST_value = 1000;
        chart.addFrame(s, 0);
        ASSERT_EQ(chart.signal().size(), 1u);
        EXPECT_DOUBLE_EQ(chart.signal()[0].angle, c.angle) << c.position;
    }
    const std::size_t before = chart.signal().size();
    // A NaN position adds no point.
    s.Position.Position_unit = std::nan("");
    chart.addFrame(s, 0);
    EXPECT_EQ(chart.signal().size(), before);
}

TEST_F(InstallationChartTest, MultipleLinesKeepInsertionOrderAndBreakTheLineAtTheWrap) {
    chart.drawClick(true, s);
    // 359° then 1°: more than half a turn apart.
    frame(0, 4085);
    frame(4085, 11);
    // Without multiple lines the points come sorted by angle, and no break is added.
    EXPECT_EQ(angles(chart.signal()), (std::vector<double>{1.0, 359.0}));
    EXPECT_EQ(nulls(chart.signal()), 0u);

    chart.multipleClick(true);
    EXPECT_THAT(chart.signal(), IsEmpty());
    // With multiple lines, the jump from about 359° to 1° puts a NaN point between the two, so
    // three frames give four points.
    frame(4000, 4085);
    frame(4085, 11);
    frame(11, 40);
    ASSERT_EQ(chart.signal().size(), 4u);
    EXPECT_DOUBLE_EQ(chart.signal()[0].angle, 4085 * 360.0 / 4096);
    EXPECT_TRUE(std::isnan(chart.signal()[1].gap));
    EXPECT_EQ(angles(chart.signal())[2], 1.0);
    // 40 counts is 3.516°, rounded to 3.5.
    EXPECT_EQ(angles(chart.signal())[3], 3.5);

    // Type 12 carries the second channel, with its own null points.
    s.encoderType = EncoderTypes::VorkanHighAccuracy;
    chart.multipleClick(true);
    frame(4000, 4085);
    frame(4085, 11);
    // The second series gets the same break, and its last point carries AirGap2, 310.
    ASSERT_EQ(chart.signal2().size(), 3u);
    EXPECT_EQ(nulls(chart.signal2()), 1u);
    EXPECT_EQ(chart.signal2()[2].gap, 310);
}

// A warning frame is kept with a flag. A CRC-error frame still adds its signal point and also a
// mark 20 below the left axis maximum at its angle.
TEST_F(InstallationChartTest, WarningFramesAreFlaggedAndCrcErrorsMarkedBelowTheTop) {
    chart.drawClick(true, s);
    s.Position.WarnBit = true;
    frame(0, 100);
    s.Position.WarnBit = false;
    s.Position.ErrCRC = true;
    frame(0, 200);
    ASSERT_EQ(chart.signal().size(), 2u);
    EXPECT_TRUE(chart.signal()[0].warning);
    EXPECT_FALSE(chart.signal()[1].warning);
    ASSERT_EQ(chart.crcMarks().size(), 1u);
    EXPECT_NEAR(chart.crcMarks()[0].gap, chart.leftMaximum() - 20, 1e-9);
    EXPECT_NEAR(chart.crcMarks()[0].angle, 200 * 360.0 / 4096, 1e-9);
}

TEST_F(InstallationChartTest, ThresholdLinesAndAxisRanges) {
    // Before any draw, the axes run to 550 and 360.
    EXPECT_EQ(chart.leftMaximum(), 550);
    EXPECT_EQ(chart.bottomMaximum(), 360);
    struct Case {
        const char* name;
        EncoderType type;
        const char* partNumber;
        uint32_t svn;
        bool deze;
        float k, n;
        std::optional<double> max; // nothing: no line, the gap is not above 0
        double warning, error, left, bottom;
    };
    // The lines depend on part number, SVN, the Deze flag, K and N, and the left axis ends 50
    // above the error line unless that line lies below 0. The Telvo bottom axis is STmaxCount
    // times Resolution_unit, 1000 · 0.005 = 5; the others span a full turn.
    const std::vector<Case> cases = {
        {"standard", EncoderTypes::Vorkan2, "QH075AC10", 9900, false, -71.619728f, 682.0f, std::nullopt,
         302.54, 377.72, 427.72, 360},
        {"early QH472", EncoderTypes::Vorkan2, "QH472AC10", 9700, false, -83.556343f, 846.1f, 106.32, 403.39,
         491.11, 541.11, 360},
        {"QH472 from SVN 9860", EncoderTypes::Vorkan2, "QH472AC10", 9860, false, -83.556343f, 846.1f, 22.89,
         403.39, 491.11, 541.11, 360},
        {"extended gap", EncoderTypes::Vorkan4, "QN117AC10BH", 0, true, -353.0f, 2850.0f, 49.37, 693.44,
         743.95, 793.95, 360},
        // No coefficients worth the name: the error line lies far below 0, the axis stays wide.
        {"extended, N 0", EncoderTypes::Vorkan4, "QN117AC10BH", 0, true, -286.47891f, 0.0f, std::nullopt,
         -1750.17, -1709.18, 10000, 360},
        {"Telvo", EncoderTypes::Telvo, "QJ305A050B1", 0, false, -119.36621f, 1236.0f, 59.98, 603.56, 728.87,
         778.87, 5.0},
    };
    for (const Case& c : cases) {
        // A fresh chart for each case, because each drawClick adds another set of lines.
        InstallationChart fresh;
        s.encoderType = c.type;
        s.Signature.PartNumber = c.partNumber;
        s.Signature.FWverSVN = c.svn;
        s.Signature.Deze = c.deze;
        s.InstallK = c.k;
        s.InstallN = c.n;
        s.Position.STmaxCount = 1000;
        s.Position.Resolution_unit = 0.005;
        fresh.drawClick(true, s);
        ASSERT_EQ(fresh.amplMaxLines().size(), c.max ? 1u : 0u) << c.name;
        if (c.max) {
            EXPECT_NEAR(fresh.amplMaxLines()[0], *c.max, 0.01) << c.name;
        }
        ASSERT_EQ(fresh.amplWarningLines().size(), 1u);
        EXPECT_NEAR(fresh.amplWarningLines()[0], c.warning, 0.01) << c.name;
        ASSERT_EQ(fresh.amplErrorLines().size(), 1u);
        EXPECT_NEAR(fresh.amplErrorLines()[0], c.error, 0.01) << c.name;
        EXPECT_NEAR(fresh.leftMaximum(), c.left, 0.01) << c.name;
        EXPECT_DOUBLE_EQ(fresh.bottomMaximum(), c.bottom) << c.name;
    }
}

TEST_F(InstallationChartTest, DrawAddsLinesAgainClearEmptiesEverythingFirst) {
    chart.drawClick(true, s);
    s.Position.ErrCRC = true;
    frame(0, 100);
    // Drawing again adds a second warning line but keeps the points.
    chart.drawClick(true, s);
    EXPECT_EQ(chart.amplWarningLines().size(), 2u);
    EXPECT_EQ(chart.signal().size(), 1u);

    // multipleClick(false) empties the points but keeps the CRC marks and the lines.
    chart.multipleClick(false);
    EXPECT_THAT(chart.signal(), IsEmpty());
    EXPECT_EQ(chart.crcMarks().size(), 1u);
    EXPECT_EQ(chart.amplWarningLines().size(), 2u);

    const uint64_t revision = chart.revision();
    // clearClick removes the marks and the extra lines and raises the revision; one line of each
    // kind is left, and drawing stays on.
    chart.clearClick(s);
    EXPECT_GT(chart.revision(), revision);
    EXPECT_THAT(chart.crcMarks(), IsEmpty());
    EXPECT_EQ(chart.amplWarningLines().size(), 1u);
    EXPECT_EQ(chart.amplErrorLines().size(), 1u);
    EXPECT_TRUE(chart.drawing());
}

TEST_F(InstallationChartTest, CopyDataNeedsMoreThanTwentyPoints) {
    s.Signature.PartNumber = "QH075AC10BM17S00";
    s.Signature.SerialNumber = "19B00731";
    s.Signature.FWverStr = "2.9.1.1400";
    const std::string head =
        "Part number: QH075AC10BM17S00\r\nSerial number: 19B00731\r\nFW version: 2.9.1.1400\r\n";

    // With too few points, the copy text is the signature head followed by a notice.
    EXPECT_EQ(chart.copyDataText(s.Signature), head + "Not enough data points recorded!\r\n");
    chart.drawClick(true, s);
    chart.multipleClick(true);
    // Eighteen frames with gaps from 301 to 318.
    for (uint32_t i = 1; i <= 18; ++i)
        frame(0, 100 * i, 300 + i);
    // A jump of more than half a turn adds a null point, which counts: 20 points.
    frame(0, 3000, 319);
    ASSERT_EQ(chart.signal().size(), 20u);
    EXPECT_EQ(chart.copyDataText(s.Signature), head + "Not enough data points recorded!\r\n");

    // 21 points, 20 of them with a gap from 301 to 320: the mean 310.5 rounds to even.
    frame(3000, 3100, 320);
    EXPECT_EQ(chart.copyDataText(s.Signature), head + "Min: 301 µm\r\nMax: 320 µm\r\nAvg: 310 µm\r\n");
}

} // namespace
