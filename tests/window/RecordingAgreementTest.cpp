// The recordings of quorel-cli (RecordTicks, the poll tick without a window) against the window's
// own for the same ticks of the same encoder at rest: the same commands in every tick (the status
// sections, the PVL bytes, the status the error log needs) and the same rows in every field but the
// time.
#include "tests/window/ConnectFixture.h"

#include "biss/EncoderConnect.h"
#include "diag/UnattendedTicks.h"
#include "link/InterfaceSearch.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "util/LineEnds.h"
#include "tests/diagnostics/RecordingSimFixture.h"

#include <QPlainTextEdit>

#include <filesystem>
#include <sstream>

namespace {

// Every field of a row but the first, the time.
std::vector<std::string> withoutTime(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (std::size_t i = 1; i < lines.size(); ++i)
        rows.push_back(lines[i].substr(lines[i].find(';')));
    return rows;
}

// A pump that ends the recording after a number of ticks, as Ctrl+C does.
struct TickCountingPump final : EventPump {
    explicit TickCountingPump(FakeClock& clock) : clock_(clock) {}
    void processEventsFor(uint32_t maxMs) override { clock_.advance(maxMs); }
    bool shuttingDown() const override { return ticksLeft <= 0; }
    int ticksLeft = 0;

private:
    FakeClock& clock_;
};

struct Recorded {
    std::vector<std::string> rows;     // without the time
    std::vector<std::string> commands; // sent during the ticks
};

struct RecordingAgreement : ConnectFixture {
    static constexpr int Ticks = 4;

    Recorded window(const std::string& encoder, const char* box) {
        connectEncoder(encoder);
        selectPage("TabPosition");
        check("cbLogEncoderErrors"); // the command line logs them unless told otherwise
        find<QSpinBox>("seCasShranjevanja")->setValue(0);
        check(box);
        const std::string path = fromQt(find<QPlainTextEdit>("mmShranjujIme")->toPlainText());
        session.link.LogComms = true;
        const std::size_t logged = log().size();
        for (int i = 0; i < Ticks; ++i) {
            clock.advance(50);
            pollTick();
        }
        Recorded r;
        r.commands = sentCommands(log().substr(logged));
        check(box, false);
        r.rows = withoutTime(crlfLines(path));
        std::filesystem::remove(path);
        return r;
    }

    Recorded commandLine(const std::string& encoder, RecordingMode mode) {
        FakeClock coreClock;
        SimulatedPortOpener coreOpener{coreClock};
        k415sim::Device coreDevice(encoder);
        coreOpener.addDevice("/dev/ttyACM9", coreDevice);
        Session s{coreClock};
        std::string error;
        s.link.ComPort = coreOpener.open("/dev/ttyACM9", error);
        ForgetEncoder(s);
        EncoderConnection connection;
        EXPECT_TRUE(ConnectEncoder(s, connection)) << encoder << ": " << s.LastError;
        const TempFolder folder("agreement");
        const std::string path = folder.file("POSITION_D_x.csv");
        TickCountingPump pump(coreClock);
        pump.ticksLeft = Ticks;
        Recorded r;
        s.link.LogComms = true;
        s.link.CommsLog.clear();
        const TickRecordingResult result = RecordTicks(
            s, coreClock, pump, mode, path, 0, 50, true, [](const std::string&) {}, [&] {
                --pump.ticksLeft;
                for (std::string& command : sentCommands(s.link.CommsLog))
                    r.commands.push_back(std::move(command));
                s.link.CommsLog.clear();
            });
        EXPECT_TRUE(result.completed) << encoder << ": " << result.error;
        r.rows = withoutTime(crlfLines(path));
        return r;
    }
};

TEST_F(RecordingAgreement, TheCommandLinesTicksAndRowsAreTheWindowsForTheSameTicks) {
    struct Case {
        const char* encoder;
        const char* box;
        RecordingMode mode;
    };
    const Case cases[] = {
        {"vorkan-4", "cbShranjujMeritveDetail", RecordingMode::Detail},
        {"vorkan-4", "cbShranjujMeritvePos", RecordingMode::Position}, // the error log reads the status
        {"vorkan-ha", "cbShranjujMeritveDetail", RecordingMode::Detail},
        {"cirvex-16", "cbShranjujMeritveDetail", RecordingMode::Detail},
        {"cirvex-bbm1-pvl", "cbShranjujMeritveDetail", RecordingMode::Detail}, // with the PVL bytes
        {"cirvex-bbm4", "cbShranjujMeritveDetail", RecordingMode::Detail},
        {"strendo-rotary", "cbShranjujMeritveDetail", RecordingMode::Detail},
        {"telvo", "cbShranjujMeritvePos", RecordingMode::Position},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.box);
        const Recorded shown = window(c.encoder, c.box);
        const Recorded recorded = commandLine(c.encoder, c.mode);
        ASSERT_EQ(shown.rows.size(), static_cast<std::size_t>(Ticks));
        EXPECT_EQ(recorded.rows, shown.rows);
        EXPECT_EQ(recorded.commands, shown.commands);
    }
}

} // namespace
