#pragma once

#include "ui/BusyCursor.h"
#include "maintenance/ErrorMap.h"
#include "maintenance/UserMemory.h"

#include <QElapsedTimer>

class QLabel;
class TMainForm;

// Binds the User memory and Vorkan Error Map pages to the user-memory and error-map procedures.
// The pages hold no state of their own between operations; the chart keeps the map read last.
class MemoryPages final : private UserMemoryView, private ErrorMapView {
public:
    explicit MemoryPages(TMainForm& form);

    void btnUserMemReadClick();
    void btnUserMemWriteClick();
    void btnUserMemLoadFileClick();
    void btnUserMemSaveFileClick();
    void btnTestUserMemClick();

    void btnVorkanErrMapReadClick();
    void btnErrorMapSaveFileClick();
    void btnErroMapLoadFileClick();
    void btnErrMapZeroAllClick();

private:
    UserMemoryTools userMemory();
    ErrorMapTools errorMap();
    EncoderFileIdentity shownIdentity() const;
    // A stage text is painted before the step it announces, which may block for seconds; the file
    // lines of a load are painted at most as often as the screen follows.
    void showNow(QLabel* label, const std::string& text);
    void showWhenDue(QLabel* label, const std::string& text);

    // UserMemoryView
    void showVerifyStatus(const std::string& text) override;
    void enableWrite(bool enabled) override;
    void showBulkStatus(const std::string& text) override;
    void showBulkLine(const std::string& text) override;
    void showTestResult(const std::string& text) override;
    void enableTest(bool enabled) override;
    void showTestProgress(int position, int maximum) override;
    void switchEncoderPower(Session& session, bool on) override;
    // ErrorMapView
    void showLabel(const std::string& text) override;
    void showLoadingLine(const std::string& text) override;
    void colourLabel(std::optional<Rgb> colour) override;
    void clearChart() override;
    void showPoints(const std::vector<ErrorMapPoint>& points) override;
    void flipCommLamp() override;
    // Both
    void setBusy(bool busy) override;
    void appendLog(const std::string& line) override;

    TMainForm& form_;
    BusyCursor busyCursor_;
    QElapsedTimer lastPaint_;
};
