#pragma once

#include "station/RunRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The results database: every run of a test plan, by run ID. The same schema lives in SQLite (one
// file in the user's data folder, the embedded default) and in PostgreSQL (a line of stations); the
// program creates it and migrates it by its schema-version table.

struct ResultsQuery {
    std::optional<std::string> serial;             // the encoder's serial number, exactly
    std::optional<WallClock::time_point> since;    // runs started at or after
    std::optional<std::string> plan;               // the plan's name, exactly
};

struct StoreOutcome {
    bool stored = false;      // the run is in the database now (also when it already was)
    bool alreadyThere = false; // a run with this ID was there before: nothing was changed
    std::string error;        // why it was not stored, in words
};

class ResultsStore {
public:
    virtual ~ResultsStore() = default;
    // Stores the whole run in one transaction, or nothing of it. A run ID already stored changes
    // nothing and counts as stored (a sync may send a run twice). Times are kept to the millisecond.
    virtual StoreOutcome store(const RunRecord& run) = 0;
    // The runs that match, oldest first, with their steps and values. Empty with error set when
    // the database could not be read.
    virtual std::vector<RunRecord> query(const ResultsQuery& query, std::string& error) = 0;
    // Whether a run with this ID is stored; nullopt when the database could not be asked.
    virtual std::optional<bool> contains(const std::string& runId) = 0;
    // Where the results go, for the output: "SQLite /home/u/.local/share/quorel/results.sqlite",
    // "PostgreSQL db on host" (never a password).
    virtual std::string describe() const = 0;
};

struct OpenedStore {
    std::unique_ptr<ResultsStore> store; // null when the database could not be opened
    std::string error;
};

// The embedded default: results.sqlite in $XDG_DATA_HOME/quorel (~/.local/share/quorel; on Windows
// %LOCALAPPDATA%\Quorel), the folder made when missing.
std::string DefaultResultsPath();
// The local spool of runs that could not reach the central database: spool.sqlite beside it.
std::string SpoolPath();

// Opens (creating and migrating the schema) the database a --db URL names: empty for the default
// SQLite file, "sqlite:PATH" or a plain PATH for another SQLite file, "postgresql://..." or
// "postgres://..." (libpq's URI) for a PostgreSQL database.
OpenedStore OpenResultsStore(const std::string& url);
bool IsCentralUrl(const std::string& url); // a PostgreSQL URL

// Stores a run where the URL says. When a central database cannot be reached or refuses the run, the
// run goes to the local spool instead and spooled is set with the reason: nothing is lost. A central
// database that takes more than 5 s to connect (the URL's connect_timeout when it names one) or 20 s
// to answer a statement counts as out of reach.
struct SavedRun {
    bool stored = false;  // in the database the URL names
    bool spooled = false; // in the local spool instead
    std::string where;    // describe() of the database that holds it
    std::string error;    // why the central database did not take it (spooled), or why neither did
};
SavedRun SaveRun(const std::string& url, const RunRecord& run);

// Uploads every spooled run the central database lacks, by run ID, and removes from the spool what
// the central database holds. Running it twice, or at the same time on two stations, stores each run
// once. A run the central database refuses (a text it cannot hold) stays in the spool, its reason in
// error, and the runs after it are uploaded; a lost connection ends the sync.
struct SyncOutcome {
    int uploaded = 0;     // newly stored centrally
    int alreadyThere = 0; // the central database had it already
    int remaining = 0;    // still in the spool (the central database failed part-way)
    std::string error;
};
SyncOutcome SyncSpool(const std::string& centralUrl);
