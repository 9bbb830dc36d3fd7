#pragma once

// k415-sim on a pseudo-terminal for the benchmarks, and the processor time they weigh against it.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

// How a benchmark gives up: its name and the reason on standard error, then exit 1.
using BenchFail = void (*)(const std::string& what);

// A timeval in microseconds.
inline double microsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

// This process's processor time so far, in microseconds: waiting for a reply costs none.
struct CpuMicros {
    double user = 0, system = 0;
    double total() const { return user + system; }
};
inline CpuMicros cpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {microsOf(usage.ru_utime), microsOf(usage.ru_stime)};
}
inline CpuMicros operator-(const CpuMicros& a, const CpuMicros& b) {
    return {a.user - b.user, a.system - b.system};
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A k415-sim serving on the terminal it printed. Its standard input stays open: it serves until
// stop() (or the benchmark's end) sends SIGTERM.
struct Simulator {
    pid_t pid = -1;
    std::string pty;

    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Starts program (k415-sim) with options such as {"--encoder", "cirvex-bbm4"} and reads the
// terminal's path from the first line it prints.
inline Simulator startSimulator(const char* program, std::initializer_list<const char*> options, BenchFail fail) {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Simulator sim;
    if (::posix_spawn(&sim.pid, program, &actions, nullptr, argv.data(), environ) != 0) fail("cannot start k415-sim");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        sim.pty += c;
    ::close(out[0]);
    if (sim.pty.empty()) fail("k415-sim printed no terminal");
    return sim;
}
