#include "ui/MainForm.h"
#include "ui/QtText.h"
#include "update/SoftwareUpdateCheck.h"

#include "ui_MainForm.h"
#include "ui_TabSystemConfig.h"

#include <QDesktopServices>
#include <QTimer>

// The update check is the window's from the start: "Enable update checking" pressed before the
// start-up timer fires keeps the same preference and shows its statuses like the timer's check.
void TMainForm::connectUpdateCheck() {
    updateCheck_ = std::make_unique<SoftwareUpdateCheck>(
        services_.dialogs, [](const QUrl& address) { return QDesktopServices::openUrl(address); },
        services_.fileVersion);
    updateCheck_->setProgramName(SoftwareUpdateCheck::WindowProgramName);
    updateCheck_->setStatusSink([this](const std::string& text) { showUpdateStatus(text); });
    // Statuses quote what a server said: shown as it stands, never as markup.
    sys_->lblSoftwareUpdateStatus1->setTextFormat(Qt::PlainText);
    ui_->lblSoftwareUpdateStatus2->setTextFormat(Qt::PlainText);
    connect(sys_->btnEnableUpdateCheck, &QPushButton::clicked, this, &TMainForm::btnEnableUpdateCheckClick);
}

// The status sink: both update labels, and one line of the log (an empty status clears the labels
// and leaves an empty line).
void TMainForm::showUpdateStatus(const std::string& text) {
    sys_->lblSoftwareUpdateStatus1->setText(toQt(text));
    ui_->lblSoftwareUpdateStatus2->setText(toQt(text));
    appendLog(text);
}

// The update check runs once, six seconds after the start.
void TMainForm::tmrStartupTimerTimer() {
    tmrStartupTimer_->stop();
    updateCheck_->CheckForUpdates();
}

// Forgets the stored answer and checks at once, which asks the question again. A click while a
// check waits on the network is ignored.
void TMainForm::btnEnableUpdateCheckClick() {
    if (updateCheck_->running()) return;
    updateCheck_->ResetUpdatePreference();
    updateCheck_->CheckForUpdates();
}
