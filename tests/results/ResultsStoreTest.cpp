#include "results/ResultsStore.h"

#include "results/PostgresSession.h"
#include "results/SqliteSession.h"
#include "tests/support/SampleRuns.h"
#include "tests/support/ThrowAwayPostgres.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

void ExpectSameNumber(const std::optional<double>& stored, const std::optional<double>& read, const std::string& what) {
    ASSERT_EQ(stored.has_value(), read.has_value()) << what;
    if (!stored) return;
    if (std::isnan(*stored)) {
        EXPECT_TRUE(std::isnan(*read)) << what;
        return;
    }
    EXPECT_EQ(*stored, *read) << what; // exactly: a number reads back bit for bit
    EXPECT_EQ(std::signbit(*stored), std::signbit(*read)) << what;
}

void ExpectSameRun(const RunRecord& a, const RunRecord& b) {
    EXPECT_EQ(a.runId, b.runId);
    EXPECT_EQ(a.station, b.station);
    EXPECT_EQ(a.operatorName, b.operatorName);
    EXPECT_EQ(a.planName, b.planName);
    EXPECT_EQ(a.planVersion, b.planVersion);
    EXPECT_EQ(a.planHash, b.planHash);
    EXPECT_EQ(UtcTimeText(a.started), UtcTimeText(b.started));
    EXPECT_EQ(UtcTimeText(a.ended), UtcTimeText(b.ended));
    EXPECT_EQ(a.encoder.type, b.encoder.type);
    EXPECT_EQ(a.encoder.partNumber, b.encoder.partNumber);
    EXPECT_EQ(a.encoder.serialNumber, b.encoder.serialNumber);
    EXPECT_EQ(a.encoder.extendedSerial, b.encoder.extendedSerial);
    EXPECT_EQ(a.encoder.firmware, b.encoder.firmware);
    EXPECT_EQ(a.verdict, b.verdict);
    EXPECT_EQ(a.certificate, b.certificate);
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (std::size_t s = 0; s < a.steps.size(); ++s) {
        const StepResult &x = a.steps[s], &y = b.steps[s];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.verdict, y.verdict) << x.name;
        EXPECT_EQ(x.message, y.message);
        EXPECT_EQ(x.durationMs, y.durationMs) << x.name;
        ASSERT_EQ(x.values.size(), y.values.size()) << x.name;
        for (std::size_t v = 0; v < x.values.size(); ++v) {
            const Measurement &m = x.values[v], &n = y.values[v];
            EXPECT_EQ(m.name, n.name);
            ExpectSameNumber(m.value, n.value, m.name + " value");
            EXPECT_EQ(m.text, n.text);
            ExpectSameNumber(m.low, n.low, m.name + " low");
            ExpectSameNumber(m.high, n.high, m.name + " high");
            EXPECT_EQ(m.expected, n.expected);
            EXPECT_EQ(m.unit, n.unit);
            EXPECT_EQ(m.verdict, n.verdict) << m.name;
        }
        ASSERT_EQ(x.chart.has_value(), y.chart.has_value()) << x.name;
        if (x.chart) {
            EXPECT_EQ(x.chart->kind, y.chart->kind);
            EXPECT_EQ(x.chart->title, y.chart->title);
            EXPECT_EQ(x.chart->xTitle, y.chart->xTitle);
            EXPECT_EQ(x.chart->yTitle, y.chart->yTitle);
            EXPECT_EQ(x.chart->points, y.chart->points);
            EXPECT_EQ(x.chart->limitLines, y.chart->limitLines);
        }
    }
}

std::vector<std::string> IdsOf(const std::vector<RunRecord>& runs) {
    std::vector<std::string> ids;
    for (const RunRecord& run : runs)
        ids.push_back(run.runId);
    return ids;
}

// A new folder in the test process's own temporary folder.
std::string NewFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// The same tests on the embedded SQLite file and on a PostgreSQL server of the test's own.
class ResultsDatabase : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string folder = NewFolder("results");
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        if (GetParam() == "PostgreSQL") {
            ASSERT_TRUE(postgres.start()) << postgres.error();
            url = postgres.url();
        } else {
            url = "sqlite:" + folder + "/line.sqlite";
        }
    }

    std::unique_ptr<ResultsStore> open() {
        OpenedStore opened = OpenResultsStore(url);
        EXPECT_TRUE(opened.store) << opened.error;
        return std::move(opened.store);
    }

    std::vector<RunRecord> all(const ResultsQuery& query = {}) {
        std::string error;
        auto runs = open()->query(query, error);
        EXPECT_EQ(error, "");
        return runs;
    }

    ThrowAwayPostgres postgres;
    std::string url;
};

TEST_P(ResultsDatabase, EveryFieldOfARunReadsBackAsItWasStored) {
    const RunRecord full = FullRun("6f1c2a3b-4d5e-4f60-8a7b-8c9d0e1f2a3b");
    RunRecord noSteps = PlainRun("11111111-2222-4333-8444-555555555555", 0, 0, 3600);
    noSteps.station = noSteps.operatorName = noSteps.certificate = "";
    {
        auto store = open();
        ASSERT_TRUE(store);
        for (const RunRecord& run : {full, noSteps}) {
            const StoreOutcome outcome = store->store(run);
            EXPECT_TRUE(outcome.stored) << outcome.error;
            EXPECT_FALSE(outcome.alreadyThere);
            EXPECT_EQ(store->contains(run.runId), std::optional<bool>(true));
        }
        EXPECT_EQ(store->contains("00000000-0000-4000-8000-000000000000"), std::optional<bool>(false));
    }
    const auto runs = all(); // through a new connection: what was committed
    ASSERT_EQ(runs.size(), 2u);
    ExpectSameRun(full, runs[0]);
    ExpectSameRun(noSteps, runs[1]);
}

TEST_P(ResultsDatabase, QueriesFilterBySerialStartAndPlan) {
    auto store = open();
    ASSERT_TRUE(store);
    struct Stored {
        const char* id;
        const char* serial;
        const char* plan;
        const char* started;
    };
    const Stored stored[] = {
        {"00000000-0000-4000-8000-000000000004", "SN1", "end of line", "2026-12-14T00:00:00.000Z"},
        {"00000000-0000-4000-8000-000000000001", "SN1", "end of line", "2026-12-12T23:59:59.999Z"},
        {"00000000-0000-4000-8000-000000000002", "SN2", "incoming", "2026-12-13T00:00:00.000Z"},
        {"00000000-0000-4000-8000-000000000003", "SN1", "incoming", "2026-12-13T10:00:00.000Z"},
        {"00000000-0000-4000-8000-000000000005", "sn1", "End of line", "2027-01-01T00:00:00.000Z"},
    };
    for (const Stored& s : stored) {
        RunRecord run = PlainRun(s.id, 1, 1);
        run.encoder.serialNumber = s.serial;
        run.planName = s.plan;
        run.started = *ParseUtcTime(s.started);
        ASSERT_TRUE(store->store(run).stored);
    }
    struct Case {
        const char* name;
        ResultsQuery query;
        std::vector<int> expected; // the IDs' last digits, oldest first
    };
    const auto since = [](const char* text) { return ParseUtcTime(text); };
    const Case cases[] = {
        {"everything, oldest first", {}, {1, 2, 3, 4, 5}},
        {"serial exactly", {"SN1", {}, {}}, {1, 3, 4}},
        {"since midnight, inclusive", {{}, since("2026-12-13"), {}}, {2, 3, 4, 5}},
        {"since a millisecond", {{}, since("2026-12-12T23:59:59.999Z"), {}}, {1, 2, 3, 4, 5}},
        {"plan exactly", {{}, {}, "end of line"}, {1, 4}},
        {"all three", {"SN1", since("2026-12-13"), "incoming"}, {3}},
        {"no match", {"SN9", {}, {}}, {}},
        {"text with a quote", {"SN1' OR '1'='1", {}, {}}, {}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto runs = store->query(c.query, error);
        EXPECT_EQ(error, "") << c.name;
        std::vector<std::string> expected;
        for (int id : c.expected)
            expected.push_back("00000000-0000-4000-8000-00000000000" + std::to_string(id));
        EXPECT_EQ(IdsOf(runs), expected) << c.name;
    }
}

TEST_P(ResultsDatabase, StoringARunIdAgainChangesNothing) {
    const RunRecord first = FullRun("aaaaaaaa-0000-4000-8000-000000000001");
    RunRecord second = PlainRun(first.runId, 7, 3);
    second.verdict = Verdict::Fail;
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->store(first).stored);
    for (const RunRecord& again : {first, second}) {
        const StoreOutcome outcome = store->store(again);
        EXPECT_TRUE(outcome.stored) << outcome.error;
        EXPECT_TRUE(outcome.alreadyThere);
    }
    const auto runs = all();
    ASSERT_EQ(runs.size(), 1u);
    ExpectSameRun(first, runs[0]);
}

TEST_P(ResultsDatabase, ASchemaNewerThanTheProgramIsRefused) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(open()); // opening it again migrates nothing
    std::unique_ptr<SqlSession> db;
    if (GetParam() == "PostgreSQL")
        db = OpenPostgresSession(url).session;
    else
        db = OpenSqliteSession(url.substr(7)).session;
    ASSERT_TRUE(db);
    SqlRows versions;
    ASSERT_TRUE(db->execute("SELECT version FROM schema_version", {}, &versions)) << db->error();
    EXPECT_EQ(versions.rows.size(), 1u);
    ASSERT_TRUE(db->execute("INSERT INTO schema_version (version) VALUES (99)", {})) << db->error();
    const OpenedStore opened = OpenResultsStore(url);
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find("schema version 99, newer than this program's 1"), std::string::npos) << opened.error;
}

INSTANTIATE_TEST_SUITE_P(Both, ResultsDatabase, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

TEST(SqliteResults, TheDefaultFileIsMadeInTheUsersDataFolderWhateverItsName) {
    const std::string data = NewFolder("Meritve čšž ŁÖ") + "/data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(DefaultResultsPath(), data + "/quorel/results.sqlite");
    EXPECT_EQ(SpoolPath(), data + "/quorel/spool.sqlite");
    const SavedRun saved = SaveRun("", FullRun("bbbbbbbb-0000-4000-8000-000000000001"));
    EXPECT_TRUE(saved.stored) << saved.error;
    EXPECT_FALSE(saved.spooled);
    EXPECT_EQ(saved.where, "SQLite " + data + "/quorel/results.sqlite");
    EXPECT_TRUE(fs::exists(data + "/quorel/results.sqlite"));

    ::setenv("XDG_DATA_HOME", "relative/folder", 1); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(DefaultResultsPath(), std::string(std::getenv("HOME")) + "/.local/share/quorel/results.sqlite");
    ::unsetenv("XDG_DATA_HOME");
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(DefaultResultsPath(), home + "/.local/share/quorel/results.sqlite");
    ::unsetenv("HOME"); // a service started without one: the user's home from the system
    EXPECT_EQ(DefaultResultsPath(), std::string(::getpwuid(::getuid())->pw_dir) + "/.local/share/quorel/results.sqlite");
    ::setenv("HOME", home.c_str(), 1);
}

TEST(SqliteResults, AFileThatIsNoDatabaseIsRefusedAndKept) {
    const std::string path = NewFolder("corrupt") + "/results.sqlite";
    const std::string junk = "these are last week's measurements, typed by hand\n";
    std::ofstream(path) << junk;
    const OpenedStore opened = OpenResultsStore("sqlite:" + path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.error, "SQLite " + path + " cannot be used: file is not a database");
    std::stringstream after;
    after << std::ifstream(path).rdbuf();
    EXPECT_EQ(after.str(), junk);
    const SavedRun saved = SaveRun(path, FullRun("cccccccc-0000-4000-8000-000000000001"));
    EXPECT_FALSE(saved.stored);
    EXPECT_FALSE(saved.spooled); // the spool is for a central database out of reach, not for a broken file
    EXPECT_EQ(saved.error, opened.error);
}

TEST(SqliteResults, UrlsThatNameNoDatabaseAreRefusedWithoutTheirPassword) {
    struct Case {
        const char* url;
        const char* error;
    };
    const Case cases[] = {
        {"mysql://station:s3cret@db.example/results",
         "unknown kind of database URL \"mysql://...\": give a postgresql:// URL, sqlite:PATH or the path of an "
         "SQLite file"},
        {"sqlite:", "the database URL \"sqlite:\" names no file"},
        {"sqlite:/no/such/folder/results.sqlite",
         "SQLite /no/such/folder/results.sqlite cannot be opened: the folder /no/such/folder does not exist"},
    };
    for (const Case& c : cases) {
        const OpenedStore opened = OpenResultsStore(c.url);
        EXPECT_FALSE(opened.store) << c.url;
        EXPECT_EQ(opened.error, c.error) << c.url;
        EXPECT_EQ(SaveRun(c.url, PlainRun("dddddddd-0000-4000-8000-000000000001", 1, 1)).error, c.error);
    }
}

// What a child process found, as lines on a pipe: the checks run in the parent.
std::string InChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const std::string text = work();
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

// A folder the test's user cannot write, and a file it cannot read: as root (where permissions do not stop root) the check runs
// as "nobody" in a folder of root's under /tmp.
TEST(SqliteResults, ReadOnlyFoldersAndUnreadableFilesAreReportedAndKept) {
    char pattern[] = "/tmp/quorel-readonly-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string folder = pattern;
    const std::string existing = folder + "/existing.sqlite";
    {
        auto opened = OpenResultsStore(existing);
        ASSERT_TRUE(opened.store) << opened.error;
        ASSERT_TRUE(opened.store->store(FullRun("eeeeeeee-0000-4000-8000-000000000001")).stored);
    }
    const std::string unreadable = folder + "/unreadable.sqlite";
    fs::copy_file(existing, unreadable);
    ::chmod(unreadable.c_str(), 0);
    ::chmod(existing.c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    const std::string found = InChild([&] {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                return std::string("cannot become nobody");
        }
        const SavedRun created = SaveRun(folder + "/new.sqlite", FullRun("eeeeeeee-0000-4000-8000-000000000002"));
        const SavedRun added = SaveRun(existing, FullRun("eeeeeeee-0000-4000-8000-000000000003"));
        const SavedRun unread = SaveRun(unreadable, FullRun("eeeeeeee-0000-4000-8000-000000000004"));
        return created.error + "\n" + added.error + "\n" + unread.error + "\n";
    });
    ::chmod(folder.c_str(), 0755);
    std::string error;
    const auto kept = OpenResultsStore(existing).store->query({}, error);
    EXPECT_EQ(IdsOf(kept), std::vector<std::string>{"eeeeeeee-0000-4000-8000-000000000001"}) << error;
    fs::remove_all(folder);
    EXPECT_EQ(found, "SQLite " + folder + "/new.sqlite cannot be opened: the folder " + folder + " is read-only\n"
              "SQLite " + existing + " cannot be used: attempt to write a readonly database\n"
              "SQLite " + unreadable + " cannot be opened: unable to open database file (Permission denied)\n");
}

// A disk that fills up in the middle of a run: the run is not stored, none of it, and the runs before
// it are whole. As root the folder is a small file system of its own; elsewhere a limit on the size of
// a file stands for it.
TEST(SqliteResults, AFullDiskRefusesTheWholeRunAndKeepsTheRunsBefore) {
    const std::string folder = NewFolder("full");
    const std::string path = folder + "/results.sqlite";
    const std::string found = InChild([&] {
        const bool smallDisk = ::unshare(CLONE_NEWNS) == 0 &&
                               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                               ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
        if (!smallDisk) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string lines = smallDisk ? "small disk\n" : "file size limit\n";
        const SavedRun first = SaveRun(path, FullRun("ffffffff-0000-4000-8000-000000000001"));
        lines += first.stored ? "first stored\n" : "first: " + first.error + "\n";
        RunRecord huge = PlainRun("ffffffff-0000-4000-8000-000000000002", 400, 20);
        for (StepResult& step : huge.steps)
            step.message = std::string(500, 'x');
        const SavedRun second = SaveRun(path, huge);
        lines += second.stored ? "huge stored\n" : second.error + "\n";
        OpenedStore opened = OpenResultsStore(path);
        std::string error;
        const auto runs = opened.store ? opened.store->query({}, error) : std::vector<RunRecord>{};
        lines += std::to_string(runs.size()) + " runs, " + std::to_string(runs.empty() ? 0 : runs[0].steps.size()) +
                 " steps " + opened.error + error + "\n";
        return lines;
    });
    std::istringstream lines(found);
    std::string how, first, second, after;
    std::getline(lines, how);
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, after);
    RecordProperty("disk", how);
    EXPECT_EQ(first, "first stored");
    const std::string refused = "run ffffffff-0000-4000-8000-000000000002 not stored in SQLite " + path + ": ";
    if (how == "small disk")
        EXPECT_EQ(second, refused + "database or disk is full");
    else
        EXPECT_EQ(second.substr(0, refused.size()), refused) << how;
    EXPECT_EQ(after, "1 runs, 4 steps ");
}

// The texts go to the server as the UTF-8 they are, whatever client encoding the URL asks for.
TEST(PostgresResults, TextsStayUtf8WhateverEncodingTheUrlNames) {
    ThrowAwayPostgres postgres;
    ASSERT_TRUE(postgres.start()) << postgres.error();
    const RunRecord run = FullRun("13131313-0000-4000-8000-000000000001");
    OpenedStore latin = OpenResultsStore(postgres.url() + "&client_encoding=LATIN1");
    ASSERT_TRUE(latin.store) << latin.error;
    ASSERT_TRUE(latin.store->store(run).stored);
    OpenedStore plain = OpenResultsStore(postgres.url());
    ASSERT_TRUE(plain.store) << plain.error;
    std::string error;
    const auto runs = plain.store->query({}, error);
    ASSERT_EQ(runs.size(), 1u) << error;
    ExpectSameRun(run, runs[0]);
}

TEST(PostgresResults, DescriptionsNeverShowThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://station:s3cret@db.example:5433/results", "PostgreSQL results on db.example:5433 as station"},
        {"postgres://station:s3cret@db.example/results?sslmode=require", "PostgreSQL results on db.example as station"},
        {"postgresql:///results?host=/run/pg&password=s3cret&user=u", "PostgreSQL results on /run/pg as u"},
        {"postgresql://", "PostgreSQL (the user's database) on the local socket"},
        {"postgresql://u:s3cr%zzet@db.example/x", "PostgreSQL (a URL libpq does not understand)"},
    };
    for (const auto& [url, description] : cases)
        EXPECT_EQ(DescribePostgresUrl(url), description) << url;
}

// No server at the URL: the run goes to the spool with the reason, and stays there until a sync
// reaches the server.
TEST(PostgresResults, ARunTheServerCannotTakeIsSpooledWithTheReason) {
    const std::string data = NewFolder("spooling");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string missing = data + "/no-server";
    struct Case {
        std::string url;
        std::string reason;
    };
    const Case cases[] = {
        {"postgresql://station:s3cret@/results?host=" + missing,
         "PostgreSQL results on " + missing + " as station cannot be reached: connection to server on socket \"" +
             missing + "/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally and "
                       "accepting connections on that socket?"},
        {"postgresql://station:s3cr%zzet@/results?host=" + missing,
         "PostgreSQL (a URL libpq does not understand) cannot be reached: invalid percent-encoded token: \"***\""},
    };
    int spooled = 0;
    for (const Case& c : cases) {
        const RunRecord run = FullRun("99999999-0000-4000-8000-00000000000" + std::to_string(++spooled));
        const SavedRun saved = SaveRun(c.url, run);
        EXPECT_FALSE(saved.stored);
        EXPECT_TRUE(saved.spooled);
        EXPECT_EQ(saved.where, "SQLite " + SpoolPath());
        EXPECT_EQ(saved.error.substr(0, c.reason.size()), c.reason) << saved.error;
        EXPECT_EQ(saved.error.find("s3cr"), std::string::npos) << saved.error;
        OpenedStore spool = OpenResultsStore("sqlite:" + SpoolPath());
        ASSERT_TRUE(spool.store);
        EXPECT_EQ(spool.store->contains(run.runId), std::optional<bool>(true));
    }
    const SyncOutcome sync = SyncSpool(cases[0].url);
    EXPECT_EQ(sync.error, cases[0].reason);
    EXPECT_EQ(sync.uploaded + sync.alreadyThere, 0);
    EXPECT_EQ(sync.remaining, 2);
    EXPECT_EQ(SyncSpool(SpoolPath()).error,
              "a sync uploads to a central PostgreSQL database: give its postgresql:// URL");
}

// A run the central database refuses is spooled, and stays spooled without holding up the runs after
// it: a serial number that is no UTF-8, which a PostgreSQL database in UTF-8 cannot hold, and a text
// with a zero byte, which libpq would silently cut short.
TEST(PostgresResults, ARunTheServerRefusesStaysSpooledWithoutHoldingUpTheOthers) {
    struct Case {
        const char* name;
        std::string serial;
        std::string reason;
    };
    const Case cases[] = {
        {"no UTF-8", "SN\xff\xfe", "invalid byte sequence for encoding \"UTF8\": 0xff"},
        {"zero byte", std::string("SN12\0" "34", 6), "a text holds a zero byte, which PostgreSQL cannot store: \"SN12\""},
    };
    for (const Case& c : cases) {
        const std::string data = NewFolder("refused");
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ThrowAwayPostgres postgres;
        ASSERT_TRUE(postgres.start()) << postgres.error();
        RunRecord refused = FullRun("77777777-0000-4000-8000-000000000001");
        refused.encoder.serialNumber = c.serial;
        const RunRecord later = PlainRun("77777777-0000-4000-8000-000000000002", 2, 2);
        const SavedRun first = SaveRun(postgres.url(), refused);
        EXPECT_TRUE(first.spooled) << c.name;
        EXPECT_NE(first.error.find(c.reason), std::string::npos) << first.error;
        ASSERT_TRUE(postgres.stop());
        EXPECT_TRUE(SaveRun(postgres.url(), later).spooled) << c.name;
        ASSERT_TRUE(postgres.start()) << postgres.error();

        const SyncOutcome sync = SyncSpool(postgres.url());
        EXPECT_EQ(sync.uploaded, 1) << c.name;
        EXPECT_EQ(sync.remaining, 1) << c.name;
        EXPECT_EQ(sync.error.substr(0, 45), "run 77777777-0000-4000-8000-000000000001 not ") << sync.error;
        EXPECT_NE(sync.error.find(c.reason), std::string::npos) << sync.error;
        auto central = OpenResultsStore(postgres.url()).store;
        ASSERT_TRUE(central);
        EXPECT_EQ(central->contains(later.runId), std::optional<bool>(true)) << c.name;
        EXPECT_EQ(central->contains(refused.runId), std::optional<bool>(false)) << c.name;
        auto spool = OpenResultsStore("sqlite:" + SpoolPath()).store;
        ASSERT_TRUE(spool);
        std::string error;
        const auto kept = spool->query({}, error);
        ASSERT_EQ(kept.size(), 1u) << c.name;
        ExpectSameRun(refused, kept[0]); // the spool keeps every byte
    }
}

} // namespace
