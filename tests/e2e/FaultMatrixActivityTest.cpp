// The fault matrix's activity cells: each activity of the window that talks to the encoder, started
// from its page as the user starts it, with each fault the simulator injects striking at one
// command of the activity. Every cell: the window survives, a failure is said (in the log or a
// dialog), nothing is written to the encoder after a failed command where the activity stops at a
// failure, no file is left half-written, and the encoder is polled again within 2 s of the fault
// ending. These cells belong to the full matrix only (./run faults).
#include "tests/e2e/SerialFaults.h"
#include "tests/e2e/WindowOnSimulator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

using namespace e2e;

// What the activity said: failed tells whether it reported a failure, text what it said first.
struct Outcome {
    bool failed = false;
    std::string text;
};

// The first error dialog, the first "Error (" line of the log, or nothing.
Outcome saidFailure(const WindowOnSimulator& w) {
    for (const ScriptedDialogs::Shown& shown : w.dialogs.shown)
        if (shown.kind == "error") return {true, oneLine(shown.text)};
    const std::string log = w.log();
    if (const auto at = log.find("Error ("); at != std::string::npos)
        return {true, log.substr(at, log.find('\n', at) - at)};
    return {};
}

struct Activity {
    const char* name;
    const char* encoder;
    const char* page;
    const char* faulted; // the command the fault strikes at
    // A failed command ends the activity: nothing may be written after it. (A user-memory load
    // goes on with its other banks and lists each failure, as its page is meant to.)
    bool stopsAtFailure;
    std::function<void(WindowOnSimulator&)> prepare;
    std::function<void(WindowOnSimulator&)> start;
    std::function<Outcome(WindowOnSimulator&)> outcome = saidFailure;
    // The activity judges its command by reading back what it did, not by the reply: a reply lost
    // or spoiled need not be a failure when the read after it succeeds.
    bool judgedByReadBack = false;
    // The fault is set while the activity runs, once its frames come back to back: a recording,
    // whose first frame a poll tick just before it would otherwise take.
    bool faultWhileRecording = false;
};

void click(WindowOnSimulator& w, const char* button) {
    w.find<QPushButton>(button)->click();
}

// The position filter typed as 77: the only register write of that value.
void filter77(WindowOnSimulator& w) {
    w.find<QLineEdit>("edAC_PosFiltVal")->setText(QStringLiteral("77"));
}

// A user-memory file of the Vorkan-4's eight user banks, chosen in the open dialog.
void userMemoryFile(WindowOnSimulator& w) {
    const fs::path file = w.folder.path / "usermem.csv";
    std::ofstream out(file, std::ios::binary);
    for (int bank = 40; bank <= 47; ++bank)
        for (int address = 0; address < 64; ++address)
            out << bank << ';' << address << ';' << (bank * 5 + address) % 256 << "\r\n";
    w.dialogs.fileAnswers.push_back(Dialogs::FileChoice{file.string(), 1});
}

// A Vorkan-2 error map file of its eight pages; its load button, off in the window, switched on.
void errorMapFile(WindowOnSimulator& w) {
    const fs::path file = w.folder.path / "errormap.csv";
    std::ofstream out(file, std::ios::binary);
    out << "Vorkan Error Map;made by the test\r\nPoint;Value\r\n";
    for (int point = 0; point < 512; ++point)
        out << point << ';' << (point % 41) - 20 << "\r\n";
    w.dialogs.fileAnswers.push_back(Dialogs::FileChoice{file.string(), 1});
    w.find<QPushButton>("btnErroMapLoadFile")->setEnabled(true);
}

// The recording's file, named under the boxes and removed once judged: whole when every row ends
// its line and has as many fields as the first.
Outcome recordingOutcome(WindowOnSimulator& w) {
    Outcome said = saidFailure(w);
    const fs::path file = fromQt(w.find<QPlainTextEdit>("mmShranjujIme")->toPlainText());
    if (!fs::is_regular_file(file)) return {true, "NO FILE: " + file.string()};
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    fs::remove(file);
    std::size_t fields = std::string::npos, rows = 0, badRows = 0, errorRows = 0;
    std::string lastMark;
    for (std::size_t at = text.find("\r\n") + 2; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return {true, "HALF FILE: the last row has no line end"};
        const std::string row = text.substr(at, end - at);
        const auto n = static_cast<std::size_t>(std::count(row.begin(), row.end(), ';'));
        if (fields == std::string::npos) fields = n;
        badRows += n != fields;
        if (row.find("ERROR") != std::string::npos || row.find("CRC") != std::string::npos) {
            ++errorRows;
            lastMark = row.substr(row.rfind(';', row.size() - 2) + 1);
            if (lastMark.ends_with(';')) lastMark.pop_back();
        }
        ++rows;
        at = end + 2;
    }
    if (badRows != 0) return {true, "HALF FILE: " + std::to_string(badRows) + " rows of another width"};
    said.text = (said.failed ? said.text + "; " : "") + std::to_string(rows) + " rows, " + std::to_string(errorRows) +
                " marked" + (lastMark.empty() ? "" : " (last: " + lastMark + ")") + "; " + w.label("lblShraniElapsedTimeMs");
    said.failed = said.failed || errorRows != 0;
    return said;
}

const Activity Activities[] = {
    {"config_write", "vorkan-4", "TabVorkanConfig", "Ws077", true, filter77,
     [](WindowOnSimulator& w) { click(w, "btnVorkanconfigWrite"); }},
    // Command 99 to the command register: the store to flash after the registers.
    {"config_store", "vorkan-4", "TabVorkanConfig", "Ws099:073", true, filter77,
     [](WindowOnSimulator& w) { click(w, "btnVorkanconfigWrite"); }},
    // The supply switched on again after the store.
    {"config_powercycle", "vorkan-4", "TabVorkanConfig", "N", true, filter77,
     [](WindowOnSimulator& w) { click(w, "btnVorkanconfigWrite"); }, saidFailure, true},
    // The first commit of the write buffer.
    {"usermem_load", "vorkan-4", "TabUserMem", "Wcn", false, userMemoryFile,
     [](WindowOnSimulator& w) { click(w, "btnUserMemLoadFile"); }},
    // The second page's bank select.
    {"errormap_load", "vorkan-2", "TabVorkanErrorMap", "Ws009:064", true, errorMapFile,
     [](WindowOnSimulator& w) { click(w, "btnErroMapLoadFile"); }},
    // The calibration's time-out, typed as 7: the first write of the start.
    {"self_calibration", "vorkan-4", "TabCalibration", "Ws007", true,
     [](WindowOnSimulator& w) { w.find<QLineEdit>("edCAL_timeout")->setText(QStringLiteral("7")); },
     [](WindowOnSimulator& w) { click(w, "btnAC_StartCal"); }},
    // A second of super-fast recording; the fault strikes a frame of the running recording.
    {"fast_recording", "vorkan-4", "TabTest", "4", true,
     [](WindowOnSimulator& w) { w.find<QSpinBox>("seCasShranjevanja")->setValue(1); },
     [](WindowOnSimulator& w) { w.find<QCheckBox>("cbShranjujMeritvePosFAST")->setChecked(true); },
     recordingOutcome, false, true},
};

struct Cell {
    const Activity* activity;
    const SerialFault* fault;
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.activity->name << " x " << cell.fault->name;
}

std::vector<Cell> cells() {
    std::vector<Cell> all;
    for (const Activity& a : Activities)
        for (const SerialFault& f : SerialFaults) {
            const bool frame = std::string(a.faulted) == "4", interfaceCommand = std::string(a.faulted) == "N";
            if ((!f.framesOnly || frame) && (!f.bissOnly || !interfaceCommand)) all.push_back({&a, &f});
        }
    return all;
}

struct ActivityFaults : ::testing::TestWithParam<Cell> {};

TEST_P(ActivityFaults, FailureIsSaidNothingWrittenAfterItNoHalfFileAndTheWindowRecovers) {
    const Activity& activity = *GetParam().activity;
    const SerialFault& fault = *GetParam().fault;
    WindowApplication::instance->start();
    WindowApplication::instance->removeUserFiles();
    WindowOnSimulator w(activity.encoder);
    ASSERT_TRUE(w.connect()) << "no encoder on " << w.pty;
    w.showAdvancedPages();
    ASSERT_TRUE(w.selectPage(activity.page));
    w.pump.processEventsFor(100);
    activity.prepare(w);
    w.dialogs.shown.clear();
    w.find<QPlainTextEdit>("Memo1")->clear();

    const std::string faultLine = std::string("fault ") + fault.form + "@" + activity.faulted + (fault.once ? "*1" : "");
    if (!activity.faultWhileRecording) {
        ASSERT_TRUE(w.control(faultLine));
    }
    const std::streamoff before = sizeOf(w.transcript);
    bool faultSet = !activity.faultWhileRecording;
    std::thread setter;
    if (activity.faultWhileRecording)
        setter = std::thread([&] { faultSet = w.faultWhenFramesRunBackToBack(before, faultLine, 3000); });
    QElapsedTimer running;
    running.start();
    activity.start(w);
    const long activityMs = running.elapsed();
    if (setter.joinable()) setter.join();
    ASSERT_TRUE(faultSet) << "the fault was never set";
    if (std::string(fault.form).starts_with("late")) w.lateReplyArrived(before, activity.faulted);

    // The fault ends: cleared, and the interface plugged in again after it vanished.
    ASSERT_TRUE(w.control("clear"));
    if (fault.vanishes) {
        ASSERT_TRUE(w.control("plug"));
    }
    const std::streamoff faultEnd = sizeOf(w.transcript);
    const auto recovery = w.pollsAgain(faultEnd, 6000);

    const Outcome outcome = activity.outcome(w);
    const auto [reached, writesAfter] = writesAfterFault(w.transcript, before, activity.faulted);
    const bool stopped = activity.stopsAtFailure && outcome.failed;
    const std::vector<std::string> files = WindowApplication::instance->userFiles();

    std::printf("| %s | %s | %ld ms | %s | %s | %s |\n", activity.name, fault.name, activityMs,
                outcome.failed ? ("said: " + outcome.text.substr(0, 140)).c_str() : ("done; " + outcome.text).c_str(),
                stopped ? (writesAfter.empty() ? "nothing written after" : "WROTE AFTER FAILURE")
                        : (std::to_string(writesAfter.size()) + " writes after").c_str(),
                msText(recovery).c_str());

    EXPECT_TRUE(reached) << "the activity never sent " << activity.faulted << "\n" << w.log();
    EXPECT_TRUE(w.window->isVisible());
    if (fault.spoils && !activity.judgedByReadBack) {
        EXPECT_TRUE(outcome.failed) << "a failed exchange reported as success\n" << w.log();
    }
    for (const char* broken : {"HALF FILE", "NO FILE"})
        EXPECT_EQ(outcome.text.find(broken), std::string::npos) << outcome.text;
    if (stopped) {
        EXPECT_TRUE(writesAfter.empty()) << writesAfter.front();
    }
    EXPECT_TRUE(files.empty()) << files.front();
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the fault ended\n" << w.log();
    EXPECT_LE(*recovery, recoveryLimitMs(fault));
    w.window->close();
    WindowApplication::instance->removeUserFiles();
}

INSTANTIATE_TEST_SUITE_P(WindowCells, ActivityFaults, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return std::string(info.param.activity->name) + "_" + info.param.fault->name;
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
    w.find<QLineEdit>("edCAL_timeout")->setText(QStringLiteral("7"));

    const std::streamoff before = sizeOf(w.transcript);
    QElapsedTimer running;
    running.start();
    long pluggedAt = -1;
    QTimer::singleShot(500, [&] { w.simulator.writeLine("unplug"); });
    QTimer::singleShot(2000, [&] {
        w.simulator.writeLine("plug");
        pluggedAt = running.elapsed();
    });
    click(w, "btnAC_StartCal");
    const long startMs = running.elapsed();
    while (pluggedAt < 0 && running.elapsed() < 5000)
        w.pump.processEventsFor(10);
    ASSERT_GE(pluggedAt, 0);
    const std::streamoff after = sizeOf(w.transcript);
    const long waitedSincePlug = running.elapsed() - pluggedAt;
    const auto polled = w.pollsAgain(after, 6000);
    const std::optional<long> recovery = polled ? std::optional<long>(*polled + waitedSincePlug) : std::nullopt;

    const auto [started, writesAfter] = writesAfterFault(w.transcript, before, "Ws065:073");
    const bool pageBack = w.find<PageControl>("Page")->isEnabled() && w.find<QPushButton>("btnAC_StartCal")->isEnabled();
    const std::vector<std::string> files = WindowApplication::instance->userFiles();

    std::printf("| self_calibration | unplugged_while_calibrating | start returned after %ld ms | %s | %s |\n", startMs,
                msText(recovery).c_str(), writesAfter.empty() ? "no write after the start" : "WROTE AFTER START");

    EXPECT_TRUE(started) << "the start command was never sent\n" << w.log();
    EXPECT_TRUE(writesAfter.empty()) << writesAfter.front();
    EXPECT_TRUE(pageBack) << "the page or the start button stayed off";
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the plug\n" << w.log();
    EXPECT_LE(*recovery, RediscoveryLimitMs);
    EXPECT_TRUE(files.empty()) << files.front();
    w.window->close();
}

} // namespace
