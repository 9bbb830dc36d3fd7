// The user-memory tools' speed against the limit of their link. k415-sim serves a Vorkan-4 (user
// banks 40 to 47) on a pseudo-terminal; the bulk save, the bulk load of the saved file and the
// destructive test run through the real procedures on the real serial port. Each run's commands are
// then sent once more by a minimal raw write/poll/read loop on the same terminal: the limit for the
// same exchanges in the same minute. The waits the procedures must make (500 ms after the store
// command, the test's power cycle with its 1200 ms and 200 ms and the supply switch's drain of the
// interface) are not the link's: they are measured and taken off before the ratio is formed.
//
// With --load a CPU-bound process competes through every round, the procedures and the raw loop alike.
//
//   bench_usermem [--load] [rounds, default 5]

#include "bench/CompetingLoad.h"
#include "bench/LinkLimit.h"
#include "bench/ProcedureTiming.h"
#include "bench/SimOnPty.h"
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "link/PosixSerialPort.h"
#include "maintenance/UserMemory.h"
#include "model/Session.h"
#include "tests/support/TestIsolation.h"
#include "util/Clock.h"
#include "util/Dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_usermem: %s\n", what.c_str());
    std::exit(1);
}

// The supply switch of the test, timed: its drain waits the reply time-out by design.
struct TimedView final : UserMemoryView {
    double switchingMs = 0, switchingCpuMs = 0;
    void switchEncoderPower(Session& session, bool on) override {
        const double cpu = cpuMs();
        const double start = nowMs();
        UserMemoryView::switchEncoderPower(session, on);
        switchingMs += nowMs() - start;
        switchingCpuMs += cpuMs() - cpu;
    }
};

class QuietDialogs final : public Dialogs {
public:
    bool question(const std::string&) override { return true; }
    void message(const std::string& text) override { last = text; }
    // The load of a saved file reports its two header lines; anything else is a failure.
    void error(const std::string& text) override {
        if (text.find("Ignoring data at line 1: ") == std::string::npos)
            std::fprintf(stderr, "error: %s\n", text.c_str());
    }
    int task(const Task&) override { return TaskClosed; }
    std::optional<FileChoice> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(const FileDialog&) override { return std::nullopt; }
    void beep() override {}
    std::string last;
};

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad competing(CompetingLoad::requested(argc, argv));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", "vorkan-4"}, die);

    WaitCountingClock clock;
    Session session(clock);
    RecordingPort& port = OpenRecordingPort(session, sim.pty, die);
    session.link.ReadTimeoutMs = 600; // as after the connect sequence
    if (!IdentifyEncoder(session) || !ReadEds(session)) die("no encoder: " + session.LastError);
    const int banks = session.UserBankLast - session.UserBankFirst + 1;

    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    QuietDialogs dialogs;
    SleepingEventPump pump(clock);
    const std::string file = (std::filesystem::temp_directory_path() / "bench_usermem.csv").string();
    const EncoderFileIdentity identity{"0x44564B120100", "0x4E56 = \"VN\"", session.Signature.PartNumber,
                                       session.Signature.SerialNumber};

    // One operation through the procedures, between two raw replays of the same commands (the one
    // before replays the previous round's), so that a machine busy with other work weighs on both.
    // The first round only warms up and learns the commands.
    const auto measure = [&](ProcedureRounds& m, bool counted, auto operation, auto prepare) {
        prepare();
        TimedView view;
        UserMemoryTools tools{session, pump, dialogs, view};
        const RawReplay before = m.commands.empty() ? RawReplay{} : ReplayRaw(rawFd, m.commands, die);
        port.clearSent();
        clock.sleptMs = clock.sleptCpuMs = 0;
        const double cpu = cpuMs();
        const double start = nowMs();
        if (!operation(tools)) die("an operation failed: " + session.LastError);
        const double ours = nowMs() - start;
        const double oursCpu = cpuMs() - cpu - view.switchingCpuMs - clock.sleptCpuMs;
        const double waits = clock.sleptMs + view.switchingMs;
        m.commands.clear();
        for (const auto& command : port.sent())
            if (command != "F" && command != "N") m.commands.push_back(command); // inside the timed switch
        const RawReplay after = ReplayRaw(rawFd, m.commands, die);
        if (counted) m.add(ours, oursCpu, waits, before, after);
    };

    ProcedureRounds save, load, test;
    competing.start();
    for (int round = 0; round <= rounds; ++round) {
        const bool counted = round > 0;
        for (int repeat = 0; repeat < 5; ++repeat) // the short ones more often
            // A new file each time: overwriting one makes the file system write the old blocks out at
            // close (ext4 does, for a truncated file), which costs more than the link.
            measure(
                save, counted, [&](UserMemoryTools& t) { return SaveUserMemory(t, identity, file).written; },
                [&] { std::filesystem::remove(file); });
        for (int repeat = 0; repeat < 3; ++repeat)
            measure(
                load, counted,
                [&](UserMemoryTools& t) {
                    const auto result = LoadUserMemory(t, file);
                    return static_cast<int>(result.writtenBanks.size()) == banks;
                },
                [] {});
        measure(
            test, counted,
            [&](UserMemoryTools& t) {
                return TestUserMemory(t, {false, 7u + static_cast<uint32_t>(round)});
            },
            [] {});
    }
    competing.stop();

    std::printf(
        "bench_usermem: %d user banks of a Vorkan-4 over %s, %d rounds after one to warm up, %s, medians\n",
        banks, sim.pty.c_str(), rounds, competing.mode());
    const double target = competing.rateTarget(0.95);
    std::printf("%-6s %9s %12s %12s %14s %8s %10s\n", "", "exchanges", "ours [ms]", "raw [ms]", "waits [ms]",
                "ratio", "CPU ratio");
    const auto row = [&](const char* name, const ProcedureRounds& m) {
        std::printf("%-6s %9zu %12.1f %12.1f %14.1f %8.3f %10.2f   (ratio quartiles %.3f to %.3f, CPU ratio "
                    "quartiles %.2f to %.2f; target >= %.2f: %s)\n",
                    name, m.exchanges, median(m.oursMs), median(m.rawMs), median(m.waitsMs), median(m.ratio),
                    median(m.cpuRatio), quantile(m.ratio, 0.25), quantile(m.ratio, 0.75), quantile(m.cpuRatio, 0.25),
                    quantile(m.cpuRatio, 0.75), target, median(m.ratio) >= target ? "met" : "NOT MET");
    };
    row("save", save);
    row("load", load);
    row("test", test);
    std::printf("ratio = raw loop time / (our time - the waits the procedures must make), %s\n", competing.mode());
    std::printf(
        "CPU ratio = our CPU time / the raw loop's for the same exchanges (the save writes its file too)\n");

    ::close(rawFd);
    session.link.ComPort.reset();
    std::filesystem::remove(file);
    sim.stop();
    return 0;
}
