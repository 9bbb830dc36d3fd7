/*
 * Round-trip tests for the metafile writer: each test paints a chart or a set of shapes into an
 * EMF or WMF file, converts the file to SVG with a reader this project did not write, and checks
 * the SVG's size, stroke and fill colours and texts. Where pixels matter, the SVG is rendered to
 * an image and single points are probed, after scaling the chart's own pixel coordinates to the
 * image. The format-parameterised tests are skipped when a reader or the renderer is not
 * installed. Two plain tests cover the device's metrics and how a file that cannot be written is
 * reported.
 */
#include "diag/MetafilePaintDevice.h"
#include "diag/ChartExport.h"
#include "tests/diag/ChartFixture.h"
#include "tests/diag/MetafileReaders.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Format = MetafilePaintDevice::Format;
using ::testing::Contains;
using ::testing::DoubleNear;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

// Each TEST_P below runs once per format; the per-format file extension and the skip check live
// here so the tests only differ by GetParam().
class MetafileRoundTrip : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        // missingReader names the first tool missing for this format, either the format's reader
        // or rsvg-convert, so the skip message says what to install.
        if (const auto missing = missingReader(GetParam()))
            GTEST_SKIP() << missing->toStdString() << " is not installed (./run test installs it)";
    }
    QString fileName(const QString& base) const {
        return dir.filePath(base + (GetParam() == Format::Emf ? ".emf" : ".wmf"));
    }
    // Owned by the fixture, so every file a test writes is removed when the test ends, pass or
    // fail.
    QTemporaryDir dir;
};

// The name generator makes the test names end in "/Emf" or "/Wmf" instead of "/0" or "/1".
INSTANTIATE_TEST_SUITE_P(Formats, MetafileRoundTrip, ::testing::Values(Format::Emf, Format::Wmf),
                         [](const auto& info) { return info.param == Format::Emf ? "Emf" : "Wmf"; });

TEST_P(MetafileRoundTrip, ChartKeepsItsLinesAxisTextsAndSize) {
    ChartFixture chart;
    const QString name = fileName("chart");
    // ASSERT rather than EXPECT: without a written file there is nothing to read back.
    ASSERT_TRUE(SaveChartMetafile(chart.plot, name.toStdString(), GetParam()));
    const auto picture = readMetafile(name, GetParam());
    ASSERT_TRUE(picture);

    // wmf2svg fits the picture into its own box; emf2svg keeps the pixels of the picture.
    EXPECT_NEAR(picture->width / picture->height, double(ChartFixture::width) / ChartFixture::height, 0.03);
    if (GetParam() == Format::Emf) {
        EXPECT_NEAR(picture->width, ChartFixture::width, 1.0);
        EXPECT_NEAR(picture->height, ChartFixture::height, 1.0);
    }
    EXPECT_TRUE(hasColour(picture->lineColours, ChartFixture::levelColour));
    EXPECT_TRUE(hasColour(picture->lineColours, ChartFixture::risingColour));
    // picture->text joins every <text> in document order, so the joined tick labels only match if
    // the labels come out whole, in order and with nothing between them.
    EXPECT_THAT(picture->text.toStdString(),
                HasSubstr(chart.plot.xAxis->tickVectorLabels().join("").toStdString()));
    EXPECT_THAT(picture->text.toStdString(),
                HasSubstr(chart.plot.yAxis->tickVectorLabels().join("").toStdString()));
    // SVG angles are clockwise, so -90 is the y title turned to read upwards, as the chart draws
    // it; the x title stays unrotated.
    EXPECT_THAT(picture->texts, Contains(Pair(QString::fromUtf8("Air gap [µm]"), DoubleNear(-90.0, 0.5))));
    EXPECT_THAT(picture->texts, Contains(Pair(QString("Angle [deg]"), DoubleNear(0.0, 0.5))));

    const QImage image = renderSvg(*picture);
    ASSERT_FALSE(image.isNull());
    // The rendered image can be larger or smaller than the 640 pixel chart (wmf2svg scales to its
    // own box), so chart pixels are multiplied by this factor before probing.
    const double scale = image.width() / double(ChartFixture::width);
    const auto at = [&](double key, double value) {
        return QPoint(int(chart.plot.xAxis->coordToPixel(key) * scale),
                      int(chart.plot.yAxis->coordToPixel(value) * scale));
    };
    // Radius 2 allows for antialiasing and the int truncation of the scaled point; the level pen
    // is 3 pixels wide at y = 50.
    EXPECT_TRUE(colourNear(image, at(90, 50), ChartFixture::levelColour, 2));
    // Radius 0 probes one pixel: at x = 10 the rising line is near y = 12 and the level line is at
    // 50, so nothing may be drawn at y = 90.
    EXPECT_TRUE(colourNear(image, at(10, 90), Qt::white, 0));
}

TEST_P(MetafileRoundTrip, ShapesBrushesAndClipping) {
    const QString name = fileName("shapes");
    // A 200 by 100 picture; the probe points below are in these pixels because the EMF reader
    // keeps the picture's size.
    MetafilePaintDevice device(name, GetParam(), QSize(200, 100));
    QPainter painter(&device);
    painter.fillRect(QRect(0, 0, 200, 100), Qt::white);
    // Only the left half is open, so the blue line from x 0 to 200 must stop at x = 100.
    painter.setClipRect(0, 0, 100, 100);
    painter.setPen(QPen(Qt::blue, 8));
    painter.drawLine(0, 50, 200, 50);
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawRect(120, 10, 60, 20);
    painter.setBrush(QColor(255, 0, 0, 128)); // translucent colours are flattened onto white
    painter.drawEllipse(QRectF(120, 60, 60, 30));
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({{10, 10}, {40, 40}, {70, 10}}));
    ASSERT_TRUE(painter.end());

    const auto picture = readMetafile(name, GetParam());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(hasColour(picture->lineColours, Qt::blue));
    EXPECT_TRUE(hasColour(picture->lineColours, Qt::black));
    EXPECT_TRUE(hasColour(picture->fillColours, QColor(0, 255, 0)));
    // The ellipse must reach the reader as an ellipse element, not flattened into a path or
    // polygon.
    EXPECT_THAT(picture->svg.toStdString(), HasSubstr("<ellipse"));
    if (GetParam() == Format::Wmf) return; // wmf2svg ignores clips, names colours and fills at half opacity

    const QImage image = renderSvg(*picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(colourNear(image, {50, 50}, Qt::blue));
    EXPECT_TRUE(colourNear(image, {150, 50}, Qt::white, 0)); // clipped away
    EXPECT_TRUE(colourNear(image, {150, 20}, QColor(0, 255, 0)));
    // Red at alpha 128 over white: red stays 255, green and blue become 255 × 127 / 255 = 127.
    EXPECT_TRUE(colourNear(image, {150, 75}, QColor(255, 127, 127)));
    EXPECT_TRUE(colourNear(image, {40, 39}, Qt::black));
    // The V from (10,10) to (70,10) through (40,40) would cover (40,20) if the polyline were
    // filled.
    EXPECT_TRUE(colourNear(image, {40, 20}, Qt::white, 0)); // an open polyline stays unfilled
}

// Objects are cached, and pruned past a few hundred; every line must still get its own pen.
TEST_P(MetafileRoundTrip, ManyPensKeepTheirColours) {
    const std::array<QColor, 3> colours{QColor(Qt::red), QColor(0, 255, 0), QColor(Qt::blue)};
    const QString name = fileName("pens");
    MetafilePaintDevice device(name, GetParam(), QSize(400, 100));
    QPainter painter(&device);
    for (int i = 0; i < 400; ++i) {
        painter.setClipRect(i, 0, 1 + i % 2, 100); // clips change between pens, as a chart's layers do
        // Widths run 1, 1.1, ... 40.9, so no two of the 400 pens are equal and none can be reused
        // from the cache.
        painter.setPen(QPen(colours[i % 3], 1 + i / 10.0));
        painter.drawLine(i, 0, i, 100);
    }
    ASSERT_TRUE(painter.end());
    const auto picture = readMetafile(name, GetParam());
    ASSERT_TRUE(picture);
    // Exactly 400 strokes in drawing order means one stroked element per line, so the colour of
    // line i can be checked at index i.
    ASSERT_EQ(picture->lineColours.size(), 400u);
    for (size_t i = 0; i < 400; ++i)
        EXPECT_EQ(picture->lineColours[i].rgb(), colours[i % 3].rgb()) << i;
}

TEST(MetafilePaintDevice, MetricsFollowSizeAndResolution) {
    const MetafilePaintDevice device("unused.emf", Format::Emf, QSize(640, 400), 120.0);
    EXPECT_EQ(device.width(), 640);
    EXPECT_EQ(device.height(), 400);
    EXPECT_EQ(device.logicalDpiX(), 120);
    EXPECT_EQ(device.logicalDpiY(), 120);
    // 640 px at 120 dpi is 5.33 in, 135.5 mm, which becomes 135; 400 px is 84.7 mm, which becomes
    // 85.
    EXPECT_EQ(device.widthMM(), 135);
    EXPECT_EQ(device.heightMM(), 85);
}

// One case per format in one test, because this test needs no reader and so is not parameterised.
TEST(MetafilePaintDevice, UnwritableFileEndsPaintingWithAnError) {
    QTemporaryDir dir;
    // "plain" is a regular file, so no path beneath it can be created.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const Format format : {Format::Emf, Format::Wmf}) {
        // The same .emf name serves both formats; only the failure to create it matters here.
        const QString name = dir.filePath("plain/chart.emf");
        MetafilePaintDevice device(name, format, QSize(20, 20));
        QPainter painter(&device);
        // Painting starts even though the file cannot be written; the failure must show up at
        // end().
        ASSERT_TRUE(painter.isActive());
        painter.drawLine(0, 0, 20, 20);
        EXPECT_FALSE(painter.end());
        EXPECT_FALSE(device.errorString().isEmpty());
        // A failed end() leaves no partial file behind.
        EXPECT_FALSE(QFile::exists(name));
    }
}

} // namespace
