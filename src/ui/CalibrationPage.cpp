// The Calibration page.
#include "ui/CalibrationPage.h"

#include "diag/ChartExport.h"
#include "ui/MainForm.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"

#include "ui_MainForm.h"
#include "ui_TabCalibration.h"

#include <QTimer>

#include <algorithm>

// The page's QObject is a child of the form, so it and its slot connections are deleted with the
// form. Every self-calibration indicator is set gray here, so no colour shows before the first
// status arrives.
CalibrationPage::CalibrationPage(TMainForm& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("CalibrationPage"));
    Ui::TabCalibration& page = *form_.calibration_;
    connect(page.btnAC_StartCal, &QPushButton::clicked, this, &CalibrationPage::btnAC_StartCalClick);
    connect(page.btnCopySelfCalResults, &QPushButton::clicked, this,
            &CalibrationPage::btnCopySelfCalResultsClick);
    // Unlit indicators are gray from the start.
    StatusDisplay unlit;
    // The indicators are walked by casting each index from 0 up to SelfCalIndicatorCount - 1, so
    // this relies on SelfCalIndicator being numbered without gaps from zero.
    for (std::size_t i = 0; i < SelfCalIndicatorCount; ++i)
        unlit.colours.set(selfCalPanelName(static_cast<SelfCalIndicator>(i)), Colours::Gray);
    showStatus(unlit);
}

// The arc and timeout edits go in as plain text. StartSelfCalibration also receives this page as
// its SelfCalStartView, so during the start it can reach the private overrides below for status,
// progress, locking, configuration refresh and log.
void CalibrationPage::btnAC_StartCalClick() {
    Ui::TabCalibration& page = *form_.calibration_;
    const SelfCalParameters parameters{fromQt(page.edCAL_arc->text()), fromQt(page.edCAL_timeout->text())};
    const TMainForm::Services& services = form_.services_;
    const SelfCalStartOutcome outcome =
        StartSelfCalibration(form_.session_, state_, form_.fields_.SelfCalCounterStart, parameters,
                             services.clock, services.pump, services.dialogs, *this);
    // The poll cycle connects the encoder again.
    if (outcome == SelfCalStartOutcome::Failed) form_.fields_.EncoderConnected = false;
}

void CalibrationPage::btnCopySelfCalResultsClick() {
    CopyTextToClipboard(SelfCalResultsText(form_.session_, state_));
}

// On StatusLost the pass returns true without touching the display or the progress bar, so the
// last status stays shown and the tick goes on. On ErrorExit the status is shown first, then false
// is returned.
bool CalibrationPage::monitor() {
    const TMainForm::Services& services = form_.services_;
    const SelfCalMonitorPass pass = SelfCalMonitor(form_.session_, state_, form_.fields_.SelfCalCounterStart,
                                                   services.clock, services.pump);
    if (pass.outcome == SelfCalMonitorPass::Outcome::StatusLost) return true;
    showStatus(pass.display);
    if (pass.outcome == SelfCalMonitorPass::Outcome::ErrorExit) return false;
    QProgressBar* progress = form_.calibration_->progBarCal;
    // The bar is either full or empty, never partial: with a maximum of 100, progressFull gives
    // 100 and anything else gives 0.
    progress->setValue(pass.progressFull ? progress->maximum() : 0);
    return true;
}

void CalibrationPage::showStatus(const StatusDisplay& display) {
    form_.showStatus(display);
}

void CalibrationPage::setProgressMaximum(int maximum) {
    form_.calibration_->progBarCal->setMaximum(maximum);
}

void CalibrationPage::setProgress(int position) {
    // Only the upper end is clamped: a position of 150 against a maximum of 100 shows 100.
    QProgressBar* progress = form_.calibration_->progBarCal;
    progress->setValue(std::min(position, progress->maximum()));
}

// While the encoder calibrates nothing else may talk to it: no tick, no page, no second start.
void CalibrationPage::setCalibrating(bool calibrating) {
    // The timer stops before the controls are locked and starts only after they are unlocked, so
    // no tick runs while anything is disabled.
    if (calibrating) form_.LoopTimer_->stop();
    form_.ui_->Page->setEnabled(!calibrating);
    form_.calibration_->btnAC_StartCal->setEnabled(!calibrating);
    if (!calibrating) form_.LoopTimer_->start();
}

void CalibrationPage::refreshConfiguration() {
    // All three configuration reads run in this order, whichever encoder family is connected.
    form_.btnVorkanconfigReadClick();
    form_.btnCirvexConfigReadClick();
    form_.btnStrendoReadConfigClick();
}

// Log lines from the procedures go to the form's log unchanged.
void CalibrationPage::appendLog(const std::string& line) {
    form_.appendLog(line);
}
