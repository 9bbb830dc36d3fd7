// The Test page: recordings to CSV files, the position-noise measurement and the power-cycling test,
// bound to the plain-C++ procedures of src/diag.
#include "ui/TestPage.h"
#include "biss/EncoderConnect.h"

#include "biss/PositionDisplay.h"
#include "diag/ChartExport.h"
#include "diag/PositionNoise.h"
#include "diag/SuperFastRecording.h"
#include "ui/MainForm.h"
#include "ui/QtText.h"
#include "ui/VorkanDebugPage.h"

#include "ui_MainForm.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabPosition.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabTest.h"
#include "ui_TabVorkanConfig.h"
#include "ui_TabVorkanDebug.h"
#include "ui_TabVorkanStatus.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

namespace {

RecordingMode modeOf(const Ui::TabTest& test, const QCheckBox* box) {
    if (box == test.cbShranjujMeritveDebug) return RecordingMode::Debug;
    if (box == test.cbShranjujMeritveDetail) return RecordingMode::Detail;
    if (box == test.cbShranjujMeritvePos) return RecordingMode::Position;
    return RecordingMode::SuperFast;
}

} // namespace

void TMainForm::connectTestPage() {
    testPage_ = new TestPageState(this);
    testPage_->flushTimer = new QTimer(testPage_);
    testPage_->flushTimer->setInterval(static_cast<int>(RecordingFile::FlushPeriodMs));
    connect(testPage_->flushTimer, &QTimer::timeout, this, [this] {
        if (testPage_->recording.running() && !testPage_->recording.flushIfDue(services_.clock.tickMs()))
            recordingWriteFailed();
    });

    // A check box's click runs also when the program changes its state.
    connect(test_->cbShranjujMeritvePosFAST, &QCheckBox::toggled, this,
            &TMainForm::cbShranjujMeritvePosFASTClick);
    connect(test_->cbShranjujMeritvePos, &QCheckBox::toggled, this, &TMainForm::cbShranjujMeritvePosClick);
    connect(test_->cbShranjujMeritveDetail, &QCheckBox::toggled, this,
            &TMainForm::cbShranjujMeritveDetailClick);
    connect(test_->cbShranjujMeritveDebug, &QCheckBox::toggled, this,
            &TMainForm::cbShranjujMeritveDebugClick);
    connect(test_->btnPositionNoise, &QPushButton::clicked, this, &TMainForm::btnPositionNoiseClick);
    connect(test_->seIzklopDelayMin, &QSpinBox::valueChanged, this, &TMainForm::seIzklopDelayMinChange);
    connect(test_->seIzklopDelayMax, &QSpinBox::valueChanged, this, &TMainForm::seIzklopDelayMinChange);
    connect(test_->cbCiklirajIzklope, &QCheckBox::toggled, this, &TMainForm::cbCiklirajIzklopeClick);
    connect(test_->btn2, &QPushButton::clicked, this, &TMainForm::btn2Click);
}

// Every text a status section shows is also what the recording rows copy.
void TMainForm::keepShownTexts(const StatusDisplay& display) {
    // Displays shown while the window is being built come before the page's state.
    if (testPage_ != nullptr) testPage_->panels.take(display);
}

// The debug view's values of the tick, for the rows of the diagnostic recording.
const VorkanDebugData* TMainForm::recordingDebugData() const {
    return debugPage_ != nullptr ? &debugPage_->data() : nullptr;
}

// ---- Recording files ---------------------------------------------------------------------------

namespace {

// The program's folder, as the recording folder rule sees it. QUOREL_RECORDING_FOLDER stands in for
// it: tests that run side by side from one program's folder record into folders of their own.
std::string recordingProgramFolder() {
    return fromQt(qEnvironmentVariableIsSet("QUOREL_RECORDING_FOLDER") ? qEnvironmentVariable("QUOREL_RECORDING_FOLDER")
                                                                        : QCoreApplication::applicationDirPath());
}

std::string documentsFolder() {
    return fromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace

// The full path of a new recording: the program's folder when it takes files, else the user's own.
std::optional<std::string> TMainForm::recordingPath(RecordingMode mode) {
    std::string error;
    const std::optional<std::string> folder =
        ChooseRecordingFolder(recordingProgramFolder(), documentsFolder(), error);
    if (!folder) {
        recordingFailed("No folder to record to: " + error);
        return std::nullopt;
    }
    const std::string name =
        RecordingFileName(mode, fromQt(ident_->pnlDravikIdent->text()),
                          fromQt(ident_->pnlDravikSerial->text()), RecordingTimeStampNow());
    std::string path = fromQt(QDir::toNativeSeparators(toQt(*folder + "/" + name)));
    test_->mmShranjujIme->setPlainText(toQt(path));
    return path;
}

// The file dialogs of an installed program open where it records (FileFolderDialogs).
std::string TMainForm::fileDialogStartFolder() const {
    return FileDialogStartFolder(recordingProgramFolder(), documentsFolder());
}

void TMainForm::recordingFailed(const std::string& text) {
    appendLog(text);
    services_.dialogs.error(text);
}

void TMainForm::cbShranjujMeritveDebugClick() {
    timedRecordingClick(test_->cbShranjujMeritveDebug);
}
void TMainForm::cbShranjujMeritveDetailClick() {
    timedRecordingClick(test_->cbShranjujMeritveDetail);
}
void TMainForm::cbShranjujMeritvePosClick() {
    timedRecordingClick(test_->cbShranjujMeritvePos);
}

// The three boxes of the recordings that the poll cycle writes: one at a time.
void TMainForm::timedRecordingClick(QCheckBox* box) {
    const bool checked = box->isChecked();
    for (QCheckBox* other : {test_->cbShranjujMeritvePosFAST, test_->cbShranjujMeritvePos,
                             test_->cbShranjujMeritveDetail, test_->cbShranjujMeritveDebug})
        if (other != box) other->setEnabled(!checked);

    TestPageState& page = *testPage_;
    if (!checked) {
        // A box unchecked because its file could not be made or written has nothing left to close.
        if (page.recordingBox != box) return;
        closeRecordingFile();
        test_->lblShraniElapsedTimeMs->setText(test_->lblShraniElapsedTimeMs->text() + "  FINISHED.");
        return;
    }

    LoopTimer_->stop();
    const RecordingMode mode = modeOf(*test_, box);
    if (mode == RecordingMode::Debug) debug_->btnVorkanDebugUnlock->click();
    const std::optional<std::string> path = recordingPath(mode);
    if (path && !page.recording.start(*path, mode, session_.encoderType, services_.clock.tickMs()))
        recordingFailed(page.recording.file().error());
    if (!page.recording.running()) {
        box->setChecked(false);
        LoopTimer_->start();
        return;
    }
    page.recordingBox = box;
    page.flushTimer->start();
    LoopTimer_->start();
}

// Closes the file of a running recording; a failure to write its last rows is reported.
void TMainForm::closeRecordingFile() {
    TestPageState& page = *testPage_;
    page.flushTimer->stop();
    page.recordingBox = nullptr;
    if (!page.recording.running()) return;
    if (!page.recording.stop()) recordingFailed(page.recording.file().error());
}

// A write error stops the recording: the file keeps the rows written so far.
void TMainForm::recordingWriteFailed() {
    TestPageState& page = *testPage_;
    QCheckBox* box = page.recordingBox;
    page.recording.stop();
    page.recordingBox = nullptr;
    page.flushTimer->stop();
    recordingFailed("Recording stopped. " + page.recording.file().error() + ". The file keeps " +
                    std::to_string(page.recording.file().rowsWritten()) + " lines.");
    if (box != nullptr) box->setChecked(false);
}

// The recording the tick writes its row to: the one whose box is checked.
TickRecording TMainForm::tickRecording() {
    TestPageState& page = *testPage_;
    TickRecording recording;
    if (!page.recording.running() || page.recordingBox == nullptr || !page.recordingBox->isChecked())
        return recording;
    recording.recording = &page.recording;
    recording.panels = &page.panels;
    recording.debug = recordingDebugData();
    recording.durationSeconds = static_cast<uint32_t>(test_->seCasShranjevanja->value());
    return recording;
}

// The row the tick wrote: the elapsed time, and the end of the recording when its duration passed or
// its file failed.
void TMainForm::showRecordingRow(const TimedRecording::Row& row) {
    test_->lblShraniElapsedTimeMs->setText(toQt(row.elapsedText));
    if (!row.written) return recordingWriteFailed();
    if (row.durationPassed) testPage_->recordingBox->setChecked(false);
}

// ---- Super-fast recording ------------------------------------------------------------------------

namespace {

// The window during the blocking loop: nothing else runs, so the changes are painted at once. A frame
// only marks the banner for painting; the elapsed time that the loop shows right after it paints what
// changed in one go (banner and label together, and the banner also when the Test page is hidden).
class WindowSuperFastView final : public SuperFastView {
public:
    WindowSuperFastView(std::function<void()> frame, std::function<void()> disconnected, QLabel* elapsed,
                        std::function<void(std::string_view)> log)
        : frame_(std::move(frame)), disconnected_(std::move(disconnected)), elapsed_(elapsed),
          log_(std::move(log)) {}
    void showFrame(const TEncoderPosition&) override { frame_(); }
    void showDisconnected() override { disconnected_(); }
    void showElapsed(const std::string& text) override {
        elapsed_->setText(toQt(text));
        QCoreApplication::sendPostedEvents(elapsed_->window(), QEvent::UpdateRequest);
    }
    void appendLog(std::string_view line) override { log_(line); }

private:
    std::function<void()> frame_;
    std::function<void()> disconnected_;
    QLabel* elapsed_;
    std::function<void(std::string_view)> log_;
};

} // namespace

void TMainForm::cbShranjujMeritvePosFASTClick() {
    QCheckBox* box = test_->cbShranjujMeritvePosFAST;
    const int seconds = test_->seCasShranjevanja->value();
    if (seconds == 0 || testPage_->superFastRuns) return;
    box->repaint();
    Delay(services_.clock, services_.pump, 10);
    box->repaint();
    if (!box->isChecked()) {
        LoopTimer_->start();
        return;
    }

    LoopTimer_->stop();
    RecordingFile file;
    const std::optional<std::string> path = recordingPath(RecordingMode::SuperFast);
    if (!path) {
        box->setChecked(false);
        return;
    }
    if (!StartRecordingFile(file, *path, RecordingMode::SuperFast, session_.encoderType,
                            services_.clock.tickMs())) {
        recordingFailed(file.error());
        box->setChecked(false);
        return;
    }

    WindowSuperFastView view(
        [this] {
            displayPosition();
            ui_->pnlPositionUnits->update();
        },
        [this] {
            displayPending_ = false;
            pos_->lblPosMT->setText(QString::fromLatin1(EncoderDisconnected));
            pos_->lblPosST->setText(QString::fromLatin1(EncoderDisconnected));
            showBanner(EncoderDisconnected, Colours::DisconnectedPink);
        },
        test_->lblShraniElapsedTimeMs, [this](std::string_view line) { appendLog(line); });
    SteadyStopwatch stopwatch;
    testPage_->superFastRuns = true;
    const SuperFastResult result = RecordSuperFast(session_, file, stopwatch, services_.pump,
                                                   static_cast<uint32_t>(seconds) * 1000, view);
    testPage_->superFastRuns = false;
    // Without a line in the log a lost link would pass for a finished recording.
    if (result.communicationFailed) appendLog(NoConnectionText(session_.LastError));
    if (result.fileFailed)
        recordingFailed("Recording stopped. " + file.error() + ". The file keeps " +
                        std::to_string(file.rowsWritten()) + " lines.");

    box->setChecked(false);
    LoopTimer_->start();
}

// ---- Position noise ------------------------------------------------------------------------------

namespace {

class WindowNoiseHost final : public NoiseHost {
public:
    WindowNoiseHost(std::function<void()> poll, EventPump& pump, const bool& connected, QPushButton* button,
                    std::function<std::pair<std::string, std::string>()> filters)
        : poll_(std::move(poll)), pump_(pump), connected_(connected), button_(button),
          filters_(std::move(filters)) {}
    void pollCycle() override { poll_(); }
    void processEvents() override { pump_.processEventsFor(0); }
    bool encoderConnected() const override { return connected_; }
    bool closing() const override { return pump_.shuttingDown(); }
    void showProgress(const std::string& caption) override { button_->setText(toQt(caption)); }
    std::pair<std::string, std::string> readFilters() override { return filters_(); }

private:
    std::function<void()> poll_;
    EventPump& pump_;
    const bool& connected_;
    QPushButton* button_;
    std::function<std::pair<std::string, std::string>()> filters_;
};

} // namespace

void TMainForm::btnPositionNoiseClick() {
    QPushButton* button = test_->btnPositionNoise;
    button->setEnabled(false);
    const bool withSignalLevel = test_->cbTestSignalLevel->isChecked();
    WindowNoiseHost host([this] { LoopTimerTimer(); }, services_.pump, fields_.EncoderConnected, button,
                         [this] {
                             btnVorkanconfigReadClick();
                             return std::pair{fromQt(vorkanConfig_->edAC_PosFiltVal->text()),
                                              fromQt(vorkanConfig_->edAC_VelFiltVal->text())};
                         });
    const NoiseResult result = MeasurePositionNoise(session_, host, withSignalLevel);
    test_->mmShranjujIme->setPlainText(displayText(result.report));
    CopyTextToClipboard(result.report);
    button->setText(QStringLiteral("Position Noise"));
    button->setEnabled(true);
}

// ---- Power cycling -------------------------------------------------------------------------------

namespace {

class WindowPowerCyclingHost final : public PowerCyclingHost {
public:
    WindowPowerCyclingHost(std::function<void()> poll, Ui::TabSystemConfig& sys, Ui::TabTest& test,
                           const ShownTexts& panels, std::function<void(const std::string&)> log)
        : poll_(std::move(poll)), sys_(sys), test_(test), panels_(panels), log_(std::move(log)) {}
    void pollCycle() override { poll_(); }
    void selectPower(bool on) override {
        (on ? sys_.rbEncoderPowerOn : sys_.rbEncoderPowerOff)->setChecked(true);
    }
    bool powerOnSelected() const override { return sys_.rbEncoderPowerOn->isChecked(); }
    int remainingCycles() const override { return test_.seSteviloIzklopov->value(); }
    void setRemainingCycles(int cycles) override { test_.seSteviloIzklopov->setValue(cycles); }
    bool stationary() const override { return test_.cbCiklirajStacionarno->isChecked(); }
    bool running() const override { return test_.cbCiklirajIzklope->isChecked(); }
    std::string statusText() const override { return panels_.text("pnlVorkanstatus"); }
    void appendLog(const std::string& line) override { log_(line); }
    void clearLog() override { sys_.Memo1->clear(); }

private:
    std::function<void()> poll_;
    Ui::TabSystemConfig& sys_;
    Ui::TabTest& test_;
    const ShownTexts& panels_;
    std::function<void(const std::string&)> log_;
};

} // namespace

// Each delay limit bounds the other, and the lower one is the step interval.
void TMainForm::seIzklopDelayMinChange() {
    timerOnOff_->setInterval(test_->seIzklopDelayMin->value());
    test_->seIzklopDelayMin->setMaximum(test_->seIzklopDelayMax->value());
    test_->seIzklopDelayMax->setMinimum(test_->seIzklopDelayMin->value());
}

void TMainForm::cbCiklirajIzklopeClick() {
    if (test_->cbCiklirajIzklope->isChecked()) {
        const uint64_t seed = ClockSeed();
        Delay(services_.clock, services_.pump, 200);
        // Unchecked during the wait (a quick double click): that click's own handler has stopped the
        // test, switched the power on and resumed polling.
        if (!test_->cbCiklirajIzklope->isChecked()) return;
        WindowPowerCyclingHost host([this] { LoopTimerTimer(); }, *sys_, *test_, testPage_->panels,
                                    [this](const std::string& line) { appendLog(line); });
        testPage_->powerCycling.start(session_, host, seed);
        ui_->Page->setCurrentIndex(0); // the log is on System Config
        vorkanStatus_->cbVorkanShowPersistentStatus->setChecked(true);
    }
    const bool checked = test_->cbCiklirajIzklope->isChecked();
    timerOnOff_->setInterval(test_->seIzklopDelayMin->value());
    if (checked)
        timerOnOff_->start();
    else
        timerOnOff_->stop();
    fields_.BeriStatus = checked;
    if (checked)
        LoopTimer_->stop();
    else
        LoopTimer_->start();
    sys_->rbEncoderPowerOn->setChecked(true);
}

// One step of the power-cycling test.
void TMainForm::timerOnOffTimer() {
    timerOnOff_->stop();
    WindowPowerCyclingHost host([this] { LoopTimerTimer(); }, *sys_, *test_, testPage_->panels,
                                [this](const std::string& line) { appendLog(line); });
    const PowerCyclingTest::Step step =
        testPage_->powerCycling.step(session_, host, static_cast<uint32_t>(test_->seIzklopDelayMin->value()),
                                     static_cast<uint32_t>(test_->seIzklopDelayMax->value()));
    if (step.finished) {
        test_->cbCiklirajIzklope->setChecked(false);
        timerOnOff_->stop();
        sys_->rbEncoderPowerOn->setChecked(true);
        // The encoder starts up before the polling resumes; nothing else runs meanwhile.
        services_.clock.sleepMs(300);
        LoopTimer_->start();
        return;
    }
    timerOnOff_->setInterval(static_cast<int>(step.nextIntervalMs));
    services_.pump.processEventsFor(0);
    if (test_->cbCiklirajIzklope->isChecked()) timerOnOff_->start();
}

// "Max update rate": the debug page's "Max update", the fastest clock and back-to-back ticks.
void TMainForm::btn2Click() {
    debugPage_->btnDbgMaxUpdateClick();
}
