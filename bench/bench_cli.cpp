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
//   bench_cli [frames per round, default 100000] [rounds, default 5]

#include "bench/LinkLimit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_cli: %s\n", what.c_str());
    std::exit(1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Simulator {
    pid_t pid = -1;
    std::string pty;
};

Simulator startSimulator() {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) die("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    char program[] = K415_SIM_PROGRAM;
    char option[] = "--encoder";
    char encoder[] = "cirvex-bbm4";
    char* argv[] = {program, option, encoder, nullptr};
    Simulator sim;
    if (::posix_spawn(&sim.pid, program, &actions, nullptr, argv, environ) != 0) die("cannot start k415-sim");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        sim.pty += c;
    ::close(out[0]);
    if (sim.pty.empty()) die("k415-sim printed no terminal");
    return sim;
}

struct CliRound {
    double startupMs;   // start to first row
    double perSecond;   // frames after the first over the time after the first row
    double cpuMicros;   // the program's processor time per frame, user and system, start-up included
};

double micros(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

double ownCpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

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
            (micros(usage.ru_utime) + micros(usage.ru_stime)) / static_cast<double>(frames)};
}

struct RawRound {
    double perSecond;
    double cpuMicros; // processor time per exchange
};

RawRound rawRound(const std::string& pty, long exchanges) {
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) die("cannot open " + pty);
    const double cpu = ownCpuMicros();
    const Clock::time_point start = Clock::now();
    for (long k = 0; k < exchanges; ++k)
        if (!rawExchange(fd, "4", 17)) die("raw exchange failed");
    const double seconds = secondsSince(start);
    const double spent = ownCpuMicros() - cpu;
    ::close(fd);
    return {static_cast<double>(exchanges) / seconds, spent / static_cast<double>(exchanges)};
}

} // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::max(100L, std::atol(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool raised = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
    Simulator sim = startSimulator();

    // One short run first, so that the program's file and the terminal are warm.
    runCli(sim.pty, 100);

    std::vector<double> ratios, startups, cliRates, rawRates, cliCpu, rawCpu;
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
        std::printf("round %d: quorel-cli %.0f frames/s, raw \"4\" %.0f/s (%.0f before, %.0f after), ratio %.3f, "
                    "start to first row %.1f ms; CPU per frame %.1f us, per raw exchange %.1f us\n",
                    r + 1, cli.perSecond, raw, before.perSecond, after.perSecond, cli.perSecond / raw, cli.startupMs,
                    cli.cpuMicros, rawCpu.back());
    }
    if (raised) std::printf("(priority raised for the simulator, quorel-cli and the raw loop alike)\n");
    std::printf("median: quorel-cli %.0f frames/s, raw %.0f/s, ratio %.3f (target >= 0.95); start to first row "
                "%.1f ms (target < 100); CPU per frame %.1f us against %.1f us per raw exchange\n",
                quantile(cliRates, 0.5), quantile(rawRates, 0.5), quantile(ratios, 0.5), quantile(startups, 0.5),
                quantile(cliCpu, 0.5), quantile(rawCpu, 0.5));
    ::kill(sim.pid, SIGTERM);
    ::waitpid(sim.pid, nullptr, 0);
    return 0;
}
