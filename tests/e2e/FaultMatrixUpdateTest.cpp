// The fault matrix's update cells: the update check's download, with the window polling k415-sim
// on a pseudo-terminal in the test's own process, against a server on 127.0.0.1 that misbehaves,
// and with each fault of the simulator striking the poll while the check waits. Every cell: the
// poll keeps running while the check waits, the update labels report the failure, no address is
// opened, no register is written but the bank select, and the encoder is polled again within 2 s
// of the fault ending. These cells belong to the full matrix only (./run faults).
#include "tests/e2e/SerialFaults.h"
#include "tests/e2e/WindowOnSimulator.h"
#include "tests/support/LoopbackServers.h"
#include "update/SoftwareUpdateCheck.h"

#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

using namespace e2e;

// The window's check, allowed to run every time, probing and downloading from http on loopback;
// it opens nothing but records what it would open.
UpdateCheckSetup& checkEveryTimeOn(LoopbackHttpServer& http, WindowOnSimulator& w, std::vector<std::string>& opened) {
    SoftwareUpdateCheck& check = w.window->updateCheck();
    check.setUrlOpener([&opened](const QUrl& address) {
        opened.push_back(address.toString().toStdString());
        return true;
    });
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
    store.setValue(QStringLiteral("Quorel_for_K415-7C_UpdateAllowed"), 1); // check every time
    store.sync();
    UpdateCheckSetup& setup = check.setup();
    setup.endpoints.manifestUrl = http.url();
    setup.endpoints.probeHosts = {http.address()};
    return setup;
}

const std::vector<std::string> UpdateFailures = {"Update: Downloading version file failed!", "Update: Wrong file format.",
                                                 "Update: Wrong version format.",
                                                 "Update: Program name not found on the list.",
                                                 "Update: No access to the internet!"};

// How the server misbehaves; prepare points the check at it.
struct ServerFault {
    const char* name;
    std::function<void(LoopbackHttpServer&, UpdateCheckSetup&)> prepare;
};

const QByteArray NewerManifest =
    "Program;Version;Page\r\nQuorel_for_K415-7C;9.0.0.0;https://www.dravik.example/downloads/quorel\r\n";

const ServerFault ServerFaults[] = {
    // Reads the request and never answers.
    {"silent", [](LoopbackHttpServer& http, UpdateCheckSetup&) { http.behaviour = LoopbackHttpServer::Behaviour::Silent; }},
    // Promises the whole manifest and, late, closes the connection half-way through the download
    // address.
    {"halfbody",
     [](LoopbackHttpServer& http, UpdateCheckSetup&) {
         http.response.delayMs = 800;
         http.response.contentLength = false;
         http.response.extraHeaders = "Content-Length: " + QByteArray::number(NewerManifest.size()) + "\r\n";
         http.response.body = NewerManifest.left(NewerManifest.size() - 30);
     }},
    // Bytes that are no manifest at all, after a wait.
    {"garbage",
     [](LoopbackHttpServer& http, UpdateCheckSetup&) {
         http.response.delayMs = 600;
         QByteArray bytes;
         for (int i = 0; i < 3000; ++i)
             bytes += static_cast<char>((i * 37 + 11) % 256);
         http.response.body = bytes;
     }},
    // A manifest that never ends.
    {"endless", [](LoopbackHttpServer& http, UpdateCheckSetup&) { http.behaviour = LoopbackHttpServer::Behaviour::Endless; }},
    // The server's own failure, with a manifest-looking body.
    {"status500",
     [](LoopbackHttpServer& http, UpdateCheckSetup&) {
         http.response.status = 500;
         http.response.reason = "Internal Server Error";
         http.response.body = NewerManifest;
     }},
    // The server's queue of waiting connections is full: the connection is never established.
    {"neveraccepts",
     [](LoopbackHttpServer&, UpdateCheckSetup& setup) {
         static const StalledLoopbackPort stalled;
         setup.endpoints.manifestUrl = "http://" + stalled.address() + "/m.csv";
     }},
    // Nothing listens where the manifest is.
    {"refused",
     [](LoopbackHttpServer&, UpdateCheckSetup& setup) {
         setup.endpoints.manifestUrl = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/m.csv";
     }},
};

struct UpdateDownloadFaults : ::testing::TestWithParam<const ServerFault*> {};

TEST_P(UpdateDownloadFaults, PollRunsThroughTheWaitFailureIsReportedNothingOpened) {
    const ServerFault& fault = *GetParam();
    WindowApplication::instance->start();
    WindowOnSimulator w;
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;

    LoopbackHttpServer http;
    std::vector<std::string> opened;
    UpdateCheckSetup& setup = checkEveryTimeOn(http, w, opened);
    setup.timeouts = {1000, 1000, 1000};
    fault.prepare(http, setup);
    ASSERT_TRUE(setup.endpoints.loopbackOnly());

    const std::streamoff before = sizeOf(w.transcript);
    QElapsedTimer checking;
    checking.start();
    w.window->tmrStartupTimerTimer();
    const long waitedMs = checking.elapsed();
    const std::streamoff after = sizeOf(w.transcript);
    const auto recovery = w.pollsAgain(after, 6000);

    const std::vector<Exchange> during = exchanges(w.transcript, before);
    long positions = 0;
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < during.size(); ++i) {
        if (during[i].command == "4") ++positions;
        // Polling writes the bank select (register 64) at most.
        if (during[i].command.rfind("W", 0) == 0 && !bankSelect(during[i])) writes.push_back(during[i].command);
    }
    const std::string status = w.label("lblSoftwareUpdateStatus1");
    const bool reported = std::find(UpdateFailures.begin(), UpdateFailures.end(), status) != UpdateFailures.end();
    const std::vector<std::string> files = WindowApplication::instance->userFiles();
    const bool connected = w.window->fields().EncoderConnected;
    std::string said; // the check's lines of the log
    for (const QString& line : w.find<QPlainTextEdit>("Memo1")->toPlainText().split('\n'))
        if (line.startsWith(QStringLiteral("Update: Download file:")) || line.startsWith(QStringLiteral("Update: Check internet:")))
            said += fromQt(line) + " ";

    std::printf("| update_download | %s | waited %ld ms, %ld position reads | %s | %s | %s |\n", fault.name, waitedMs,
                positions, recovery ? (std::to_string(*recovery) + " ms").c_str() : "none in 6 s", status.c_str(),
                opened.empty() ? "nothing opened" : "OPENED");
    std::printf("    %s\n", said.c_str());

    EXPECT_TRUE(connected);
    EXPECT_TRUE(reported) << status;
    EXPECT_TRUE(opened.empty()) << opened.front();
    // After a failure the check may ask whether to try again next time; it never offers a download.
    for (const ScriptedDialogs::Shown& shown : w.dialogs.shown)
        EXPECT_EQ(shown.text.find("New Quorel app version"), std::string::npos) << shown.text;
    // A wait of a time-out's length is polled through: a tick is about 50 ms.
    if (waitedMs >= 500) {
        EXPECT_GE(positions, waitedMs / 250) << "the poll stopped while the check waited";
    }
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the check";
    EXPECT_LE(*recovery, 2000);
    EXPECT_TRUE(writes.empty()) << writes.front();
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

INSTANTIATE_TEST_SUITE_P(WindowCells, UpdateDownloadFaults, ::testing::ValuesIn(pointersTo(ServerFaults)),
                         [](const ::testing::TestParamInfo<const ServerFault*>& info) { return std::string(info.param->name); });

// ---- the simulator's faults while the check waits ------------------------------------------------

// A server that never answers keeps the check waiting 3 s. The fault strikes the poll's first frame
// after the check starts and, unless it is of one command, lasts until it is cleared 1.5 s later.
struct UpdateWaitFaults : ::testing::TestWithParam<const SerialFault*> {};

TEST_P(UpdateWaitFaults, PollRecoversWhileTheCheckStillWaits) {
    const SerialFault& fault = *GetParam();
    WindowApplication::instance->start();
    WindowOnSimulator w;
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;

    LoopbackHttpServer http;
    http.behaviour = LoopbackHttpServer::Behaviour::Silent;
    std::vector<std::string> opened;
    UpdateCheckSetup& setup = checkEveryTimeOn(http, w, opened);
    setup.timeouts = {3000, 3000, 3000};
    ASSERT_TRUE(setup.endpoints.loopbackOnly());

    ASSERT_TRUE(w.control(std::string("fault ") + fault.form + "@4" + (fault.once ? "*1" : "")));
    const std::streamoff before = sizeOf(w.transcript);
    // While the check waits: the fault ends at 1.5 s, then the transcript is watched for the poll.
    QElapsedTimer checking;
    checking.start();
    std::streamoff faultEnd = -1;
    long endedAt = -1;
    std::optional<long> recovery;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (faultEnd < 0 && checking.elapsed() >= 1500) {
            w.simulator.writeLine("clear");
            if (fault.vanishes) w.simulator.writeLine("plug");
            faultEnd = sizeOf(w.transcript);
            endedAt = checking.elapsed();
        } else if (faultEnd >= 0 && !recovery && polledTwice(exchanges(w.transcript, faultEnd))) {
            recovery = checking.elapsed() - endedAt;
        }
    });
    watch.start(20);
    w.window->tmrStartupTimerTimer();
    const long waitedMs = checking.elapsed();
    const bool recoveredWhileWaiting = recovery.has_value();
    while (!recovery && checking.elapsed() < waitedMs + 6000)
        w.pump.processEventsFor(20);
    watch.stop();

    std::vector<std::string> writes;
    for (const Exchange& e : exchanges(w.transcript, before))
        if (e.command.rfind("W", 0) == 0 && !bankSelect(e)) writes.push_back(e.command);
    const std::string status = w.label("lblSoftwareUpdateStatus1");
    const bool reported = std::find(UpdateFailures.begin(), UpdateFailures.end(), status) != UpdateFailures.end();
    const std::vector<std::string> files = WindowApplication::instance->userFiles();

    std::printf("| update_wait | %s | waited %ld ms | %s%s | %s |\n", fault.name, waitedMs, msText(recovery).c_str(),
                recoveredWhileWaiting ? ", while the check waited" : "", status.c_str());

    ASSERT_GE(endedAt, 0) << "the check returned before the fault ended";
    EXPECT_TRUE(reported) << status;
    EXPECT_TRUE(opened.empty()) << opened.front();
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the fault ended\n" << w.log();
    EXPECT_LE(*recovery, recoveryLimitMs(fault));
    EXPECT_TRUE(w.window->fields().EncoderConnected);
    EXPECT_TRUE(writes.empty()) << writes.front();
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

INSTANTIATE_TEST_SUITE_P(WindowCells, UpdateWaitFaults, ::testing::ValuesIn(pointersTo(SerialFaults)),
                         [](const ::testing::TestParamInfo<const SerialFault*>& info) { return std::string(info.param->name); });

} // namespace
