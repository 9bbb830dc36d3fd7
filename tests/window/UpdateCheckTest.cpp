#include "tests/support/LoopbackServers.h"
#include "tests/window/ConnectFixture.h"
#include "update/SoftwareUpdateCheck.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

const char* const ValueName = "Quorel_for_K415-7C_UpdateAllowed";

// Stands in for the browser: the desktop hands it every http and https address it is asked to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserStandIn() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    std::vector<std::string> opened;

public slots:
    void open(const QUrl& address) { opened.push_back(address.toString().toStdString()); }
};

// The window with its update check pointed at a server of the test on 127.0.0.1. The preference
// lives in the test program's own folder (see WindowTestMain.cpp).
struct UpdateWindow : ConnectFixture {
    LoopbackHttpServer http;
    BrowserStandIn browser;

    void SetUp() override {
        ConnectFixture::SetUp();
        store().clear();
        pointAtServer();
    }
    void TearDown() override { store().clear(); }

    static QSettings& store() {
        static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
        settings.sync();
        return settings;
    }
    void pointAtServer() {
        SoftwareUpdateCheck::Setup& setup = form->updateCheck().setup();
        setup.endpoints.manifestUrl = http.url();
        setup.endpoints.probeHosts = {http.address()};
        setup.timeouts = {1000, 1000, 1000};
    }
    std::string updateLabels() const {
        const std::string first = text("lblSoftwareUpdateStatus1");
        EXPECT_EQ(text("lblSoftwareUpdateStatus2"), first);
        return first;
    }
    // Memo1's lines.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string all = log();
        for (std::size_t start = 0;;) {
            const std::size_t end = all.find('\n', start);
            lines.push_back(all.substr(start, end - start));
            if (end == std::string::npos) return lines;
            start = end + 1;
        }
    }
};

// Every check of this test program stays on this computer.
TEST_F(UpdateWindow, EndpointsOfTheWindowAreOnLoopback) {
    openWindow();
    EXPECT_TRUE(form->updateCheck().endpoints().loopbackOnly());
    EXPECT_FALSE(UpdateEndpoints::builtIn().loopbackOnly());
}

// The start-up timer runs once, six seconds after creation, as the window's program; the statuses
// reach both labels and the log, an empty one clearing the labels and leaving an empty line.
TEST_F(UpdateWindow, StartupTimerChecksOnce) {
    QTimer* startup = timer("tmrStartupTimer");
    EXPECT_TRUE(startup->isActive());
    EXPECT_EQ(startup->interval(), 6000);
    EXPECT_EQ(updateLabels(), "(SW update status)");

    dialogs.taskAnswers = {103};
    form->tmrStartupTimerTimer();
    EXPECT_FALSE(startup->isActive());
    EXPECT_EQ(form->updateCheck().ProgramName(), "Quorel_for_K415-7C");
    EXPECT_THAT(dialogs.texts("task"), ElementsAre("Check for a new Quorel software version?"));
    EXPECT_EQ(store().value(ValueName).toInt(), 0);
    EXPECT_THAT(logLines(), ElementsAre("Update: Reading perferences...", "Update: perferences not defined",
                                        "", "Update check skipped."));
    EXPECT_EQ(updateLabels(), "Update check skipped.");
}

// "Enable update checking" forgets the stored answer and asks again at once, also before the
// start-up timer has fired: the preference is the window program's from the start.
TEST_F(UpdateWindow, EnableUpdateCheckingAsksAgain) {
    store().setValue(ValueName, 0);
    store().sync();
    dialogs.taskAnswers = {102};
    QTest::mouseClick(find<QPushButton>("btnEnableUpdateCheck"), Qt::LeftButton);
    EXPECT_THAT(dialogs.texts("task"), ElementsAre("Check for a new Quorel software version?"));
    EXPECT_EQ(logLines().front(), "Update: Setting perferences.");
    EXPECT_EQ(store().value(ValueName).toInt(), QDate::currentDate().toString("yyyyMMdd").toInt() + 7);
    EXPECT_FALSE(store().contains("Quorel_UpdateAllowed"));
    EXPECT_EQ(updateLabels(), "Update check skipped.");
    EXPECT_TRUE(timer("tmrStartupTimer")->isActive()) << "the start-up check still comes";
}

// While the version file is on its way the poll cycle keeps reading positions; the newer version is
// offered, its page goes to the desktop's browser and the labels show the result.
TEST_F(UpdateWindow, PollCycleRunsWhileTheCheckWaits) {
    connectEncoder("vorkan-4");
    pointAtServer();
    check("cbLogComms");
    store().setValue(ValueName, 1);
    store().sync();
    http.response.delayMs = 400;
    http.response.body =
        "Program;Version;Page\r\nQuorel_for_K415-7C;9.0.0.0;https://www.dravik.example/dl\r\n";
    dialogs.taskAnswers = {100};

    find<QPlainTextEdit>("Memo1")->clear();
    timer("LoopTimer")->start();
    form->tmrStartupTimerTimer();
    timer("LoopTimer")->stop();

    const std::vector<std::string> lines = logLines();
    const auto downloading = std::find(lines.begin(), lines.end(), "Update: Downloading version file...");
    const auto analyzing = std::find(lines.begin(), lines.end(), "Update: Analyzing version file...");
    ASSERT_NE(downloading, lines.end()) << log();
    ASSERT_NE(analyzing, lines.end()) << log();
    const auto framesWhileWaiting = std::count_if(
        downloading, analyzing, [](const std::string& line) { return line.starts_with("TX:4"); });
    EXPECT_GE(framesWhileWaiting, 3) << log();
    EXPECT_THAT(dialogs.texts("task"), ElementsAre("New Quorel app version is available."));
    EXPECT_EQ(dialogs.tasks.back().text,
              "Current: 0.1.0.0; Published: 9.0.0.0\r\nDo you want to download it?");
    EXPECT_THAT(browser.opened, ElementsAre("https://www.dravik.example/dl"));
    EXPECT_EQ(updateLabels(), "Update: Newer software is available");
    EXPECT_TRUE(form->fields().EncoderConnected);
}

// What a server says is shown as text, never as markup.
TEST_F(UpdateWindow, StatusesAreShownAsPlainText) {
    store().setValue(ValueName, 1);
    store().sync();
    http.response.status = 404;
    http.response.reason = "<b>Not</b> Found";
    form->tmrStartupTimerTimer();
    EXPECT_EQ(updateLabels(), "Update: Downloading version file failed!");
    EXPECT_EQ(find<QLabel>("lblSoftwareUpdateStatus1")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("lblSoftwareUpdateStatus2")->textFormat(), Qt::PlainText);
    EXPECT_THAT(logLines(), ::testing::Contains("Update: Download file: Error 404: <b>Not</b> Found"));
}

} // namespace

#include "UpdateCheckTest.moc"
