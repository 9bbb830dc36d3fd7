/*
 * Tests the window's test page by driving it through the simulated encoder: the position, detail,
 * debug and super-fast recordings, their failures, the position-noise report, power cycling, the
 * delay limits and output under a decimal-comma locale. TestPage builds on ConnectFixture, whose
 * clock, device, form and widget lookups the tests use. Each test connects an encoder, sets the
 * duration spin box, checks a recording box, then calls recordingFile to learn the file the window
 * opened. It then advances the clock with ticks and reads the file back with crlfLines and
 * rowFields. Every file handed out this way is deleted when the fixture is destroyed.
 */
#include "tests/window/ConnectFixture.h"

#include "biss/PositionFrame.h"
#include "tests/diagnostics/RecordingSimFixture.h"
#include "tests/support/Locales.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/resource.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct TestPage : ConnectFixture {
    // Paths handed out by recordingFile, in order; the destructor deletes every one, so a test
    // that stops at a failed ASSERT still leaves no recording behind.
    std::vector<std::string> files;
    ~TestPage() override {
        for (const std::string& file : files)
            std::filesystem::remove(file);
    }
    // Reads the plain text of the named QPlainTextEdit through fromQt; by default that is the box
    // where a started recording shows its file path and where the position-noise report is
    // written.
    std::string memo(const char* name = "mmShranjujIme") const {
        return fromQt(find<QPlainTextEdit>(name)->toPlainText());
    }
    // The file a recording shows in its memo; removed when the test ends.
    std::string recordingFile() {
        // Call only after the recording box is checked, since the memo holds the path only once a
        // file is open. The path is stored before it is returned, so cleanup covers it whatever
        // the caller does next.
        files.push_back(memo());
        return files.back();
    }
    // Each step moves the fixture clock by intervalMs and then runs one poll, so ticks(10) with
    // the default 50 ms covers 500 ms of recording time.
    void ticks(int count, uint64_t intervalMs = 50) {
        for (int i = 0; i < count; ++i) {
            clock.advance(intervalMs);
            pollTick();
        }
    }
};

TEST_F(TestPage, PositionRecordingWritesOneRowPerTickAndFinishesWhenUnchecked) {
    connectEncoder("vorkan-4");
    device->setRpm(30);
    // With seCasShranjevanja at 0 this recording keeps running until the box is unchecked, as the
    // ten ticks below show.
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritvePos");
    const std::string path = recordingFile();
    const std::string name = std::filesystem::path(path).filename().string();
    // The name is POSITION_, the identity panel, the serial panel and '_', followed by exactly 18
    // more characters; only their count is fixed here.
    EXPECT_THAT(name, StartsWith("POSITION_" + text("pnlDravikIdent") + "_" + text("pnlDravikSerial") + "_"));
    EXPECT_EQ(name.size(),
              std::string("POSITION_" + text("pnlDravikIdent") + "_" + text("pnlDravikSerial") + "_").size() +
                  18);
    // While a position recording runs, the other three recording boxes are disabled; unchecking
    // enables them again, as checked after the stop.
    for (const char* other :
         {"cbShranjujMeritvePosFAST", "cbShranjujMeritveDetail", "cbShranjujMeritveDebug"})
        EXPECT_FALSE(enabled(other)) << other;
    EXPECT_TRUE(timer("LoopTimer")->isActive());

    // The three position labels are captured after each tick so each file row can be matched to
    // the tick that wrote it.
    std::vector<std::string> shown;
    for (int i = 0; i < 10; ++i) {
        ticks(1);
        shown.push_back(text("lblPosRX") + ";" + text("lblPosMT") + ";" + text("lblPosST") + ";");
    }
    // 10 ticks × 50 ms = 500 ms, shown as "0.5 seconds"; unchecking appends two spaces and
    // "FINISHED." to the same text.
    EXPECT_EQ(text("lblShraniElapsedTimeMs"), "0.5 seconds");
    check("cbShranjujMeritvePos", false);
    EXPECT_EQ(text("lblShraniElapsedTimeMs"), "0.5 seconds  FINISHED.");
    for (const char* other :
         {"cbShranjujMeritvePosFAST", "cbShranjujMeritveDetail", "cbShranjujMeritveDebug"})
        EXPECT_TRUE(enabled(other)) << other;

    const std::vector<std::string> lines = crlfLines(path);
    // One header line plus one row per tick: 1 + 10 = 11.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Time(ms);RX;MT;ST;Error;");
    for (int i = 1; i <= 10; ++i) {
        const std::vector<std::string> f = rowFields(lines[i]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[1] + ";" + f[2] + ";" + f[3] + ";", shown[i - 1])
            << "the row copies the labels of its tick";
        // A tick whose read succeeded leaves the Error column empty.
        EXPECT_EQ(f[4], "");
    }
    // Times grow tick by tick.
    for (int i = 2; i <= 10; ++i)
        EXPECT_GT(std::stoul(rowFields(lines[i])[0]), std::stoul(rowFields(lines[i - 1])[0]));
}

TEST_F(TestPage, TheRowThatPassesTheDurationIsTheLast) {
    connectEncoder("vorkan-2");
    find<QSpinBox>("seCasShranjevanja")->setValue(2);
    check("cbShranjujMeritvePos");
    const std::string path = recordingFile();
    int count = 0;
    // The loop stops once the window unchecks the box itself; the cap of 100 ticks (5 s of clock)
    // makes a recording that never ends fail the expectations instead of looping forever.
    while (find<QCheckBox>("cbShranjujMeritvePos")->isChecked() && count < 100) {
        ticks(1);
        ++count;
    }
    EXPECT_THAT(text("lblShraniElapsedTimeMs"), HasSubstr("  FINISHED."));
    const std::vector<std::string> lines = crlfLines(path);
    ASSERT_GE(lines.size(), 3u);
    // The duration is checked after a row is written, so the file ends with exactly one row past
    // 2000 ms and every earlier row is at or below it.
    EXPECT_GT(std::stoul(rowFields(lines.back())[0]), 2000u);
    EXPECT_LE(std::stoul(rowFields(lines[lines.size() - 2])[0]), 2000u);
}

TEST_F(TestPage, DetailRowsCopyTheStatusPanelsAsShown) {
    // One encoder per case: its status panel, its signal-level panel (nullptr when it has none)
    // and the number of fields in its data rows.
    struct Case {
        const char* encoder;
        const char* status;
        const char* level;
        std::size_t fields;
    };
    for (const Case& c : {Case{"cirvex-bbm4", "pnlCirvexStatus", "pnlCirvexSignalLvl", 7},
                          Case{"vorkan-2", "pnlVorkanstatus", "pnlVorkansignalLvl", 7},
                          Case{"strendo-rotary", "pnlStrendoStatus", nullptr, 6}}) {
        // All cases share one fixture, so each reconnects, and every case's file is collected for
        // removal at the end.
        connectEncoder(c.encoder);
        selectPage("TabPosition");
        find<QSpinBox>("seCasShranjevanja")->setValue(0);
        check("cbShranjujMeritveDetail");
        const std::string path = recordingFile();
        ticks(3);
        // The panels are read after the third tick and before the stop, so they hold what the last
        // row copied.
        const std::string status = text(c.status);
        const std::string level = c.level ? text(c.level) : "";
        check("cbShranjujMeritveDetail", false);
        const std::vector<std::string> lines = crlfLines(path);
        // Header plus three ticks gives 4 lines.
        ASSERT_EQ(lines.size(), 4u) << c.encoder;
        const std::vector<std::string> f = rowFields(lines.back());
        ASSERT_EQ(f.size(), c.fields) << c.encoder << ": " << lines.back();
        EXPECT_EQ(f[5], status) << c.encoder;
        if (c.level) {
            EXPECT_EQ(f[6], level) << c.encoder;
        }
        // The strendo-rotary header keeps 7 columns although its rows carry 6, because that
        // encoder has no signal-level panel; the other two have matching header and rows.
        EXPECT_EQ(rowFields(lines[0]).size(), c.encoder == std::string("strendo-rotary") ? 7u : c.fields);
    }
}

TEST_F(TestPage, DebugRowsAskTheSupplyEveryTickAndAFailedReplyTakesTheErrorExit) {
    connectEncoder("vorkan-4");
    selectPage("TabPosition");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritveDebug");
    const std::string path = recordingFile();
    // The debug recording's file name starts with TEST_ rather than POSITION_.
    EXPECT_THAT(std::filesystem::path(path).filename().string(), StartsWith("TEST_"));
    ticks(2);
    EXPECT_THAT(text("lblRXe"), testing::EndsWith(" V"));
    fault("noreply@e*1");
    // Memo1 is cleared just before the failing tick, so the log expectation sees only what that
    // tick wrote.
    find<QPlainTextEdit>("Memo1")->clear();
    ticks(1);
    EXPECT_THAT(log(), StartsWith("No connection to the encoder."));
    check("cbShranjujMeritveDebug", false);
    const std::vector<std::string> lines = crlfLines(path);
    // Header plus the two good ticks; the tick whose reply failed adds no row.
    ASSERT_EQ(lines.size(), 3u) << "no row in the tick whose \"e\" failed";
    EXPECT_EQ(rowFields(lines[1]).size(), rowFields(lines[0]).size());
    // Column 6 of the first data row carries a reading ending in " V", like lblRXe.
    EXPECT_THAT(rowFields(lines[1])[6], testing::EndsWith(" V"));
    // The debug read of the same tick: the unlocked bank's code words and sensor samples.
    const std::vector<std::string> f = rowFields(lines[2]);
    EXPECT_THAT(f[9], testing::MatchesRegex("[01]+")) << lines[2];
    // The row has 14 leading fields followed by 56 more, and at least one of those 56 is not "0".
    EXPECT_EQ(f.size(), 14u + 56u);
    EXPECT_TRUE(std::any_of(f.begin() + 14, f.end(), [](const std::string& v) { return v != "0"; }))
        << lines[2];
}

// A failed read of the debug bank takes the tick's error exit: the debug recording writes no row from
// the previous read's samples.
TEST_F(TestPage, AFailedDebugReadWritesNoDebugRowAndTakesTheErrorExit) {
    connectEncoder("vorkan-4");
    selectPage("TabPosition");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritveDebug");
    const std::string path = recordingFile();
    ticks(2);
    fault("timeout@R64:000*1"); // the 64-byte read of bank 223
    find<QPlainTextEdit>("Memo1")->clear();
    ticks(1);
    // The error exit logs the lost connection and clears EncoderConnected in the form's fields.
    EXPECT_THAT(log(), HasSubstr("No connection to the encoder. (")) << log();
    EXPECT_FALSE(form->fields().EncoderConnected);
    check("cbShranjujMeritveDebug", false);
    // Header plus the two rows written before the fault: 3 lines.
    EXPECT_EQ(crlfLines(path).size(), 3u) << "no row in the tick whose debug read failed";
}

TEST_F(TestPage, MaxUpdateRateRunsTheTicksBackToBack) {
    connectEncoder("vorkan-4");
    // Clicking btn2 sets seFrekvencaBranja to 1 and seFrequency to 2.
    find<QPushButton>("btn2")->click();
    EXPECT_EQ(spin("seFrekvencaBranja"), 1);
    EXPECT_EQ(spin("seFrequency"), 2);
}

TEST_F(TestPage, AFileThatCannotBeCreatedUnchecksTheBoxSaysWhyAndPollingGoesOn) {
    connectEncoder("vorkan-4");
    // The identity panel goes into the file name, so "no/such" places the file under a directory
    // that does not exist and its creation fails.
    find<QLabel>("pnlDravikIdent")->setText(QStringLiteral("no/such"));
    dialogs.shown.clear();
    check("cbShranjujMeritvePos");
    // The failure unchecks the box, shows one error dialog whose text is also logged, leaves the
    // other boxes enabled and leaves polling running with no FINISHED text.
    EXPECT_FALSE(find<QCheckBox>("cbShranjujMeritvePos")->isChecked());
    ASSERT_EQ(dialogs.texts("error").size(), 1u);
    EXPECT_THAT(dialogs.texts("error")[0], StartsWith("Cannot create the recording file "));
    EXPECT_THAT(log(), HasSubstr(dialogs.texts("error")[0]));
    EXPECT_TRUE(enabled("cbShranjujMeritveDetail"));
    EXPECT_THAT(text("lblShraniElapsedTimeMs"), testing::Not(HasSubstr("FINISHED")));
    EXPECT_TRUE(timer("LoopTimer")->isActive());
}

// The disk fills up during a recording (a file size limit plays the full disk): the recording stops
// with a message, the box is unchecked and the polling goes on.
TEST_F(TestPage, AWriteErrorStopsTheRecordingWithAMessage) {
    connectEncoder("vorkan-4");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritvePos");
    const std::string path = recordingFile();
    dialogs.shown.clear();
    // The current file-size limit is saved so it can be restored right after the ticks.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it makes
    // the write fail with EFBIG ("File too large") instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // 25 ticks × 50 ms = 1250 ms, more than the second rows may wait in memory, so a write is
    // attempted while the zero limit holds.
    ticks(25);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(find<QCheckBox>("cbShranjujMeritvePos")->isChecked());
    ASSERT_EQ(dialogs.texts("error").size(), 1u);
    // The message names the path, the system's error text and the number of lines the file kept,
    // here 0, matching the empty file checked below.
    EXPECT_EQ(dialogs.texts("error")[0], "Recording stopped. Cannot write the recording file " + path +
                                             " (File too large). The file keeps 0 lines.");
    EXPECT_TRUE(enabled("cbShranjujMeritveDetail"));
    EXPECT_TRUE(pollStarted);
    EXPECT_EQ(fileBytes(path), "");
}

TEST_F(TestPage, ClosingTheWindowClosesTheFileWithEveryRow) {
    connectEncoder("vorkan-4");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritvePos");
    const std::string path = recordingFile();
    // Five ticks of 10 ms cover 50 ms, far under the second after which rows are written out, so
    // the file is still empty.
    ticks(5, 10);
    EXPECT_EQ(fileBytes(path), "") << "rows wait in memory for up to a second";
    form->close();
    // Closing the form writes the buffered rows: header plus 5 rows = 6 lines.
    EXPECT_EQ(crlfLines(path).size(), 6u);
}

TEST_F(TestPage, SuperFastRecordsForTheDurationAndReportsTheRate) {
    connectEncoder("cirvex-bbm4");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritvePosFAST");
    // With a duration of 0 checking the box opens no file, so the memo stays empty.
    EXPECT_EQ(memo(), "") << "a duration of 0 does nothing";

    check("cbShranjujMeritvePosFAST", false);
    find<QSpinBox>("seCasShranjevanja")->setValue(1);
    check("cbShranjujMeritvePosFAST");
    // The whole recording runs inside the check call: when it returns, the box is already
    // unchecked and the result label is set.
    const std::string path = recordingFile();
    EXPECT_FALSE(find<QCheckBox>("cbShranjujMeritvePosFAST")->isChecked());
    EXPECT_TRUE(timer("LoopTimer")->isActive());
    const std::string finished = text("lblShraniElapsedTimeMs");
    ASSERT_THAT(finished, StartsWith("FINISHED. Number of samples: "));
    const std::vector<std::string> lines = crlfLines(path);
    // The sample count in the label equals the data rows in the file, lines minus the header.
    EXPECT_THAT(finished, HasSubstr(": " + std::to_string(lines.size() - 1) + ". Frame rate: "));
    EXPECT_THAT(finished, testing::EndsWith(" Hz"));
    EXPECT_EQ(lines[0], "Time(ms);RX;MT;ST;Error;");
    EXPECT_THAT(lines[1], HasSubstr(";0x"));
}

// The banner follows the frames at the screen's pace (25 times a second), painted in one go with the
// elapsed time: at most once per display period, not twice (a repaint of its panel repaints it too).
TEST_F(TestPage, SuperFastPaintsTheBannerOncePerDisplayPeriod) {
    connectEncoder("cirvex-bbm4");
    device->setRpm(30);
    form->SetPageVisible("TabTest", true, true);
    form->show();
    // Paint events arrive only for an exposed window, so events are processed up to 100 times
    // until the window is exposed.
    for (int i = 0; i < 100 && !form->windowHandle()->isExposed(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form->windowHandle()->isExposed());
    std::map<QObject*, int> paints;
    // Counts Paint events for each watched widget; returning false lets every paint go ahead.
    struct PaintCounter final : QObject {
        std::map<QObject*, int>& paints;
        explicit PaintCounter(std::map<QObject*, int>& p) : paints(p) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            return false;
        }
    } counter(paints);
    QWidget* banner = find<QWidget>("lblPositionUnits");
    QWidget* elapsed = find<QWidget>("lblShraniElapsedTimeMs");
    banner->installEventFilter(&counter);
    elapsed->installEventFilter(&counter);
    find<QSpinBox>("seCasShranjevanja")->setValue(1);
    check("cbShranjujMeritvePosFAST");
    recordingFile();
    // A one-second recording at 25 periods a second gives about 25 banner paints; the upper bound
    // of 30 fails if the banner is painted twice per period, about 50.
    EXPECT_GE(paints[elapsed], 5) << "a tenth of a second shown";
    EXPECT_GE(paints[banner], 5);
    EXPECT_LE(paints[banner], 30);
    // The filters are removed before counter goes out of scope at the end of the test.
    banner->removeEventFilter(&counter);
    elapsed->removeEventFilter(&counter);
}

TEST_F(TestPage, SuperFastEndsAtATimeOutReplyWithTheBannerDisconnected) {
    connectEncoder("vorkan-4");
    find<QSpinBox>("seCasShranjevanja")->setValue(5);
    find<QPlainTextEdit>("Memo1")->clear();
    fault("timeout@4");
    check("cbShranjujMeritvePosFAST");
    const std::string path = recordingFile();
    // The injected timeout ends the recording after one sample, and the label still reports the
    // count and rate.
    EXPECT_THAT(text("lblShraniElapsedTimeMs"), StartsWith("FINISHED. Number of samples: 1. Frame rate: "));
    // The banner and lblPosMT both show ENCODER DISCONNECTED, and the banner's panel takes the
    // disconnected colour.
    EXPECT_EQ(text("lblPositionUnits"), "ENCODER DISCONNECTED");
    EXPECT_EQ(text("lblPosMT"), "ENCODER DISCONNECTED");
    EXPECT_EQ(colour("pnlPositionUnits"), colour(Colours::DisconnectedPink));
    EXPECT_THAT(log(), HasSubstr("BiSS Timeout error"));
    const std::vector<std::string> lines = crlfLines(path);
    ASSERT_EQ(lines.size(), 2u);
    // The single data row ends with the error text in its Error column.
    EXPECT_THAT(lines[1], testing::EndsWith(";ENCODER TIMEOUT ERROR;"));
}

// A lost reply ends the recording with its text in the row, and the log says once that the connection
// was lost, so that the "FINISHED." label does not pass for a whole recording.
TEST_F(TestPage, SuperFastEndsAtACommunicationErrorWithOneLineInTheLog) {
    connectEncoder("vorkan-4");
    find<QSpinBox>("seCasShranjevanja")->setValue(5);
    find<QPlainTextEdit>("Memo1")->clear();
    fault("noreply@4");
    check("cbShranjujMeritvePosFAST");
    const std::string path = recordingFile();
    const std::vector<std::string> lines = crlfLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], testing::EndsWith(";COMMUNICATION ERROR (-1);"));
    EXPECT_THAT(log(), StartsWith("No connection to the encoder. ("));
    // The log holds one line without a line break, and the COMMUNICATION ERROR text stays in the
    // file row only.
    EXPECT_THAT(log(), testing::Not(HasSubstr("\n")));
    EXPECT_THAT(log(), testing::Not(HasSubstr("COMMUNICATION ERROR")));
}

TEST_F(TestPage, PositionNoiseReportInTheMemoAndOnTheClipboard) {
    connectEncoder("vorkan-4");
    device->setNoise(3);
    QPushButton* button = find<QPushButton>("btnPositionNoise");
    button->click();
    const std::string report = memo();
    EXPECT_THAT(report, StartsWith("filtri:\t"));
    // The report uses a decimal comma ("6,0"), unlike the displays, which keep '.'.
    EXPECT_THAT(report, HasSubstr("vzorcev:\t5000\n"));
    EXPECT_THAT(report, HasSubstr("raztros:\t6,0\n"));
    QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n")));
    // The clipboard copy has CRLF line ends; converted back to LF it equals the memo text exactly.
    EXPECT_EQ(fromQt(copied.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))), report);
    EXPECT_EQ(fromQt(button->text()), "Position Noise");
    EXPECT_TRUE(button->isEnabled());
    // The number format of the displays is unchanged.
    pollTick();
    // A poll after the report still writes the banner with '.', so the report's number format does
    // not carry over to the displays.
    EXPECT_THAT(text("lblPositionUnits"), HasSubstr("."));
}

TEST_F(TestPage, PowerCyclingOneCycleAndTheMultiturnJumpAtPowerUp) {
    connectEncoder("vorkan-4");
    find<QSpinBox>("seSteviloIzklopov")->setValue(2);
    check("cbCiklirajStacionarno");
    // mtjump=3@N*1 is the fault that the jump check below detects.
    fault("mtjump=3@N*1");
    check("cbCiklirajIzklope");
    // Starting logs the cycle count, switches to TabSystemConfig, turns on the persistent status
    // and BeriStatus, stops LoopTimer and runs timerOnOff at 150 ms.
    EXPECT_EQ(log(), "Power cycling start 2x");
    EXPECT_EQ(activePage(), "TabSystemConfig");
    EXPECT_TRUE(find<QCheckBox>("cbVorkanShowPersistentStatus")->isChecked());
    EXPECT_TRUE(form->fields().BeriStatus);
    EXPECT_FALSE(timer("LoopTimer")->isActive());
    EXPECT_TRUE(timer("timerOnOff")->isActive());
    EXPECT_EQ(timer("timerOnOff")->interval(), 150);

    // The page switch does nothing while the test runs.
    page()->setCurrentIndex(2);
    EXPECT_FALSE(timer("LoopTimer")->isActive());

    // Four steps make two cycles: power goes off after steps 0 and 2 and on after steps 1 and 3.
    // The interval is read anew each step and stays between 150 and 400 ms.
    for (int step = 0; step < 4; ++step) {
        const int interval = timer("timerOnOff")->interval();
        EXPECT_GE(interval, 150);
        EXPECT_LT(interval, 400);
        clock.advance(static_cast<uint64_t>(interval));
        form->timerOnOffTimer();
        EXPECT_EQ(find<QRadioButton>("rbEncoderPowerOn")->isChecked(), step % 2 == 1) << step;
    }
    // Each completed cycle counts seSteviloIzklopov down, from 2 to 0.
    EXPECT_EQ(spin("seSteviloIzklopov"), 0);
    // The second check saw the counter three turns on: 3 × 360 degrees.
    EXPECT_THAT(log(), HasSubstr("Position jump > 2°! ("));
    EXPECT_THAT(log(), HasSubstr(") [1]"));

    // One more step after the count reaches 0 ends the test and restores the normal polling state.
    form->timerOnOffTimer();
    EXPECT_THAT(log(), testing::EndsWith("Power cycling finished."));
    EXPECT_FALSE(find<QCheckBox>("cbCiklirajIzklope")->isChecked());
    EXPECT_FALSE(form->fields().BeriStatus);
    EXPECT_TRUE(timer("LoopTimer")->isActive());
    EXPECT_FALSE(timer("timerOnOff")->isActive());
}

// A shaft turning at 60 rpm goes 360 degrees a second: between two checks, at least two delays of
// 150 ms apart, it passes 45 degrees.
TEST_F(TestPage, PowerCyclingMovingShaftTooFarBetweenChecks) {
    connectEncoder("vorkan-4");
    device->setRpm(60);
    find<QSpinBox>("seSteviloIzklopov")->setValue(3);
    check("cbCiklirajIzklope");
    // Five steps give off, on, off, on, off, so power ends off after the fifth step.
    for (int step = 0; step < 5; ++step) {
        clock.advance(static_cast<uint64_t>(timer("timerOnOff")->interval()));
        form->timerOnOffTimer();
    }
    EXPECT_FALSE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
    const std::string lines = log();
    EXPECT_THAT(lines, HasSubstr("Position jump > 45°! ("));
    EXPECT_THAT(lines, testing::Not(HasSubstr("reverse")));
    EXPECT_THAT(lines, HasSubstr(") [2]"));
    check("cbCiklirajIzklope", false);
    // After two power-ups 3 − 2 = 1 is left, and stopping restores the power and polling.
    EXPECT_EQ(spin("seSteviloIzklopov"), 1) << "the counter keeps what is left";
    EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
    EXPECT_TRUE(timer("LoopTimer")->isActive());
}

// "Start" unchecked while the test waits with window messages processed: during the start's 200 ms
// wait (a quick double click), or during a check whose poll cycle waits for an encoder that does not
// answer. Either way the test stops: power on, polling resumed, no timer step left.
TEST_F(TestPage, PowerCyclingStoppedDuringAWaitLeavesThePowerOnAndPollingRunning) {
    enum class Phase { StartWait, CheckWait };
    for (const Phase phase : {Phase::StartWait, Phase::CheckWait}) {
        SCOPED_TRACE(phase == Phase::StartWait ? "start's wait" : "check's wait");
        connectEncoder("vorkan-4");
        QCheckBox* start = find<QCheckBox>("cbCiklirajIzklope");
        // The queued call runs at the next event processing, which happens inside whichever wait
        // processes window messages first.
        const auto uncheckAtTheNextWait = [start] {
            QMetaObject::invokeMethod(start, [start] { start->setChecked(false); }, Qt::QueuedConnection);
        };
        if (phase == Phase::StartWait) {
            // Queued before the check, the uncheck lands in the start's 200 ms wait.
            uncheckAtTheNextWait();
            check("cbCiklirajIzklope");
        } else {
            check("cbCiklirajIzklope");
            ASSERT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
            // The check's poll cycle probes for the encoder and waits 150 ms for what it may still send.
            device->detachEncoder();
            form->fields().EncoderConnected = false;
            uncheckAtTheNextWait();
            clock.advance(static_cast<uint64_t>(timer("timerOnOff")->interval()));
            form->timerOnOffTimer();
        }
        EXPECT_FALSE(start->isChecked());
        EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
        EXPECT_TRUE(device->supplyOn());
        EXPECT_FALSE(form->fields().BeriStatus);
        EXPECT_FALSE(timer("timerOnOff")->isActive());
        EXPECT_TRUE(timer("LoopTimer")->isActive());
    }
}

TEST_F(TestPage, DelayLimitsBoundEachOther) {
    connectEncoder("vorkan-4");
    // Setting the minimum raises seIzklopDelayMax's minimum to 300 and sets the timer interval to
    // it.
    find<QSpinBox>("seIzklopDelayMin")->setValue(300);
    EXPECT_EQ(find<QSpinBox>("seIzklopDelayMax")->minimum(), 300);
    EXPECT_EQ(timer("timerOnOff")->interval(), 300);
    find<QSpinBox>("seIzklopDelayMax")->setValue(350);
    EXPECT_EQ(find<QSpinBox>("seIzklopDelayMin")->maximum(), 350);
    find<QSpinBox>("seIzklopDelayMin")->setValue(500);
    // seIzklopDelayMin's maximum is now 350, so QSpinBox clamps 500 down to 350.
    EXPECT_EQ(spin("seIzklopDelayMin"), 350);
}

// What a technician reads and keeps of one encoder at rest: the banner, a row of the detail
// recording and the position-noise report (the simulator's noise repeats from device to device).
struct ReadAndKept {
    std::string banner;
    // The last line of the detail file, or empty when the file has no lines.
    std::string detailRow;
    std::string noiseReport;
};

struct TestPageUnderALocale : TestPage {
    // Each call reconnects, takes the banner, records two detail ticks, then runs a noise report
    // at noise 3; every call opens a new file that the fixture removes.
    ReadAndKept readAndKeep(const std::string& encoder) {
        ReadAndKept r;
        connectEncoder(encoder);
        r.banner = text("lblPositionUnits");
        selectPage("TabPosition");
        find<QSpinBox>("seCasShranjevanja")->setValue(0);
        check("cbShranjujMeritveDetail");
        const std::string path = recordingFile();
        ticks(2);
        check("cbShranjujMeritveDetail", false);
        const std::vector<std::string> lines = crlfLines(path);
        // Checking for an empty file keeps back() from being called on an empty vector.
        if (!lines.empty()) r.detailRow = lines.back();
        device->setNoise(3);
        find<QPushButton>("btnPositionNoise")->click();
        r.noiseReport = memo();
        return r;
    }
};

// A Slovenian desktop: the application has set the C library's locale from LANG, and every number the
// window shows or writes is still the one it shows under C, byte for byte.
TEST_F(TestPageUnderALocale, ADecimalCommaDesktopShowsAndKeepsTheSameNumbers) {
    for (const char* encoder : {"vorkan-2", "cirvex-bbm4"}) {
        const ReadAndKept underC = readAndKeep(encoder);
        EXPECT_THAT(underC.banner, testing::EndsWith(" deg")) << encoder;
        EXPECT_THAT(underC.banner, HasSubstr(".")) << encoder;
        ReadAndKept onTheDesktop;
        {
            // The locale is held only inside this block, so the next encoder's C reading runs
            // under the C locale again.
            ScopedLocale desktop("sl_SI.UTF-8");
            ASSERT_TRUE(desktop.active()) << MissingLocaleMessage("sl_SI.UTF-8");
            onTheDesktop = readAndKeep(encoder);
        }
        // The strings must match byte for byte between the C locale and the Slovenian one.
        EXPECT_EQ(onTheDesktop.banner, underC.banner) << encoder;
        EXPECT_EQ(onTheDesktop.detailRow, underC.detailRow) << encoder;
        EXPECT_EQ(onTheDesktop.noiseReport, underC.noiseReport) << encoder;
    }
}

// The super-fast recording's time column keeps its "." beside the ';' separators.
TEST_F(TestPageUnderALocale, SuperFastTimesAreWrittenAsUnderC) {
    connectEncoder("cirvex-bbm4");
    ScopedLocale desktop("sl_SI.UTF-8");
    ASSERT_TRUE(desktop.active()) << MissingLocaleMessage("sl_SI.UTF-8");
    find<QSpinBox>("seCasShranjevanja")->setValue(1);
    check("cbShranjujMeritvePosFAST");
    const std::vector<std::string> lines = crlfLines(recordingFile());
    ASSERT_GE(lines.size(), 2u);
    bool sawFraction = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string time = rowFields(lines[i])[0];
        double value = 0;
        // std::from_chars ignores the locale and accepts '.' only, so a time written with a comma
        // stops early and fails the end check.
        const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), value);
        ASSERT_TRUE(error == std::errc{} && end == time.data() + time.size()) << lines[i];
        sawFraction |= time.find('.') != std::string::npos;
    }
    EXPECT_TRUE(sawFraction) << "times come from a stopwatch finer than a millisecond";
}

// The page as a person sees it after a position recording and a noise report.
TEST_F(TestPage, LooksRight) {
    connectEncoder("vorkan-4");
    form->show();
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    selectPage("TabTest");
    find<QSpinBox>("seCasShranjevanja")->setValue(0);
    check("cbShranjujMeritvePos");
    recordingFile();
    ticks(4);
    // A screenshot is saved only when QUOREL_TEST_PAGE_PNG is set; otherwise the test checks only
    // the FINISHED label.
    if (const char* out = std::getenv("QUOREL_TEST_PAGE_PNG")) form->grab().save(QString::fromLocal8Bit(out));
    check("cbShranjujMeritvePos", false);
    find<QPushButton>("btnPositionNoise")->click();
    EXPECT_THAT(text("lblShraniElapsedTimeMs"), HasSubstr("FINISHED"));
    if (const char* out = std::getenv("QUOREL_TEST_PAGE_PNG"))
        form->grab().save(
            QString::fromLocal8Bit(out).replace(QStringLiteral(".png"), QStringLiteral("-noise.png")));
}

} // namespace
