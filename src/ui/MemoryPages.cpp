/*
 * Connects the buttons and spin boxes of the User memory and Vorkan Error Map pages to the
 * user-memory and error-map procedures, and implements the two view interfaces those procedures
 * call back into. Each click builds a fresh tools bundle from the form's session, file dialogs and
 * this object, so between operations the only state kept here is the paint timer. Stage texts are
 * painted at once, while per-line load texts share lastPaint_ and are repainted at most once per
 * PaintIntervalMs. Any immediate paint restarts that interval.
 */
#include "ui/MemoryPages.h"

#include "ui/MainForm.h"
#include "ui/QtText.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabUserMem.h"
#include "ui_TabVorkanErrorMap.h"

#include <QApplication>

#include <algorithm>

#include <qcustomplot.h>

namespace {

// The screen follows at about 25 frames a second; painting every line of a long file would only
// slow the load down.
constexpr qint64 PaintIntervalMs = 40;

} // namespace

MemoryPages::MemoryPages(TMainForm& form) : form_(form) {
    Ui::TabUserMem& u = *form_.userMem_;
    QObject::connect(u.btnUserMemRead, &QPushButton::clicked, &form_, [this] { btnUserMemReadClick(); });
    QObject::connect(u.btnUserMemWrite, &QPushButton::clicked, &form_, [this] { btnUserMemWriteClick(); });
    QObject::connect(u.btnUserMemLoadFile, &QPushButton::clicked, &form_,
                     [this] { btnUserMemLoadFileClick(); });
    QObject::connect(u.btnUserMemSaveFile, &QPushButton::clicked, &form_,
                     [this] { btnUserMemSaveFileClick(); });
    QObject::connect(u.btnTestUserMem, &QPushButton::clicked, &form_, [this] { btnTestUserMemClick(); });
    // seUserMemAddrChange and seUserMemBankSelChange: every change reads the byte.
    for (QSpinBox* spin : {u.seUserMemAddr, u.seUserMemBankSel})
        QObject::connect(spin, &QSpinBox::valueChanged, &form_, [this] { btnUserMemReadClick(); });

    Ui::TabVorkanErrorMap& m = *form_.errorMap_;
    QObject::connect(m.btnVorkanErrMapRead, &QPushButton::clicked, &form_,
                     [this] { btnVorkanErrMapReadClick(); });
    QObject::connect(m.btnErrorMapSaveFile, &QPushButton::clicked, &form_,
                     [this] { btnErrorMapSaveFileClick(); });
    QObject::connect(m.btnErroMapLoadFile, &QPushButton::clicked, &form_,
                     [this] { btnErroMapLoadFileClick(); });
    QObject::connect(m.btnErrMapZeroAll, &QPushButton::clicked, &form_, [this] { btnErrMapZeroAllClick(); });
    // The timer is started here so that the first showWhenDue already measures from a valid start.
    lastPaint_.start();
}

// Only the user-memory tools get the form's pump; the error-map tools are built without it.
UserMemoryTools MemoryPages::userMemory() {
    return {form_.session_, form_.services_.pump, form_.fileDialogs_, *this};
}

ErrorMapTools MemoryPages::errorMap() {
    return {form_.session_, form_.fileDialogs_, *this};
}

// The identity written into saved files comes from what the pages currently show: the two BiSS
// register panels and the identification page's ident and serial panels. No fresh read is made, so
// it matches whatever was read last.
EncoderFileIdentity MemoryPages::shownIdentity() const {
    return {fromQt(form_.registers_->pnl0x78->text()), fromQt(form_.registers_->pnl0x7E->text()),
            fromQt(form_.ident_->pnlDravikIdent->text()), fromQt(form_.ident_->pnlDravikSerial->text())};
}

// repaint paints synchronously, so the text is on screen even when the next step blocks the event
// loop. Restarting the timer makes the following showWhenDue calls wait a full interval.
void MemoryPages::showNow(QLabel* label, const std::string& text) {
    label->setText(displayText(text));
    label->repaint();
    lastPaint_.restart();
}

void MemoryPages::showWhenDue(QLabel* label, const std::string& text) {
    label->setText(displayText(text));
    if (lastPaint_.elapsed() < PaintIntervalMs) return;
    label->repaint();
    lastPaint_.restart();
}

// ---- User memory ------------------------------------------------------------------------------

void MemoryPages::btnUserMemReadClick() {
    // The spin boxes call this on every change, so the read is skipped unless the User memory page
    // is active and the encoder supports user memory.
    if (!form_.activePageIs("TabUserMem")) return;
    if (!CheckUserMemorySupport(form_.session_, form_.services_.dialogs)) return;
    Ui::TabUserMem& u = *form_.userMem_;
    auto tools = userMemory();
    // Only a read that returned a value updates the value box; a failed read leaves the previous
    // value shown.
    if (const auto value = ReadUserMemoryByte(tools, u.seUserMemBankSel->value(), u.seUserMemAddr->value()))
        u.seUserMemValue->setValue(*value);
}

void MemoryPages::btnUserMemWriteClick() {
    Ui::TabUserMem& u = *form_.userMem_;
    auto tools = userMemory();
    // The value box is narrowed to one byte, and the state of the Verify check box is passed along
    // with it.
    WriteUserMemoryByte(tools, u.seUserMemBankSel->value(), u.seUserMemAddr->value(),
                        static_cast<uint8_t>(u.seUserMemValue->value()), u.cbUserMemWriteVerify->isChecked());
}

void MemoryPages::btnUserMemLoadFileClick() {
    auto tools = userMemory();
    LoadUserMemory(tools);
}

void MemoryPages::btnUserMemSaveFileClick() {
    auto tools = userMemory();
    SaveUserMemory(tools, shownIdentity());
}

void MemoryPages::btnTestUserMemClick() {
    auto tools = userMemory();
    TestUserMemory(tools);
}

void MemoryPages::showVerifyStatus(const std::string& text) {
    form_.userMem_->lblUserMemVerifyStatus->setText(toQt(text));
}

void MemoryPages::enableWrite(bool enabled) {
    QPushButton* button = form_.userMem_->btnUserMemWrite;
    button->setEnabled(enabled);
    // repaint makes the new enabled state visible at once, even while a blocking operation
    // follows.
    button->repaint();
}

void MemoryPages::showBulkStatus(const std::string& text) {
    showNow(form_.userMem_->lblUserMemBulkStatus, text);
}

void MemoryPages::showBulkLine(const std::string& text) {
    showWhenDue(form_.userMem_->lblUserMemBulkStatus, text);
}

void MemoryPages::showTestResult(const std::string& text) {
    showNow(form_.userMem_->lblUserMemTestResult, text);
}

void MemoryPages::enableTest(bool enabled) {
    form_.userMem_->btnTestUserMem->setEnabled(enabled);
}

void MemoryPages::showTestProgress(int position, int maximum) {
    QProgressBar* bar = form_.userMem_->pbTestUserMem;
    bar->setMaximum(maximum);
    bar->setValue(position);
}

// The session argument is not used. The power is switched by checking the matching radio button on
// the system configuration page.
void MemoryPages::switchEncoderPower(Session&, bool on) {
    (on ? form_.sys_->rbEncoderPowerOn : form_.sys_->rbEncoderPowerOff)->setChecked(true);
}

// ---- Error map --------------------------------------------------------------------------------

void MemoryPages::btnVorkanErrMapReadClick() {
    auto tools = errorMap();
    ReadErrorMap(tools);
}

void MemoryPages::btnErrorMapSaveFileClick() {
    auto tools = errorMap();
    SaveErrorMap(tools, shownIdentity());
}

void MemoryPages::btnErroMapLoadFileClick() {
    auto tools = errorMap();
    LoadErrorMap(tools);
}

void MemoryPages::btnErrMapZeroAllClick() {
    auto tools = errorMap();
    ZeroErrorMap(tools);
}

void MemoryPages::showLabel(const std::string& text) {
    showNow(form_.errorMap_->lblErrMapChecksum, text);
}

void MemoryPages::showLoadingLine(const std::string& text) {
    showWhenDue(form_.errorMap_->lblErrMapChecksum, text);
}

void MemoryPages::colourLabel(std::optional<Rgb> colour) {
    QLabel* label = form_.errorMap_->lblErrMapChecksum;
    // With no colour, the label falls back to the form palette's button colour.
    setPanelColour(label, colour ? toQColor(*colour) : form_.palette().color(QPalette::Button));
}

void MemoryPages::clearChart() {
    form_.errorMapChart_.SeriesErrMapZelen->data()->clear();
    form_.errorMapChart_.chart->replot();
}

void MemoryPages::showPoints(const std::vector<ErrorMapPoint>& points) {
    QVector<double> keys, values;
    // The keys and values are copied into parallel vectors of the same length, in the order the
    // points arrive.
    keys.reserve(static_cast<qsizetype>(points.size()));
    values.reserve(static_cast<qsizetype>(points.size()));
    for (const ErrorMapPoint& point : points) {
        keys.push_back(point.index);
        values.push_back(point.value);
    }
    QCPGraph* series = form_.errorMapChart_.SeriesErrMapZelen;
    // The data is passed as already sorted, so the points are expected in ascending index order.
    series->setData(keys, values, true);
    series->rescaleAxes();
    // A little room above and below, so the extremes are not drawn on the frame.
    QCPAxis* y = form_.errorMapChart_.chart->yAxis;
    // The margin is 5% of the fitted range, but at least 1. For example, a range of -20..80
    // becomes -25..85, and a flat map at 3..3 becomes 2..4.
    const double margin = std::max(1.0, y->range().size() * 0.05);
    y->setRange(y->range().lower - margin, y->range().upper + margin);
    form_.errorMapChart_.chart->replot();
}

void MemoryPages::flipCommLamp() {
    form_.flipCommLamp();
    // The lamp is repainted at once, because the exchange that flips it may keep the event loop
    // busy.
    form_.ui_->pnlComm->repaint();
}

// ---- Both -------------------------------------------------------------------------------------

void MemoryPages::setBusy(bool busy) {
    busyCursor_.setBusy(busy);
}

void MemoryPages::appendLog(const std::string& line) {
    form_.appendLog(line);
}
