// One station of a line in the concurrency tests: stores runs one after another as quorel-cli check
// does, each through SaveRun (its own connection, the spool when the database is out of reach), and
// prints "stored ID" or "spooled ID" per run.
//
//   results_station URL STATION RUNS PAUSE_MS START_MS
//
// PAUSE_MS between runs stands for the time a station spends on the encoder. The first run starts at
// START_MS (milliseconds since 1970 on the system clock), so that all stations open the database in
// the same millisecond however long each took to start.

#include "results/ResultsStore.h"
#include "tests/support/SampleRuns.h"
#include "tests/support/TestIsolation.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    IsolateTestProcess(); // XDG_DATA_HOME, and so the spool, stays the test's
    if (argc != 6) {
        std::fprintf(stderr, "usage: results_station URL STATION RUNS PAUSE_MS START_MS\n");
        return 2;
    }
    const std::string url = argv[1];
    const int station = std::atoi(argv[2]), runs = std::atoi(argv[3]);
    const int pauseMs = std::atoi(argv[4]);
    std::this_thread::sleep_until(WallClock::time_point(std::chrono::milliseconds(std::atoll(argv[5]))));
    for (int i = 0; i < runs; ++i) {
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        RunRecord run = PlainRun(StationRunId(station, i), 3, 4, station * 1000 + i);
        run.station = "station " + std::to_string(station);
        const SavedRun saved = SaveRun(url, run);
        if (!saved.stored && !saved.spooled) {
            std::fprintf(stderr, "run %s lost: %s\n", run.runId.c_str(), saved.error.c_str());
            return 1;
        }
        std::printf("%s %s\n", saved.stored ? "stored" : "spooled", run.runId.c_str());
        std::fflush(stdout);
    }
    return 0;
}
