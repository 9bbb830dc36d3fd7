// The poll cycle: one pass per LoopTimer tick.
#include "ui/MainForm.h"

#include "link/K415Protocol.h"
#include "link/Transport.h"
#include "ui/QtText.h"

#include "ui_TabSystemConfig.h"
#include "ui_TabTest.h"

#include <QTimer>

void TMainForm::LoopTimerTimer() {
    LoopTimer_->stop();
    session_.Position.ErrComm = 999;
    if (activePageIs("TabSystemConfig") && readInterface() != TransportResult::Ok) return errorExit();
    // The encoder's presence probe and connect sequence, the position frame, the family sections and
    // the recording rows follow here, in this order, once their parts are in place.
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
    const bool detail = sys_->gReadoutData->isVisible();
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

void TMainForm::endTick() {
    if (!powerCyclingRuns()) LoopTimer_->start();
    flushCommsLog();
    flipCommLamp();
}

void TMainForm::errorExit() {
    appendLog("No connection to the encoder. (" + session_.LastError + ")");
    fields_.EncoderConnected = false;
    flushCommsLog();
    if (!linkLost(session_.Position.ErrComm)) {
        if (!powerCyclingRuns()) LoopTimer_->start();
    } else {
        initTimer_->start();
    }
}

// The communication log carries its own line ends; the memo starts it on a line of its own.
void TMainForm::flushCommsLog() {
    if (!session_.link.LogComms) return;
    QString exchanges = displayText(session_.link.CommsLog);
    if (exchanges.endsWith('\n')) exchanges.chop(1);
    if (!exchanges.isEmpty()) sys_->Memo1->appendPlainText(exchanges);
    session_.link.CommsLog.clear();
}
