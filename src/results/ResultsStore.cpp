#include "results/ResultsStore.h"

#include "results/PostgresSession.h"
#include "results/RunTables.h"
#include "results/SqliteSession.h"
#include "util/FileSystem.h"

#include <cstdlib>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <system_error>

namespace {

// Forwards each call to the shared run-table functions over the one session it owns.
class SqlResultsStore final : public ResultsStore {
public:
    explicit SqlResultsStore(std::unique_ptr<SqlSession> db) : db_(std::move(db)) {}

    StoreOutcome store(const RunRecord& run) override { return StoreRun(*db_, run); }

    // A failed read becomes an error naming the database and returns no runs; a successful one
    // clears error, so callers can test it.
    std::vector<RunRecord> query(const ResultsQuery& query, std::string& error) override {
        auto runs = ReadRuns(*db_, query);
        if (!runs) {
            error = db_->describe() + " cannot be read: " + db_->error();
            return {};
        }
        error.clear();
        return std::move(*runs);
    }

    std::optional<bool> contains(const std::string& runId) override { return HasRun(*db_, runId); }
    std::string describe() const override { return db_->describe(); }

private:
    std::unique_ptr<SqlSession> db_;
};

struct OpenedSession {
    std::unique_ptr<SqlSession> session;
    std::string error;
};

// substr clamps to the text, so a text shorter than the prefix gives a shorter view that cannot
// compare equal, and nothing throws.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string FolderOf(const std::string& path) {
    return Utf8FromPath(PathFromUtf8(path).parent_path());
}

// The folder of the default database and the spool is made when missing; a folder the user named is
// not, so that a mistyped one is reported instead of silently made.
OpenedSession OpenSqlite(const std::string& path, bool makeFolder) {
    if (makeFolder) {
        // The error_code overload reports failure instead of throwing, and an existing folder is
        // not an error.
        std::error_code error;
        std::filesystem::create_directories(PathFromUtf8(FolderOf(path)), error);
        if (error) return {nullptr, "the folder " + FolderOf(path) + " for the results cannot be made: " + error.message()};
    }
    OpenedSqlite opened = OpenSqliteSession(path);
    return {std::move(opened.session), std::move(opened.error)};
}

OpenedSession OpenSession(const std::string& url) {
    OpenedSession opened;
    if (IsCentralUrl(url)) {
        OpenedPostgres postgres = OpenPostgresSession(url);
        opened = {std::move(postgres.session), std::move(postgres.error)};
    } else if (url.empty()) {
        opened = OpenSqlite(DefaultResultsPath(), true);
    } else if (const std::size_t scheme = url.find("://"); scheme != std::string::npos && !StartsWith(url, "sqlite:")) {
        return {nullptr, "unknown kind of database URL \"" + url.substr(0, scheme + 3) +
                             "...\": give a postgresql:// URL, sqlite:PATH or the path of an SQLite file"};
    } else {
        std::string path = StartsWith(url, "sqlite:") ? url.substr(7) : url;
        if (StartsWith(path, "///")) path.erase(0, 2); // sqlite:///absolute/path
        if (path.empty()) return {nullptr, "the database URL \"" + url + "\" names no file"};
        opened = OpenSqlite(path, false);
    }
    if (!opened.session) return opened;
    std::string error;
    // A session whose migration fails is dropped, so a caller is never handed a database with an
    // unprepared schema.
    if (!MigrateSchema(*opened.session, error)) {
        opened.error = opened.session->describe() + " cannot be prepared: " + error;
        opened.session.reset();
    }
    return opened;
}

std::string EnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    // Only an absolute value, one starting with '/', counts; an unset, empty or relative variable
    // gives "", and the caller then falls back.
    return value && *value == '/' ? value : "";
}

} // namespace

std::string DefaultResultsPath() {
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // Without LOCALAPPDATA the folder is the relative "Quorel", so the file lands under the
    // working directory.
    const std::string folder = local ? Utf8FromPath(std::filesystem::path(local) / "Quorel") : "Quorel";
    return folder + "\\results.sqlite";
#else
    std::string data = EnvironmentFolder("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = EnvironmentFolder("HOME");
        // The password database is asked only when HOME is unusable; if that fails too, home stays
        // empty and the path becomes "/.local/share/quorel/results.sqlite".
        if (const passwd* user = home.empty() ? ::getpwuid(::getuid()) : nullptr; user && user->pw_dir)
            home = user->pw_dir;
        data = home + "/.local/share";
    }
    return data + "/quorel/results.sqlite";
#endif
}

// The spool always sits beside the default database, whatever URL the run was meant for.
std::string SpoolPath() {
    return Utf8FromPath(PathFromUtf8(DefaultResultsPath()).parent_path() / "spool.sqlite");
}

bool IsCentralUrl(const std::string& url) {
    return StartsWith(url, "postgresql://") || StartsWith(url, "postgres://");
}

OpenedStore OpenResultsStore(const std::string& url) {
    OpenedSession opened = OpenSession(url);
    if (!opened.session) return {nullptr, std::move(opened.error)};
    return {std::make_unique<SqlResultsStore>(std::move(opened.session)), {}};
}

SavedRun SaveRun(const std::string& url, const RunRecord& run) {
    SavedRun saved;
    OpenedSession target = OpenSession(url);
    if (target.session) {
        const StoreOutcome outcome = StoreRun(*target.session, run);
        // where names the target even when the store fails, so the caller sees which database
        // refused the run.
        saved.where = target.session->describe();
        if (outcome.stored) {
            saved.stored = true;
            return saved;
        }
        saved.error = outcome.error;
    } else {
        saved.error = target.error;
    }
    // Only a central target falls back; a failed SQLite target returns its error without spooling.
    if (!IsCentralUrl(url)) return saved;

    // The central database did not take it: the station keeps it until a sync uploads it.
    OpenedSession spool = OpenSqlite(SpoolPath(), true);
    // OpenSqlite does not migrate, so the spool is prepared here, and a failed migration leaves
    // its reason in spool.error.
    if (spool.session && !MigrateSchema(*spool.session, spool.error)) spool.session.reset();
    if (!spool.session) {
        saved.error += "; the local spool failed too: " + spool.error;
        return saved;
    }
    const StoreOutcome spooled = StoreRun(*spool.session, run);
    if (!spooled.stored) {
        saved.error += "; the local spool failed too: " + spooled.error;
        return saved;
    }
    saved.spooled = true;
    saved.where = spool.session->describe();
    return saved;
}

SyncOutcome SyncSpool(const std::string& centralUrl) {
    SyncOutcome outcome;
    if (!IsCentralUrl(centralUrl)) {
        outcome.error = "a sync uploads to a central PostgreSQL database: give its postgresql:// URL";
        return outcome;
    }
    std::error_code missing;
    // exists() with an error_code returns false when the check itself fails, which is treated like
    // a spool that was never made.
    if (!std::filesystem::exists(PathFromUtf8(SpoolPath()), missing)) return outcome; // nothing was ever spooled
    // Going through OpenSession migrates the spool; makeFolder is false, but the file exists by
    // now.
    OpenedSession spool = OpenSession("sqlite:" + SpoolPath());
    if (!spool.session) {
        outcome.error = spool.error;
        return outcome;
    }
    const auto ids = ReadRunIds(*spool.session);
    if (!ids) {
        outcome.error = spool.session->describe() + " cannot be read: " + spool.session->error();
        return outcome;
    }
    // Re-reads the spool to count what is left; if that read fails, it counts every id read at the
    // start, as if nothing had left.
    const auto countRemaining = [&] {
        const auto left = ReadRunIds(*spool.session);
        outcome.remaining = left ? static_cast<int>(left->size()) : static_cast<int>(ids->size());
        return outcome;
    };
    // An empty spool returns before any connection to the central database is tried.
    if (ids->empty()) return outcome;
    OpenedSession central = OpenSession(centralUrl);
    if (!central.session) {
        outcome.error = central.error;
        return countRemaining();
    }
    for (const std::string& id : *ids) {
        const auto runs = ReadRuns(*spool.session, {}, id);
        if (!runs) {
            outcome.error = spool.session->describe() + " cannot be read: " + spool.session->error();
            break;
        }
        if (runs->empty()) continue; // another sync on this station took it meanwhile
        const StoreOutcome stored = StoreRun(*central.session, runs->front());
        if (!stored.stored) {
            // A run the central database refuses (a text it cannot hold) stays spooled, and does not
            // keep the runs after it from being uploaded; a lost connection ends the sync.
            outcome.error += (outcome.error.empty() ? "" : "; ") + stored.error;
            if (central.session->connected()) continue;
            break;
        }
        // Whether or not the central database already held the run, the run is counted and then
        // removed from the spool.
        ++(stored.alreadyThere ? outcome.alreadyThere : outcome.uploaded);
        // Only now that the central database has committed it does the spool let it go.
        if (!RemoveRun(*spool.session, id)) {
            outcome.error = "run " + id + " is stored centrally but stays in " + spool.session->describe() + ": " +
                            spool.session->error();
            break;
        }
    }
    return countRemaining();
}
