#pragma once

#include "station/PlanRunner.h"
#include "station/TestPlan.h"
#include "util/Dialogs.h"

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// What the Station dialog needs of the window: the connected encoder and the poll cycle that must
// rest while a plan or a service report talks to it.
class StationHost {
public:
    virtual ~StationHost() = default;
    // Why no plan can run now ("No encoder connected: …"); empty when an encoder is ready.
    virtual std::string encoderUnavailable() const = 0;
    // "Vorkan-4, part number …, serial …" of the connected encoder.
    virtual std::string encoderDescription() const = 0;
    virtual StationTools tools() = 0;
    // Around every exchange of the dialog: the poll cycle stops, and starts again afterwards (after a
    // connect anew when the encoder was changed).
    virtual void beginEncoderWork() = 0;
    virtual void endEncoderWork(bool encoderChanged) = 0;
    virtual void log(const std::string& line) = 0;
};

// The production station in the window: a test plan run on the connected encoder with its step table
// and a verdict large enough to read from a metre away, the run's certificate and its record in the
// results database, and the service report of the encoder. Every exchange is the core's (RunTestPlan,
// GatherServiceReport); the dialog only binds them.
class StationDialog final : public QDialog {
    Q_OBJECT

public:
    StationDialog(StationHost& host, Dialogs& dialogs, QWidget* parent = nullptr);
    ~StationDialog() override;

    // Loads the plan file; a plan that cannot be read shows its error and leaves Run disabled.
    void loadPlan(const std::string& path);
    // Enables what the encoder's presence allows, and says why when it is absent.
    void refreshEncoder();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Observer;
    class ReportObserver;
    void build();
    void btnLoadPlanClick();
    void btnRunClick();
    void btnStopClick();
    void btnServiceReportClick();
    void showVerdict(const QString& text, const QColor& face);
    void clearRun();
    void addStepRow(const StepResult& step);
    bool readyToKeepRun();
    void finishRun(RunRecord& run);
    void updateButtons();
    void showOutcome(const QString& text, bool problem);
    std::string planFolder() const;

    StationHost& host_;
    Dialogs& dialogs_;
    std::optional<TestPlan> plan_;
    bool running_ = false;
    bool stopRequested_ = false;

    QLineEdit* edStation_ = nullptr;
    QLineEdit* edOperator_ = nullptr;
    QPushButton* btnLoadPlan_ = nullptr;
    QLabel* lblPlan_ = nullptr;
    QLineEdit* edDatabase_ = nullptr;
    QLineEdit* edCertificateFolder_ = nullptr;
    QLabel* lblEncoder_ = nullptr;
    QPushButton* btnRun_ = nullptr;
    QPushButton* btnStop_ = nullptr;
    QPushButton* btnServiceReport_ = nullptr;
    QProgressBar* pbSteps_ = nullptr;
    QLabel* lblVerdict_ = nullptr;
    QTableWidget* tblSteps_ = nullptr;
    QLabel* lblOutcome_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QTimer* encoderTimer_ = nullptr;
};
