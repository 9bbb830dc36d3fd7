/*
 * Runs a loaded test plan, or gathers a service report, on the encoder the host reports as
 * connected. Each run blocks the handler that starts it: the host's tools do the encoder work, and
 * Observer adds a table row and advances the progress bar per finished step. After a run,
 * finishRun writes the certificate when a folder is given and saves the record. running_ gates the
 * buttons, the edits and closing. encoderTimer_ re-reads the host's encoder state every 500 ms,
 * but only while no run is going.
 */
#include "ui/StationDialog.h"

#include "certificate/Certificate.h"
#include "results/ResultsStore.h"
#include "station/ServiceReportData.h"
#include "ui/QtText.h"
#include "ui/StationTexts.h"
#include "util/Colour.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Faces of the verdicts: the table's cells and the large verdict alike.
constexpr Rgb PassGreen{0, 150, 0};
// Any verdict other than Pass is shown in this red.
constexpr Rgb FailRed{220, 0, 0};
// The grey face of "RUNNING" while a run goes.
constexpr Rgb Waiting{128, 128, 128};

QColor verdictFace(Verdict verdict) {
    return toQColor(verdict == Verdict::Pass ? PassGreen : FailRed);
}

// ColumnCount comes last, so it counts the columns; the order matches the header labels set in
// build.
enum Column { StepColumn, VerdictColumn, ValuesColumn, MessageColumn, DurationColumn, ColumnCount };

// The first non-empty of these environment variables; with none set the operator field starts
// empty.
QString defaultOperator() {
    for (const char* name : {"USER", "USERNAME", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty()) return user;
    return {};
}

// The buddy lets the caption's & mnemonic move the focus to its field.
QLabel* captionFor(const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The run as the dialog shows it while it goes: a row per finished step, the progress bar, and a
// stop the runner asks for between steps and inside long ones.
class StationDialog::Observer final : public RunObserver {
public:
    explicit Observer(StationDialog& dialog) : dialog_(dialog) {}
    // index counts from 0, so the first step reads "Step 1 of N". repaint paints the label at once
    // rather than queuing an update for when the run's handler returns.
    void stepStarted(std::size_t index, const PlanStep& step) override {
        dialog_.showOutcome(toQt("Step " + std::to_string(index + 1) + " of " +
                                 std::to_string(dialog_.plan_->steps.size()) + ": " + step.name + " …"),
                            false);
        dialog_.lblOutcome_->repaint();
    }
    void stepFinished(std::size_t index, const StepResult& result) override {
        dialog_.addStepRow(result);
        // Finishing step index 2 shows 3 of the plan's steps on the bar.
        dialog_.pbSteps_->setValue(static_cast<int>(index) + 1);
        dialog_.pbSteps_->repaint();
        dialog_.tblSteps_->repaint();
    }
    void log(const std::string& line) override { dialog_.host_.log(line); }
    // Set by Stop or by closing the dialog; the runner sees it at its next check.
    bool stopRequested() const override { return dialog_.stopRequested_; }

private:
    StationDialog& dialog_;
};

// The service report's procedures log and may be stopped like a plan's steps.
class StationDialog::ReportObserver final : public RunObserver {
public:
    explicit ReportObserver(StationDialog& dialog) : dialog_(dialog) {}
    void log(const std::string& line) override { dialog_.host_.log(line); }
    bool stopRequested() const override { return dialog_.stopRequested_; }

private:
    StationDialog& dialog_;
};

// build must come first, because clearRun and refreshEncoder use its widgets. The timer is a child
// of the dialog, so it is deleted with it.
StationDialog::StationDialog(StationHost& host, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), host_(host), dialogs_(dialogs) {
    setObjectName(QStringLiteral("StationDialog"));
    setWindowTitle(QStringLiteral("Station"));
    setModal(true);
    build();
    encoderTimer_ = new QTimer(this);
    encoderTimer_->setObjectName(QStringLiteral("tmrStationEncoder"));
    encoderTimer_->setInterval(500);
    connect(encoderTimer_, &QTimer::timeout, this, &StationDialog::refreshEncoder);
    encoderTimer_->start();
    clearRun();
    refreshEncoder();
}

StationDialog::~StationDialog() = default;

void StationDialog::build() {
    // The station name starts as the machine's host name.
    edStation_ = new QLineEdit(QSysInfo::machineHostName());
    edStation_->setObjectName(QStringLiteral("edStation"));
    edOperator_ = new QLineEdit(defaultOperator());
    edOperator_->setObjectName(QStringLiteral("edOperator"));
    btnLoadPlan_ = new QPushButton(QStringLiteral("&Load plan…"));
    btnLoadPlan_->setObjectName(QStringLiteral("btnLoadPlan"));
    lblPlan_ = new QLabel;
    lblPlan_->setObjectName(QStringLiteral("lblPlan"));
    lblPlan_->setWordWrap(true);
    // Reserves two lines of height for a plan name or load error that wraps.
    lblPlan_->setMinimumHeight(2 * lblPlan_->fontMetrics().lineSpacing());
    lblPlan_->setText(QStringLiteral("No plan loaded: choose one with \u201cLoad plan\u2026\u201d."));
    lblPlan_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edDatabase_ = new QLineEdit;
    edDatabase_->setObjectName(QStringLiteral("edDatabase"));
    edDatabase_->setPlaceholderText(toQt("Default: SQLite " + DefaultResultsPath()));
    edDatabase_->setToolTip(QStringLiteral("Empty for the default SQLite file; sqlite:PATH, a file path, or "
                                           "postgresql://… for the line's database"));
    edCertificateFolder_ = new QLineEdit;
    edCertificateFolder_->setObjectName(QStringLiteral("edCertificateFolder"));
    edCertificateFolder_->setPlaceholderText(QStringLiteral("None: no certificate is written"));

    auto* settings = new QGridLayout;
    settings->addWidget(captionFor("&Station:", edStation_), 0, 0);
    settings->addWidget(edStation_, 0, 1);
    settings->addWidget(captionFor("&Operator:", edOperator_), 0, 2);
    settings->addWidget(edOperator_, 0, 3);
    auto* planCaption = new QLabel(QStringLiteral("Plan:"));
    settings->addWidget(planCaption, 1, 0);
    settings->addWidget(lblPlan_, 1, 1, 1, 3);
    settings->addWidget(btnLoadPlan_, 1, 4);
    settings->addWidget(captionFor("&Database:", edDatabase_), 2, 0);
    settings->addWidget(edDatabase_, 2, 1, 1, 4);
    settings->addWidget(captionFor("&Certificate folder:", edCertificateFolder_), 3, 0);
    settings->addWidget(edCertificateFolder_, 3, 1, 1, 4);
    settings->setColumnStretch(1, 1);
    settings->setColumnStretch(3, 1);

    lblEncoder_ = new QLabel;
    lblEncoder_->setObjectName(QStringLiteral("lblEncoder"));
    lblEncoder_->setWordWrap(true);

    btnRun_ = new QPushButton(QStringLiteral("&Run"));
    btnRun_->setObjectName(QStringLiteral("btnRun"));
    btnStop_ = new QPushButton(QStringLiteral("S&top"));
    btnStop_->setObjectName(QStringLiteral("btnStop"));
    btnServiceReport_ = new QPushButton(QStringLiteral("Service r&eport…"));
    btnServiceReport_->setObjectName(QStringLiteral("btnServiceReport"));
    pbSteps_ = new QProgressBar;
    pbSteps_->setObjectName(QStringLiteral("pbSteps"));
    pbSteps_->setFormat(QStringLiteral("%v / %m steps"));
    pbSteps_->setAccessibleName(QStringLiteral("Steps done"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnRun_);
    actions->addWidget(btnStop_);
    actions->addWidget(pbSteps_, 1);
    actions->addWidget(btnServiceReport_);

    lblVerdict_ = new QLabel;
    lblVerdict_->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict_->setAlignment(Qt::AlignCenter);
    lblVerdict_->setAutoFillBackground(true);
    // Leaves room for the 48-pixel bold verdict text.
    lblVerdict_->setMinimumHeight(84);
    lblVerdict_->setFrameShape(QFrame::StyledPanel);
    QFont large = lblVerdict_->font();
    large.setPixelSize(48);
    large.setBold(true);
    lblVerdict_->setFont(large);
    lblVerdict_->setAccessibleName(QStringLiteral("Verdict"));

    // Rows are added only as steps finish, one row per step.
    tblSteps_ = new QTableWidget(0, ColumnCount);
    tblSteps_->setObjectName(QStringLiteral("tblSteps"));
    tblSteps_->setHorizontalHeaderLabels(
        {QStringLiteral("Step"), QStringLiteral("Verdict"), QStringLiteral("Values (limits)"),
         QStringLiteral("Message"), QStringLiteral("Duration")});
    tblSteps_->setAccessibleName(QStringLiteral("Step results"));
    tblSteps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSteps_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSteps_->setWordWrap(true);
    tblSteps_->verticalHeader()->hide();
    // Tab leaves the table instead of walking its cells.
    tblSteps_->setTabKeyNavigation(false);
    QHeaderView* header = tblSteps_->horizontalHeader();
    header->setSectionResizeMode(StepColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(VerdictColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ValuesColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(MessageColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DurationColumn, QHeaderView::ResizeToContents);

    lblOutcome_ = new QLabel;
    lblOutcome_->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome_->setWordWrap(true);
    lblOutcome_->setMinimumHeight(3 * lblOutcome_->fontMetrics().lineSpacing());
    lblOutcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblOutcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblOutcome_->setAccessibleName(QStringLiteral("Run outcome"));

    btnClose_ = new QPushButton(QStringLiteral("Close"));
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setAutoDefault(false);
    auto* closeRow = new QHBoxLayout;
    closeRow->addWidget(lblOutcome_, 1);
    closeRow->addWidget(btnClose_, 0, Qt::AlignBottom);

    // The layout is installed on the dialog, which takes ownership of every widget added below.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(lblEncoder_);
    layout->addLayout(actions);
    layout->addWidget(lblVerdict_);
    layout->addWidget(tblSteps_, 1);
    layout->addLayout(closeRow);
    resize(860, 620);

    // Return in a field never starts a run: only a deliberate Run does.
    for (QPushButton* button : {btnLoadPlan_, btnRun_, btnStop_, btnServiceReport_})
        button->setAutoDefault(false);
    connect(btnLoadPlan_, &QPushButton::clicked, this, &StationDialog::btnLoadPlanClick);
    connect(btnRun_, &QPushButton::clicked, this, &StationDialog::btnRunClick);
    connect(btnStop_, &QPushButton::clicked, this, &StationDialog::btnStopClick);
    connect(btnServiceReport_, &QPushButton::clicked, this, &StationDialog::btnServiceReportClick);
    // Close goes through reject, so during a run it asks for a stop instead of closing.
    connect(btnClose_, &QPushButton::clicked, this, &StationDialog::reject);
}

// ---- Plan ----------------------------------------------------------------------------------------------

std::string StationDialog::planFolder() const {
    // The loaded plan's folder, so that the next Load opens there; empty while no plan is loaded.
    return plan_ ? fromQt(QFileInfo(toQt(plan_->file)).absolutePath()) : std::string();
}

void StationDialog::btnLoadPlanClick() {
    Dialogs::FileDialog dialog{"Load test plan", "Test plan (*.toml)|*.toml|All files (*)|*", "", 1};
    dialog.folder = planFolder();
    if (const auto choice = dialogs_.openFile(dialog)) loadPlan(choice->path);
}

// A failed load leaves plan_ empty, dropping any plan loaded before, so Run stays disabled until a
// plan loads. clearRun comes after the assignment so that the progress bar's maximum follows the
// new plan.
void StationDialog::loadPlan(const std::string& path) {
    LoadedPlan loaded = LoadTestPlan(path);
    plan_ = std::move(loaded.plan);
    clearRun();
    if (plan_) {
        lblPlan_->setStyleSheet(QString());
        lblPlan_->setText(toQt(plan_->name + ", version " + plan_->version + "  (" + plan_->file + ")"));
    } else {
        lblPlan_->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
        lblPlan_->setText(toQt(loaded.error ? loaded.error->text() : path + ": the plan could not be read"));
    }
    // The accessible name carries the plan or the error, so screen readers read the same text as
    // the label.
    lblPlan_->setAccessibleName(QStringLiteral("Plan: ") + lblPlan_->text());
    updateButtons();
}

// ---- Encoder -------------------------------------------------------------------------------------------

void StationDialog::refreshEncoder() {
    // During a run the label and the buttons stay as the run set them; the run's own end calls
    // this again once running_ is false.
    if (running_) return;
    const std::string unavailable = host_.encoderUnavailable();
    lblEncoder_->setText(toQt(unavailable.empty() ? "Encoder: " + host_.encoderDescription() : unavailable));
    lblEncoder_->setStyleSheet(unavailable.empty() ? QString() : QStringLiteral("color: rgb(200, 0, 0);"));
    updateButtons();
}

void StationDialog::updateButtons() {
    // The host is asked afresh each time rather than trusting the label's last text.
    const bool connected = host_.encoderUnavailable().empty();
    btnRun_->setEnabled(!running_ && plan_.has_value() && connected);
    btnServiceReport_->setEnabled(!running_ && connected);
    btnStop_->setEnabled(running_);
    btnLoadPlan_->setEnabled(!running_);
    btnClose_->setEnabled(!running_);
    // The settings cannot be edited while a run is going.
    for (QLineEdit* edit : {edStation_, edOperator_, edDatabase_, edCertificateFolder_})
        edit->setReadOnly(running_);
}

// ---- Run -----------------------------------------------------------------------------------------------

void StationDialog::showVerdict(const QString& text, const QColor& face) {
    QPalette palette = lblVerdict_->palette();
    palette.setColor(QPalette::Window, face);
    // Text is white on every face, the verdict colours and the grey alike.
    palette.setColor(QPalette::WindowText, Qt::white);
    lblVerdict_->setPalette(palette);
    lblVerdict_->setText(text);
    lblVerdict_->setAccessibleDescription(text);
}

void StationDialog::clearRun() {
    tblSteps_->setRowCount(0);
    // Without a plan the maximum is 1 and the text is hidden, so the bar never shows "0 / 0
    // steps".
    pbSteps_->setMaximum(plan_ ? static_cast<int>(plan_->steps.size()) : 1);
    pbSteps_->setValue(0);
    pbSteps_->setTextVisible(plan_.has_value());
    // The empty verdict takes the dialog's own window colour, so it shows as blank.
    showVerdict(QString(), palette().color(QPalette::Window));
    showOutcome(QString(), false);
}

void StationDialog::showOutcome(const QString& text, bool problem) {
    lblOutcome_->setStyleSheet(problem ? QStringLiteral("color: rgb(200, 0, 0);") : QString());
    lblOutcome_->setText(text);
}

// The new row's index is the row count before the insert, for example 0 for the first step.
void StationDialog::addStepRow(const StepResult& step) {
    const int row = tblSteps_->rowCount();
    tblSteps_->insertRow(row);
    const auto cell = [&](Column column, const std::string& text) {
        auto* item = new QTableWidgetItem(toQt(text));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        tblSteps_->setItem(row, column, item);
        return item;
    };
    cell(StepColumn, step.name);
    QTableWidgetItem* verdict = cell(VerdictColumn, std::string(VerdictName(step.verdict)));
    verdict->setBackground(verdictFace(step.verdict));
    verdict->setForeground(Qt::white);
    QFont bold = verdict->font();
    bold.setBold(true);
    verdict->setFont(bold);
    verdict->setTextAlignment(Qt::AlignCenter);
    cell(ValuesColumn, StepValuesText(step));
    cell(MessageColumn, step.message);
    cell(DurationColumn, DurationText(step.durationMs))->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
    tblSteps_->resizeRowToContents(row);
    // Scrolls so that the newest step stays in view.
    tblSteps_->scrollToItem(verdict);
}

// A certificate folder that is not there or a local database that cannot be opened is said before
// the run, so that nothing is sent to the encoder for a run that could not be kept.
bool StationDialog::readyToKeepRun() {
    // An empty folder is allowed: it means no certificate is written.
    if (const QString folder = edCertificateFolder_->text().trimmed();
        !folder.isEmpty() && !QFileInfo(folder).isDir()) {
        showOutcome(QStringLiteral("The certificate folder ") + folder + QStringLiteral(" does not exist."), true);
        return false;
    }
    // Only a non-central URL is opened here as a check; a central database is first reached at
    // save time.
    if (const std::string url = fromQt(edDatabase_->text().trimmed()); !IsCentralUrl(url)) {
        if (const OpenedStore opened = OpenResultsStore(url); !opened.store) {
            showOutcome(toQt("The results database cannot be opened: " + opened.error), true);
            return false;
        }
    }
    return true;
}

void StationDialog::btnRunClick() {
    if (running_ || !plan_) return;
    // The encoder went away since the last refresh: the label and the buttons are brought up to
    // date instead of running.
    if (!host_.encoderUnavailable().empty()) return refreshEncoder();
    // Cleared before the checks, so that a failed check's message stays on screen.
    clearRun();
    if (!readyToKeepRun()) return;
    running_ = true;
    stopRequested_ = false;
    updateButtons();
    showVerdict(QStringLiteral("RUNNING"), toQColor(Waiting));
    lblVerdict_->repaint();

    // The host stops its own polling before the tools talk to the encoder, and resumes it
    // afterwards.
    host_.beginEncoderWork();
    Observer observer(*this);
    StationTools tools = host_.tools();
    RunRecord run = RunTestPlan(tools, *plan_, {fromQt(edStation_->text()), fromQt(edOperator_->text())},
                                observer);
    // An encoder the run changed is handed back as such, so that the host connects to it anew.
    host_.endEncoderWork(RunChangedEncoder(run));

    // finishRun runs while running_ is still true, so the buttons stay disabled until the
    // certificate is written and the record saved.
    finishRun(run);
    running_ = false;
    refreshEncoder();
}

// The verdict, the certificate when a folder is given, and the run's record where the URL says.
void StationDialog::finishRun(RunRecord& run) {
    // The face follows the same rule as the table: green only for Pass.
    showVerdict(toQt(VerdictBanner(run.verdict)), verdictFace(run.verdict));
    QStringList notes;
    bool problem = false;
    if (const QString folder = edCertificateFolder_->text().trimmed(); !folder.isEmpty()) {
        const std::string name = CertificateFileName(run);
        const std::string path = fromQt(QDir(folder).filePath(toQt(name)));
        std::string error;
        // The certificate's name is recorded only when the PDF was written, and the record saved
        // below carries it.
        if (WriteCertificatePdf(run, path, error)) run.certificate = name;
        if (run.certificate.empty()) {
            notes << toQt(error); // "Cannot write the certificate PATH: reason"
            problem = true;
        } else {
            notes << toQt("Certificate: " + path);
        }
    }
    const SavedRun saved = SaveRun(fromQt(edDatabase_->text().trimmed()), run);
    notes << toQt(SavedRunText(saved));
    problem = problem || !saved.stored;
    // One line per note, for example the certificate path and then the save result; the text is
    // red when either of them failed.
    showOutcome(notes.join(QLatin1Char('\n')), problem);
    host_.log("Station: " + plan_->name + " " + VerdictBanner(run.verdict) + ", run " + run.runId);
}

void StationDialog::btnStopClick() {
    stopRequested_ = true;
    // Stop is disabled once pressed; the run finishes the current step before it ends.
    btnStop_->setEnabled(false);
    showOutcome(QStringLiteral("Stopping after the current step …"), false);
}

// ---- Service report ------------------------------------------------------------------------------------

void StationDialog::btnServiceReportClick() {
    // The same guards as Run; if they fail, only the label and the buttons are refreshed.
    if (running_ || !host_.encoderUnavailable().empty()) return refreshEncoder();
    const auto choice = dialogs_.saveFile({"Save service report", "PDF document (*.pdf)|*.pdf", "", 1});
    // A cancelled save dialog sends nothing to the encoder.
    if (!choice) return;
    running_ = true;
    stopRequested_ = false;
    updateButtons();
    showOutcome(QStringLiteral("Gathering the service report …"), false);
    lblOutcome_->repaint();

    host_.beginEncoderWork();
    ReportObserver observer(*this);
    StationTools tools = host_.tools();
    const ServiceReport report =
        GatherServiceReport(tools, {fromQt(edStation_->text()), fromQt(edOperator_->text())}, observer);
    // Passes false for encoderChanged, so the host does not force a reconnect after the report.
    host_.endEncoderWork(false);

    std::string error;
    if (WriteServiceReportPdf(report, choice->path, error))
        showOutcome(toQt("Service report: " + choice->path), false);
    else
        showOutcome(toQt(error), true);
    running_ = false;
    refreshEncoder();
}

// ---- Closing -------------------------------------------------------------------------------------------

// Closing during a run asks for the stop instead: the run ends at its next step and is saved.
void StationDialog::reject() {
    // Escape and the Close button both land here.
    if (running_) return btnStopClick();
    QDialog::reject();
}

void StationDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        btnStopClick();
        // The dialog stays open until the run ends; it can be closed again afterwards.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
