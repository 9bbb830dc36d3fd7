#pragma once

// The raw loop of bench/LinkLimit.h in timed runs, the rounds that alternate it with what a
// benchmark measures, and the line that reports their ratio.

#include "bench/LinkLimit.h"
#include "bench/SimOnPty.h"

#include <chrono>
#include <cstdio>
#include <vector>

// A run of the raw loop: how many exchanges, in how long, for how much processor time.
struct RawRun {
    long exchanges = 0;
    double seconds = 0;
    CpuMicros cpu;
    double perSecond() const { return static_cast<double>(exchanges) / seconds; }
    double userEach() const { return cpu.user / static_cast<double>(exchanges); }
    double systemEach() const { return cpu.system / static_cast<double>(exchanges); }
    double cpuEach() const { return cpu.total() / static_cast<double>(exchanges); }
};

// once() (one exchange, or one sequence of them) back to back for ms milliseconds.
template <class Once>
RawRun rawRunFor(int ms, Once&& once) {
    const CpuMicros cpu = cpuMicros();
    const auto start = std::chrono::steady_clock::now();
    RawRun run;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
        once();
        ++run.exchanges;
    }
    run.seconds = secondsSince(start);
    run.cpu = cpuMicros() - cpu;
    return run;
}

// Position requests ("4", a 17-byte reply) back to back on fd for ms milliseconds.
inline RawRun rawPositionsFor(int fd, int ms, BenchFail fail) {
    return rawRunFor(ms, [&] {
        if (!rawExchange(fd, "4", 17)) fail("a raw exchange failed");
    });
}

// The same for a number of exchanges rather than a time.
inline RawRun rawPositionsCount(int fd, long exchanges, BenchFail fail) {
    const CpuMicros cpu = cpuMicros();
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < exchanges; ++k)
        if (!rawExchange(fd, "4", 17)) fail("a raw exchange failed");
    return {exchanges, secondsSince(start), cpuMicros() - cpu};
}

// Rounds of two measurements, one first in even rounds and the other in odd ones, so that the load
// of a busy machine falls on both alike; each round's pair goes to done(a, b).
template <class A, class B, class Done>
void alternateRounds(int rounds, A&& a, B&& b, Done&& done) {
    for (int r = 0; r < rounds; ++r) {
        decltype(a()) x{};
        decltype(b()) y{};
        if (r % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        done(x, y);
    }
}

// "  ticks/limit per round, quiet, median 0.950 (quartiles 0.930-0.960), target >= 0.95: met": the
// median of per-round ratios against a lower (">=") or upper ("<=") target, and whether the rounds
// ran quiet or loaded (CompetingLoad::mode).
inline void printRatio(const char* what, const char* mode, const std::vector<double>& ratios, const char* comparison,
                       double target) {
    const double median = quantile(ratios, 0.5);
    const bool met = comparison[0] == '>' ? median >= target : median <= target;
    std::printf("  %s, %s, median %.3f (quartiles %.3f-%.3f), target %s %.2f: %s\n", what, mode, median,
                quantile(ratios, 0.25), quantile(ratios, 0.75), comparison, target, met ? "met" : "NOT MET");
}

// "  split of our processor time (medians): the ticks 13.6 us each; the banner and event loop besides
// 7.0 ms a second (quartiles 6.0-8.1)": a window benchmark's CPU parted into the ticks' own, per
// tick, and what the window does besides them, per second whatever the link's speed.
inline void printProcessorSplit(const char* perTick, const char* besides, const std::vector<double>& tickMicros,
                                const std::vector<double>& besideMillis) {
    std::printf("  split of our processor time (medians): the ticks %.1f us %s; %s\n"
                "  besides %.1f ms a second (quartiles %.1f-%.1f)\n",
                quantile(tickMicros, 0.5), perTick, besides, quantile(besideMillis, 0.5), quantile(besideMillis, 0.25),
                quantile(besideMillis, 0.75));
}
