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
#include "ui_TabPosition.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabTest.h"

#include <QTimer>

namespace {

// A Vorkan-2 on its status page rides out 20 time-outs in a row; the 21st disconnects it.
constexpr int32_t VorkanTimeoutsTolerated = 20;
// Back to back, the display follows the ticks 25 times a second: faster than the eye reads a
// number, and the painting does not eat into the reading rate.
constexpr int DisplayPeriodMs = 40;
constexpr uint64_t BackToBackBatchMs = 5;

// Only a colour that changed is set: a new palette costs a repaint.
void showPanelColour(QWidget* panel, const QColor& colour) {
    if (panelColour(panel) != colour) setPanelColour(panel, colour);
}

bool isVorkan(EncoderType type) {
    using namespace EncoderTypes;
    return type == Vorkan2Old || type == Vorkan2 || type == Vorkan4 || type == VorkanHighAccuracy ||
           type == VorkanFs;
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

void TMainForm::LoopTimerTimer() {
    LoopTimer_->stop();
    TEncoderPosition& position = session_.Position;
    position.ErrComm = 999;
    if (activePageIs("TabSystemConfig") && readInterface() != TransportResult::Ok) return errorExit();
    if (!fields_.EncoderConnected && !probeEncoder()) return errorExit();

    ReadPosition(session_);
    if (position.ErrComm != 0) return errorExit();
    if (position.ErrTimeout) return positionTimedOut();

    showPosition();
    if (!runFamilySections()) return errorExit();
    keepLastGoodValues();
    // The recording rows: the debug recording asks the interface for "e" first and takes the error
    // exit when that fails.
    if (!writeRecordingRows()) return errorExit();
    endTick();
}

// The interface's own readings on the System Config page: version, serial number and supply, and
// with the readout group shown its diagnostic replies. The first failed command ends the readout.
int TMainForm::readInterface() {
    struct Reading {
        std::string_view command;
        QLabel* label;
        bool detail;
    };
    const Reading readings[] = {
        {K415::Commands::Version, sys_->lblInterfaceVer, false},
        {K415::Commands::SerialNumber, sys_->lblInterfaceSerialNumber, false},
        {K415::Commands::SupplyReading, sys_->lblRXe, false},
        {K415::Commands::MasterStatus, sys_->lblRXi, true},
        {K415::Commands::Position, sys_->lblRX4, true},
        {K415::Commands::DiagnosticM, sys_->lblRXm, true},
        {K415::Commands::DiagnosticB, sys_->lblRXb, true},
        {K415::Commands::DiagnosticT, sys_->lblRXt, true},
        {K415::Commands::DiagnosticS, sys_->lblRXs, true},
    };
    // The group's own flag: the readout runs also while the window itself is not on screen.
    const bool detail = !sys_->gReadoutData->isHidden();
    for (const Reading& reading : readings) {
        if (reading.detail && !detail) continue;
        std::string reply;
        const int result = SendReceive(session_.link, reading.command, 0, reply);
        session_.Position.ErrComm = result;
        if (result != TransportResult::Ok) return result;
        reading.label->setText(
            toQt(reading.command == K415::Commands::MasterStatus ? K415::masterStatusText(reply) : reply));
    }
    return TransportResult::Ok;
}

// Register 0x42, the first byte of the profile identifier, answers non-zero once an encoder is
// behind the interface; the tick then connects it and goes on to read its position.
bool TMainForm::probeEncoder() {
    flipCommLamp();
    uint8_t profile = 0;
    if (ProbeEncoder(session_, profile)) {
        registers_->pnl0x42->setText(toQt("0x" + hexText(profile, 2)));
        if (profile != 0) {
            btnReadDirectClick();
            // Read again, the data sheet would put its own denominator over the one the family's
            // page rules chose (a Telvo counts 10000 to the part number's millimetres).
            if (session_.encoderType != EncoderTypes::Quendo && !dataSheetShownByConnect_) btnReadEDSClick();
            fields_.EncoderConnected = true;
        }
    } else {
        fields_.EncoderConnected = false;
    }
    if (fields_.EncoderConnected) return true;

    // Whatever a half-attached encoder still sends is thrown away before the next probe.
    Delay(services_.clock, services_.pump, 150);
    std::string drained;
    ReadReply(session_.link, 100, drained);
    PurgeInput(session_.link);
    displayPending_ = false;
    showBanner(EncoderDisconnected, Colours::DisconnectedPink);
    return false;
}

// The encoder did not answer the frame request. A Vorkan-2 on its status page may miss frames
// while its status is read, so there a run of time-outs is tolerated before it counts as gone.
void TMainForm::positionTimedOut() {
    pos_->lblPosRX->setText(toQt(session_.Position.RxData));
    const bool tolerated = session_.encoderType == EncoderTypes::Vorkan2 && activePageIs("TabVorkanStatus");
    if (!tolerated) {
        fields_.EncoderConnected = false;
        displayPending_ = false;
        pos_->lblPosMT->setText(QString::fromLatin1(EncoderDisconnected));
        pos_->lblPosST->setText(QString::fromLatin1(EncoderDisconnected));
        showBanner(EncoderDisconnected, Colours::DisconnectedPink);
    } else if (++fields_.WAR_DisconnectCounter > VorkanTimeoutsTolerated) {
        fields_.EncoderConnected = false;
        fields_.WAR_DisconnectCounter = 0;
    }
    if (sys_->cbLogEncoderErrors->isChecked() && !powerCyclingRuns()) appendLog("Timeout error");
    if (!powerCyclingRuns()) rearmLoopTimer();
}

void TMainForm::showPosition() {
    TEncoderPosition& position = session_.Position;
    fields_.WAR_DisconnectCounter = 0;
    fields_.FrameStatusText = FrameStatusText(position);
    position.Position_cnt = PositionCount(session_.encoderType, position);
    position.Position_unit = static_cast<double>(position.Position_cnt) * position.Resolution_unit;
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
    // The event loop paints the page and the banner together right after this batch of ticks.
    ui_->lblPositionUnits->update();
    flipCommLamp();
}

bool TMainForm::backToBack() const {
    return LoopTimer_->interval() <= 1;
}

// Each family section runs while its page is shown or a recording or the error log needs it.
bool TMainForm::runFamilySections() {
    using namespace EncoderTypes;
    const EncoderType type = session_.encoderType;
    const bool debugRecording = test_->cbShranjujMeritveDebug->isChecked();
    const bool detailRecording = test_->cbShranjujMeritveDetail->isChecked();

    if (isVorkan(type) && (activePageIs("TabVorkanStatus") || debugRecording || detailRecording ||
                           fields_.BeriStatus || sys_->cbLogEncoderErrors->isChecked()))
        if (!runVorkanStatusSection()) return false;
    if (activePageIs("TabCalibration") && !calibrationPage_->monitor()) return false;
    // A failed debug read ends the tick like any other section's: the debug recording must not
    // write the previous read's samples as this tick's.
    if ((type == Vorkan2Old || type == Vorkan2 || type == Vorkan4) &&
        (activePageIs("TabVorkanDebug") || debugRecording) && !debugPage_->refresh())
        return false;
    const bool cirvexNeeded = activePageIs("TabCirvexStatus") || debugRecording || detailRecording;
    if (type == Cirvex && cirvexNeeded && !runCirvexBbm1StatusSection()) return false;
    if (type == CirvexBbm4 && cirvexNeeded && !runCirvexBbm4StatusSection()) return false;
    if ((type == StrendoRotary || type == StrendoLinear) &&
        (activePageIs("TabStrendoStatus") || detailRecording) && !runStrendoStatusSection())
        return false;
    if ((type == GenericFw1 || type == VorkanHighAccuracy || type == VorkanFs) &&
        activePageIs("TabUserMem") && !runDiagnosticCountersSection())
        return false;
    return true;
}

// The values of the last frame without an error bit, a CRC error or a time-out. The power-cycling
// test keeps its own previous position.
void TMainForm::keepLastGoodValues() {
    TEncoderPosition& position = session_.Position;
    if (position.ErrBit || position.ErrCRC || position.ErrTimeout || position.ErrComm != 0) return;
    fields_.TestMtOld = position.MT_value;
    fields_.TestStOld = static_cast<int32_t>(position.ST_value);
    if (!powerCyclingRuns()) position.Position_unit_Old = position.Position_unit;
}

void TMainForm::endTick() {
    if (!powerCyclingRuns()) rearmLoopTimer();
    fields_.CirvexLatch.goodTick();
    flushCommsLog();
    // Back to back, the lamp blinks with the display instead.
    if (!backToBack()) flipCommLamp();
}

void TMainForm::errorExit() {
    appendLog(NoConnectionText(session_.LastError));
    fields_.EncoderConnected = false;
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
