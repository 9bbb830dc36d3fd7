#include "ui/StationBinding.h"

#include "ui/MainForm.h"

#include <QTimer>

StationBinding::~StationBinding() {
    delete dialog_;
}

void StationBinding::btnStationClick() {
    if (dialog_ == nullptr) dialog_ = new StationDialog(*this, form_.fileDialogs_, &form_);
    dialog_->refreshEncoder();
    dialog_->open();
}

std::string StationBinding::encoderUnavailable() const {
    if (form_.powerCyclingRuns())
        return "Power cycling is running: stop it on the Test page before running a plan or making a service "
               "report.";
    if (!form_.fields_.EncoderConnected || form_.initTimer_->isActive())
        return "No encoder connected: connect one to run a plan or to make a service report.";
    return {};
}

std::string StationBinding::encoderDescription() const {
    const Session& s = form_.session_;
    return std::string(encoderTypeText(s.encoderType)) + ", part number " + s.Signature.PartNumber + ", serial " +
           s.Signature.SerialNumber;
}

StationTools StationBinding::tools() {
    return {form_.session_, form_.services_.clock, form_.services_.pump, form_.connection_};
}

// The poll cycle rests while the station talks to the encoder, as during the other long procedures.
void StationBinding::beginEncoderWork() {
    form_.LoopTimer_->stop();
}

// An encoder the run changed is connected anew by the next tick, which shows what it holds now.
void StationBinding::endEncoderWork(bool encoderChanged) {
    if (encoderChanged) form_.fields_.EncoderConnected = false;
    if (!form_.initTimer_->isActive()) form_.LoopTimer_->start();
}

void StationBinding::log(const std::string& line) {
    form_.appendLog(line);
}
