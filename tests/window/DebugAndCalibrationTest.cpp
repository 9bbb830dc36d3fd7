/*
 * Tests the Vorkan Debug page and the Calibration page of the main window against the simulated
 * encoder, fake clock and scripted dialogs of StatusPagesFixture. The debug tests connect an
 * encoder, open the hidden page by shortcut and unlock it, in that order. They then drive each
 * poll pass by hand with tick() and compare the chart's series and labels with the page's
 * VorkanDebugData. The calibration tests fill the arc and timeout edits, press start, then read
 * the panel colours, the progress bar, the result text and the clipboard.
 */
#include "tests/window/StatusPagesFixture.h"

#include "ui/CalibrationPage.h"
#include "ui/VorkanDebugPage.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <regex>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// ---- The Vorkan Debug page --------------------------------------------------------------------------

struct DebugPageTest : StatusPagesFixture {
    // The page is reached with Ctrl+Shift+A; Shift+Alt+D on it shows "Debug Unlock".
    void openDebugPage(const std::string& encoder, double rpm = 6) {
        connectEncoder(encoder);
        // The device's time is brought up to the fake clock before the speed changes, so the new
        // rpm takes effect from the current moment.
        device->setNow(clock.tickMs());
        device->setRpm(rpm);
        QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        // The shortcut only makes the tab reachable; selecting it is a separate step.
        selectPage("TabVorkanDebug");
    }
    void unlock() {
        QTest::keyClick(form.get(), Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
        ASSERT_TRUE(shown("btnVorkanDebugUnlock"));
        click("btnVorkanDebugUnlock");
        // The unlock click leaves the loop timer running; stopping it means refreshes happen only
        // through explicit tick() calls, so the counts of refreshes and revisions stay exact.
        timer("LoopTimer")->stop();
        EXPECT_FALSE(shown("btnVorkanDebugUnlock"));
    }
    QCustomPlot* chart() const { return find<QCustomPlot>("ChartDebug"); }
    // Plottables are matched by objectName, not by their legend name. qobject_cast yields null
    // when the series is not of the requested type, for example a QCPCurve asked for as a
    // QCPGraph. A missing series records a non-fatal failure and returns nullptr.
    template <typename Series = QCPGraph> Series* series(const char* name) const {
        for (int i = 0; i < chart()->plottableCount(); ++i)
            if (chart()->plottable(i)->objectName() == QLatin1String(name))
                return qobject_cast<Series*>(chart()->plottable(i));
        ADD_FAILURE() << "no series " << name;
        return nullptr;
    }
    // Copies key and value pairs in the container's order, which for a QCPGraph is sorted by key.
    // It yields an empty vector when the series is missing.
    std::vector<std::pair<double, double>> points(const char* name) const {
        std::vector<std::pair<double, double>> out;
        if (QCPGraph* graph = series(name))
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
                out.emplace_back(it->key, it->value);
        return out;
    }
    // For a QCPCurve the container is ordered by its parameter, not by x, so the pairs come back
    // in the order the page added them.
    std::vector<std::pair<double, double>> curvePoints(const char* name) const {
        std::vector<std::pair<double, double>> out;
        if (auto* curve = series<QCPCurve>(name))
            for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
                out.emplace_back(it->key, it->value);
        return out;
    }
    const VorkanDebugData& data() const { return form->findChild<VorkanDebugPage*>()->data(); }
};

TEST_F(DebugPageTest, LockedBankShowsNothingAndLogsNothing) {
    openDebugPage("vorkan-2");
    const std::string logged = log();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tick());
    // While the page is locked, ticks must write nothing to the log and add no samples.
    EXPECT_EQ(log(), logged);
    EXPECT_EQ(series("seriesMIS")->dataCount(), 0);
    for (const char* label : {"lblVorkandbg_dekod", "lblVorkandbg_cycle", "lblVorkandbg_resetCnt",
                              "lblVorkandbg_vref", "lblKodaNaGrafu", "lblVorkandbg_NaklonSenzorja"})
        EXPECT_EQ(text(label), "") << label;
}

TEST_F(DebugPageTest, UnlockedPageShowsTheSensorsLive) {
    openDebugPage("vorkan-2");
    unlock();
    ASSERT_TRUE(tick());
    const VorkanDebugData& d = data();
    ASSERT_EQ(d.MisSensors, 53);

    // The samples, and the envelopes as stairs closing half a sensor past the last one.
    const auto samples = points("seriesMIS");
    // One sample per sensor of vorkan-2, keyed 1 to 53, with sample i taken from MIS[i-1].
    ASSERT_EQ(samples.size(), 53u);
    EXPECT_EQ(samples.front(), (std::pair<double, double>{1, d.Vorkandbg_MIS[0]}));
    EXPECT_EQ(samples.back(), (std::pair<double, double>{53, d.Vorkandbg_MIS[52]}));
    const auto upper = points("SeriesMISovojnicaMax");
    // The step envelope has one point more than there are sensors. Keys run from 0.5 to 53.5, so
    // each sensor's level covers ±0.5 around it, and the last point repeats sensor 53's value to
    // close the final stair.
    ASSERT_EQ(upper.size(), 54u);
    EXPECT_EQ(upper.front().first, 0.5);
    EXPECT_EQ(upper.back(), (std::pair<double, double>{53.5, d.Vorkandbg_MIS[52]}));
    EXPECT_EQ(series("SeriesMISovojnicaMax")->lineStyle(), QCPGraph::lsStepLeft);
    EXPECT_EQ(points("SeriesMISovojnicaMin").size(), 54u);
    EXPECT_EQ(chart()->yAxis->range(), QCPRange(-128, 128));
    // The x range ends at 53.5, the envelope's last key, so the closing stair is visible.
    EXPECT_EQ(chart()->xAxis->range(), QCPRange(0, 53.5));

    // One square for each code element, on the sample it was decoded from.
    const auto marks = points("seriesDekodiranje");
    // A code element i falls on sensor IzbranDekod + i*step. For example, with IzbranDekod 10,
    // step 7 and length 8 the sensors are 10, 17, … 59; the last one is past 53, so 7 marks are
    // expected.
    const int32_t length = session.CodeLength, step = session.CodeStep;
    std::size_t onArray = 0;
    for (int32_t i = 0; i < length; ++i)
        onArray += d.Vorkandbg_IzbranDekod + i * step <= 53 ? 1 : 0;
    ASSERT_GE(onArray, 1u);
    EXPECT_EQ(marks.size(), onArray);
    for (const auto& [x, y] : marks)
        EXPECT_EQ(y, d.Vorkandbg_MIS[static_cast<std::size_t>(x) - 1]) << x;
    EXPECT_EQ(series("seriesDekodiranje")->scatterStyle().shape(), QCPScatterStyle::ssSquare);
    EXPECT_EQ(series("seriesDekodiranje")->lineStyle(), QCPGraph::lsNone);
    // The comparator level with its band, joined in the order added.
    EXPECT_EQ(curvePoints("SeriesKomparacija").size(), 6u);

    EXPECT_EQ(text("lblVorkandbg_dekod"), "Decoding: " + std::to_string(d.Vorkandbg_IzbranDekod));
    const std::string code = text("lblKodaNaGrafu");
    ASSERT_EQ(step, 7); // ten blanks after each bit put it over its sensors
    const std::string word = "([01] {10}){" + std::to_string(length) + "}";
    // Each line holds CodeLength bits, each followed by exactly ten spaces. With a length of 8 a
    // line is therefore 88 characters, and the two code words sit on two lines.
    EXPECT_TRUE(std::regex_match(code, std::regex(word + "\n" + word))) << code;
    // The page draws the code words bit by bit, where the label's own layout of the text puts them.
    QLabel* codeLabel = find<QLabel>("lblKodaNaGrafu");
    const QImage drawn = codeLabel->grab().toImage();
    QObject* page = form->findChild<QObject*>("VorkanDebugPage");
    // The page paints the label through an event filter. Grabbing once with the filter and once
    // without it shows whether its drawing matches the label's own layout pixel for pixel; the
    // filter is put back before the comparison.
    codeLabel->removeEventFilter(page);
    const QImage asLaidOut = codeLabel->grab().toImage();
    codeLabel->installEventFilter(page);
    EXPECT_EQ(drawn, asLaidOut);
    EXPECT_THAT(text("lblVorkandbg_cycle"), StartsWith("Encoder cycle time:\n"));
    EXPECT_THAT(text("lblVorkandbg_cycle"), HasSubstr(" µs\n = "));
    EXPECT_EQ(text("lblVorkandbg_resetCnt"), "Sensor reset counter: 255");
    EXPECT_TRUE(
        std::regex_match(text("lblVorkandbg_vref"), std::regex("Vref MIN: [0-9]+\nVref MAX: [0-9]+")));
    EXPECT_THAT(text("lblVorkandbg_NaklonSenzorja"), StartsWith("Sensor tilt = "));

    // The bars stand on the background's bottom edge.
    const QRect background = find<QFrame>("shBgFFT")->geometry();
    for (const char* bar : {"shLevo", "shCenter", "shDesno"})
        EXPECT_EQ(find<QFrame>(bar)->geometry().bottom(), background.bottom()) << bar;
    // The centre bar's height in pixels equals the spectrum's second entry.
    EXPECT_EQ(find<QFrame>("shCenter")->height(), (*d.picture.spectrum)[1]);

    // The next tick reads the moved shaft.
    const auto before = d.Vorkandbg_MIS;
    // At 6 rpm the shaft makes 0.1 turn per second, so 400 ms moves it 0.04 turn (14.4°). That is
    // enough to change the samples.
    clock.advance(400);
    ASSERT_TRUE(tick());
    EXPECT_NE(data().Vorkandbg_MIS, before);
    // Two drawn refreshes so far, so the picture's revision is 2.
    EXPECT_EQ(data().picture.revision, 2u);

    // A double click saves the chart as drawn, sensor line and all.
    QTemporaryDir dir;
    // The queued answer to the page's file dialog is the path "debug" with choice 1; the saved
    // image is then read back as debug.png.
    dialogs.fileAnswers.push_back({{fromQt(dir.filePath("debug")), 1}});
    QCoreApplication::processEvents(); // the redraw the refresh asked for, as the window's loop runs it
    QTest::mouseDClick(chart(), Qt::LeftButton);
    const QImage saved(dir.filePath("debug.png"));
    ASSERT_FALSE(saved.isNull());
    // Counts pixels within 8 of RGB (0, 64, 128) on each channel. More than 500 of them shows the
    // sensor line made it into the saved file.
    int sensorLine = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x) {
            const QColor c = saved.pixelColor(x, y); // 16-bit colour: near enough
            sensorLine += c.red() < 8 && std::abs(c.green() - 64) < 8 && std::abs(c.blue() - 128) < 8 ? 1 : 0;
        }
    EXPECT_GT(sensorLine, 500);

    // The tilt lines show after a click on the tilt label, and stay.
    EXPECT_FALSE(series("SeriesNaklon1")->visible());
    QTest::mouseClick(find("lblVorkandbg_NaklonSenzorja"), Qt::LeftButton);
    EXPECT_TRUE(series("SeriesNaklon1")->visible());
    EXPECT_TRUE(series("SeriesNaklon2")->visible());
    EXPECT_EQ(points("SeriesNaklon1").front().first, 2);
    EXPECT_EQ(points("SeriesNaklon1").back().first, 53);
}

TEST_F(DebugPageTest, Vorkan4ShowsItsComparatorAndFiftySixSensors) {
    openDebugPage("vorkan-4");
    unlock();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    const VorkanDebugData& d = data();
    // vorkan-4 has 56 sensors, so the comparator lines run from 0 to 56.5.
    EXPECT_EQ(points("seriesMIS").size(), 56u);
    const auto comparator = curvePoints("SeriesKomparacija");
    const double level = d.Vorkandbg_komparacijski_nivo;
    const double band = d.Vorkandbg_komp_warning;
    // Band above, level, band below: the points keep the order they were added in.
    const std::vector<std::pair<double, double>> expected = {{0, level + band}, {56.5, level + band},
                                                             {56.5, level},     {0, level},
                                                             {0, level - band}, {56.5, level - band}};
    EXPECT_EQ(comparator, expected);
    // A second tick on vorkan-4 must not log any communication error.
    EXPECT_THAT(log(), testing::Not(HasSubstr("Error (")));
}

TEST_F(DebugPageTest, ClearHardFaultAndMaxUpdate) {
    openDebugPage("vorkan-2");
    unlock();
    ASSERT_TRUE(tick());
    // Three seconds of turning between the two ticks spread the envelopes apart before they are
    // cleared.
    clock.advance(3000);
    ASSERT_TRUE(tick());
    // After "Clear" the next refresh sets both envelopes to its own samples.
    click("btnDbgOvojnicaReset");
    ASSERT_TRUE(tick());
    for (std::size_t i = 0; i < 53; ++i) {
        EXPECT_EQ(data().MISovojnicaMax[i], data().Vorkandbg_MIS[i]) << i;
        EXPECT_EQ(data().MISovojnicaMin[i], data().Vorkandbg_MIS[i]) << i;
    }

    // Reading the hard fault turns encoder error logging off.
    find<QCheckBox>("cbLogEncoderErrors")->setChecked(true);
    click("btnVorkanReadHardFault");
    EXPECT_FALSE(find<QCheckBox>("cbLogEncoderErrors")->isChecked());
    // The dump is page 224 followed by 16 eight-digit hex words, then page 225 followed by 16
    // more, with the final newline optional.
    EXPECT_TRUE(
        std::regex_match(log(), std::regex("Page 224\n([0-9A-F]{8}\n){16}Page 225\n([0-9A-F]{8}\n){15}"
                                           "[0-9A-F]{8}\n?")))
        << log();

    // The live view goes on after the dump.
    const uint64_t refreshes = data().refreshes;
    ASSERT_TRUE(tick());
    EXPECT_EQ(data().refreshes, refreshes + 1);

    // A refresh that fails says why in the log and ends the tick in its error exit, so nothing
    // goes on from the previous refresh's samples; the next tick connects the encoder again.
    fault("timeout@R64*1");
    EXPECT_FALSE(tick());
    EXPECT_THAT(log(), HasSubstr("Error (")) << log();
    // The failed tick must not count as a refresh.
    EXPECT_EQ(data().refreshes, refreshes + 1);
    ASSERT_TRUE(tick());
    // After the reconnect the debug tab has to be reached again by shortcut and selected before
    // refreshes resume.
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    selectPage("TabVorkanDebug");
    ASSERT_TRUE(tick());
    EXPECT_EQ(data().refreshes, refreshes + 2);

    // Max update sets the frequency to 2, the read rate to 1 and the loop interval to 1 ms.
    // Leaving for the status page puts the read rate back to 50.
    click("btnDbgMaxUpdate");
    EXPECT_EQ(spin("seFrequency"), 2);
    EXPECT_EQ(spin("seFrekvencaBranja"), 1);
    EXPECT_EQ(timer("LoopTimer")->interval(), 1);
    selectPage("TabVorkanStatus");
    EXPECT_EQ(spin("seFrekvencaBranja"), 50);
}

TEST_F(DebugPageTest, BackToBackTicksDrawAtTheScreensPace) {
    openDebugPage("vorkan-4");
    unlock();
    // A read rate of 1 makes ticks follow each other faster than the screen redraws.
    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    ASSERT_TRUE(tick());
    // Read and decoded, not yet drawn: the drawing waits for the screen.
    EXPECT_EQ(data().refreshes, 1u);
    // The data is read and decoded, but revision 0 and an empty chart show that nothing has been
    // drawn yet.
    EXPECT_EQ(data().picture.revision, 0u);
    EXPECT_EQ(series("seriesMIS")->dataCount(), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(tick());
    EXPECT_EQ(data().refreshes, 6u);
    // Waiting lets the event loop run the pending paint. Its revision then equals the refresh
    // count of 6, and the chart holds the newest samples, not the first ones.
    QTest::qWait(100);
    EXPECT_EQ(data().picture.revision, 6u);
    EXPECT_EQ(series("seriesMIS")->dataCount(), 56);
    EXPECT_EQ(series("seriesMIS")->data()->at(0)->value, data().Vorkandbg_MIS[0]);
}

TEST_F(DebugPageTest, CodeLengthFollowsTheSpinEdit) {
    openDebugPage("vorkan-4");
    unlock();
    EXPECT_EQ(spin("seDolzinaKode"), session.CodeLength);
    // The spin edit writes straight into session.CodeLength, and the next tick decodes that many
    // elements.
    find<QSpinBox>("seDolzinaKode")->setValue(5);
    EXPECT_EQ(session.CodeLength, 5);
    ASSERT_TRUE(tick());
    EXPECT_EQ(data().Vorkandbg_k1.size(), 5u);
    EXPECT_EQ(points("seriesDekodiranje").size(), 5u);
    // Longer than the array: the marks past the last sensor are left out, nothing is read past it.
    find<QSpinBox>("seDolzinaKode")->setValue(10);
    ASSERT_TRUE(tick());
    EXPECT_EQ(data().Vorkandbg_k1.size(), 10u);
    EXPECT_LT(points("seriesDekodiranje").size(), 10u);
    for (const auto& [x, y] : points("seriesDekodiranje"))
        EXPECT_LE(x, 56);
}

// ---- The Calibration page ---------------------------------------------------------------------------

struct CalibrationPageTest : StatusPagesFixture {
    void openCalibration(const std::string& encoder, double rpm) {
        connectEncoder(encoder);
        device->setNow(clock.tickMs());
        device->setRpm(rpm);
        selectPage("TabCalibration");
        // One tick with the page selected so its panels show the connected encoder before the test
        // starts.
        ASSERT_TRUE(tick());
    }
    void start(const char* arc, const char* timeout) {
        find<QLineEdit>("edCAL_arc")->setText(QString::fromLatin1(arc));
        find<QLineEdit>("edCAL_timeout")->setText(QString::fromLatin1(timeout));
        click("btnAC_StartCal");
    }
    QProgressBar* progress() const { return find<QProgressBar>("progBarCal"); }
};

TEST_F(CalibrationPageTest, TurningShaftEndsWithProcedureFinishedAndResults) {
    openCalibration("vorkan-4", 30);
    EXPECT_EQ(colour("pnlAselfCalFinished"), colour(Colours::Gray));
    start("360", "20");
    EXPECT_TRUE(enabled("Page"));
    EXPECT_TRUE(enabled("btnAC_StartCal"));
    EXPECT_TRUE(timer("LoopTimer")->isActive());
    timer("LoopTimer")->stop();
    // While running, a timeout of 20 is shown as 21 seconds.
    EXPECT_EQ(text("pnlAselfCalTimeout"), "Timeout - 21 seconds expired");
    // The progress bar's scale is 200 steps.
    EXPECT_EQ(progress()->maximum(), 200);
    // At 30 rpm a single tick finishes the procedure, so the bar is full and the lamps are set.
    ASSERT_TRUE(tick());
    EXPECT_EQ(colour("pnlAselfCalFinished"), colour(SelfCalColours::Finished));
    EXPECT_EQ(colour("pnlAselfCalSucessfull"), colour(SelfCalColours::Lime));
    EXPECT_EQ(colour("pnlASelfCalUserErrMap"), colour(SelfCalColours::Lime));
    EXPECT_EQ(colour("pnlAselfCalTimeout"), colour(Colours::Gray));
    EXPECT_EQ(progress()->value(), 200);
    const std::string result = text("lblSelfCalResult");
    EXPECT_TRUE(
        std::regex_match(result, std::regex("Counter: 1\nRing eccentricity: 1[123] µm\nEccentricity angle: "
                                            "37 deg\nReadhead radial shift: -4 µm\nEst. accuracy before "
                                            "calib.: ±1\\.[0-9]{3}°\nEst. accuracy after calib.: "
                                            "±0\\.2[0-9]{2}°\n")))
        << result;
    EXPECT_THAT(text("lblSelfCalResultNote"), StartsWith("NOTE: All values above are calculated estimates"));

    click("btnCopySelfCalResults");
    const std::string copied = fromQt(QGuiApplication::clipboard()->text());
    // The copied report uses CRLF line ends and begins with the part number.
    EXPECT_THAT(copied, StartsWith("Part number: " + session.Signature.PartNumber + "\r\n"));
    EXPECT_THAT(copied, HasSubstr("\r\nProcedure finished\r\nCalibration successful\r\n"
                                  "Calibration is saved and active\r\nCounter: 1\r\n"));
}

TEST_F(CalibrationPageTest, StoppedShaftShowsTheTimeout) {
    openCalibration("vorkan-4", 0);
    start("360", "3");
    ASSERT_TRUE(tick());
    // After expiry the label shows the entered value, 3, and both the timeout and success lamps
    // turn red.
    EXPECT_EQ(text("pnlAselfCalTimeout"), "Timeout - 3 seconds expired");
    EXPECT_EQ(colour("pnlAselfCalTimeout"), colour(Colours::Red));
    EXPECT_EQ(colour("pnlAselfCalSucessfull"), colour(Colours::Red));
    EXPECT_EQ(colour("pnlAselfCalFinished"), colour(SelfCalColours::Finished));
    click("btnCopySelfCalResults");
    EXPECT_THAT(fromQt(QGuiApplication::clipboard()->text()),
                HasSubstr("Procedure finished\r\nSelf-cal FAILED\r\nTimeout - 3 seconds expired\r\n"));
}

TEST_F(CalibrationPageTest, FailuresAreShownAndTheEncoderIsConnectedAgain) {
    openCalibration("cirvex-bbm4", 30);
    // A timeout that is no number: said so, nothing sent.
    session.link.LogComms = true;
    session.link.CommsLog.clear();
    start("360", "ten");
    EXPECT_THAT(dialogs.texts("error"), testing::ElementsAre("'ten' is not a valid integer value."));
    EXPECT_EQ(session.link.CommsLog, "");
    session.link.LogComms = false;

    // The encoder pulled off: the write fails, the log and a message say why.
    device->detachEncoder();
    start("360", "20");
    const auto errors = dialogs.texts("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1], StartsWith("Error ("));
    EXPECT_THAT(log(), HasSubstr(fromQt(displayText(errors[1]))));
    EXPECT_FALSE(form->fields().EncoderConnected);
    // The tick that follows finds no encoder.
    EXPECT_FALSE(tick());
    EXPECT_THAT(log(), HasSubstr("No connection to the encoder."));
}

} // namespace
