#pragma once

#include "maintenance/SelfCalibration.h"

#include <QObject>

class TMainForm;

// The Calibration page bound to the self-calibration procedures: the start button, the monitor the
// poll cycle runs while the page is shown, and "Copy results".
class CalibrationPage final : public QObject, private SelfCalStartView {
    Q_OBJECT

public:
    explicit CalibrationPage(TMainForm& form);

    SelfCalState& state() { return state_; }

    void btnAC_StartCalClick();
    void btnCopySelfCalResultsClick();
    // One pass of the monitor; false when the tick takes its error exit.
    bool monitor();

private:
    // SelfCalStartView
    void showStatus(const StatusDisplay& display) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int position) override;
    void setCalibrating(bool calibrating) override;
    void refreshConfiguration() override;
    void appendLog(const std::string& line) override;

    TMainForm& form_;
    SelfCalState state_;
};
