// A test plan's speed against the limit of its link. k415-sim serves an encoder on a pseudo-terminal;
// a plan of identify, datasheet, status, signal, noise (500 samples) and config-verify runs through
// RunTestPlan, the station's one runner, on the real serial port. Each run's commands are then sent
// once more by a minimal raw write/poll/read loop on the same terminal: the limit for the same
// exchanges in the same minute. The waits the procedures must make are not the link's: the clock adds
// them up and they are taken off before the ratio is formed.
//
// With --load a CPU-bound process competes through every round, the plan and the raw loop alike.
//
//   bench_station [--load] [rounds, default 5] [encoder: vorkan-4 (default) or cirvex-bbm4]

#include "bench/CompetingLoad.h"
#include "bench/LinkLimit.h"
#include "bench/ProcedureTiming.h"
#include "bench/SimOnPty.h"
#include "biss/EncoderConnect.h"
#include "link/PosixSerialPort.h"
#include "station/PlanRunner.h"
#include "tests/support/TestIsolation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_station: %s\n", what.c_str());
    std::exit(1);
}

// The plan of the benchmark, with the configuration fields each family is delivered with.
struct BenchEncoder {
    const char* name;
    const char* fields;
};
constexpr BenchEncoder Encoders[] = {
    {"vorkan-4", "{ edAC_PosFiltVal = 8, edAC_VelFiltVal = 16 }"},
    {"cirvex-bbm4", "{ edOC_PosFiltVal = 8, edOC_VelFiltVal = 16 }"},
};

std::string PlanText(const BenchEncoder& encoder) {
    return std::string(R"(name = "bench"
version = "1"
[[step]]
kind = "identify"
[[step]]
kind = "datasheet"
[[step]]
kind = "status"
[[step]]
kind = "signal"
[[step]]
kind = "noise"
samples = 500
[[step]]
kind = "config-verify"
fields = )") + encoder.fields + "\n";
}

class QuietObserver final : public RunObserver {};

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad competing(CompetingLoad::requested(argc, argv));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string encoderName = argc > 2 ? argv[2] : "vorkan-4";
    const BenchEncoder* encoder = nullptr;
    for (const BenchEncoder& e : Encoders)
        if (encoderName == e.name) encoder = &e;
    if (encoder == nullptr) die("no plan for the encoder \"" + encoderName + "\" (vorkan-4 or cirvex-bbm4)");
    const LoadedPlan loaded = ParseTestPlan(PlanText(*encoder), "bench.toml");
    if (!loaded.plan) die("the plan: " + loaded.error->text());

    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", encoder->name}, die);
    WaitCountingClock clock;
    Session session(clock);
    RecordingPort& port = OpenRecordingPort(session, sim.pty, die);
    session.link.ReadTimeoutMs = ConnectTimeouts::ProbeMs;
    EncoderConnection connection;
    if (!ConnectEncoder(session, connection)) die("no encoder: " + session.LastError);

    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    SleepingEventPump pump(clock);
    StationTools tools{session, clock, pump, connection};
    QuietObserver observer;
    ProcedureRounds m;
    RunRecord lastRun;
    competing.start();
    // The plan between two raw replays of the same commands (the one before replays the previous
    // round's), so that a machine busy with other work weighs on both. The first round only warms
    // up and learns the commands.
    for (int round = 0; round <= rounds; ++round) {
        const RawReplay before = m.commands.empty() ? RawReplay{} : ReplayRaw(rawFd, m.commands, die);
        port.clearSent();
        clock.sleptMs = clock.sleptCpuMs = 0;
        const double cpu = cpuMs();
        const double start = nowMs();
        lastRun = RunTestPlan(tools, *loaded.plan, {"bench", "bench"}, observer);
        const double ours = nowMs() - start;
        const double oursCpu = cpuMs() - cpu - clock.sleptCpuMs;
        const double waits = clock.sleptMs;
        if (lastRun.verdict != Verdict::Pass) {
            std::string why;
            for (const StepResult& step : lastRun.steps)
                if (step.verdict != Verdict::Pass) why += " " + step.name + ": " + step.message;
            die("the plan did not pass:" + why);
        }
        m.commands.assign(port.sent().begin(), port.sent().end());
        const RawReplay after = ReplayRaw(rawFd, m.commands, die);
        if (round > 0) m.add(ours, oursCpu, waits, before, after);
    }
    competing.stop();

    std::printf("bench_station: a plan of identify, datasheet, status, signal, noise 500 and config-verify on a %s "
                "over %s, %d rounds after one to warm up, %s, medians\n",
                encoder->name, sim.pty.c_str(), rounds, competing.mode());
    std::printf("  steps of the last run [ms]:");
    for (const StepResult& step : lastRun.steps)
        std::printf(" %s %.0f", step.name.c_str(), step.durationMs);
    std::printf("\n");
    const double target = competing.rateTarget(0.90);
    std::printf("  %zu exchanges, ours %.1f ms, raw %.1f ms, waits %.1f ms; ratio %.3f (quartiles %.3f to %.3f), "
                "target >= %.2f: %s\n",
                m.exchanges, median(m.oursMs), median(m.rawMs), median(m.waitsMs), median(m.ratio),
                quantile(m.ratio, 0.25), quantile(m.ratio, 0.75), target, median(m.ratio) >= target ? "met" : "NOT MET");
    std::printf("  CPU ratio %.2f (quartiles %.2f to %.2f)\n", median(m.cpuRatio), quantile(m.cpuRatio, 0.25),
                quantile(m.cpuRatio, 0.75));
    std::printf("ratio = raw loop time / (the plan's time - the waits the procedures must make), %s\n",
                competing.mode());
    std::printf("CPU ratio = the plan's CPU time / the raw loop's for the same exchanges\n");

    ::close(rawFd);
    session.link.ComPort.reset();
    sim.stop();
    return 0;
}
