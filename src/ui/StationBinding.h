#pragma once

#include "ui/StationDialog.h"

class TMainForm;

// The Station dialog on the main window: its connected encoder, its poll cycle and its log. The
// dialog is made at the first "Station…" and kept, so that the station, operator, plan and folders
// stay for the run of the program.
class StationBinding final : public StationHost {
public:
    explicit StationBinding(TMainForm& form) : form_(form) {}
    ~StationBinding() override;
    StationBinding(const StationBinding&) = delete;
    StationBinding& operator=(const StationBinding&) = delete;
    void btnStationClick();
    StationDialog* dialog() const { return dialog_; }

    std::string encoderUnavailable() const override;
    std::string encoderDescription() const override;
    StationTools tools() override;
    void beginEncoderWork() override;
    void endEncoderWork(bool encoderChanged) override;
    void log(const std::string& line) override;

private:
    TMainForm& form_;
    StationDialog* dialog_ = nullptr; // a child of the window
};
