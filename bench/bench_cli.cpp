// quorel-cli's position stream against the limit of its link. k415-sim serves a Cirvex BBM 4 on a
// pseudo-terminal. Alternating rounds on the same terminal: quorel-cli reads N frames back to back
// (`position --count N --interval 0`, rows to /dev/null), and a minimal raw write/poll/read loop
// makes N "4" exchanges. The program's rate is its frames over the time from its first frame to its
// end; its start-up is the time from its start to its first row, the search and the connect
// sequence included. Each round's ratio is taken against its neighbour, so that the load of a busy
// machine falls on both alike.
//
// The benchmark raises its priority when it may (the simulator and quorel-cli inherit it), so that
// other work on the machine falls on the program and the raw loop alike and less on both.
//
// With --load a CPU-bound process (at the ordinary priority) competes through every round.
//
//   bench_cli [--load] [frames per round, default 100000] [rounds, default 5]

#include "bench/CompetingLoad.h"
#include "bench/RawRounds.h"
#include "bench/SimOnPty.h"
#include "tests/support/TestIsolation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_cli: %s\n", what.c_str());
    std::exit(1);
}

struct CliRound {
    double startupMs;   // start to first row
    double perSecond;   // frames after the first over the time after the first row
    double cpuMicros;   // the program's processor time per frame, user and system, start-up included
};

// One run of quorel-cli reading frames back to back. The first row comes through a pipe; the rest
// follow the same pipe and are drained as they come.
CliRound runCli(const std::string& pty, long frames) {
    int out[2];
    if (::pipe(out) != 0) die("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string count = std::to_string(frames);
    std::vector<std::string> args = {QUOREL_CLI_PROGRAM, "--port", pty, "position", "--count", count, "--interval", "0"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, QUOREL_CLI_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) die("cannot start quorel-cli");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    char buffer[1 << 16];
    double firstRow = -1;
    Clock::time_point firstAt{};
    long lines = 0;
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        if (firstRow < 0) {
            firstAt = Clock::now();
            firstRow = secondsSince(start) * 1000.0;
        }
        lines += std::count(buffer, buffer + got, '\n');
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double after = secondsSince(firstAt);
    ::close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines != frames)
        die("quorel-cli ended with status " + std::to_string(status) + " after " + std::to_string(lines) + " rows");
    // The first rows arrive together with the first buffer's flush; the rate counts from then on.
    return {firstRow, static_cast<double>(frames - 1) / after,
            (microsOf(usage.ru_utime) + microsOf(usage.ru_stime)) / static_cast<double>(frames)};
}

struct RawRound {
    double perSecond;
    double cpuMicros; // processor time per exchange
};

RawRound rawRound(const std::string& pty, long exchanges) {
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) die("cannot open " + pty);
    const RawRun run = rawPositionsCount(fd, exchanges, die);
    ::close(fd);
    return {run.perSecond(), run.cpuEach()};
}

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    const long frames = argc > 1 ? std::max(100L, std::atol(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool raised = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    Simulator sim = startSimulator(K415_SIM_PROGRAM, {"--encoder", "cirvex-bbm4"}, die);

    // One short run first, so that the program's file and the terminal are warm.
    load.start();
    runCli(sim.pty, 100);

    std::vector<double> ratios, cpuRatios, startups, cliRates, rawRates, cliCpu, rawCpu;
    for (int r = 0; r < rounds; ++r) {
        const RawRound before = rawRound(sim.pty, frames);
        const CliRound cli = runCli(sim.pty, frames);
        const RawRound after = rawRound(sim.pty, frames);
        const double raw = (before.perSecond + after.perSecond) / 2.0;
        rawRates.push_back(raw);
        cliRates.push_back(cli.perSecond);
        startups.push_back(cli.startupMs);
        ratios.push_back(cli.perSecond / raw);
        cliCpu.push_back(cli.cpuMicros);
        rawCpu.push_back((before.cpuMicros + after.cpuMicros) / 2.0);
        cpuRatios.push_back(cli.cpuMicros / rawCpu.back());
        std::printf("round %d: quorel-cli %.0f frames/s, raw \"4\" %.0f/s (%.0f before, %.0f after), ratio %.3f, "
                    "start to first row %.1f ms; CPU per frame %.1f us, per raw exchange %.1f us\n",
                    r + 1, cli.perSecond, raw, before.perSecond, after.perSecond, cli.perSecond / raw, cli.startupMs,
                    cli.cpuMicros, rawCpu.back());
    }
    load.stop();
    if (raised) std::printf("(priority raised for the simulator, quorel-cli and the raw loop alike)\n");
    std::printf("bench_cli: %d rounds of %ld frames, %s; medians: quorel-cli %.0f frames/s, raw %.0f/s; start to "
                "first row %.1f ms (target < 100); CPU per frame %.1f us against %.1f us per raw exchange\n",
                rounds, frames, load.mode(), quantile(cliRates, 0.5), quantile(rawRates, 0.5),
                quantile(startups, 0.5), quantile(cliCpu, 0.5), quantile(rawCpu, 0.5));
    printRatio("frames/limit per round", load.mode(), ratios, ">=", load.rateTarget(0.97));
    printRatio("CPU per frame / raw exchange", load.mode(), cpuRatios, "<=", 1.20);
    sim.stop();
    return 0;
}
