/*
 * Exercises the Station dialog end to end. The dialog is opened from the System Config page, a
 * TOML plan is loaded through a queued file-dialog answer, and Run is clicked. Results are checked
 * in the step table, the verdict label, the certificate folder, and the results database or spool.
 * The fixture keeps a temporary directory for plans, certificates and SQLite files, and looks up
 * dialog widgets by object name. Tests cover passing, failing, stopped and unreadable plans,
 * storage errors, the service report and keyboard reach.
 */
#include "results/ResultsStore.h"
#include "tests/window/ConnectFixture.h"
#include "ui/StationDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The window with a simulated encoder connected, and the Station dialog opened from the System Config
// page with "Station…", as the technician does.
struct StationDialogTest : ConnectFixture {
    // QTemporaryDir removes its directory when it is destroyed, so every test's plans,
    // certificates and databases start in an empty folder.
    QTemporaryDir temporary;
    // Members are initialised in declaration order, so temporary must stay declared above this
    // line for its path to exist when folder is built.
    std::filesystem::path folder{temporary.path().toStdString()};
    // Null until openStation has run, so in() and the helpers built on it need openStation first.
    StationDialog* dialog = nullptr;

    void openStation() {
        // The form is shown because the button and the dialog are checked for visibility.
        form->show();
        if (activePage() != "TabSystemConfig") selectPage("TabSystemConfig");
        QPushButton* button = find<QPushButton>("btnStation");
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // findChild returns the StationDialog under the form. The asserts require it to be visible
        // and modal after the click.
        dialog = form->findChild<StationDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        ASSERT_TRUE(dialog->isModal());
    }
    // When the name is missing, this records a failure naming the widget and returns null.
    template <typename T = QWidget> T* in(const char* name) const {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    std::string label(const char* name) const { return fromQt(in<QLabel>(name)->text()); }
    void click(const char* name) { QTest::mouseClick(in<QPushButton>(name), Qt::LeftButton); }

    // Writes in binary mode so the parser sees the text exactly as given. The temporary stream is
    // closed at the end of the statement, before the path is returned.
    std::string writePlan(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // "Load plan…" with the file dialog answered.
    void loadPlan(const std::string& path) {
        // The answer is queued before the click, so the file dialog opened by the button takes it
        // instead of waiting for input.
        dialogs.fileAnswers.push_back(Dialogs::FileChoice{path, 1});
        click("btnLoadPlan");
    }

    QTableWidget* table() const { return in<QTableWidget>("tblSteps"); }
    // Dereferences the item, so the row must exist. The tests assert rowCount before reading
    // cells.
    std::string cell(int row, int column) const { return fromQt(table()->item(row, column)->text()); }
    // Returns the cell background as QColor::name gives it ("#rrggbb"), to be compared with Green
    // or Red.
    std::string cellFace(int row, int column) const {
        return fromQt(table()->item(row, column)->background().color().name());
    }
    // The verdict's colour is read from the label palette's Window role, not from a style sheet.
    std::string verdictFace() const {
        return fromQt(in<QLabel>("lblVerdict")->palette().color(QPalette::Window).name());
    }

    // With QUOREL_SCREENSHOTS=DIR the dialog is saved as a picture, to be looked at.
    void screenshot(const char* file, QWidget* shown = nullptr) const {
        // Without the variable nothing is written. When shown is null the dialog itself is
        // grabbed.
        if (const char* dir = std::getenv("QUOREL_SCREENSHOTS"))
            (shown != nullptr ? shown : dialog)->grab().save(QString::fromUtf8(dir) + "/" + file);
    }
};

// Three steps that all pass on the simulated Vorkan-4. The signal minimum of 0 accepts any level.
constexpr const char* GoodPlan = R"(name = "Vorkan-4 end of line"
version = 3
[[step]]
kind = "identify"
types = ["Vorkan-4"]
[[step]]
kind = "datasheet"
[[step]]
kind = "signal"
level = { min = 0 }
)";

// The signal step asks for more than any encoder gives.
constexpr const char* OutOfLimitPlan = R"(name = "Vorkan-4 strict"
version = "1"
[[step]]
kind = "identify"
types = ["Vorkan-4"]
[[step]]
kind = "signal"
level = { min = 1e12 }
[[step]]
kind = "datasheet"
)";

// Lower-case hex, matching what QColor::name returns through cellFace and verdictFace.
constexpr const char* Green = "#009600";
constexpr const char* Red = "#dc0000";

TEST_F(StationDialogTest, OpensFromSystemConfigWithTheStationAndOperatorOfThisMachine) {
    // USER is saved before being replaced. Restore puts it back in its destructor, so it is
    // restored even when an ASSERT leaves the test early.
    const QByteArray user = qgetenv("USER");
    qputenv("USER", "tehnik");
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("USER", value); }
    } restore{user};
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    screenshot("system-config.png", form.get());
    // The station defaults to the machine's host name and the operator to USER, here set to
    // tehnik.
    EXPECT_EQ(fromQt(in<QLineEdit>("edStation")->text()), fromQt(QSysInfo::machineHostName()));
    EXPECT_EQ(fromQt(in<QLineEdit>("edOperator")->text()), "tehnik");
    EXPECT_THAT(label("lblEncoder"), HasSubstr("Vorkan-4"));
    EXPECT_FALSE(in("btnRun")->isEnabled()) << "no plan yet";
    EXPECT_TRUE(in("btnServiceReport")->isEnabled());

    // What the technician typed stays for the next time the dialog opens.
    in<QLineEdit>("edOperator")->setText(QStringLiteral("Mojca"));
    click("btnClose");
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_NO_FATAL_FAILURE(openStation());
    EXPECT_EQ(fromQt(in<QLineEdit>("edOperator")->text()), "Mojca");
    screenshot("station-open.png");
}

TEST_F(StationDialogTest, WithoutAnEncoderNothingRunsAndTheDialogSaysWhy) {
    // The interface is plugged in with "none", so the search finds no encoder.
    plugInterface("/dev/ttyACM0", "none");
    search();
    ASSERT_NO_FATAL_FAILURE(openStation());
    // The plan still loads and is named; only Run and the service report stay disabled.
    loadPlan(writePlan("good.toml", GoodPlan));
    EXPECT_THAT(label("lblPlan"), HasSubstr("Vorkan-4 end of line"));
    EXPECT_THAT(label("lblEncoder"), StartsWith("No encoder connected"));
    EXPECT_FALSE(in("btnRun")->isEnabled());
    EXPECT_FALSE(in("btnServiceReport")->isEnabled());
}

TEST_F(StationDialogTest, APlanThatCannotBeReadShowsWhereAndCannotRun) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    loadPlan(writePlan("good.toml", GoodPlan));
    EXPECT_TRUE(in("btnRun")->isEnabled());

    // The fifth line of this plan holds sprad. The label must start with the plan's path followed
    // by :5:, name sprad, and turn red.
    const std::string bad = writePlan("bad.toml", "name = \"x\"\nversion = 1\n[[step]]\nkind = \"noise\"\nsprad = { max = 4 }\n");
    loadPlan(bad);
    EXPECT_THAT(label("lblPlan"), StartsWith(bad + ":5:"));
    EXPECT_THAT(label("lblPlan"), HasSubstr("sprad"));
    EXPECT_THAT(fromQt(in<QLabel>("lblPlan")->styleSheet()), HasSubstr("color: rgb(200, 0, 0)"));
    EXPECT_FALSE(in("btnRun")->isEnabled()) << "the good plan loaded before is gone";
    screenshot("station-bad-plan.png");
}

TEST_F(StationDialogTest, AGoodEncoderPassesInGreenWithItsCertificateAndRecord) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    // The folder name has non-ASCII letters and is built from a UTF-8 literal. It checks that the
    // path survives the conversion to Qt and back.
    const std::filesystem::path certificates = folder / std::filesystem::path(u8"Meritve čšž");
    std::filesystem::create_directories(certificates);
    // The database is given as a URL: the sqlite: prefix followed by a file path.
    const std::string database = "sqlite:" + (folder / "results.sqlite").string();
    in<QLineEdit>("edCertificateFolder")->setText(toQt(certificates.string()));
    in<QLineEdit>("edDatabase")->setText(toQt(database));
    loadPlan(writePlan("good.toml", GoodPlan));
    EXPECT_THAT(label("lblPlan"), HasSubstr("Vorkan-4 end of line, version 3"));

    click("btnRun");

    // The outcome label is printed on failure, since it says why a run ended early.
    ASSERT_EQ(table()->rowCount(), 3) << label("lblOutcome");
    // Columns as used here: 0 is the step kind, 1 the result, 2 the value with its limit, and 3 is
    // printed when a row fails.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, 1), "pass") << cell(row, 0) << ": " << cell(row, 3);
        EXPECT_EQ(cellFace(row, 1), Green) << cell(row, 0);
    }
    EXPECT_EQ(cell(0, 0), "identify");
    EXPECT_THAT(cell(2, 2), HasSubstr("(≥ 0)"));
    EXPECT_EQ(label("lblVerdict"), "PASS");
    EXPECT_EQ(verdictFace(), Green);
    EXPECT_EQ(in<QLabel>("lblVerdict")->font().pixelSize(), 48);
    EXPECT_TRUE(in<QLabel>("lblVerdict")->font().bold());
    EXPECT_EQ(in<QProgressBar>("pbSteps")->value(), 3);
    EXPECT_EQ(in<QProgressBar>("pbSteps")->maximum(), 3);
    // Polling must go on after the run. The timer is stopped here, after that check.
    EXPECT_TRUE(timer("LoopTimer")->isActive()) << "polling goes on after the run";
    timer("LoopTimer")->stop();

    // The certificate in the folder with a non-ASCII name, and the run in the database the URL names.
    std::vector<std::filesystem::path> written;
    // Exactly one file must appear in the folder: a PDF whose name is carried by both the outcome
    // label and the database record.
    for (const auto& entry : std::filesystem::directory_iterator(certificates))
        written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".pdf");
    EXPECT_THAT(label("lblOutcome"), HasSubstr(written[0].filename().string()));
    EXPECT_THAT(label("lblOutcome"), HasSubstr("Run saved in"));

    // The run is read back through OpenResultsStore with a default-constructed query. It must
    // return exactly the single run, stored with the plan name, verdict, host name, certificate
    // and three steps.
    OpenedStore opened = OpenResultsStore(database);
    ASSERT_TRUE(opened.store) << opened.error;
    std::string error;
    const std::vector<RunRecord> runs = opened.store->query({}, error);
    ASSERT_EQ(runs.size(), 1u) << error;
    EXPECT_EQ(runs[0].planName, "Vorkan-4 end of line");
    EXPECT_EQ(runs[0].verdict, Verdict::Pass);
    EXPECT_EQ(runs[0].station, fromQt(QSysInfo::machineHostName()));
    EXPECT_EQ(runs[0].certificate, written[0].filename().string());
    EXPECT_EQ(runs[0].steps.size(), 3u);
    screenshot("station-pass.png");
}

TEST_F(StationDialogTest, AnEncoderOutOfLimitsFailsInRedAtItsStep) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    in<QLineEdit>("edDatabase")->setText(toQt("sqlite:" + (folder / "results.sqlite").string()));
    loadPlan(writePlan("strict.toml", OutOfLimitPlan));

    click("btnRun");

    ASSERT_EQ(table()->rowCount(), 2) << "the failed check ends the plan";
    EXPECT_EQ(cell(0, 1), "pass");
    EXPECT_EQ(cellFace(0, 1), Green);
    EXPECT_EQ(cell(1, 0), "signal");
    EXPECT_EQ(cell(1, 1), "fail");
    EXPECT_EQ(cellFace(1, 1), Red);
    // The second step fails against its limit of 1e12, which the cell shows as 1e+12. No third row
    // follows.
    EXPECT_THAT(cell(1, 2), HasSubstr("(≥ 1e+12)"));
    EXPECT_EQ(label("lblVerdict"), "FAIL");
    EXPECT_EQ(verdictFace(), Red);
    EXPECT_EQ(in<QProgressBar>("pbSteps")->value(), 2);
    // A failed run leaves Run enabled for the next encoder.
    EXPECT_TRUE(in("btnRun")->isEnabled()) << "the next encoder may run";
    screenshot("station-fail.png");
}

// Nothing is lost when the line's database is out of reach: the dialog says where the run went.
TEST_F(StationDialogTest, ARunTheCentralDatabaseDidNotTakeIsKeptInTheSpool) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    // The test expects nothing to listen at this loopback address and port, so the central
    // database cannot take the run.
    in<QLineEdit>("edDatabase")->setText(QStringLiteral("postgresql://127.0.0.1:1/quorel"));
    loadPlan(writePlan("good.toml", GoodPlan));

    click("btnRun");

    EXPECT_EQ(label("lblVerdict"), "PASS");
    EXPECT_THAT(label("lblOutcome"), StartsWith("The database did not take the run ("));
    // The outcome names SpoolPath. Opening the spool there must find exactly the one run.
    EXPECT_THAT(label("lblOutcome"), HasSubstr(SpoolPath()));
    EXPECT_THAT(fromQt(in<QLabel>("lblOutcome")->styleSheet()), HasSubstr("color: rgb(200, 0, 0)"));
    OpenedStore spool = OpenResultsStore(SpoolPath());
    ASSERT_TRUE(spool.store) << spool.error;
    std::string error;
    EXPECT_EQ(spool.store->query({}, error).size(), 1u) << error;
}

// What the run could not be kept in is said before anything is sent to the encoder.
TEST_F(StationDialogTest, ARunThatCouldNotBeKeptDoesNotStart) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    loadPlan(writePlan("good.toml", GoodPlan));
    // A directory is given as the SQLite path, so opening the database fails.
    std::filesystem::create_directories(folder / "a folder");
    // First case: a missing certificate folder and no database. Second case: no certificate folder
    // and a database that cannot be opened.
    const struct {
        std::string certificates;
        std::string database;
        std::string said;
    } cases[] = {
        {(folder / "missing").string(), "", "The certificate folder " + (folder / "missing").string() + " does not exist."},
        {"", "sqlite:" + (folder / "a folder").string(), "The results database cannot be opened: "},
    };
    for (const auto& c : cases) {
        in<QLineEdit>("edCertificateFolder")->setText(toQt(c.certificates));
        in<QLineEdit>("edDatabase")->setText(toQt(c.database));
        // Logging is switched on and emptied for each case, so anything Run sent to the encoder
        // would show.
        session.link.LogComms = true;
        session.link.CommsLog.clear();
        click("btnRun");
        EXPECT_EQ(session.link.CommsLog, "") << "nothing is sent to the encoder";
        EXPECT_THAT(label("lblOutcome"), StartsWith(c.said));
        // A run refused before it starts leaves no table rows, an empty verdict, and Run still
        // enabled.
        EXPECT_EQ(table()->rowCount(), 0);
        EXPECT_EQ(label("lblVerdict"), "");
        EXPECT_TRUE(in("btnRun")->isEnabled());
    }
}

TEST_F(StationDialogTest, TheServiceReportGoesWhereTheSaveDialogSays) {
    connectEncoder("cirvex-bbm4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    const std::filesystem::path reports = folder / std::filesystem::path(u8"Meritve čšž");
    std::filesystem::create_directories(reports);
    const std::filesystem::path report = reports / "service.pdf";
    // The queued answer tells the save dialog where to write. texts("save") then counts the save
    // dialogs shown, which must be one.
    dialogs.fileAnswers.push_back(Dialogs::FileChoice{report.string(), 1});

    click("btnServiceReport");

    ASSERT_EQ(dialogs.texts("save").size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(report)) << label("lblOutcome");
    // The first five bytes of the file must be the PDF signature.
    std::ifstream in(report, std::ios::binary);
    std::string start(5, '\0');
    in.read(start.data(), 5);
    EXPECT_EQ(start, "%PDF-");
    EXPECT_EQ(label("lblOutcome"), "Service report: " + report.string());
    EXPECT_TRUE(timer("LoopTimer")->isActive()) << "polling goes on after the report";
    // Unlike the power-cycle run, the report leaves the encoder connected.
    EXPECT_TRUE(form->fields().EncoderConnected);
}

// Power cycles wait on the encoder: the technician's "Stop" is taken in such a wait.
constexpr const char* PowerCyclePlan = R"(name = "Vorkan-4 power"
version = "2"
[[step]]
kind = "identify"
[[step]]
kind = "power-cycle"
cycles = 5
[[step]]
kind = "datasheet"
)";

TEST_F(StationDialogTest, StopEndsTheRunWithAnErrorAndTheCycledEncoderIsConnectedAnew) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    in<QLineEdit>("edDatabase")->setText(toQt("sqlite:" + (folder / "results.sqlite").string()));
    loadPlan(writePlan("power.toml", PowerCyclePlan));
    // What the window does while the run waits on the encoder: no poll tick, and the technician's
    // "Stop" is taken.
    bool pollingDuringRun = true;
    // Both calls are queued and run in posting order once the event loop turns, which happens
    // inside the run's wait on the encoder. The lambda records whether polling was active, then
    // Stop is clicked.
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            pollingDuringRun = timer("LoopTimer")->isActive();
            screenshot("station-running.png");
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(in<QPushButton>("btnStop"), &QPushButton::click, Qt::QueuedConnection);
    // Started so that the run is seen to stop the timer while it waits and to have it running
    // again afterwards.
    timer("LoopTimer")->start();

    click("btnRun");

    EXPECT_FALSE(pollingDuringRun);
    ASSERT_EQ(table()->rowCount(), 2) << label("lblOutcome");
    EXPECT_EQ(cell(1, 0), "power-cycle");
    EXPECT_EQ(cell(1, 1), "error");
    EXPECT_EQ(cellFace(1, 1), Red);
    EXPECT_EQ(label("lblVerdict"), "ERROR");
    EXPECT_EQ(verdictFace(), Red);
    EXPECT_THAT(label("lblOutcome"), HasSubstr("Run saved in"));

    // The power cycles changed the encoder under the window: the next tick connects it anew.
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_TRUE(timer("LoopTimer")->isActive());
    pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected) << log();
}

TEST_F(StationDialogTest, EveryControlIsReachedByTabAndNamed) {
    connectEncoder("vorkan-4");
    ASSERT_NO_FATAL_FAILURE(openStation());
    std::vector<std::string> reached;
    QWidget* start = in("edStation");
    QWidget* widget = start;
    // Walks the focus chain from edStation and collects the visible widgets that take tab focus.
    // The cap of 40 ends the loop if the chain never returns to its start.
    do {
        if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus)) reached.push_back(fromQt(widget->objectName()));
        widget = widget->nextInFocusChain();
    } while (widget != start && reached.size() < 40);
    EXPECT_EQ(reached, (std::vector<std::string>{"edStation", "edOperator", "btnLoadPlan", "edDatabase",
                                                  "edCertificateFolder", "btnRun", "btnStop", "btnServiceReport",
                                                  "tblSteps", "btnClose"}));
    // Each field needs a label whose buddy is the field and whose text holds '&' for a mnemonic.
    // The last such label found decides the result.
    for (const char* field : {"edStation", "edOperator", "edDatabase", "edCertificateFolder"}) {
        bool hasBuddy = false;
        for (QLabel* caption : dialog->findChildren<QLabel*>())
            if (caption->buddy() == in(field)) hasBuddy = caption->text().contains(QLatin1Char('&'));
        EXPECT_TRUE(hasBuddy) << field << " has a caption with a mnemonic";
    }
    // The display-only controls must still carry accessible names.
    for (const char* shown : {"tblSteps", "pbSteps", "lblVerdict"})
        EXPECT_FALSE(in(shown)->accessibleName().isEmpty()) << shown;
}

} // namespace
