#pragma once

// `--load`: a CPU-bound process that competes with a benchmark, as other software on a factory PC
// would. It spins on one core (the last one this process may use) from start() to stop(), through
// both sides of every round, ours and the raw loop's alike. It never outlives the benchmark: stop()
// and the benchmark's exit (die() included) kill it, the kernel kills it when the benchmark dies of
// a signal, and it ends by itself after maxSeconds whatever happens.

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class CompetingLoad {
public:
    // Takes "--load" out of argv wherever it stands, so that the other arguments keep their places.
    static bool requested(int& argc, char** argv) {
        bool found = false;
        int kept = 1;
        for (int k = 1; k < argc; ++k) {
            if (std::strcmp(argv[k], "--load") == 0)
                found = true;
            else
                argv[kept++] = argv[k];
        }
        argc = kept;
        argv[argc] = nullptr;
        return found;
    }

    explicit CompetingLoad(bool on) : on_(on) {}
    ~CompetingLoad() { stop(); }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;

    // Starts the busy process (when the load is on and none runs yet).
    void start(int maxSeconds = 300) {
        if (!on_ || pid() > 0) return;
        static bool registered = false;
        if (!registered) registered = std::atexit(killAtExit) == 0;
        const pid_t parent = ::getpid();
        const int core = lastAllowedCore();
        std::fflush(nullptr); // nothing buffered is written twice
        const pid_t child = ::fork();
        if (child < 0) {
            std::fprintf(stderr, "competing load: fork failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
        if (child == 0) spin(parent, core, maxSeconds); // only async-signal-safe calls: threads may run
        pid() = child;
        core_ = core;
        endedEarly_ = false;
    }

    // Stops it; says so on standard error when it had ended before (the figures are partly quiet).
    void stop() {
        const pid_t child = pid();
        if (child <= 0) return;
        pid() = -1;
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            endedEarly_ = true;
            std::fprintf(stderr, "competing load: it ended before the rounds did, so part of them ran quiet\n");
            return;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    bool on() const { return on_; }
    // "quiet", or "loaded" with where the load ran.
    const char* mode() const {
        if (!on_) return "quiet";
        if (endedEarly_) return "loaded only in part";
        if (core_ < 0) return "loaded (a busy process, on no core of its own)";
        static char text[64];
        std::snprintf(text, sizeof text, "loaded (a busy process on core %d)", core_);
        return text;
    }
    // The lower bound a rate ratio must meet: the quiet machine's, and 0.90 under load.
    double rateTarget(double quiet) const { return on_ ? 0.90 : quiet; }

private:
    static pid_t& pid() {
        static pid_t running = -1;
        return running;
    }
    static void killAtExit() {
        if (pid() <= 0) return;
        ::kill(pid(), SIGKILL);
        ::waitpid(pid(), nullptr, 0);
        pid() = -1;
    }
    static int lastAllowedCore() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
        int last = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) last = c;
        return CPU_COUNT(&allowed) > 1 ? last : -1;
    }
    [[noreturn]] static void spin(pid_t parent, int core, int maxSeconds) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0); // the benchmark died before the line above
        ::close_range(3, ~0u, 0); // holds none of the benchmark's terminals and pipes open
        ::setpriority(PRIO_PROCESS, 0, 0); // an ordinary program, even where the benchmark raised its own
        if (core >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const time_t end = now.tv_sec + maxSeconds;
        volatile unsigned long work = 0;
        for (;;) {
            for (int k = 0; k < 1'000'000; ++k)
                work = work + 1;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec >= end) ::_exit(0);
        }
    }

    bool on_;
    int core_ = -1;
    bool endedEarly_ = false;
};
