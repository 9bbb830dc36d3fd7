// The poll cycle's speed against the limit of its link. k415-sim serves a Cirvex BBM 4 on a
// pseudo-terminal; the real window, offscreen, finds it, connects it and polls it with the Encoder
// Position page shown and the fastest interval (1 ms), so every tick is one position exchange
// and its display. In short alternating rounds on the same terminal, a minimal raw write/poll/read
// loop makes the same "4" exchanges: the limit. Each round's ratio is taken against its neighbour,
// so that the load of a busy machine falls on both alike. CPU per tick is what getrusage counts
// while the ticks run (waiting for a reply costs none); it is also split into the ticks' own share,
// against the raw exchange, and what the window did besides (the banner at the screen's pace and the
// event loop, in milliseconds per second). With --load a CPU-bound process competes through every
// round.
//
//   bench_poll [--load] [round length in ms, default 200] [rounds, default 50]

#include "bench/CompetingLoad.h"
#include "bench/RawRounds.h"
#include "bench/SimOnPty.h"
#include "bench/WindowBench.h"
#include "tests/support/TestIsolation.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_poll: %s\n", what.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    const int roundMs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    TickTimingApplication app(qtArgc, argv);

    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", "cirvex-bbm4"}, die);
    WindowOnSim bench(sim.pty, die);
    bench.showPositionsEveryMs();
    load.start();
    runEventsFor(200); // warm-up

    // A second descriptor on the same terminal for the raw loop; the terminal is in raw mode already.
    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    const auto windowRound = [&] {
        const TickRun run = bench.tickFor(roundMs);
        if (run.ticks < 1) die("no ticks ran");
        return run;
    };
    const auto rawRound = [&] { return rawPositionsFor(rawFd, roundMs, die); };

    std::vector<double> tickRate, rawRate, ratio, cpuRatio, tickUser, tickSystem, rawUser, rawSystem;
    std::vector<double> tickCpu, tickCpuRatio, besideMillis;
    alternateRounds(rounds, windowRound, rawRound, [&](const TickRun& ticks, const RawRun& raw) {
        tickRate.push_back(ticks.perSecond());
        rawRate.push_back(raw.perSecond());
        ratio.push_back(ticks.perSecond() / raw.perSecond());
        cpuRatio.push_back((ticks.userEach() + ticks.systemEach()) / raw.cpuEach());
        tickUser.push_back(ticks.userEach());
        tickSystem.push_back(ticks.systemEach());
        rawUser.push_back(raw.userEach());
        rawSystem.push_back(raw.systemEach());
        tickCpu.push_back(ticks.tickCpu / static_cast<double>(ticks.ticks));
        tickCpuRatio.push_back(tickCpu.back() / raw.cpuEach());
        besideMillis.push_back((ticks.cpu.total() - ticks.tickCpu) / ticks.seconds / 1000);
    });
    load.stop();
    if (!bench.window.fields().EncoderConnected) die("the encoder was lost during the run");
    ::close(rawFd);
    bench.window.close();
    sim.stop();

    std::printf("bench_poll: %d rounds of %d ms each way, %s, Cirvex BBM 4 on %s, Encoder Position page, 1 ms\n",
                rounds, roundMs, load.mode(), sim.pty.c_str());
    std::printf("  %-34s %12s %14s\n", "medians over the rounds", "per second", "CPU us each");
    std::printf("  %-34s %12.0f %14.1f  (user %.1f, system %.1f)\n", "poll ticks through the window",
                quantile(tickRate, 0.5), quantile(tickUser, 0.5) + quantile(tickSystem, 0.5),
                quantile(tickUser, 0.5), quantile(tickSystem, 0.5));
    std::printf("  %-34s %12.0f %14.1f  (user %.1f, system %.1f)\n", "raw \"4\" exchanges (the limit)",
                quantile(rawRate, 0.5), quantile(rawUser, 0.5) + quantile(rawSystem, 0.5),
                quantile(rawUser, 0.5), quantile(rawSystem, 0.5));
    printRatio("ticks/limit per round", load.mode(), ratio, ">=", load.rateTarget(0.95));
    printRatio("CPU per tick / raw exchange", load.mode(), cpuRatio, "<=", 1.20);
    printProcessorSplit("each", "the banner and event loop", tickCpu, besideMillis);
    printRatio("CPU per tick in the ticks alone / raw exchange", load.mode(), tickCpuRatio, "<=", 1.20);
    return 0;
}
