// The window with the system's own serial port, clock and event loop records k415-sim on its
// pseudo-terminal for a few seconds: the file's rows are the frames the simulator sent.
#include "biss/PositionFrame.h"
#include "link/PosixSerialPort.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "tests/diagnostics/RecordingSimFixture.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestIsolation.h"
#include "ui/MainForm.h"
#include "ui/QtEventPump.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace e2e;

// The replies the simulator sent to "4", without their carriage return.
std::set<std::string> frameReplies(const fs::path& transcript) {
    // Collects the replies to position commands. A command line (" > ") sets afterPosition to
    // whether it was "4". Each reply line (" < ") after such a command is added to the set, until
    // the next command resets the flag. The set drops repeated frames, so a row's RX only has to
    // match one of them.
    std::set<std::string> replies;
    std::ifstream in(transcript);
    bool afterPosition = false;
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find(" > "); at != std::string::npos) {
            afterPosition = line.substr(at + 3) == "4";
        } else if (const auto at = line.find(" < "); at != std::string::npos && afterPosition) {
            std::string reply = line.substr(at + 3);
            // The transcript writes the carriage return as the two characters backslash and r, so
            // two characters are cut, not one.
            if (reply.ends_with("\\r")) reply.resize(reply.size() - 2);
            replies.insert(reply);
        }
    }
    return replies;
}

// Waits up to 15 s for the window to connect and sets the duration to 3. It ticks the recording
// box, waits up to 10 s for the window to untick it, then checks every row of the CSV against the
// transcript.
TEST(RecordingEndToEnd, ThreeSecondsOfPositionRowsFromTheSimulatorOnAPty) {
    const WorkFolder folder("e2e-recording");
    const fs::path transcript = folder.path / "transcript.txt";
    Child simulator(K415_SIM_PROGRAM,
                    {"--encoder", "vorkan-4", "--rpm", "30", "--transcript", transcript.string()}, {});
    ASSERT_TRUE(simulator.started());
    const std::string pty = simulator.firstLine(5s);
    ASSERT_TRUE(pty.starts_with("/dev/")) << "k415-sim printed \"" << pty << "\"";

    SteadyClock clock;
    QtEventPump pump;
    PosixSerialPortOpener opener;
    OnePortMap ports(pty);
    ScriptedDialogs dialogs;
    Session session(clock);
    TMainForm window(session, {clock, pump, opener, ports, dialogs, "0.0.0.0"});
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Pumping Qt events in 20 ms slices lets the window's timers and serial reads run on this
    // thread while the test waits.
    while (!window.fields().EncoderConnected && waited.elapsed() < 15000)
        pump.processEventsFor(20);
    ASSERT_TRUE(window.fields().EncoderConnected) << "no encoder on " << pty;

    // The value 3 is the duration that the final checks treat as 3000 ms of rows.
    window.findChild<QSpinBox*>(QStringLiteral("seCasShranjevanja"))->setValue(3);
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("cbShranjujMeritvePos"));
    box->setChecked(true);
    const std::string path =
        fromQt(window.findChild<QPlainTextEdit*>(QStringLiteral("mmShranjujIme"))->toPlainText());
    ASSERT_TRUE(path.ends_with(".csv")) << path;
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(std::getenv("QUOREL_RECORDING_FOLDER")))
        << "the test process records into its own folder";
    // Deletes the recording file when the test body leaves, including through an ASSERT that
    // returns early.
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } remove{path};
    waited.restart();
    // The window unticks the box itself when the duration has run out; the loop only pumps events
    // until then.
    while (box->isChecked() && waited.elapsed() < 10000)
        pump.processEventsFor(50);
    EXPECT_FALSE(box->isChecked()) << "the duration stops the recording";
    // The window is closed and the simulator terminated before the file is read back.
    window.close();
    simulator.terminate();

    const std::vector<std::string> lines = crlfLines(path);
    // About 50 ms per tick over 3 s would give about 60 rows; requiring 30 leaves room for a slow
    // machine.
    ASSERT_GE(lines.size(), 30u) << "about 50 ms per tick for 3 s";
    EXPECT_EQ(lines[0], "Time(ms);RX;MT;ST;Error;");
    const std::set<std::string> sent = frameReplies(transcript);
    // Starting at -1 lets a first row stamped 0 pass the strictly-greater check, so the times must
    // rise from row to row.
    long previous = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = rowFields(lines[i]);
        ASSERT_EQ(f.size(), 5u) << lines[i];
        const long ms = std::stol(f[0]);
        EXPECT_GT(ms, previous) << lines[i];
        previous = ms;
        EXPECT_TRUE(sent.contains(f[1])) << "the simulator sent no frame " << f[1];
        // Decoding the RX word with the session's MTlen and STlen ties the MT and ST columns to
        // the same frame the simulator sent.
        const FrameFields frame = decodeFrame(frameWordFromHex(f[1]), session.MTlen, session.STlen);
        EXPECT_EQ(f[2], std::to_string(frame.multiturn)) << lines[i];
        EXPECT_EQ(f[3], std::to_string(frame.singleturn)) << lines[i];
        EXPECT_EQ(f[4], "") << lines[i];
    }
    // The last row must fall between 3000 and 4000 ms: at least the set duration, and at most one
    // second past it.
    EXPECT_GT(previous, 3000);
    EXPECT_LT(previous, 4000);
}

} // namespace

// The process is isolated and the offscreen platform set before the QApplication is built, since
// Qt picks its platform when the application is constructed. The application then lives for every
// test.
int main(int argc, char* argv[]) {
    IsolateTestProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
