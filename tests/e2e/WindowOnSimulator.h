#pragma once

// The fault matrix's window cells: the real window in the test's own process, with the system's
// serial port, steady clock and Qt event loop, polling k415-sim on a pseudo-terminal.
#include "link/PosixSerialPort.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "ui/MainForm.h"
#include "ui/PageControl.h"
#include "ui/QtEventPump.h"
#include "ui/QtText.h"
#include "util/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace e2e {

// The process's one QApplication, made by the first window cell and ended with the test program.
// The user's folders and the stored preferences are the test process's own (IsolateTestProcess).
class WindowApplication final : public ::testing::Environment {
public:
    static WindowApplication* instance;

    void start() {
        if (app_) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    fs::path home() const { return std::getenv("HOME"); }
    // Files in the user's folders, each cell starting with none.
    std::vector<std::string> userFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(home()))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        return files;
    }
    void removeUserFiles() const {
        for (const std::string& file : userFiles())
            fs::remove(file);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "test_faults";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
inline WindowApplication* WindowApplication::instance =
    static_cast<WindowApplication*>(::testing::AddGlobalTestEnvironment(new WindowApplication));

// The cells' parameters: pointers to the rows of a table.
template <typename Row, std::size_t N> std::vector<const Row*> pointersTo(const Row (&rows)[N]) {
    std::vector<const Row*> all;
    for (const Row& row : rows)
        all.push_back(&row);
    return all;
}

// Register writes (bank selects apart) that followed the first command starting with faulted, from
// byte offset before of the transcript on; reached tells whether the faulted command was sent at all.
struct WritesAfterFault {
    bool reached = false;
    std::vector<std::string> writes;
};
inline WritesAfterFault writesAfterFault(const fs::path& transcript, std::streamoff before, const std::string& faulted) {
    WritesAfterFault result;
    for (const Exchange& e : exchanges(transcript, before)) {
        if (result.reached && e.command.rfind("W", 0) == 0 && !bankSelect(e)) result.writes.push_back(e.command);
        result.reached = result.reached || e.command.rfind(faulted, 0) == 0;
    }
    return result;
}

inline std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

inline std::string msText(const std::optional<long>& ms) {
    return ms ? std::to_string(*ms) + " ms" : "none in 6 s";
}

// The window on the simulator's pty (through a link that follows it when it is plugged in again),
// connected and polling.
struct WindowOnSimulator {
    explicit WindowOnSimulator(const std::string& encoder = "vorkan-4")
        : simulator(K415_SIM_PROGRAM, {"--encoder", encoder, "--rpm", "30", "--transcript", transcript.string(),
                                       "--link", link.string()},
                    {}) {}

    WorkFolder folder{"window-faults"};
    fs::path transcript = folder.path / "transcript.txt";
    fs::path link = folder.path / "ttyK415";
    Child simulator;
    std::string pty = simulator.firstLine(5s);
    SteadyClock clock;
    QtEventPump pump;
    PosixSerialPortOpener opener;
    OnePortMap ports{link.string()};
    ScriptedDialogs dialogs;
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

    // A control line, answered "ok".
    bool control(const std::string& line) {
        return simulator.writeLine(line) && simulator.nextLine(2s).rfind("ok", 0) == 0;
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

    // Ctrl+A as the user presses it: the advanced pages.
    void showAdvancedPages() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QApplication::sendEvent(window.get(), &press);
        QApplication::sendEvent(window.get(), &release);
    }

    // A click on the page's tab, as the user selects it.
    bool selectPage(const char* name) {
        auto* pages = window->findChild<PageControl*>(QStringLiteral("Page"));
        for (int i = 0; i < pages->count(); ++i)
            if (fromQt(pages->page(i)->objectName()) == name) return pages->selectTab(i);
        return false;
    }

    template <typename Widget> Widget* find(const char* name) const {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }
    std::string log() const { return fromQt(find<QPlainTextEdit>("Memo1")->toPlainText()); }
    std::string label(const char* name) const { return fromQt(find<QLabel>(name)->text()); }

    // Sets a fault once the window sends position frames back to back, as a recording's loop does
    // (and a poll tick never does), so that it strikes the recording; for another thread while the
    // window's thread is held by that loop. Gives up after limitMs; tells whether it was set.
    bool faultWhenFramesRunBackToBack(std::streamoff from, const std::string& faultLine, long limitMs) {
        std::ifstream in(transcript);
        in.seekg(from);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        int framesInARow = 0;
        for (std::string line; std::chrono::steady_clock::now() < deadline;) {
            const std::streampos start = in.tellg();
            if (!std::getline(in, line) || in.eof()) { // nothing new, or a line still being written
                in.clear();
                in.seekg(start);
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (const auto at = line.find(" > "); at != std::string::npos)
                framesInARow = line.substr(at + 3) == "4" ? framesInARow + 1 : 0;
            if (framesInARow >= 20) return control(faultLine);
        }
        return false;
    }

    // A late reply ends its fault when it arrives: waits (the window's event loop running) until
    // every command from before that begins with prefix has its reply, up to 3 s.
    void lateReplyArrived(std::streamoff before, const std::string& prefix) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            const std::vector<Exchange> all = exchanges(transcript, before);
            const bool waiting = std::any_of(all.begin(), all.end(), [&](const Exchange& e) {
                return e.command.rfind(prefix, 0) == 0 && e.reply.empty();
            });
            if (!waiting) return;
            pump.processEventsFor(10);
        }
    }
};

} // namespace e2e
