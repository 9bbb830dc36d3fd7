// Recording speed and memory. k415-sim serves a Cirvex BBM 4 on a pseudo-terminal.
//
// 1. Super-fast recording: the blocking loop (the same procedure the window runs) writes its rows
//    to a file, in short rounds that alternate with a minimal raw write/poll/read loop of the same
//    "4" exchanges on the same terminal (the limit of the link). Samples per second against the
//    limit, and CPU per sample against the raw exchange's.
// 2. Timer-driven recording: the real window, offscreen, polls with the fastest interval (1 ms) on
//    the Encoder Position page; rounds with the position recording on alternate with rounds with it
//    off. Ticks per second on against off.
// 3. Memory over a simulated hour: a position recording of one row per millisecond for an hour of
//    a fake clock, on the in-process simulator; resident memory every ten simulated minutes.
//
// With --load a CPU-bound process competes through every round of 1 and 2 (the hour runs without).
//
//   bench_recording [--load] [round length in ms, default 200] [rounds, default 30]

#include "bench/CompetingLoad.h"
#include "bench/RawRounds.h"
#include "bench/SimOnPty.h"
#include "bench/WindowBench.h"
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "biss/PositionSettings.h"
#include "diag/SuperFastRecording.h"
#include "diag/TimedRecording.h"
#include "link/PosixSerialPort.h"
#include "model/Session.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/TestIsolation.h"
#include "ui/QtText.h"
#include "util/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_recording: %s\n", what.c_str());
    std::exit(1);
}

// Resident memory in MiB, from /proc.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Rate {
    double perSecond;
    double cpuMicrosEach;
};

Rate rateOf(const RawRun& run) {
    return {run.perSecond(), run.cpuEach()};
}

void superFast(const Simulator& sim, int roundMs, int rounds, const std::string& folder, const CompetingLoad& load) {
    SteadyClock clock;
    Session s(clock);
    PosixSerialPortOpener opener;
    std::string error;
    s.link.ComPort = opener.open(sim.pty, error);
    if (!s.link.ComPort) die("cannot open " + sim.pty + ": " + error);
    s.link.ReadTimeoutMs = 600;
    if (!IdentifyEncoder(s) || !ReadEds(s)) die("no encoder: " + s.LastError);
    applyMultiturnLength(s, s.MTlen);
    applySingleturnLength(s, s.STlen, 360);
    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    const std::string path = folder + "/POSITION_bench_superfast.csv";
    SilentSuperFastView view;
    SleepingEventPump pump(clock);
    const auto recordingRound = [&] {
        RecordingFile file;
        if (!StartRecordingFile(file, path, RecordingMode::SuperFast, s.encoderType, clock.tickMs()))
            die(file.error());
        SteadyStopwatch stopwatch;
        const CpuMicros cpu = cpuMicros();
        const SuperFastResult r =
            RecordSuperFast(s, file, stopwatch, pump, static_cast<uint32_t>(roundMs), view);
        const double spent = (cpuMicros() - cpu).total();
        if (r.readFailed || r.fileFailed) die("the super-fast loop stopped: " + s.LastError + file.error());
        const auto samples = static_cast<double>(r.samples);
        return Rate{samples * 1000.0 / r.totalMs, spent / samples};
    };
    const auto rawRound = [&] { return rateOf(rawPositionsFor(rawFd, roundMs, die)); };

    std::vector<double> rate, raw, ratio, cpuRatio, cpuEach, rawCpu;
    alternateRounds(rounds, recordingRound, rawRound, [&](const Rate& a, const Rate& b) {
        rate.push_back(a.perSecond);
        raw.push_back(b.perSecond);
        ratio.push_back(a.perSecond / b.perSecond);
        cpuEach.push_back(a.cpuMicrosEach);
        rawCpu.push_back(b.cpuMicrosEach);
        cpuRatio.push_back(a.cpuMicrosEach / b.cpuMicrosEach);
    });
    ::close(rawFd);
    std::filesystem::remove(path);
    std::printf("super-fast recording, %d rounds of %d ms each way, %s, Cirvex BBM 4 on %s\n", rounds, roundMs,
                load.mode(), sim.pty.c_str());
    std::printf("  %-34s %12s %14s\n", "medians over the rounds", "per second", "CPU us each");
    std::printf("  %-34s %12.0f %14.1f\n", "samples written to the file", quantile(rate, 0.5),
                quantile(cpuEach, 0.5));
    std::printf("  %-34s %12.0f %14.1f\n", "raw \"4\" exchanges (the limit)", quantile(raw, 0.5),
                quantile(rawCpu, 0.5));
    printRatio("samples/limit per round", load.mode(), ratio, ">=", load.rateTarget(0.95));
    printRatio("CPU per sample / raw exchange", load.mode(), cpuRatio, "<=", 1.20);
}

void timerDriven(const Simulator& sim, int roundMs, int rounds, const CompetingLoad& load) {
    WindowOnSim bench(sim.pty, die);
    bench.showPositionsEveryMs();
    TMainForm& window = bench.window;
    window.findChild<QSpinBox*>(QStringLiteral("seCasShranjevanja"))->setValue(0);
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("cbShranjujMeritvePos"));
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("mmShranjujIme"));
    QTimer* loopTimer = bench.loopTimer;
    runEventsFor(200);

    std::vector<std::string> files;
    const auto round = [&](bool recording) {
        if (recording) {
            box->setChecked(true);
            files.push_back(fromQt(memo->toPlainText()));
        }
        const TickRun run = bench.tickFor(roundMs);
        if (recording) box->setChecked(false);
        loopTimer->stop();
        return run.perSecond();
    };
    std::vector<double> on, off, ratio;
    alternateRounds(
        rounds, [&] { return round(true); }, [&] { return round(false); },
        [&](double a, double b) {
            on.push_back(a);
            off.push_back(b);
            ratio.push_back(a / b);
        });
    if (!window.fields().EncoderConnected) die("the encoder was lost during the run");

    // The super-fast recording as the window runs it: its check box, one second a round, with the
    // banner and the elapsed time painted at the screen's pace. The box is on the Test page, so that
    // page is the one shown (the position page's labels are not on the screen then).
    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");
    window.SetPageVisible("TabTest", true, true);
    window.findChild<QSpinBox*>(QStringLiteral("seCasShranjevanja"))->setValue(1);
    auto* fast = window.findChild<QCheckBox*>(QStringLiteral("cbShranjujMeritvePosFAST"));
    auto* finished = window.findChild<QLabel*>(QStringLiteral("lblShraniElapsedTimeMs"));
    const auto windowSuperFast = [&] {
        loopTimer->stop();
        const CpuMicros cpu = cpuMicros();
        fast->setChecked(true); // returns when the second is over
        const double spent = (cpuMicros() - cpu).total();
        loopTimer->stop();
        files.push_back(fromQt(memo->toPlainText()));
        const std::string text = fromQt(finished->text());
        long samples = 0, rate = 0;
        if (std::sscanf(text.c_str(), "FINISHED. Number of samples: %ld. Frame rate: %ld Hz", &samples,
                        &rate) != 2)
            die("the super-fast recording said \"" + text + "\"");
        return Rate{static_cast<double>(rate), spent / static_cast<double>(samples)};
    };
    const auto rawSecond = [&] { return rateOf(rawPositionsFor(rawFd, 1000, die)); };
    std::vector<double> fastRatio, fastCpuRatio, fastRate, fastRaw;
    alternateRounds(6, windowSuperFast, rawSecond, [&](const Rate& a, const Rate& b) {
        fastRate.push_back(a.perSecond);
        fastRaw.push_back(b.perSecond);
        fastRatio.push_back(a.perSecond / b.perSecond);
        fastCpuRatio.push_back(a.cpuMicrosEach / b.cpuMicrosEach);
    });
    ::close(rawFd);
    window.close();
    for (const std::string& file : files)
        std::filesystem::remove(file);
    std::printf("super-fast recording through the window's check box, 6 rounds of 1 s each way, %s\n",
                load.mode());
    std::printf("  frame rate %0.f Hz against the limit's %0.f exchanges/s (medians)\n", quantile(fastRate, 0.5),
                quantile(fastRaw, 0.5));
    printRatio("frame rate/limit per round", load.mode(), fastRatio, ">=", load.rateTarget(0.95));
    printRatio("CPU per sample / raw exchange", load.mode(), fastCpuRatio, "<=", 1.20);
    std::printf("timer-driven recording through the window, interval 1 ms, %d rounds of %d ms each way, %s\n",
                rounds, roundMs, load.mode());
    std::printf("  ticks per second, recording on  %10.0f (median)\n", quantile(on, 0.5));
    std::printf("  ticks per second, recording off %10.0f (median)\n", quantile(off, 0.5));
    printRatio("on/off per round", load.mode(), ratio, ">=", load.rateTarget(0.95));
}

// A fake clock: an hour passes in the time the rows take to build and write.
class FastClock final : public Clock {
public:
    uint64_t tickMs() const override { return now; }
    void sleepMs(uint32_t ms) override { now += ms; }
    uint64_t now = 1'000'000;
};

void simulatedHour(const std::string& folder) {
    FastClock clock;
    k415sim::Device device("cirvex-bbm4");
    device.setRpm(30);
    Session s(clock);
    s.link.ComPort = std::make_unique<SimulatedPort>(device, clock, 0);
    s.link.ReadTimeoutMs = 600;
    if (!IdentifyEncoder(s) || !ReadEds(s)) die("no simulated encoder: " + s.LastError);
    applyMultiturnLength(s, s.MTlen);
    applySingleturnLength(s, s.STlen, 360);

    const std::string path = folder + "/POSITION_bench_hour.csv";
    TimedRecording recording;
    if (!recording.start(path, RecordingMode::Position, s.encoderType, clock.tickMs()))
        die(recording.file().error());
    ShownTexts panels;
    const uint64_t hourMs = 3'600'000;
    const uint64_t start = clock.now;
    std::vector<double> resident;
    uint64_t rows = 0;
    std::printf("memory over a simulated hour of position rows, one per millisecond\n");
    while (clock.now - start < hourMs) {
        clock.now += 1;
        ReadPosition(s);
        if (s.Position.ErrComm != 0) die("a simulated frame failed: " + s.LastError);
        const std::string flags = FrameStatusText(s.Position);
        RecordingRowInput input;
        input.position = &s.Position;
        input.frameStatusText = flags;
        input.panels = &panels;
        if (!recording.writeRow(input, clock.now, 0).written) die(recording.file().error());
        ++rows;
        if ((clock.now - start) % 600'000 == 0) {
            resident.push_back(residentMiB());
            std::printf("  %2llu min: %8llu rows, resident %.1f MiB\n",
                        static_cast<unsigned long long>((clock.now - start) / 60'000),
                        static_cast<unsigned long long>(rows), resident.back());
        }
    }
    recording.stop();
    const auto bytes = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    const double growth = resident.back() - resident.front();
    std::printf("  file %.1f MB; resident from 10 to 60 min %+.1f MiB, highest %.1f MiB, target < 100 MB and "
                "flat: %s\n",
                static_cast<double>(bytes) / 1e6, growth, *std::max_element(resident.begin(), resident.end()),
                growth < 5.0 && resident.back() < 100.0 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    const int roundMs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 30;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string folder = std::filesystem::temp_directory_path().string();

    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", "cirvex-bbm4", "--rpm", "30"}, die);
    load.start();
    superFast(sim, roundMs, rounds, folder, load);
    timerDriven(sim, roundMs, rounds, load);
    load.stop();
    sim.stop();
    simulatedHour(folder);
    return 0;
}
