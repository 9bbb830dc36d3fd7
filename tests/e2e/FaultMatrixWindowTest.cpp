// The fault matrix's window cells: the real window in this process, with the system's serial port,
// steady clock and Qt event loop, polling k415-sim on a pseudo-terminal while one of its own
// activities meets a fault. These cells belong to the full matrix only (./run faults).
//
// The update check's download against a server on 127.0.0.1 that misbehaves: the poll keeps
// running while the check waits, the update labels report the failure, no address is opened, no
// register is written but the bank select, and the encoder is polled again within 2 s.
#include "link/PosixSerialPort.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/SilentDialogs.h"
#include "tests/support/LoopbackServers.h"
#include "ui/MainForm.h"
#include "ui/PageControl.h"
#include "ui/QtEventPump.h"
#include "ui/QtText.h"
#include "update/SoftwareUpdateCheck.h"
#include "util/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <regex>

namespace {

using namespace e2e;

// The process's one QApplication, made by the first window cell in a folder of its own (the user's
// folders and the stored preferences live there) and ended with the test program.
class WindowApplication final : public ::testing::Environment {
public:
    static WindowApplication* instance;
    fs::path folder = fs::temp_directory_path() / ("quorel-window-application-" + std::to_string(getpid()));

    void start() {
        if (app_) return;
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("QUOREL_MANIFEST_URL", "http://127.0.0.1:9/m.csv", 1);
        setenv("QUOREL_PROBE_HOSTS", "127.0.0.1:9", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

private:
    int argc_ = 1;
    char name_[16] = "test_faults";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
WindowApplication* WindowApplication::instance =
    static_cast<WindowApplication*>(::testing::AddGlobalTestEnvironment(new WindowApplication));

// Files in the user's folders: the window's activities here write none.
std::vector<std::string> userFiles(const fs::path& home) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

// The cells' parameters: pointers to the rows of a table of faults.
template <typename Row, std::size_t N> std::vector<const Row*> pointersTo(const Row (&rows)[N]) {
    std::vector<const Row*> all;
    for (const Row& row : rows)
        all.push_back(&row);
    return all;
}

// Register writes (bank selects apart) that followed the first write starting with faulted, from
// byte offset before of the transcript on; reached tells whether the faulted write was sent at all.
struct WritesAfterFault {
    bool reached = false;
    std::vector<std::string> writes;
};
WritesAfterFault writesAfterFault(const fs::path& transcript, std::streamoff before, const std::string& faulted) {
    WritesAfterFault result;
    for (const Exchange& e : exchanges(transcript, before)) {
        const bool bankSelect = e.command.rfind("Ws", 0) == 0 && e.command.ends_with(":064");
        if (result.reached && e.command.rfind("W", 0) == 0 && !bankSelect) result.writes.push_back(e.command);
        result.reached = result.reached || e.command.rfind(faulted, 0) == 0;
    }
    return result;
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool polledTwice(const std::vector<Exchange>& all) {
    int good = 0;
    for (const Exchange& e : all) {
        good = goodFrame(e) ? good + 1 : (e.command == "4" ? 0 : good);
        if (good >= 2) return true;
    }
    return false;
}

// The window on the simulator's pty, connected and polling.
struct WindowOnSimulator {
    WorkFolder folder{"window-faults"};
    fs::path transcript = folder.path / "transcript.txt";
    Child simulator{K415_SIM_PROGRAM,
                    {"--encoder", "vorkan-4", "--rpm", "30", "--transcript", transcript.string()},
                    {}};
    std::string pty = simulator.firstLine(5s);
    SteadyClock clock;
    QtEventPump pump;
    PosixSerialPortOpener opener;
    OnePortMap ports{pty};
    SilentDialogs dialogs;
    Session session{clock};
    std::unique_ptr<TMainForm> window;

    bool connect() {
        if (!pty.starts_with("/dev/")) return false;
        window = std::make_unique<TMainForm>(session, TMainForm::Services{clock, pump, opener, ports, dialogs, "0.0.0.0"});
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (!window->fields().EncoderConnected && waited.elapsed() < 15000)
            pump.processEventsFor(20);
        return window->fields().EncoderConnected;
    }

    // Milliseconds until two whole frames follow each other in the transcript after from, the
    // window's event loop running meanwhile; nothing when none came within the limit.
    std::optional<long> pollsAgain(std::streamoff from, long limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            if (polledTwice(exchanges(transcript, from))) return waited.elapsed();
            pump.processEventsFor(20);
        }
        return std::nullopt;
    }

    // A click on the page's tab, as the user selects it.
    bool selectPage(const char* name) {
        auto* pages = window->findChild<PageControl*>(QStringLiteral("Page"));
        for (int i = 0; i < pages->count(); ++i)
            if (fromQt(pages->page(i)->objectName()) == name) return pages->selectTab(i);
        return false;
    }

    std::string log() const { return fromQt(window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText()); }

    // A late reply ends its fault when it arrives: waits (the window's event loop running) until the
    // first command from before that begins with prefix has its reply, up to 3 s.
    void lateReplyArrived(std::streamoff before, const std::string& prefix) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            for (const Exchange& e : exchanges(transcript, before))
                if (e.command.rfind(prefix, 0) == 0) {
                    if (!e.reply.empty()) return;
                    break;
                }
            pump.processEventsFor(10);
        }
    }

    std::string label(const char* name) const {
        return fromQt(window->findChild<QLabel*>(QString::fromLatin1(name))->text());
    }
};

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
    SoftwareUpdateCheck& check = w.window->updateCheck();
    check.setUrlOpener([&opened](const QUrl& address) {
        opened.push_back(address.toString().toStdString());
        return true;
    });
    UpdateCheckSetup& setup = check.setup();
    setup.endpoints.manifestUrl = http.url();
    setup.endpoints.probeHosts = {http.address()};
    setup.timeouts = {1000, 1000, 1000};
    fault.prepare(http, setup);
    ASSERT_TRUE(setup.endpoints.loopbackOnly());
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
        store.setValue(QStringLiteral("Quorel_for_K415-7C_UpdateAllowed"), 1); // check every time
        store.sync();
    }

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
        if (during[i].command.rfind("W", 0) == 0 && !(during[i].command.rfind("Ws", 0) == 0 && during[i].command.ends_with(":064")))
            writes.push_back(during[i].command);
    }
    const std::string status = w.label("lblSoftwareUpdateStatus1");
    static const std::vector<std::string> failures = {"Update: Downloading version file failed!",
                                                      "Update: Wrong file format.", "Update: Wrong version format.",
                                                      "Update: Program name not found on the list.",
                                                      "Update: No access to the internet!"};
    const bool reported = std::find(failures.begin(), failures.end(), status) != failures.end();
    const std::vector<std::string> files = userFiles(WindowApplication::instance->folder / "home");
    const bool connected = w.window->fields().EncoderConnected;
    std::string said; // the check's lines of the log
    for (const QString& line : w.window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split('\n'))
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
    for (const std::string& text : w.dialogs.texts)
        EXPECT_EQ(text.find("New Quorel app version"), std::string::npos) << text;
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

// ---- the configuration write --------------------------------------------------------------------

// A fault on one register of the write, part-way through it: the last byte of the position filter,
// typed as 77 beforehand, is the only register write of the value 77.
struct WriteFault {
    const char* name;
    std::string inject;
    std::vector<std::string> end; // control lines once the write has given up
};

const WriteFault WriteFaults[] = {
    {"noreply", "fault noreply@Ws077*1", {}},
    {"late", "fault late=1200@Ws077*1", {}},
    {"garbage", "fault garbage@Ws077*1", {}},
    {"bisstimeout", "fault timeout@Ws077*1", {}},
    {"vanish", "fault vanish@Ws077*1", {"clear", "plug"}},
};

struct ConfigWriteFaults : ::testing::TestWithParam<const WriteFault*> {};

TEST_P(ConfigWriteFaults, WriteStopsAtTheFailedRegisterAndTheWindowRecovers) {
    const WriteFault& fault = *GetParam();
    WindowApplication::instance->start();
    WindowOnSimulator w;
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;
    ASSERT_TRUE(w.selectPage("TabVorkanConfig"));
    w.pump.processEventsFor(100);
    auto* filter = w.window->findChild<QLineEdit*>(QStringLiteral("edAC_PosFiltVal"));
    ASSERT_NE(filter, nullptr);
    filter->setText(QStringLiteral("77"));

    ASSERT_TRUE(w.simulator.writeLine(fault.inject));
    ASSERT_EQ(w.simulator.nextLine(2s).rfind("ok", 0), 0u);
    const std::streamoff before = sizeOf(w.transcript);
    w.window->findChild<QPushButton*>(QStringLiteral("btnVorkanconfigWrite"))->click();
    for (const std::string& line : fault.end)
        ASSERT_TRUE(w.simulator.writeLine(line));
    if (fault.inject.find("late") != std::string::npos) w.lateReplyArrived(before, "Ws077");
    const std::streamoff after = sizeOf(w.transcript);
    const auto recovery = w.pollsAgain(after, 6000);

    // Register writes after the failed one (bank selects apart): none, and no save to flash.
    const auto [failed, writesAfter] = writesAfterFault(w.transcript, before, "Ws077");
    const std::string log = w.log();
    const bool reported = log.find("Error (") != std::string::npos;
    const std::vector<std::string> files = userFiles(WindowApplication::instance->folder / "home");

    std::printf("| config_write | %s | %s | %s | %s |\n", fault.name,
                recovery ? (std::to_string(*recovery) + " ms").c_str() : "none in 6 s",
                writesAfter.empty() ? "no write after the failed one" : "WROTE AFTER FAILURE",
                reported ? "failure logged" : "NOT REPORTED");

    EXPECT_TRUE(failed) << "the write never reached the faulted register";
    EXPECT_TRUE(writesAfter.empty()) << writesAfter.front();
    EXPECT_TRUE(reported) << log;
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the failed write\n" << log;
    EXPECT_LE(*recovery, 2000);
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

INSTANTIATE_TEST_SUITE_P(WindowCells, ConfigWriteFaults, ::testing::ValuesIn(pointersTo(WriteFaults)),
                         [](const ::testing::TestParamInfo<const WriteFault*>& info) { return std::string(info.param->name); });

// ---- the self-calibration's start -----------------------------------------------------------------

// A fault on one register write of the start: the timeout (typed as 7, the only write of that
// value) or the command key 0xA7 (167) just before the start command 65 to register 0x49 (73).
struct CalibrationFault {
    const char* name;
    std::string inject;
    std::string faulted; // the command prefix of the faulted write
};

const CalibrationFault CalibrationFaults[] = {
    {"timeout_noreply", "fault noreply@Ws007*1", "Ws007"},
    {"timeout_bisstimeout", "fault timeout@Ws007*1", "Ws007"},
    {"key_noreply", "fault noreply@Ws167*1", "Ws167"},
    {"key_garbage", "fault garbage@Ws167*1", "Ws167"},
    {"key_late", "fault late=1200@Ws167*1", "Ws167"},
};

struct CalibrationStartFaults : ::testing::TestWithParam<const CalibrationFault*> {};

TEST_P(CalibrationStartFaults, NoStartCommandAfterAFailedWriteAndTheWindowRecovers) {
    const CalibrationFault& fault = *GetParam();
    WindowApplication::instance->start();
    WindowOnSimulator w;
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;
    ASSERT_TRUE(w.selectPage("TabCalibration"));
    w.pump.processEventsFor(100);
    auto* timeout = w.window->findChild<QLineEdit*>(QStringLiteral("edCAL_timeout"));
    ASSERT_NE(timeout, nullptr);
    ASSERT_TRUE(timeout->isEnabled());
    timeout->setText(QStringLiteral("7"));

    ASSERT_TRUE(w.simulator.writeLine(fault.inject));
    ASSERT_EQ(w.simulator.nextLine(2s).rfind("ok", 0), 0u);
    const std::streamoff before = sizeOf(w.transcript);
    QElapsedTimer running;
    running.start();
    w.window->findChild<QPushButton*>(QStringLiteral("btnAC_StartCal"))->click();
    const long startMs = running.elapsed();
    if (fault.inject.find("late") != std::string::npos) w.lateReplyArrived(before, fault.faulted);
    const std::streamoff after = sizeOf(w.transcript);
    const auto recovery = w.pollsAgain(after, 6000);

    const auto [failed, writesAfter] = writesAfterFault(w.transcript, before, fault.faulted);
    const bool reported = !w.dialogs.texts.empty();
    const bool pageBack = w.window->findChild<PageControl*>(QStringLiteral("Page"))->isEnabled() &&
                          w.window->findChild<QPushButton*>(QStringLiteral("btnAC_StartCal"))->isEnabled();
    const std::vector<std::string> files = userFiles(WindowApplication::instance->folder / "home");

    std::printf("| self_calibration | %s | start %ld ms | %s | %s | %s |\n", fault.name, startMs,
                recovery ? (std::to_string(*recovery) + " ms").c_str() : "none in 6 s",
                writesAfter.empty() ? "no write after the failed one" : "WROTE AFTER FAILURE",
                reported ? oneLine(w.dialogs.texts.front()).c_str() : "NOT REPORTED");

    EXPECT_TRUE(failed) << "the start never reached the faulted register";
    EXPECT_TRUE(writesAfter.empty()) << writesAfter.front();
    EXPECT_TRUE(reported) << w.log();
    EXPECT_TRUE(pageBack) << "the page or the start button stayed off";
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the failed start\n" << w.log();
    EXPECT_LE(*recovery, 2000);
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

INSTANTIATE_TEST_SUITE_P(WindowCells, CalibrationStartFaults, ::testing::ValuesIn(pointersTo(CalibrationFaults)),
                         [](const ::testing::TestParamInfo<const CalibrationFault*>& info) {
                             return std::string(info.param->name);
                         });

// The interface unplugged while the encoder calibrates and the window waits for it, plugged in
// again 1.5 s later: the wait ends, nothing is written after the start command, and the encoder is
// polled again within 2 s of the plug.
TEST(CalibrationRunFaults, InterfaceUnpluggedWhileTheEncoderCalibrates) {
    WindowApplication::instance->start();
    WindowOnSimulator w;
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;
    ASSERT_TRUE(w.selectPage("TabCalibration"));
    w.pump.processEventsFor(100);
    w.window->findChild<QLineEdit*>(QStringLiteral("edCAL_timeout"))->setText(QStringLiteral("7"));

    const std::streamoff before = sizeOf(w.transcript);
    QElapsedTimer running;
    running.start();
    long pluggedAt = -1;
    QTimer::singleShot(500, [&] { w.simulator.writeLine("unplug"); });
    QTimer::singleShot(2000, [&] {
        w.simulator.writeLine("plug");
        pluggedAt = running.elapsed();
    });
    w.window->findChild<QPushButton*>(QStringLiteral("btnAC_StartCal"))->click();
    const long startMs = running.elapsed();
    while (pluggedAt < 0 && running.elapsed() < 5000)
        w.pump.processEventsFor(10);
    ASSERT_GE(pluggedAt, 0);
    const std::streamoff after = sizeOf(w.transcript);
    const long waitedSincePlug = running.elapsed() - pluggedAt;
    const auto polled = w.pollsAgain(after, 6000);
    const std::optional<long> recovery = polled ? std::optional<long>(*polled + waitedSincePlug) : std::nullopt;

    bool started = false;
    std::vector<std::string> writesAfter;
    for (const Exchange& e : exchanges(w.transcript, before)) {
        const bool bankSelect = e.command.rfind("Ws", 0) == 0 && e.command.ends_with(":064");
        if (started && e.command.rfind("W", 0) == 0 && !bankSelect) writesAfter.push_back(e.command);
        started = started || e.command.rfind("Ws065:073", 0) == 0;
    }
    const bool pageBack = w.window->findChild<PageControl*>(QStringLiteral("Page"))->isEnabled() &&
                          w.window->findChild<QPushButton*>(QStringLiteral("btnAC_StartCal"))->isEnabled();
    const std::vector<std::string> files = userFiles(WindowApplication::instance->folder / "home");

    std::printf("| self_calibration | unplugged_while_calibrating | start returned after %ld ms | %s | %s |\n", startMs,
                recovery ? (std::to_string(*recovery) + " ms").c_str() : "none in 6 s",
                writesAfter.empty() ? "no write after the start" : "WROTE AFTER START");

    EXPECT_TRUE(started) << "the start command was never sent\n" << w.log();
    EXPECT_TRUE(writesAfter.empty()) << writesAfter.front();
    EXPECT_TRUE(pageBack) << "the page or the start button stayed off";
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the plug\n" << w.log();
    EXPECT_LE(*recovery, 2000);
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

} // namespace
