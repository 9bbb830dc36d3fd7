// The Vorkan debug view's live refresh against the limit of its link. k415-sim serves a Vorkan on
// a pseudo-terminal; the real window, offscreen, finds it, connects it, opens the Vorkan Debug
// page, unlocks the debug bank and presses "Max update" (clock 2, interval 1 ms), so every tick is
// the position exchange and one refresh of the view: the bank select read back, (for a Vorkan-4 the
// key and the command,) and the 64-byte debug bank. In short alternating rounds on the same
// terminal, a minimal raw write/poll/read loop makes the same exchanges: the limit. Each round's
// ratio is taken against its neighbour, so that the load of a busy machine falls on both alike. The
// chart's redraws are counted too: they follow the screen, not the ticks. The processor time is
// also split: what the loop timer's ticks took (the refreshes themselves, per refresh against the raw
// sequence) and what the window did besides (the picture at the screen's pace and the event loop, in
// milliseconds per second), since the picture costs the same each second however fast the link
// answers. With --load a CPU-bound process competes through every round.
//
//   bench_debug [--load] [round length in ms, default 200] [rounds, default 50] [encoder, default vorkan-2]

#include "bench/CompetingLoad.h"
#include "bench/RawRounds.h"
#include "bench/SimOnPty.h"
#include "bench/WindowBench.h"
#include "model/EncoderType.h"
#include "tests/support/TestIsolation.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <qcustomplot.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_debug: %s\n", what.c_str());
    std::exit(1);
}

struct Round {
    double perSecond;
    double userMicros, systemMicros; // per refresh or per raw sequence
    double drawsPerSecond;
    double tickMicros = 0;          // per refresh, inside the loop timer's events
    double besideMillisPerSecond = 0; // the rest of the window's processor time
};


} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    const int roundMs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;
    const std::string encoder = argc > 3 ? argv[3] : "vorkan-2";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    TickTimingApplication app(qtArgc, argv);

    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", encoder.c_str(), "--rpm=30"}, die);
    WindowOnSim bench(sim.pty, die);
    TMainForm& window = bench.window;
    CountingOpener& opener = bench.opener;
    const bool vorkan4 = bench.session().encoderType == EncoderTypes::Vorkan4;
    window.SetPageVisible("TabVorkanDebug", true, true);
    window.findChild<QPushButton*>(QStringLiteral("btnVorkanDebugUnlock"))->click();
    window.findChild<QPushButton*>(QStringLiteral("btnDbgMaxUpdate"))->click();
    QTimer* loopTimer = bench.loopTimer;
    if (loopTimer->interval() != 1) die("Max update did not set the 1 ms interval");
    // The chart is painted once for every redraw.
    struct PaintCounter final : QObject {
        long paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } painted;
    window.findChild<QCustomPlot*>(QStringLiteral("ChartDebug"))->installEventFilter(&painted);
    const long& draws = painted.paints;
    load.start();
    loopTimer->start();
    runEventsFor(300); // warm-up
    loopTimer->stop();
    if (opener.counts.bankReads < 10) die("the debug bank is not being read");

    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    const auto windowRound = [&] {
        const long drawn = draws;
        const TickRun run = bench.tickFor(roundMs);
        const auto refreshes = static_cast<double>(run.bankReads);
        if (refreshes < 1) die("no refreshes ran");
        return Round{refreshes / run.seconds,
                     run.cpu.user / refreshes,
                     run.cpu.system / refreshes,
                     static_cast<double>(draws - drawn) / run.seconds,
                     run.tickCpu / refreshes,
                     (run.cpu.total() - run.tickCpu) / run.seconds / 1000};
    };
    const auto rawRound = [&] {
        const RawRun run = rawRunFor(roundMs, [&] {
            bool ok = rawExchange(rawFd, "4", 17) && rawExchange(rawFd, "R01:064", 8);
            if (vorkan4) ok = ok && rawExchange(rawFd, "Ws167:072", 2) && rawExchange(rawFd, "Ws071:073", 2);
            if (!ok || !rawExchangeAnyReply(rawFd, "R64:000")) die("a raw exchange failed");
        });
        return Round{run.perSecond(), run.userEach(), run.systemEach(), 0};
    };

    std::vector<double> refreshRate, rawRate, ratio, cpuRatio, refreshUser, refreshSystem, rawUser, rawSystem, drawRate;
    std::vector<double> tickCpu, tickCpuRatio, besideMillis;
    alternateRounds(rounds, windowRound, rawRound, [&](const Round& refreshes, const Round& raw) {
        refreshRate.push_back(refreshes.perSecond);
        rawRate.push_back(raw.perSecond);
        ratio.push_back(refreshes.perSecond / raw.perSecond);
        cpuRatio.push_back((refreshes.userMicros + refreshes.systemMicros) / (raw.userMicros + raw.systemMicros));
        refreshUser.push_back(refreshes.userMicros);
        refreshSystem.push_back(refreshes.systemMicros);
        rawUser.push_back(raw.userMicros);
        rawSystem.push_back(raw.systemMicros);
        drawRate.push_back(refreshes.drawsPerSecond);
        tickCpu.push_back(refreshes.tickMicros);
        tickCpuRatio.push_back(refreshes.tickMicros / (raw.userMicros + raw.systemMicros));
        besideMillis.push_back(refreshes.besideMillisPerSecond);
    });
    load.stop();
    if (!window.fields().EncoderConnected) die("the encoder was lost during the run");
    ::close(rawFd);
    window.close();
    sim.stop();

    std::printf(
        "bench_debug: %d rounds of %d ms each way, %s, %s on %s, Vorkan Debug page unlocked, Max update\n",
        rounds, roundMs, load.mode(), encoder.c_str(), sim.pty.c_str());
    std::printf("  %-44s %12s %14s\n", "medians over the rounds", "per second", "CPU us each");
    const auto row = [](const char* what, const std::vector<double>& rate, const std::vector<double>& user,
                        const std::vector<double>& system) {
        std::printf("  %-44s %12.0f %14.1f  (user %.1f, system %.1f)\n", what, quantile(rate, 0.5),
                    quantile(user, 0.5) + quantile(system, 0.5), quantile(user, 0.5), quantile(system, 0.5));
    };
    row("debug refreshes in 1 ms ticks (with position)", refreshRate, refreshUser, refreshSystem);
    row(vorkan4 ? "raw 4, R01:064, 2 writes, R64:000 (the limit)" : "raw 4, R01:064, R64:000 (the limit)",
        rawRate, rawUser, rawSystem);
    std::printf("  %-44s %12.1f\n", "chart redraws", quantile(drawRate, 0.5));
    printRatio("refreshes/limit per round", load.mode(), ratio, ">=", load.rateTarget(0.95));
    printRatio("CPU per refresh / raw sequence", load.mode(), cpuRatio, "<=", 1.30);
    printProcessorSplit("a refresh", "the picture, banner and event loop", tickCpu, besideMillis);
    printRatio("CPU per refresh in the ticks alone / raw sequence", load.mode(), tickCpuRatio, "<=", 1.30);
    return 0;
}
