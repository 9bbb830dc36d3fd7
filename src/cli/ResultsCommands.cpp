// The results database from the command line: the stored runs queried, listed and exported, and
// the local spool uploaded to the central database.
#include "cli/Commands.h"
#include "cli/StationOutput.h"

#include "results/ResultsStore.h"

namespace {

// Refuses every query option and any --db that is not a central database before uploading
// anything. It prints the uploaded, already-present and remaining counts and the error text as one
// JSON object, then judges the outcome.
int syncSpool(CliContext& c) {
    const CommandLine& line = c.line;
    // The filters and --csv only apply to a query, so passing any of them to sync is a usage error
    // rather than being ignored.
    for (const char* filter : {"serial", "since", "plan", "csv"})
        if (line.has(filter)) throw UsageError("results sync takes --db alone, not --" + std::string(filter), "results");
    const std::optional<std::string> url = line.value("db");
    if (!url || !IsCentralUrl(*url))
        throw UsageError("results sync needs the central database: --db postgresql://...", "results");
    const SyncOutcome outcome = SyncSpool(*url);
    JsonValue out = JsonValue::object();
    out.set("uploaded", outcome.uploaded);
    out.set("already_there", outcome.alreadyThere);
    out.set("remaining", outcome.remaining);
    out.set("error", outcome.error);
    c.print(out);
    // The counts are printed even on failure, so a partial upload stays visible. Runs left behind
    // fail the command even without error text: remaining 2 and an empty error end with "The spool
    // was not uploaded whole."
    if (!outcome.error.empty() || outcome.remaining > 0)
        return c.failed("The spool was not uploaded whole" + (outcome.error.empty() ? std::string(".") : ": " + outcome.error));
    return ExitCode::Done;
}

} // namespace

int RunResults(CliContext& c) {
    const CommandLine& line = c.line;
    if (!line.operands.empty()) {
        // Only the first operand is examined, and any word there other than sync is a usage error.
        if (line.operands[0] != "sync")
            throw UsageError("unexpected argument \"" + line.operands[0] + "\" for results (only sync)", "results");
        return syncSpool(c);
    }
    ResultsQuery query;
    query.serial = line.value("serial");
    query.plan = line.value("plan");
    // A --since that does not parse is a usage error raised before the database is opened.
    if (const auto since = line.value("since")) {
        query.since = ParseUtcTime(*since);
        if (!query.since)
            throw UsageError("--since must be a date such as 2026-12-13 or a UTC time such as 2026-12-13T08:00:00Z, not \"" +
                                 *since + "\"",
                             "results");
    }

    // An absent --db is passed on as an empty string.
    const OpenedStore opened = OpenResultsStore(line.value("db").value_or(""));
    if (!opened.store) return c.failed("The results database cannot be opened: " + opened.error);
    std::string error;
    const std::vector<RunRecord> runs = opened.store->query(query, error);
    if (!error.empty()) return c.failed("The results database cannot be read: " + error);

    // --csv takes precedence over --json and the text list. It prints only the file, the number of
    // runs and the number of CSV rows written.
    if (const auto csv = line.value("csv")) {
        std::size_t rows = 0;
        if (!WriteResultsCsv(runs, *csv, rows, error)) return c.failed(error);
        JsonValue out = JsonValue::object();
        out.set("file", *csv);
        out.set("runs", runs.size());
        out.set("rows", rows);
        c.print(out);
        return ExitCode::Done;
    }
    if (line.json) {
        JsonValue out = JsonValue::array();
        for (const RunRecord& run : runs)
            out.push(RunRecordJson(run));
        c.print(out);
    } else {
        std::string text = RunListText(runs);
        // The list ends with a count line that uses the singular for exactly one run, e.g. "1 run
        // in" followed by the store's description.
        text += std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") + " in " + opened.store->describe();
        c.print(JsonValue(text));
    }
    return ExitCode::Done;
}
