// The time to store one run in the results database: a run of 10 steps with 5 values each, into an
// SQLite file and into a PostgreSQL server on this computer (a server of the benchmark's own, on a
// Unix socket, syncing its commits to the disk as a real one does; SQLite syncs each commit too).
//
// Two figures per database: "store" on a connection kept open (the window, which stores run after
// run), and "save" as quorel-cli check makes it: open the database, check its schema, store the run,
// close (SaveRun). Medians and quartiles of the runs, after 20 to warm up.
//
//   bench_results [runs, default 300]

#include "bench/CompetingLoad.h"
#include "bench/LinkLimit.h"
#include "results/ResultsStore.h"
#include "tests/support/SampleRuns.h"
#include "tests/support/TestIsolation.h"
#include "tests/support/ThrowAwayPostgres.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_results: %s\n", what.c_str());
    std::exit(1);
}

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    std::vector<double> storeMs;
    std::vector<double> saveMs;
};

Figures measure(const std::string& url, int runs, int& next) {
    constexpr int WarmUp = 20;
    Figures figures;
    OpenedStore opened = OpenResultsStore(url);
    if (!opened.store) die(opened.error);
    for (int i = 0; i < WarmUp + runs; ++i) {
        const RunRecord run = PlainRun(StationRunId(1, next++), 10, 5, i);
        const double start = nowMs();
        const StoreOutcome outcome = opened.store->store(run);
        const double took = nowMs() - start;
        if (!outcome.stored || outcome.alreadyThere) die(outcome.error);
        if (i >= WarmUp) figures.storeMs.push_back(took);
    }
    for (int i = 0; i < WarmUp + runs; ++i) {
        const RunRecord run = PlainRun(StationRunId(2, next++), 10, 5, i);
        const double start = nowMs();
        const SavedRun saved = SaveRun(url, run);
        const double took = nowMs() - start;
        if (!saved.stored) die(saved.error);
        if (i >= WarmUp) figures.saveMs.push_back(took);
    }
    return figures;
}

void row(const char* database, const char* how, const std::vector<double>& ms) {
    std::printf("%-10s %-6s %10.2f %10.2f %10.2f\n", database, how, quantile(ms, 0.5), quantile(ms, 0.25),
                quantile(ms, 0.75));
}

} // namespace

int main(int argc, char** argv) {
    IsolateTestProcess();
    // With --load a CPU-bound process competes while both databases store, as on a busy station PC.
    CompetingLoad competing(CompetingLoad::requested(argc, argv));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    if (runs < 1) die("usage: bench_results [--load] [runs, default 300]");
    competing.start();
    int next = 0;

    const std::string file = (std::filesystem::temp_directory_path() / "results.sqlite").string();
    ::setenv("XDG_DATA_HOME", std::filesystem::temp_directory_path().c_str(), 1);
    const Figures sqlite = measure("sqlite:" + file, runs, next);

    ThrowAwayPostgres postgres(true);
    if (!postgres.start()) die(postgres.error());
    const Figures central = measure(postgres.url(), runs, next);

    competing.stop();
    std::printf("bench_results: one run of 10 steps x 5 values, %d runs after 20 to warm up, in milliseconds, %s\n", runs,
                competing.on() ? "loaded (a busy process on another core)" : "quiet");
    std::printf("%-10s %-6s %10s %10s %10s\n", "", "", "median", "quartile 1", "quartile 3");
    row("SQLite", "store", sqlite.storeMs);
    row("SQLite", "save", sqlite.saveMs);
    row("PostgreSQL", "store", central.storeMs);
    row("PostgreSQL", "save", central.saveMs);
    std::printf("store = on an open connection; save = open, check the schema, store, close (SaveRun, as quorel-cli "
                "check does); both databases sync each commit to the disk (%s)\n",
                std::filesystem::temp_directory_path().c_str());
    return 0;
}
