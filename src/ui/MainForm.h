#pragma once

#include "biss/EncoderConnect.h"
#include "biss/StatusSections.h"
#include "diag/ChartExport.h"
#include "diag/PollTick.h"
#include "link/InterfaceSearch.h"
#include "link/SerialDeviceMap.h"
#include "link/SerialPort.h"
#include "model/AirGap.h"
#include "model/Session.h"
#include "ui/Charts.h"
#include "ui/FileFolderDialogs.h"
#include "ui/KeptConnection.h"
#include "util/Clock.h"
#include "util/Delay.h"
#include "util/Dialogs.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QTimer;
class QCustomPlot;
class PageControl;
class MaintenancePages;
class MemoryPages;
class QCheckBox;
class TestPageState;
struct VorkanDebugData;
enum class RecordingMode;
class SoftwareUpdateCheck;
class DesignState;
class VorkanDebugPage;
class CalibrationPage;
class StationBinding;

namespace Ui {
class TMainForm;
class TabSystemConfig;
class TabEncoderIdentification;
class TabPosition;
class TabVorkanStatus;
class TabVorkanConfig;
class TabVorkanErrorMap;
class TabVorkanDebug;
class TabCirvexStatus;
class TabCirvexConfig;
class TabStrendoStatus;
class TabStrendoConfig;
class TabCalibration;
class TabBissRegisters;
class TabUserMem;
class TabTest;
} // namespace Ui

// The window's own fields that the poll cycle, the search and the tools share; the tick's own are
// in PollTickState.
struct MainFormFields : PollTickState {
    bool VelikPrikazPozicije = false; // the large position banner is on
    uint8_t SelfCalCounterStart = 255;       // 255: no value yet
    std::array<uint16_t, 11> EncCycSample{}; // the last ten cycle times, entries 1 to 10
    float EncClockMhz = 72.0f;
    bool BeriStatus = false;
};

// The program's one window: header, position banner and the page control with its fifteen pages.
class TMainForm : public QWidget, private InterfaceSearchView, private ConnectView {
    Q_OBJECT

public:
    // What the window talks to. Production passes the steady clock, the Qt event pump, the system's
    // ports and Qt dialogs; tests pass fakes.
    struct Services {
        Clock& clock;
        EventPump& pump;
        SerialPortOpener& opener;
        SerialDeviceMap& ports;
        Dialogs& dialogs;
        std::string fileVersion; // "a.b.c.d"; empty when the executable carries none
    };

    TMainForm(Session& session, Services services, QWidget* parent = nullptr);
    ~TMainForm() override;

    MainFormFields& fields() { return fields_; }

    // Shows or hides the tab of the page named pageName (never the first page), and activates it
    // when both flags are set. An unknown name only leaves a "Page not found" line in the log.
    void SetPageVisible(const std::string& pageName, bool visible, bool activate);

    // Memo1, the diagnostic log: every part appends whole lines.
    void appendLog(std::string_view line);

    // Timer handlers; each switches its own timer off on entry.
    void initTimerTimer();
    void LoopTimerTimer();
    void tmrStartupTimerTimer();
    void timerOnOffTimer();

    // The update check that the start-up timer and "Enable update checking" run.
    SoftwareUpdateCheck& updateCheck() { return *updateCheck_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    // Returns true when the key release was one of the window's shortcuts.
    bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void PageChange();
    void btnShowAdvancedClick();
    void showAllAdvanced();
    void btnClearLogClick();
    void Image1Click();
    void Image1DblClick();
    void lblPositionUnitsDblClick();
    void seFrequencyChange();
    void rbEncoderPowerClick();
    void cbLogCommsClick();
    void seFrekvencaBranjaChange();

    // Work of the pages whose tools come later; each keeps its place in the sequences above.
    void seDolzinaKodeChange();
    void btnVorkanconfigReadClick();
    void btnCirvexConfigReadClick();
    void btnStrendoReadConfigClick();
    void btnDbgOvojnicaResetClick();
    void closeRecordingFile();

    // The poll cycle: the core's tick (PollTick) bound to the pages, and its timer.
    friend class WindowTickSink;
    TickNeeds tickNeeds() const;
    uint32_t activeTickPage() const;
    // The page activeTickPage() found by name last, and its bit: the names are compared once per
    // page switch, not in every tick.
    mutable const QWidget* tickPageWidget_ = nullptr;
    mutable uint32_t tickPageBit_ = 0;
    TickRecording tickRecording();
    void endTick();
    void errorExit();
    void flushCommsLog();
    void rearmLoopTimer();
    void loopTimerFired();
    // Inside a batch of back-to-back ticks the timer is switched on once, when the batch ends.
    bool batchingTicks_ = false;
    bool rearmWanted_ = false;
    // Steps of the tick; false means the tick takes its error exit.
    bool probeEncoder();
    void showTimedOut();
    void showPosition();
    void displayPosition();
    bool backToBack() const;
    // A frame of the back-to-back ticks waits for the next screen refresh to be shown.
    bool displayPending_ = false;

    // The connect sequence (the "Read" button of the BiSS Registers page) and the data sheet's
    // display (the "Read" button of the Encoder identification page).
    void connectConnectSequence();
    void btnReadDirectClick();
    void btnReadEDSClick();
    void showDirectRegisters(const DirectRegisterTexts& shown);
    void selectFamilyPages(const PositionUnits& units);
    void showIdentificationView();
    void applyResolutionDefaults(const char* unit);
    void sizeCirvexGapBar();
    void applyVorkanChecks();
    // ConnectView: the core's connect sequence shown on the pages (the probe's step in PollCycle.cpp).
    void probeAnswered(uint8_t profile) override;
    void sequenceStarting() override;
    void directRegistersRead(const DirectRegisterTexts& shown) override;
    void dataSheetRead(const EdsDisplay& shown) override;
    void identified() override;
    void warn(const std::string& text) override;
    void familyChosen(const PositionUnits& units) override;
    void foreignEncoder() override;
    void identificationFailed(const std::string& reason) override;
    void sequenceEnded() override;
    // Nothing of the previous encoder stays: the displays' look as built, given back at every
    // connect, and what belonged to the encoder connected last, by its direct registers.
    void captureDesignState();
    void restoreDesignState();
    void forgetPreviousEncoder();
    // The Vorkan "Clear status" button after a connect: the box may still be checked from another
    // encoder, and the High Accuracy type never clears (StatusPages.cpp).
    void followPersistentStatusBox();
    DesignState* designState_ = nullptr;
    QString connectedIdentity_;

    // The Encoder Position page: frame structure and resolution.
    void connectPositionPage();
    void sePosMTlenChange();
    void sePosSTlenChange();
    void seResolutionChange();
    void setFrameLengths(unsigned mtLen, unsigned stLen);
    void setResolution(int32_t nominator, uint32_t denominator);

    // InterfaceSearchView
    void stopTimers() override;
    void selectEncoderPower(bool on) override;
    void startSearchLog() override;
    void appendSearchLog(const std::string& text) override;
    std::string bannerText() const override;
    void showBanner(const std::string& text, Rgb colour) override;
    void showComPort(const std::string& portName) override;
    void showInterfaceVersion(const std::string& reply) override;
    void showMessage(const std::string& text) override;
    void searchFailed() override;
    void interfaceFound() override;
    void searchEnded() override;

    // Status pages: what a section run shows, bound to the controls by objectName.
    void connectStatusPages();
    void showStatus(const StatusDisplay& display);
    QWidget* statusControl(const std::string& name);
    PersistentStatusBoxes persistentStatusBoxes() const;
    void cbVorkanShowPersistentStatusClick();
    void btnClearPersistentStatusClick();
    void cbLogEncoderErrorsClick();

    // Air gap and installation chart.
    void connectAirGapPage();
    void drawInstallChart();
    void placeCirvexMarker();
    void cbAinstallDrawClick();
    void cbAinstallMultipleClick();
    void btnAinstallClearClick();
    void btnACopyClipboardClick();
    void lblVorkanairGapDblClick();

    // Chart pictures and the identification copy.
    void saveChartImage(QCustomPlot& chart);
    void btnCopyIdentificationClick();

    void buildPages();
    void connectHandlers();
    void flipCommLamp();
    int pageIndex(std::string_view name) const;
    bool activePageIs(std::string_view name) const;
    bool powerCyclingRuns() const;

    Session& session_;
    Services services_;
    // Every file dialog goes through this one: all of them open in the folder of the technician's files.
    FileFolderDialogs fileDialogs_{services_.dialogs, [this] { return fileDialogStartFolder(); }};
    MainFormFields fields_;

    std::unique_ptr<Ui::TMainForm> ui_;
    std::unique_ptr<Ui::TabSystemConfig> sys_;
    std::unique_ptr<Ui::TabEncoderIdentification> ident_;
    std::unique_ptr<Ui::TabPosition> pos_;
    std::unique_ptr<Ui::TabVorkanStatus> vorkanStatus_;
    std::unique_ptr<Ui::TabVorkanConfig> vorkanConfig_;
    std::unique_ptr<Ui::TabVorkanErrorMap> errorMap_;
    std::unique_ptr<Ui::TabVorkanDebug> debug_;
    std::unique_ptr<Ui::TabCirvexStatus> cirvexStatus_;
    std::unique_ptr<Ui::TabCirvexConfig> cirvexConfig_;
    std::unique_ptr<Ui::TabStrendoStatus> strendoStatus_;
    std::unique_ptr<Ui::TabStrendoConfig> strendoConfig_;
    std::unique_ptr<Ui::TabCalibration> calibration_;
    std::unique_ptr<Ui::TabBissRegisters> registers_;
    std::unique_ptr<Ui::TabUserMem> userMem_;
    std::unique_ptr<Ui::TabTest> test_;

    AirGapChart airGapChart_;
    ErrorMapChart errorMapChart_;
    DebugChart debugChart_;
    InstallationChart installChart_;
    uint64_t drawnChartRevision_ = 0;
    std::map<std::string, QWidget*, std::less<>> statusControls_;

    QTimer* initTimer_;
    QTimer* LoopTimer_;
    QTimer* timerOnOff_;
    QTimer* tmrStartupTimer_;

    // The window's file dialogs; SaveDialogSlika keeps its file name between saves.
    Dialogs::FileDialog OpenDialogTxt{"", "Comma separated (*.csv)|*.csv", "", 1};
    Dialogs::FileDialog SaveDialogTxt{"", "Comma separated (*.csv)|*.csv", "", 1};
    PictureSaveDialog SaveDialogSlika;

    // The update check: its statuses go to both update labels and the log.
    void connectUpdateCheck();
    void btnEnableUpdateCheckClick();
    void showUpdateStatus(const std::string& text);
    std::unique_ptr<SoftwareUpdateCheck> updateCheck_;

    // The Test page: recordings, position noise and power cycling (TestPage.cpp).
    void connectTestPage();
    void keepShownTexts(const StatusDisplay& display);
    std::optional<std::string> recordingPath(RecordingMode mode);
    std::string fileDialogStartFolder() const;
    void recordingFailed(const std::string& text);
    void recordingWriteFailed();
    void timedRecordingClick(QCheckBox* box);
    void cbShranjujMeritveDebugClick();
    void cbShranjujMeritveDetailClick();
    void cbShranjujMeritvePosClick();
    void cbShranjujMeritvePosFASTClick();
    void showRecordingRow(const TimedRecording::Row& row);
    const VorkanDebugData* recordingDebugData() const;
    void btnPositionNoiseClick();
    void seIzklopDelayMinChange();
    void cbCiklirajIzklopeClick();
    void btn2Click();
    TestPageState* testPage_ = nullptr;

    // The configuration pages, presets, factory reset and the BiSS Registers page (MaintenancePages.cpp).
    friend class MaintenancePages;
    std::unique_ptr<MaintenancePages> maintenance_;

    // The User memory and Vorkan Error Map pages (MemoryPages.cpp).
    friend class MemoryPages;
    std::unique_ptr<MemoryPages> memoryPages_;

    // The Vorkan Debug page and the Calibration page (VorkanDebugPage.cpp, CalibrationPage.cpp),
    // children of the window.
    friend class VorkanDebugPage;
    friend class CalibrationPage;
    VorkanDebugPage* debugPage_ = nullptr;
    CalibrationPage* calibrationPage_ = nullptr;

    // The Station dialog of the System Config page (StationBinding.cpp), and the connect as the
    // core keeps it for the station's procedures.
    friend class StationBinding;
    EncoderConnection connection_;
    KeptConnection keptConnection_{*this, connection_};
#ifdef QUOREL_UI_STATION
    std::unique_ptr<StationBinding> station_;
#endif
};
