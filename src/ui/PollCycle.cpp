// The poll cycle: one pass per LoopTimer tick.
#include "ui/MainForm.h"

#include "biss/EncoderConnect.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "biss/RegisterAccess.h"
#include "link/K415Protocol.h"
#include "link/Transport.h"
#include "ui/CalibrationPage.h"
#include "ui/QtText.h"
#include "ui/VorkanDebugPage.h"
#include "util/LineEnds.h"
#include "util/NumberFormat.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabCirvexStatus.h"
#include "ui_TabPosition.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabTest.h"

#include <QTimer>

namespace {

// Back to back, the display follows the ticks 25 times a second: faster than the eye reads a
// number, and the painting does not eat into the reading rate.
constexpr int DisplayPeriodMs = 40;
constexpr uint64_t BackToBackBatchMs = 5;

// Only a colour that changed is set: a new palette costs a repaint.
void showPanelColour(QWidget* panel, const QColor& colour) {
    if (panelColour(panel) != colour) setPanelColour(panel, colour);
}

} // namespace

// LoopTimer's tick. Back to back, the ticks of a few milliseconds share one pass of the event loop,
// so that the loop's own bookkeeping does not cut the reading rate; clicks and repaints wait no
// longer than that. Direct calls (power cycling, position noise) run exactly one tick.
void TMainForm::loopTimerFired() {
    const uint64_t start = services_.clock.tickMs();
    batchingTicks_ = true;
    do {
        rearmWanted_ = false;
        LoopTimerTimer();
    } while (rearmWanted_ && backToBack() && services_.clock.tickMs() - start < BackToBackBatchMs);
    batchingTicks_ = false;
    if (rearmWanted_) rearmLoopTimer();
}

// The tick's results on the pages.
class WindowTickSink final : public TickSink {
public:
    explicit WindowTickSink(TMainForm& form) : form_(form) {}

    void showInterfaceReading(std::string_view command, const std::string& text) override {
        if (QLabel* label = readingLabel(command)) label->setText(toQt(text));
    }
    // The connect chooses the encoder's pages and shows its groups: the tick goes on with them.
    bool connectEncoder(TickNeeds& needs) override {
        const bool connected = form_.probeEncoder();
        needs = form_.tickNeeds();
        return connected;
    }
    void showFrame(const Session&) override { form_.showPosition(); }
    void showTimedOut(const Session&, bool disconnected) override {
        form_.pos_->lblPosRX->setText(toQt(form_.session_.Position.RxData));
        if (disconnected) form_.showTimedOut();
    }
    void showStatus(TickSection section, const StatusDisplay& display) override {
        form_.showStatus(display);
        // The Cirvex sections that got as far as the gap move the bar's marker.
        if (display.texts.find("lblCirvexAirGap")) form_.placeCirvexMarker();
        if (section == TickSection::VorkanStatus) form_.drawInstallChart();
    }
    bool calibrationMonitor() override { return form_.calibrationPage_->monitor(); }
    bool vorkanDebugRead() override { return form_.debugPage_->refresh(); }
    void showSupply(const std::string& text) override { form_.sys_->lblRXe->setText(toQt(text)); }
    void recordingRow(const TimedRecording::Row& row) override { form_.showRecordingRow(row); }
    void appendLog(const std::string& line) override { form_.appendLog(line); }

private:
    QLabel* readingLabel(std::string_view command) const {
        Ui::TabSystemConfig& sys = *form_.sys_;
        namespace C = K415::Commands;
        if (command == C::Version) return sys.lblInterfaceVer;
        if (command == C::SerialNumber) return sys.lblInterfaceSerialNumber;
        if (command == C::SupplyReading) return sys.lblRXe;
        if (command == C::MasterStatus) return sys.lblRXi;
        if (command == C::Position) return sys.lblRX4;
        if (command == C::DiagnosticM) return sys.lblRXm;
        if (command == C::DiagnosticB) return sys.lblRXb;
        if (command == C::DiagnosticT) return sys.lblRXt;
        if (command == C::DiagnosticS) return sys.lblRXs;
        return nullptr;
    }

    TMainForm& form_;
};

void TMainForm::LoopTimerTimer() {
    LoopTimer_->stop();
    WindowTickSink sink(*this);
    TickContext context{session_, fields_, installChart_, tickRecording()};
    TickNeeds needs = tickNeeds();
    switch (RunPollTick(context, needs, sink)) {
    case TickOutcome::Good:
        return endTick();
    case TickOutcome::TimedOut:
        if (!powerCyclingRuns()) rearmLoopTimer();
        return;
    case TickOutcome::ErrorExit:
    case TickOutcome::InterfaceLost:
        return errorExit();
    }
}

// What the shown page, the running recording and the log switches ask of the tick.
TickNeeds TMainForm::tickNeeds() const {
    TickNeeds needs;
    needs.pages = activeTickPage();
    // The group's own flag: the readout runs also while the window itself is not on screen.
    needs.readoutDetail = !sys_->gReadoutData->isHidden();
    needs.debugRecording = test_->cbShranjujMeritveDebug->isChecked();
    needs.detailRecording = test_->cbShranjujMeritveDetail->isChecked();
    needs.BeriStatus = fields_.BeriStatus;
    needs.powerCyclingRuns = powerCyclingRuns();
    needs.status.logEncoderErrors = sys_->cbLogEncoderErrors->isChecked();
    // The group's own flag: the page need not be on display.
    needs.status.pvlGroupVisible = !cirvexStatus_->grpCirvex1BBM_PVL->isHidden();
    needs.persistent = persistentStatusBoxes();
    return needs;
}

uint32_t TMainForm::activeTickPage() const {
    struct Page {
        const char* name;
        uint32_t page;
    };
    static constexpr Page pages[] = {
        {"TabSystemConfig", TickPages::SystemConfig},   {"TabVorkanStatus", TickPages::VorkanStatus},
        {"TabCalibration", TickPages::Calibration},     {"TabVorkanDebug", TickPages::VorkanDebug},
        {"TabCirvexStatus", TickPages::CirvexStatus},   {"TabStrendoStatus", TickPages::StrendoStatus},
        {"TabUserMem", TickPages::UserMemory},
    };
    const QWidget* current = ui_->Page->currentPage();
    if (current == nullptr) return 0;
    if (current == tickPageWidget_) return tickPageBit_;
    const QString name = current->objectName();
    tickPageWidget_ = current;
    tickPageBit_ = 0;
    for (const Page& page : pages)
        if (name == QLatin1StringView(page.name)) tickPageBit_ = page.page;
    return tickPageBit_;
}

// The core's connect (probe, sequence, data sheet) with the window's pages bound to it; the tick then
// goes on to read the position. An encoder that answered is polled even when its identification
// failed: its position still shows.
bool TMainForm::probeEncoder() {
    flipCommLamp();
    fields_.EncoderConnected = ConnectEncoder(session_, keptConnection_).answered();
    if (fields_.EncoderConnected) return true;

    DrainAfterUnansweredProbe(session_, services_.pump);
    displayPending_ = false;
    showBanner(EncoderDisconnected, Colours::DisconnectedPink);
    return false;
}

void TMainForm::probeAnswered(uint8_t profile) {
    registers_->pnl0x42->setText(toQt("0x" + hexText(profile, 2)));
}

// A time-out reply that counts as the encoder gone.
void TMainForm::showTimedOut() {
    displayPending_ = false;
    pos_->lblPosMT->setText(QString::fromLatin1(EncoderDisconnected));
    pos_->lblPosST->setText(QString::fromLatin1(EncoderDisconnected));
    showBanner(EncoderDisconnected, Colours::DisconnectedPink);
}

// A good frame, converted by the tick.
void TMainForm::showPosition() {
    if (!backToBack()) return displayPosition();
    // Ticks back to back come many times faster than anyone can read; painting each frame would
    // cost more than reading it. The newest frame is shown at a steady pace instead.
    if (displayPending_) return;
    displayPending_ = true;
    QTimer::singleShot(DisplayPeriodMs, Qt::PreciseTimer, this, [this] {
        if (displayPending_) displayPosition();
    });
}

// The last frame on the Encoder Position page and in the banner.
void TMainForm::displayPosition() {
    const TEncoderPosition& position = session_.Position;
    displayPending_ = false;
    pos_->lblPosRX->setText(QString::fromLatin1(position.RxData));
    pos_->lblRxBin->setText(QString::fromLatin1(position.RxBinDebug));
    pos_->lblPosMT->setText(position.MTmaxCount >= 2 ? QString::number(position.MT_value) : QString());
    pos_->lblPosST->setText(QString::number(position.ST_value));

    const std::optional<Rgb> banner = BannerColour(position);
    showPanelColour(ui_->pnlPositionUnits, banner ? toQColor(*banner) : palette().color(QPalette::Button));
    showPanelColour(pos_->pnlCRCerror, toQColor(position.ErrCRC ? Colours::LightRed : Colours::Gray));
    ui_->lblPositionUnits->setText(
        toQt(PositionBannerText(position.Position_unit, fromQt(pos_->edUnit->text()))));
    if (!backToBack()) return ui_->lblPositionUnits->repaint();
    // The event loop paints the page and the banner together right after this batch of ticks; a
    // text or colour that did not change is not painted again.
    flipCommLamp();
}

bool TMainForm::backToBack() const {
    return LoopTimer_->interval() <= 1;
}

void TMainForm::endTick() {
    if (!powerCyclingRuns()) rearmLoopTimer();
    flushCommsLog();
    // Back to back, the lamp blinks with the display instead.
    if (!backToBack()) flipCommLamp();
}

// The tick has logged its "No connection to the encoder." line and marked the encoder gone.
void TMainForm::errorExit() {
    flushCommsLog();
    if (!linkLost(session_.Position.ErrComm)) {
        if (!powerCyclingRuns()) rearmLoopTimer();
    } else {
        initTimer_->start();
    }
}

// The fastest setting, 1 ms, runs the ticks back to back: the next one starts as soon as the
// window has handled what came in meanwhile.
void TMainForm::rearmLoopTimer() {
    if (batchingTicks_) {
        rearmWanted_ = true;
        return;
    }
    LoopTimer_->start(LoopTimer_->interval() <= 1 ? 0 : LoopTimer_->interval());
}

// The communication log carries its own line ends; the memo starts it on a line of its own.
void TMainForm::flushCommsLog() {
    if (!session_.link.LogComms) return;
    QString exchanges = displayText(withLineFeeds(session_.link.CommsLog));
    if (exchanges.endsWith('\n')) exchanges.chop(1);
    if (!exchanges.isEmpty()) sys_->Memo1->appendPlainText(exchanges);
    session_.link.CommsLog.clear();
}
