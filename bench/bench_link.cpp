// The link's cost against the limit of the link itself. On one pseudo-terminal, answered by one C
// responder process, the same number of position exchanges ("4" and a 17-byte reply) run through
// SendReceive on a PosixSerialPort and through a minimal raw write/poll/read loop. The two run in
// alternating rounds so that drift and noise fall on both alike; the summary compares medians.
// With --load a CPU-bound process competes through every round.
//
//   bench_link [--load] [exchanges per round, default 1000] [rounds, default 40]

#include "bench/CompetingLoad.h"
#include "bench/LinkLimit.h"
#include "link/PosixSerialPort.h"
#include "link/Transport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view Command = "4";
constexpr std::size_t ReplyLength = 17;

struct Sample {
    double perSecond;
    double cpuMicrosPerExchange;
};

double cpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_link: %s\n", what.c_str());
    std::exit(1);
}

// Times n exchanges made by exchangeOnce (which returns false on a failed exchange).
template <typename Exchange> Sample measure(int n, Exchange exchangeOnce) {
    const double cpuStart = cpuMicros();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (!exchangeOnce()) die("an exchange failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {n / seconds, (cpuMicros() - cpuStart) / n};
}

struct Pty {
    std::string slavePath;
    int rawFd = -1; // the raw loop's descriptor
    pid_t responder = -1;
};

Pty startResponder() {
    Pty pty;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) die("no pseudo-terminal");
    pty.slavePath = ::ptsname(master);
    pty.rawFd = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (pty.rawFd < 0 || ::tcgetattr(pty.rawFd, &raw) != 0) die("cannot open " + pty.slavePath);
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.rawFd, TCSANOW, &raw);
    pty.responder = ::fork();
    if (pty.responder < 0) die("fork failed");
    if (pty.responder == 0) {
        ::dup2(master, STDIN_FILENO);
        ::dup2(master, STDOUT_FILENO);
        ::execl(QUOREL_LINK_RESPONDER, QUOREL_LINK_RESPONDER, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(master);
    return pty;
}

} // namespace

int main(int argc, char** argv) {
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 40;

    Pty pty = startResponder();
    SteadyClock clock;
    PosixSerialPortOpener opener;

    // Both loops run with the same two descriptors open on the terminal (the port and the raw
    // loop's), so that neither pays for a state of the terminal that the other does not.
    SerialLink link(clock);
    link.ReadTimeoutMs = 1000;
    std::string error;
    link.ComPort = opener.open(pty.slavePath, error);
    if (!link.ComPort) die(error);
    std::string reply;
    const auto oursRound = [&](int n) {
        return measure(
            n, [&] { return SendReceive(link, Command, 0, reply) == 0 && reply.size() == ReplyLength; });
    };
    const auto rawRound = [&](int n) {
        return measure(n, [&] { return rawExchange(pty.rawFd, Command, ReplyLength); });
    };

    load.start();
    oursRound(perRound); // warm-up: caches, page faults, scheduler
    rawRound(perRound);

    // Short rounds, alternating which loop goes first: neighbouring rounds see the same machine,
    // so the ratio of each pair is compared rather than totals that noise would decide.
    // On a machine busy with other work the rounds slow down; stop after half a minute.
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<double> oursRate, rawRate, oursCpu, rawCpu, rateRatio, cpuRatio;
    for (int r = 0; r < rounds && (r < 6 || std::chrono::steady_clock::now() < budgetEnd); ++r) {
        Sample ours{}, raw{};
        if (r % 2 == 0) {
            ours = oursRound(perRound);
            raw = rawRound(perRound);
        } else {
            raw = rawRound(perRound);
            ours = oursRound(perRound);
        }
        oursRate.push_back(ours.perSecond);
        rawRate.push_back(raw.perSecond);
        oursCpu.push_back(ours.cpuMicrosPerExchange);
        rawCpu.push_back(raw.cpuMicrosPerExchange);
        rateRatio.push_back(ours.perSecond / raw.perSecond);
        cpuRatio.push_back(ours.cpuMicrosPerExchange / raw.cpuMicrosPerExchange);
    }
    load.stop();
    link.ComPort.reset();
    ::kill(pty.responder, SIGTERM);
    ::waitpid(pty.responder, nullptr, 0);
    ::close(pty.rawFd);

    const double rate = quantile(rateRatio, 0.5), cpu = quantile(cpuRatio, 0.5);
    std::printf("bench_link: %zu rounds x %d exchanges each way of \"4\" and a 17-byte reply over %s, %s\n",
                rateRatio.size(), perRound, pty.slavePath.c_str(), load.mode());
    std::printf("  %-32s %12s %16s\n", "medians over the rounds", "exchanges/s", "CPU us/exchange");
    std::printf("  %-32s %12.0f %16.2f\n", "SendReceive + PosixSerialPort", quantile(oursRate, 0.5),
                quantile(oursCpu, 0.5));
    std::printf("  %-32s %12.0f %16.2f\n", "raw write/poll/read loop", quantile(rawRate, 0.5),
                quantile(rawCpu, 0.5));
    std::printf("  ratios ours/raw taken per round, then the median:\n");
    const double rateTarget = load.rateTarget(0.95);
    std::printf("  rate ratio, %s, %.3f (quartiles %.3f-%.3f), target >= %.2f: %s\n", load.mode(), rate,
                quantile(rateRatio, 0.25), quantile(rateRatio, 0.75), rateTarget, rate >= rateTarget ? "met" : "NOT MET");
    std::printf("  CPU ratio, %s, %.3f (quartiles %.3f-%.3f), target <= 1.20: %s\n", load.mode(), cpu,
                quantile(cpuRatio, 0.25), quantile(cpuRatio, 0.75), cpu <= 1.2 ? "met" : "NOT MET");
    return 0;
}
