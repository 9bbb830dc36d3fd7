/*
 * Builds the main window: fifteen pages from generated forms, their charts, four timers and every
 * signal connection, then passes work to helper page objects and session-level functions. The
 * timers drive control: initTimer repeats the interface search until interfaceFound stops it and
 * starts LoopTimer, and searchFailed restarts the search. The window is also the search's view and
 * receives its log text, banner text, port and version. Keys reach FormKeyUp through an
 * application-wide event filter. A page change refreshes several texts and, with an encoder
 * connected, rereads the configuration of the active family.
 */
#include "ui/MainForm.h"

#include "biss/PositionSettings.h"
#include "biss/RegisterAccess.h"
#include "link/PowerAndClock.h"
#include "ui/Configuration.h"
#include "ui/CalibrationPage.h"
#include "ui/LogoImage.h"
#include "ui/MaintenancePages.h"
#include "ui/MemoryPages.h"
#include "ui/Accessibility.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"
#include "ui/ShortcutKeys.h"
#ifdef QUOREL_UI_STATION
#include "ui/StationBinding.h"
#endif
#include "ui/VorkanDebugPage.h"
#include "ui/WindowFonts.h"
#include "update/SoftwareUpdateCheck.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabCalibration.h"
#include "ui_TabCirvexConfig.h"
#include "ui_TabCirvexStatus.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabPosition.h"
#include "ui_TabStrendoConfig.h"
#include "ui_TabStrendoStatus.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabTest.h"
#include "ui_TabUserMem.h"
#include "ui_TabVorkanConfig.h"
#include "ui_TabVorkanDebug.h"
#include "ui_TabVorkanErrorMap.h"
#include "ui_TabVorkanStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>

#include <qcustomplot.h>

namespace {

// Pages in tab order, by component name and caption.
constexpr std::array<std::pair<std::string_view, const char*>, 15> PageCaptions = {{
    {"TabSystemConfig", "System Config"},
    {"TabEncoderIdentification", "Encoder identification"},
    {"TabPosition", "Encoder Position"},
    {"TabVorkanStatus", "Vorkan Status"},
    {"TabVorkanConfig", "Vorkan Config"},
    {"TabVorkanErrorMap", "Vorkan Error Map"},
    {"TabVorkanDebug", "Vorkan Debug"},
    {"TabCirvexStatus", "Cirvex Status"},
    {"TabCirvexConfig", "Cirvex Config"},
    {"TabStrendoStatus", "Strendo Status"},
    {"TabStrendoConfig", "Strendo Config"},
    {"TabCalibration", "Calibration"},
    {"TabBissRegisters", "BiSS Registers"},
    {"TabUserMem", "User memory"},
    {"TabTest", "Test"},
}};

// The form object stays in the member passed in, so its widget pointers can be reached after the
// page is built. Any form already in that member is replaced.
template <typename Form> QWidget* pageFrom(std::unique_ptr<Form>& form) {
    form = std::make_unique<Form>();
    auto* page = new QWidget;
    form->setupUi(page);
    return page;
}

// The large banner and the normal one: text font, text height and banner height.
struct BannerSize {
    int fontPoints;
    int textHeight;
    int bannerHeight;
};
// A double click on the banner toggles between these two sizes. The banner's height sets where the
// page control goes, and the page control sets the window's height.
constexpr BannerSize NormalBanner{22, 38, 49};
constexpr BannerSize LargeBanner{38, 63, 84};

// The window's height below the page control; 716 = 148 + 561 + 7 at load.
constexpr int BottomMargin = 7;

} // namespace

// connectHandlers runs after the page helpers exist, because the station button's handler calls
// station_. FormCreate runs last, because it starts timers whose handlers must already be
// connected.
TMainForm::TMainForm(Session& session, Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      session_(session), services_(std::move(services)), ui_(std::make_unique<Ui::TMainForm>()),
      initTimer_(new QTimer(this)), LoopTimer_(new QTimer(this)), timerOnOff_(new QTimer(this)),
      tmrStartupTimer_(new QTimer(this)) {
    UseWindowFonts();
    setFont(WindowTextFont());

    ui_->setupUi(this);
    setWindowIcon(LogoImage::mark());
    // The window keeps a fixed size. Only lblPositionUnitsDblClick changes it later, and only its
    // height.
    setFixedSize(1018, 716);
    move(0, 0);
    buildPages();

    // The intervals are in milliseconds. The interface search retries every 750 ms, and the read
    // loop starts at 50 ms until seFrekvencaBranja sets another period.
    initTimer_->setObjectName(QStringLiteral("initTimer"));
    initTimer_->setInterval(750);
    LoopTimer_->setObjectName(QStringLiteral("LoopTimer"));
    LoopTimer_->setInterval(50);
    timerOnOff_->setObjectName(QStringLiteral("timerOnOff"));
    timerOnOff_->setInterval(100);
    tmrStartupTimer_->setObjectName(QStringLiteral("tmrStartupTimer"));
    tmrStartupTimer_->setInterval(6000);

    maintenance_ = std::make_unique<MaintenancePages>(*this);
    memoryPages_ = std::make_unique<MemoryPages>(*this);
    debugPage_ = new VorkanDebugPage(*this);
    calibrationPage_ = new CalibrationPage(*this);
#ifdef QUOREL_UI_STATION
    station_ = std::make_unique<StationBinding>(*this);
#endif
    connectHandlers();
    UseWindowFamilies(*this);
    FormCreate();
}

TMainForm::~TMainForm() {
    // Removes the application-wide filter installed in connectHandlers, so key events stop
    // reaching the window as it is destroyed.
    qApp->removeEventFilter(this);
}

void TMainForm::buildPages() {
    PageControl* page = ui_->Page;
    page->setTabFont(WindowTabFont());

    // This order must match PageCaptions, because each caption is taken by index. pageIndex and
    // activePageIs find pages by the object name each generated form gives its page.
    const std::array<QWidget*, 15> pages = {
        pageFrom(sys_),          pageFrom(ident_),         pageFrom(pos_),           pageFrom(vorkanStatus_),
        pageFrom(vorkanConfig_), pageFrom(errorMap_),      pageFrom(debug_),         pageFrom(cirvexStatus_),
        pageFrom(cirvexConfig_), pageFrom(strendoStatus_), pageFrom(strendoConfig_), pageFrom(calibration_),
        pageFrom(registers_),    pageFrom(userMem_),       pageFrom(test_)};
    for (std::size_t i = 0; i < pages.size(); ++i)
        page->addPage(pages[i], QString::fromUtf8(PageCaptions[i].second));

    // The chart setups take plots that live inside the pages, so they must follow the page loop
    // above.
    airGapChart_ = SetUpAirGapChart(vorkanStatus_->chartAinstall);
    errorMapChart_ = SetUpErrorMapChart(errorMap_->ChartErrMap);
    debugChart_ = SetUpDebugChart(debug_->ChartDebug);
    registers_->stgrBank->horizontalHeader()->setStretchLastSection(true);
    describeForAccessibility(this);
}

void TMainForm::connectHandlers() {
    connect(initTimer_, &QTimer::timeout, this, &TMainForm::initTimerTimer);
    connect(LoopTimer_, &QTimer::timeout, this, &TMainForm::loopTimerFired);
    connect(timerOnOff_, &QTimer::timeout, this, &TMainForm::timerOnOffTimer);
    connect(tmrStartupTimer_, &QTimer::timeout, this, &TMainForm::tmrStartupTimerTimer);

    connect(ui_->Page, &PageControl::pageChange, this, &TMainForm::PageChange);
    connect(ui_->Image1, &LogoImage::clicked, this, &TMainForm::Image1Click);
    connect(ui_->Image1, &LogoImage::doubleClicked, this, &TMainForm::Image1DblClick);
    // Double clicks on the banner and its label go to eventFilter, which toggles the large banner.
    ui_->pnlPositionUnits->installEventFilter(this);
    ui_->lblPositionUnits->installEventFilter(this);
    // Key preview: the window sees every key release before the control that has the focus.
    qApp->installEventFilter(this);

    connect(sys_->btnShowAdvanced, &QPushButton::clicked, this, &TMainForm::btnShowAdvancedClick);
    connect(sys_->btnClearLog, &QPushButton::clicked, this, &TMainForm::btnClearLogClick);
#ifdef QUOREL_UI_STATION
    connect(sys_->btnStation, &QPushButton::clicked, this, [this] { station_->btnStationClick(); });
#else
    sys_->btnStation->hide();
#endif
    // The frequency reacts to the text, which lets seFrequencyChange skip a box left empty while
    // typing.
    connect(sys_->seFrequency, &QSpinBox::textChanged, this, &TMainForm::seFrequencyChange);
    connect(sys_->seFrekvencaBranja, &QSpinBox::valueChanged, this, &TMainForm::seFrekvencaBranjaChange);
    // A radio button's click runs when it becomes checked, by the user or by the program.
    for (QRadioButton* button : {sys_->rbEncoderPowerOn, sys_->rbEncoderPowerOff})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            // Switching the power toggles both buttons, one off and one on. Only the one becoming
            // checked calls rbEncoderPowerClick, so each switch runs it once.
            if (checked) rbEncoderPowerClick();
        });
    connect(sys_->cbLogComms, &QCheckBox::toggled, this, &TMainForm::cbLogCommsClick);
    connectConnectSequence();
    connectPositionPage();
    connectStatusPages();
    connectAirGapPage();
    // A double click on any of the three charts saves it as a picture.
    for (QCustomPlot* chart : {vorkanStatus_->chartAinstall, debug_->ChartDebug, errorMap_->ChartErrMap})
        connect(chart, &QCustomPlot::mouseDoubleClick, this, [this, chart] { saveChartImage(*chart); });
    connect(ident_->btnCopyIdentification, &QPushButton::clicked, this,
            &TMainForm::btnCopyIdentificationClick);
    connectTestPage();
    connectUpdateCheck();
}

void TMainForm::FormCreate() {
    // The port is dropped so the interface search starts from nothing, and reads wait up to 1050
    // ms.
    session_.link.ComPort.reset();
    session_.link.ReadTimeoutMs = 1050;
    setWindowTitle(QString::fromUtf8(Configuration::WindowCaption) + " (" +
                   QString::fromStdString(services_.fileVersion) + ")");
    // The tilt lines show only after a click on the tilt label; the comparator line keeps the order
    // its points are added in (it is a curve, not a graph).
    debugChart_.SeriesNaklon1->setVisible(false);
    debugChart_.SeriesNaklon2->setVisible(false);
    session_.Signature.RingMagnetSize = 0;
    session_.Signature.NominalInstallationDistance = 0.0;
    ui_->lblPRELIMINARY->hide();
    // The banner starts at its normal size, and lblPositionUnitsDblClick flips this flag.
    fields_.VelikPrikazPozicije = false;
    // The status group gets a width of 144 at load and keeps its height.
    vorkanStatus_->gbEncoderStatus->resize(144, vorkanStatus_->gbEncoderStatus->height());
    initTimer_->start();
    tmrStartupTimer_->start();
}

// FormClose runs before the base handler, which accepts the close.
void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormClose() {
    // closeRecordingFile is called on exit only when at least one of the three recording options
    // on the test page is checked.
    if (test_->cbShranjujMeritveDebug->isChecked() || test_->cbShranjujMeritvePos->isChecked() ||
        test_->cbShranjujMeritveDetail->isChecked())
        closeRecordingFile();
}

// ---- Pages ----------------------------------------------------------------------------------------

int TMainForm::pageIndex(std::string_view name) const {
    // Returns the tab index of the first page whose object name matches, or -1 when none does.
    // Hidden tabs still count.
    for (int i = 0; i < ui_->Page->count(); ++i)
        if (ui_->Page->page(i)->objectName().toStdString() == name) return i;
    return -1;
}

bool TMainForm::activePageIs(std::string_view name) const {
    const QWidget* page = ui_->Page->currentPage();
    // Gives false when no page is current. The Latin-1 view is built over the string_view's
    // length, so name need not end in a null character.
    return page != nullptr &&
           page->objectName() == QLatin1StringView(name.data(), static_cast<qsizetype>(name.size()));
}

bool TMainForm::powerCyclingRuns() const {
    // Read by PageChange, which does nothing at all while power cycling runs.
    return test_->cbCiklirajIzklope->isChecked();
}

void TMainForm::SetPageVisible(const std::string& pageName, bool visible, bool activate) {
    bool found = false;
    // The search starts at 1, so System Config at index 0 can never be hidden or made current
    // here. A name that matches nothing is logged instead of failing.
    for (int i = 1; i < ui_->Page->count(); ++i) {
        if (ui_->Page->page(i)->objectName().toStdString() != pageName) continue;
        ui_->Page->setTabVisible(i, visible);
        if (visible && activate) ui_->Page->setCurrentIndex(i);
        found = true;
    }
    if (!found) appendLog("Page not found \"" + pageName + "\"");
}

void TMainForm::PageChange() {
    // Returns before any register write or text refresh while the power-cycling test runs.
    if (powerCyclingRuns()) return;
    // Each page change refreshes the data sheet length, the code length and the user bank limits,
    // whatever page becomes current.
    pos_->lblEDSreportDataLen->setText(displayText(edsReportDataLenText(session_)));
    seDolzinaKodeChange();
    userMem_->lblUserMemPageLimits->setText(
        displayText("First user bank: " + std::to_string(session_.UserBankFirst) + "\r\n" +
                    "Last user bank:  " + std::to_string(session_.UserBankLast)));
    if (fields_.EncoderConnected && activePageIs("TabVorkanDebug")) {
        // Bank 223 holds the sensor samples of the debug view.
        WriteRegister(session_, Registers::BankSelect, 223);
        // When the persistent status box is checked, bank 0 is written right after 223, so bank 0
        // is left selected.
        if (vorkanStatus_->cbVorkanShowPersistentStatus->isChecked())
            WriteRegister(session_, Registers::BankSelect, 0);
    }
    if (fields_.EncoderConnected) {
        // Types 2–3, 4–5 and 6–7 each pick one family's read, both on that family's config page
        // and on the calibration page. For example, type 5 on TabCalibration calls only
        // btnCirvexConfigReadClick, and type 1 reads nothing.
        const EncoderType type = session_.encoderType;
        const bool calibration = activePageIs("TabCalibration");
        if ((activePageIs("TabVorkanConfig") || calibration) && (type == 2 || type == 3))
            btnVorkanconfigReadClick();
        if ((activePageIs("TabCirvexConfig") || calibration) && (type == 4 || type == 5))
            btnCirvexConfigReadClick();
        if ((activePageIs("TabStrendoConfig") || calibration) && (type == 6 || type == 7))
            btnStrendoReadConfigClick();
    }
    // A read period of 1 is replaced by 50, the loop's interval at build time. Setting the box
    // also calls seFrekvencaBranjaChange, which retimes LoopTimer.
    if (sys_->seFrekvencaBranja->value() == 1) sys_->seFrekvencaBranja->setValue(50);
    // The read loop restarts on every page change, unless the interface search is still running.
    if (!initTimer_->isActive()) LoopTimer_->start();
}

// ---- Shortcuts and advanced functions ------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == ui_->pnlPositionUnits || watched == ui_->lblPositionUnits)) {
        lblPositionUnitsDblClick();
        return true;
    }
    // No filter is installed on lblVorkanairGap here, so this branch relies on the
    // application-wide filter seeing its double clicks.
    if (event->type() == QEvent::MouseButtonDblClick && watched == vorkanStatus_->lblVorkanairGap) {
        lblVorkanairGapDblClick();
        return true;
    }
    // Key releases from any widget in this window, except auto-repeats, go to FormKeyUp first. A
    // key it handles is consumed, so the focused control never sees it.
    if (event->type() == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget != nullptr && widget->window() == this && !key->isAutoRepeat() &&
            FormKeyUp(MainKeyboardKey(QGuiApplication::platformName().toStdString(), key->key(),
                                      key->nativeScanCode(), key->nativeVirtualKey()),
                      key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TMainForm::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    // Keys of the numeric keypad do not count, and the modifier set must match exactly.
    if (modifiers.testFlag(Qt::KeypadModifier)) return false;
    // Only Shift, Control, Alt and Meta are compared, and they must match exactly. For example,
    // Ctrl+Shift+A takes the second branch and not the Ctrl+A one, and Ctrl+Alt+1 matches nothing.
    const auto held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = held == Qt::ControlModifier;
    if (key == Qt::Key_A && ctrl) {
        btnShowAdvancedClick();
        return true;
    }
    if (key == Qt::Key_A && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        showAllAdvanced();
        return true;
    }
    if (key == Qt::Key_D && held == (Qt::ShiftModifier | Qt::AltModifier)) {
        // The key is consumed on any page, but the unlock button shows only on the debug page.
        if (activePageIs("TabVorkanDebug")) debug_->btnVorkanDebugUnlock->show();
        return true;
    }
    if ((key == Qt::Key_0 || key == Qt::Key_2) && ctrl) {
        // The loop stops first, so it does not keep reading while power goes off. Checking the
        // radio button switches the power through rbEncoderPowerClick.
        LoopTimer_->stop();
        sys_->rbEncoderPowerOff->setChecked(true);
        return true;
    }
    if (key == Qt::Key_1 && ctrl) {
        sys_->rbEncoderPowerOn->setChecked(true);
        // The read loop resumes only after Delay returns.
        Delay(services_.clock, services_.pump, 150);
        LoopTimer_->start();
        return true;
    }
    // Keys not handled here reach the focused control as usual.
    return false;
}

void TMainForm::btnShowAdvancedClick() {
    sys_->cbLogComms->show();
    // The page control is hidden while its tabs change. The error map tab is added only for
    // encoder types that have one.
    ui_->Page->hide();
    for (const char* name : {"TabUserMem", "TabBissRegisters", "TabTest"})
        SetPageVisible(name, true, false);
    if (HasErrorMapPage(session_.encoderType)) SetPageVisible("TabVorkanErrorMap", true, false);
    ui_->Page->show();
    // Advanced mode also makes both write-protect fields editable.
    vorkanConfig_->edAC_WriteProtect->setReadOnly(false);
    cirvexConfig_->edOC_WriteProtect->setReadOnly(false);
}

void TMainForm::showAllAdvanced() {
    sys_->cbLogComms->show();
    sys_->gReadoutData->show();
    // Unlike Ctrl+A, this shows every tab whatever the encoder type, along with the power-cycle
    // and noise test controls.
    for (int i = 0; i < ui_->Page->count(); ++i)
        ui_->Page->setTabVisible(i, true);
    test_->GroupBoxPowerCycle->show();
    test_->btnPositionNoise->show();
    test_->cbTestSignalLevel->show();
    vorkanConfig_->edAC_WriteProtect->setReadOnly(false);
    cirvexConfig_->edOC_WriteProtect->setReadOnly(false);
    for (QWidget* control : std::initializer_list<QWidget*>{
             test_->cbCiklirajIzklope, test_->lblNumOnOffCycles, test_->seSteviloIzklopov,
             test_->lblIzklopDelay, test_->seIzklopDelayMin, test_->seIzklopDelayMax, ident_->grpInstallCoeff,
             vorkanConfig_->cbWriteSaveFlashVorkan})
        control->show();
}

// ---- Log, logo, banner ---------------------------------------------------------------------------------

void TMainForm::appendLog(std::string_view line) {
    sys_->Memo1->appendPlainText(displayText(line));
}

void TMainForm::btnClearLogClick() {
    sys_->Memo1->clear();
}

void TMainForm::cbLogCommsClick() {
    // Switching logging on or off empties the comms log, and switching it on also empties the
    // memo.
    session_.link.LogComms = sys_->cbLogComms->isChecked();
    session_.link.CommsLog.clear();
    if (session_.link.LogComms) sys_->Memo1->clear();
}

void TMainForm::Image1Click() {
    // Restarts the read loop, for example after Ctrl+0 stopped it.
    LoopTimer_->start();
}

// The maker's site opens through the update check's opener, the window's one way to the browser.
void TMainForm::Image1DblClick() {
    // Without an opener, a double click does nothing.
    if (const SoftwareUpdateCheck::UrlOpener& open = updateCheck_->urlOpener())
        open(QUrl(QString::fromUtf8(Configuration::MakerWebAddress)));
}

void TMainForm::lblPositionUnitsDblClick() {
    // The flag flips on each double click, so the banner alternates between LargeBanner and
    // NormalBanner.
    fields_.VelikPrikazPozicije = !fields_.VelikPrikazPozicije;
    const BannerSize size = fields_.VelikPrikazPozicije ? LargeBanner : NormalBanner;
    QFont font = ui_->lblPositionUnits->font();
    font.setPointSize(size.fontPoints);
    ui_->lblPositionUnits->setFont(font);
    ui_->lblPositionUnits->resize(ui_->lblPositionUnits->width(), size.textHeight);
    QFrame* banner = ui_->pnlPositionUnits;
    banner->resize(banner->width(), size.bannerHeight);
    PageControl* page = ui_->Page;
    page->move(page->x(), banner->y() + banner->height() + 3);
    // The two banner heights differ by 84 − 49 = 35 pixels. After the first switch, each later
    // switch moves the page control and changes the window's height by 35 pixels.
    setFixedSize(width(), page->y() + page->height() + BottomMargin);
}

void TMainForm::flipCommLamp() {
    // XOR with 0x00FF00 inverts the green channel, so each call swaps the lamp between two colours
    // and two calls bring it back.
    const QColor lamp = panelColour(ui_->pnlComm);
    setPanelColour(ui_->pnlComm, QColor::fromRgb(lamp.rgb() ^ 0x00FF00u));
}

// ---- Clock and supply --------------------------------------------------------------------------------

void TMainForm::seFrequencyChange() {
    const std::string text = fromQt(sys_->seFrequency->cleanText());
    // An empty text, as when the box is being cleared, sends nothing and leaves the lamp as it
    // was.
    if (text.empty()) return;
    flipCommLamp();
    // The result label changes only when SetClockDivider returns a text.
    if (const auto result = SetClockDivider(session_.link, text, sys_->seFrequency->value()))
        sys_->lblFrequencyResult->setText(toQt(*result));
}

void TMainForm::rbEncoderPowerClick() {
    sys_->lblEncoderPowerResult->setText(
        toQt(SwitchEncoderPower(session_.link, sys_->rbEncoderPowerOn->isChecked()).label));
    fields_.SelfCalCounterStart = 0;
}

void TMainForm::seFrekvencaBranjaChange() {
    // The box's value becomes the read loop's period in milliseconds.
    LoopTimer_->setInterval(sys_->seFrekvencaBranja->value());
}

// ---- Interface search ------------------------------------------------------------------------------

void TMainForm::initTimerTimer() {
    // Runs on every initTimer tick until interfaceFound or stopTimers stops it. The window is
    // passed as the view that takes the search's callbacks below.
    SearchInterface(session_, services_.opener, services_.ports, services_.pump, *this);
}

// Stops the search and the read loop; tmrStartupTimer and timerOnOff keep running.
void TMainForm::stopTimers() {
    initTimer_->stop();
    LoopTimer_->stop();
}

// Checking a button fires its toggled handler, so this also switches the power.
void TMainForm::selectEncoderPower(bool on) {
    (on ? sys_->rbEncoderPowerOn : sys_->rbEncoderPowerOff)->setChecked(true);
}

void TMainForm::startSearchLog() {
    // The search log is cleared and shown at the start of each search, and interfaceFound hides it
    // again.
    ui_->lblComSearch->clear();
    ui_->lblComSearch->show();
}

void TMainForm::appendSearchLog(const std::string& text) {
    // Text builds up across calls. repaint draws it at once instead of waiting for the next pass
    // of the event loop.
    ui_->lblComSearch->setText(ui_->lblComSearch->text() + displayText(text));
    ui_->lblComSearch->repaint();
}

std::string TMainForm::bannerText() const {
    return fromQt(ui_->lblPositionUnits->text());
}

void TMainForm::showBanner(const std::string& text, Rgb colour) {
    ui_->lblPositionUnits->setText(toQt(text));
    setPanelColour(ui_->pnlPositionUnits, toQColor(colour));
    ui_->pnlPositionUnits->repaint();
}

void TMainForm::showComPort(const std::string& portName) {
    sys_->lblComPort->setText(toQt(portName));
}

void TMainForm::showInterfaceVersion(const std::string& reply) {
    sys_->lblInterfaceVer->setText(toQt(reply));
}

void TMainForm::showMessage(const std::string& text) {
    services_.dialogs.message(text);
}

void TMainForm::searchFailed() {
    // The pages stay hidden and the search timer restarts, so the next search runs one interval
    // later.
    ui_->Page->hide();
    initTimer_->start();
}

void TMainForm::interfaceFound() {
    // Puts the window in a fresh, unconnected state. Only System Config stays visible and current,
    // per-encoder counters and samples go back to their start values, and the read loop takes over
    // from the search.
    fields_.EncoderConnected = false;
    PageControl* page = ui_->Page;
    page->hide();
    for (int i = 1; i < page->count(); ++i)
        page->setTabVisible(i, false);
    page->setCurrentIndex(0);
    page->show();

    fields_.SelfCalCounterStart = 255;
    std::fill(fields_.EncCycSample.begin() + 1, fields_.EncCycSample.end(), uint16_t{0xFFFF});
    fields_.EncClockMhz = 72.0f;
    btnDbgOvojnicaResetClick();
    fields_.WAR_DisconnectCounter = 0;
    fields_.CirvexLatch.Encoder_Status_delay = 0;
    SaveDialogSlika.FileName.clear();
    fields_.BeriStatus = false;

    ui_->lblComSearch->hide();
    initTimer_->stop();
    LoopTimer_->start();
}

void TMainForm::searchEnded() {
    flipCommLamp();
    // Pops every override cursor pushed during the search, however many there were, so the normal
    // cursor returns.
    while (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

// ---- Chart pictures and the identification copy ------------------------------------------------------

// chartAinstallDblClick, ChartDebugDblClick and ChartErrMapDblClick: every chart proposes the
// part and serial number of the identification page in its file name.
void TMainForm::saveChartImage(QCustomPlot& chart) {
    // SaveDialogSlika is kept across saves and its file name is cleared in interfaceFound. The
    // part and serial texts are read from the identification page as shown.
    SaveChartImage(chart, SaveDialogSlika, fileDialogs_, fromQt(ident_->pnlDravikIdent->text()),
                   fromQt(ident_->pnlDravikSerial->text()));
}

void TMainForm::btnCopyIdentificationClick() {
    // Builds the text from the session and from texts shown on the identification and register
    // pages, then puts it on the clipboard.
    CopyTextToClipboard(IdentificationText(
        session_, {fromQt(ident_->pnlEncoderType->text()), fromQt(registers_->pnl0x78->text()),
                   fromQt(registers_->pnl0x44->text()), fromQt(ident_->pnlEncoderProdParam->text())}));
}

// ---- Work that arrives with later tools -----------------------------------------------------------------

// The configuration reads of the three families fill their pages and the calibration parameters.
void TMainForm::btnVorkanconfigReadClick() {
    // These forward to MaintenancePages. PageChange also calls them when a config or calibration
    // page becomes current.
    maintenance_->btnVorkanconfigReadClick();
}
void TMainForm::btnCirvexConfigReadClick() {
    maintenance_->btnCirvexConfigReadClick();
}
void TMainForm::btnStrendoReadConfigClick() {
    maintenance_->btnStrendoReadConfigClick();
}


