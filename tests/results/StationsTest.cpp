#include "results/ResultsStore.h"

#include "results/PostgresSession.h"
#include "tests/support/SampleRuns.h"
#include "tests/support/ThrowAwayPostgres.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr int StationCount = 10;
constexpr int RunsPerStation = 50;

// Ten station processes storing their runs into one database at once.
class StationProcesses {
public:
    StationProcesses(const std::string& url, int pauseMs) {
        // Started one after another, they all begin in the same millisecond: the first opens of a new
        // database race each other.
        const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
            (WallClock::now() + std::chrono::milliseconds(1500)).time_since_epoch());
        const std::string startMs = std::to_string(start.count());
        for (int s = 0; s < StationCount; ++s) {
            int fds[2];
            if (::pipe(fds) != 0) continue;
            const std::string station = std::to_string(s), runs = std::to_string(RunsPerStation),
                              pause = std::to_string(pauseMs);
            const pid_t child = ::fork();
            if (child == 0) {
                ::dup2(fds[1], 1);
                ::close(fds[0]);
                ::close(fds[1]);
                ::execl(RESULTS_STATION_PROGRAM, "results_station", url.c_str(), station.c_str(), runs.c_str(),
                        pause.c_str(), startMs.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(fds[1]);
            children_.push_back({child, fds[0]});
        }
    }

    // Waits for every station; the lines they printed ("stored ID", "spooled ID") by their first word.
    std::map<std::string, std::set<std::string>> wait() {
        std::map<std::string, std::set<std::string>> lines;
        for (const auto& [pid, out] : children_) {
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(n));
            ::close(out);
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station failed, status " << status;
            std::istringstream stream(text);
            for (std::string word, id; stream >> word >> id;)
                EXPECT_TRUE(lines[word].insert(id).second) << id << " printed twice";
        }
        children_.clear();
        return lines;
    }

    ~StationProcesses() { wait(); }

private:
    std::vector<std::pair<pid_t, int>> children_;
};

std::set<std::string> EveryStationRunId() {
    std::set<std::string> ids;
    for (int s = 0; s < StationCount; ++s)
        for (int r = 0; r < RunsPerStation; ++r)
            ids.insert(StationRunId(s, r));
    return ids;
}

// Every run of every station is in the database once, whole.
void ExpectEveryRunOnce(const std::string& url) {
    OpenedStore opened = OpenResultsStore(url);
    ASSERT_TRUE(opened.store) << opened.error;
    std::string error;
    const auto runs = opened.store->query({}, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(StationCount * RunsPerStation));
    std::set<std::string> ids;
    for (const RunRecord& run : runs) {
        EXPECT_TRUE(ids.insert(run.runId).second) << run.runId << " twice";
        ASSERT_EQ(run.steps.size(), 3u) << run.runId;
        for (const StepResult& step : run.steps)
            EXPECT_EQ(step.values.size(), 4u) << run.runId;
    }
    EXPECT_EQ(ids, EveryStationRunId());
}

std::string SpoolUrl() {
    return "sqlite:" + SpoolPath();
}

std::size_t RunsIn(const std::string& url) {
    OpenedStore opened = OpenResultsStore(url);
    if (!opened.store) return 0;
    std::string error;
    return opened.store->query({}, error).size();
}

class Stations : public ::testing::Test {
protected:
    void SetUp() override {
        const auto data = std::filesystem::temp_directory_path() / "data"; // a spool of each test's own
        std::filesystem::remove_all(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
};

TEST_F(Stations, TenStationsIntoOneSqliteFileStoreEveryRunOnce) {
    const std::string url = "sqlite:" + (std::filesystem::temp_directory_path() / "line.sqlite").string();
    const auto lines = StationProcesses(url, 0).wait();
    EXPECT_EQ(lines.count("spooled"), 0u);
    ExpectEveryRunOnce(url);
}

TEST_F(Stations, TenStationsIntoOnePostgresStoreEveryRunOnce) {
    ThrowAwayPostgres postgres;
    ASSERT_TRUE(postgres.start()) << postgres.error();
    const auto lines = StationProcesses(postgres.url(), 0).wait(); // the schema is made by all ten at once
    EXPECT_EQ(lines.count("spooled"), 0u);
    ExpectEveryRunOnce(postgres.url());
    EXPECT_FALSE(std::filesystem::exists(SpoolPath()));
}

TEST_F(Stations, RunsSpooledWhileThePostgresServerIsDownAreSyncedOnceAfterwards) {
    ThrowAwayPostgres postgres;
    ASSERT_TRUE(postgres.start()) << postgres.error();
    ASSERT_TRUE(OpenResultsStore(postgres.url()).store);
    auto central = OpenPostgresSession(postgres.url()).session;
    ASSERT_TRUE(central);
    const auto storedCentrally = [&] {
        SqlRows rows;
        return central->execute("SELECT COUNT(*) FROM runs", {}, &rows) ? CellInteger(rows.rows.at(0).at(0)) : -1;
    };

    // 20 ms between runs keeps the stations busy for a second at least, long after the stop.
    StationProcesses stations(postgres.url(), 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (storedCentrally() < StationCount * RunsPerStation / 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    central.reset();
    ASSERT_TRUE(postgres.stop()) << postgres.error(); // with runs on their way
    const auto lines = stations.wait();
    ASSERT_GT(lines.count("spooled"), 0u) << "the server stopped after the last run";
    RecordProperty("spooled", static_cast<int>(lines.at("spooled").size()));
    const std::set<std::string>& spooled = lines.at("spooled");
    EXPECT_EQ(lines.at("stored").size() + spooled.size(), static_cast<std::size_t>(StationCount * RunsPerStation));

    const SyncOutcome whileDown = SyncSpool(postgres.url());
    EXPECT_NE(whileDown.error, "");
    EXPECT_EQ(whileDown.uploaded + whileDown.alreadyThere, 0);
    EXPECT_EQ(whileDown.remaining, static_cast<int>(spooled.size()));
    EXPECT_EQ(RunsIn(SpoolUrl()), spooled.size());

    ASSERT_TRUE(postgres.start()) << postgres.error();
    const SyncOutcome sync = SyncSpool(postgres.url());
    EXPECT_EQ(sync.error, "");
    // A run whose commit reached the server as it stopped, but whose answer did not, is both: it
    // counts as already there.
    EXPECT_EQ(sync.uploaded + sync.alreadyThere, static_cast<int>(spooled.size()));
    EXPECT_EQ(sync.remaining, 0);
    EXPECT_EQ(RunsIn(SpoolUrl()), 0u);
    ExpectEveryRunOnce(postgres.url());

    const SyncOutcome again = SyncSpool(postgres.url());
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.uploaded + again.alreadyThere + again.remaining, 0);
}

} // namespace
