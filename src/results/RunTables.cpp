/*
 * Maps a RunRecord onto a run row plus step, measurement and chart rows through any SqlSession,
 * and back again. StoreRun opens a write transaction and inserts the run row first. Only when that
 * insert changed a row does it add the steps, measurements and charts in multi-row batches and
 * commit; an unchanged insert means the run ID was already there, so it rolls back and reports the
 * run as stored. ReadRuns builds one filter from the query, runs four selects in one read
 * transaction, and rebuilds the runs in the order of the run select, attaching steps, values and
 * charts by run ID and step index. All of these work on the tables that MigrateSchema creates.
 */
#include "results/RunTables.h"

#include "results/ResultsSql.h"

#include <algorithm>
#include <map>

namespace sql = results_sql;

namespace {

// An absent number binds as NULL, so the column tells "no value" apart from 0, and CellNumber
// reads NULL back as nullopt.
SqlParam OptionalNumber(const std::optional<double>& value) {
    if (!value) return std::monostate{};
    return *value;
}

// Only Curve is stored as "curve" and every other kind as "histogram"; ReadRuns reads anything but
// "curve" back as Histogram.
std::string_view ChartKindName(StepChart::Kind kind) {
    return kind == StepChart::Kind::Curve ? "curve" : "histogram";
}

// Writes one "x y" line per point: points (1, 2.5) and (3, 4) give "1 2.5\n3 4\n". Each number is
// written by SqlNumberText, so it reads back to the same double.
std::string ChartPointsText(const StepChart& chart) {
    std::string text;
    for (const auto& [x, y] : chart.points)
        text += SqlNumberText(x) + ' ' + SqlNumberText(y) + '\n';
    return text;
}

// Writes one limit line per text line; a chart without limit lines gives "".
std::string LimitLinesText(const StepChart& chart) {
    std::string text;
    for (double line : chart.limitLines)
        text += SqlNumberText(line) + '\n';
    return text;
}

// Splits on spaces and newlines and skips the empty words that doubled separators leave. A word
// that is no number becomes 0 instead of being dropped, so x/y pairs stay aligned: "1 2\n3 x\n"
// gives 1, 2, 3, 0.
std::vector<double> NumbersOfText(std::string_view text) {
    std::vector<double> numbers;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(" \n");
        const std::string_view word = text.substr(0, end);
        if (!word.empty()) numbers.push_back(CellNumber(SqlCell(std::string(word))).value_or(0.0));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return numbers;
}

// A NULL cell, or a name VerdictFromName does not know, reads back as Error.
Verdict VerdictOfCell(const SqlCell& cell) {
    return VerdictFromName(CellText(cell)).value_or(Verdict::Error);
}

// INSERT ... VALUES (?, ...), (?, ...) for rows of columns markers each.
std::string MultiRowInsert(std::string_view head, int columns, std::size_t rows) {
    std::string group = "(";
    for (int c = 0; c < columns; ++c)
        group += c == 0 ? "?" : ", ?";
    group += ')';
    std::string text(head);
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ", ";
        text += group;
    }
    return text;
}

// Inserts rows of params (columns each), several rows per statement.
bool InsertRows(SqlSession& db, std::string_view head, int columns, const std::vector<SqlParam>& params) {
    constexpr std::size_t RowsPerStatement = 500; // far below both databases' limit on parameters
    // params must hold whole rows of columns each; the integer division counts them. Empty params
    // run no statement and return true.
    const std::size_t rows = params.size() / static_cast<std::size_t>(columns);
    // For example, 1200 rows go out as statements of 500, 500 and 200 rows. The last text differs
    // from the others, which is why SqliteSession caches statements by their full text.
    for (std::size_t first = 0; first < rows; first += RowsPerStatement) {
        const std::size_t count = std::min(RowsPerStatement, rows - first);
        const std::span<const SqlParam> chunk(params.data() + first * static_cast<std::size_t>(columns),
                                              count * static_cast<std::size_t>(columns));
        // The first refused chunk ends the loop; the caller's ROLLBACK undoes the chunks already
        // inserted.
        if (!db.execute(MultiRowInsert(head, columns, count), chunk)) return false;
    }
    return true;
}

// A step's index is its 0-based position in run.steps, and a measurement's index is its position
// in step.values. ReadRuns rebuilds the order from these indices. Each step has at most one chart
// row.
bool StoreSteps(SqlSession& db, const RunRecord& run) {
    std::vector<SqlParam> steps, values, charts;
    // SqlParam holds string_views, so the chart texts must outlive the inserts below. Reserving
    // two per step means the push_backs never reallocate, which would move the strings out from
    // under the earlier views.
    std::vector<std::string> chartTexts; // kept alive until the statements ran
    chartTexts.reserve(2 * run.steps.size());
    for (std::size_t s = 0; s < run.steps.size(); ++s) {
        const StepResult& step = run.steps[s];
        const auto index = static_cast<int64_t>(s);
        steps.insert(steps.end(), {run.runId, index, step.name, step.kind, VerdictName(step.verdict), step.message,
                                   step.durationMs});
        for (std::size_t v = 0; v < step.values.size(); ++v) {
            const Measurement& m = step.values[v];
            values.insert(values.end(), {run.runId, index, static_cast<int64_t>(v), m.name, OptionalNumber(m.value),
                                         m.text, OptionalNumber(m.low), OptionalNumber(m.high), m.expected, m.unit,
                                         VerdictName(m.verdict)});
        }
        if (step.chart) {
            const StepChart& chart = *step.chart;
            chartTexts.push_back(ChartPointsText(chart));
            chartTexts.push_back(LimitLinesText(chart));
            charts.insert(charts.end(), {run.runId, index, ChartKindName(chart.kind), chart.title, chart.xTitle,
                                         chart.yTitle, chartTexts[chartTexts.size() - 2], chartTexts.back()});
        }
    }
    // The inserts run in the order steps, measurements, charts, and && stops at the first failure;
    // a false makes StoreRun roll the whole run back.
    return InsertRows(db, sql::InsertSteps, sql::StepColumns, steps) &&
           InsertRows(db, sql::InsertMeasurements, sql::MeasurementColumns, values) &&
           InsertRows(db, sql::InsertCharts, sql::ChartColumns, charts);
}

struct Filter {
    std::string where;
    // where is "" or " WHERE a AND b ..."; the texts bind to the ? markers in the same order.
    std::vector<std::string> texts; // the parameters' texts, in marker order
};

// Conditions are appended in the order serial, since, plan, runId. With serial and plan set, where
// is " WHERE " + BySerial + " AND " + ByPlan, with two texts. The time binds as UtcTimeText, the
// same form StoreRun writes.
Filter FilterOf(const ResultsQuery& query, const std::optional<std::string>& runId) {
    Filter filter;
    const auto add = [&](std::string_view condition, std::string text) {
        filter.where += filter.where.empty() ? " WHERE " : " AND ";
        filter.where += condition;
        filter.texts.push_back(std::move(text));
    };
    if (query.serial) add(sql::BySerial, *query.serial);
    if (query.since) add(sql::SinceStarted, UtcTimeText(*query.since));
    if (query.plan) add(sql::ByPlan, *query.plan);
    if (runId) add(sql::ByRunId, *runId);
    return filter;
}

// The params are string_views into filter.texts, so filter must outlive the call; every select
// gets the same markers and texts.
bool Select(SqlSession& db, const Filter& filter, std::string_view select, std::string_view order, SqlRows& rows) {
    std::vector<SqlParam> params(filter.texts.begin(), filter.texts.end());
    return db.execute(std::string(select) + filter.where + std::string(order), params, &rows);
}

// A NULL or unparsable time reads back as the epoch of WallClock, the default time_point.
WallClock::time_point TimeOfCell(const SqlCell& cell) {
    return ParseUtcTime(CellText(cell)).value_or(WallClock::time_point{});
}

} // namespace

// Version n means migrations 1 to n have run; Migrations()[n-1] holds the statements that bring
// version n-1 to n.
int LatestSchemaVersion() {
    return static_cast<int>(sql::Migrations().size());
}

bool MigrateSchema(SqlSession& db, std::string& error) {
    // The error is read before the ROLLBACK, which could otherwise replace it.
    const auto fail = [&] {
        error = db.error();
        db.execute("ROLLBACK", {});
        return false;
    };
    // Most opens find the schema current: a read tells, without waiting for the writers' lock.
    SqlRows version;
    // Only an exact match skips the write lock. An older or newer version falls through to the
    // locked path, which decides under the lock.
    if (db.execute(sql::ReadSchemaVersion, {}, &version) && !version.rows.empty() &&
        CellInteger(version.rows.front().front()) == LatestSchemaVersion())
        return true;
    if (!db.execute(db.beginWrite(), {})) {
        error = db.error();
        return false;
    }
    // The version is re-read after taking the lock, because another process may have migrated the
    // schema between the fast check and the lock.
    if (!db.schemaLock().empty() && !db.execute(db.schemaLock(), {})) return fail();
    SqlRows rows;
    if (!db.execute(sql::CreateSchemaVersion, {}) || !db.execute(sql::ReadSchemaVersion, {}, &rows)) return fail();
    // An empty version table counts as version 0, so a new database runs every migration.
    const int64_t current = rows.rows.empty() ? 0 : CellInteger(rows.rows.front().front());
    // A newer schema is refused before anything is written, and the transaction is ended without
    // changes.
    if (current > LatestSchemaVersion()) {
        db.execute("ROLLBACK", {});
        error = db.describe() + " has schema version " + std::to_string(current) + ", newer than this program's " +
                std::to_string(LatestSchemaVersion()) + ": use a newer Quorel with it";
        return false;
    }
    // With current 2 and latest 4, this runs Migrations()[2] and writes version 3, then
    // Migrations()[3] and writes version 4. All of it is one transaction, so a failure leaves the
    // schema at version 2.
    for (int64_t version = current + 1; version <= LatestSchemaVersion(); ++version) {
        for (std::string_view statement : sql::Migrations()[static_cast<std::size_t>(version - 1)])
            if (!db.execute(statement, {})) return fail();
        const SqlParam number = version;
        if (!db.execute(sql::WriteSchemaVersion, std::span(&number, 1))) return fail();
    }
    if (!db.execute("COMMIT", {})) return fail();
    return true;
}

StoreOutcome StoreRun(SqlSession& db, const RunRecord& run) {
    StoreOutcome outcome;
    const auto fail = [&] {
        outcome.error = "run " + run.runId + " not stored in " + db.describe() + ": " + db.error();
        db.execute("ROLLBACK", {});
        return outcome;
    };
    // A failed BEGIN also goes through fail, which adds the run ID and the database to the error.
    if (!db.execute(db.beginWrite(), {})) return fail();
    // The times live in locals because runRow holds views into them until InsertRun has run.
    const std::string started = UtcTimeText(run.started), ended = UtcTimeText(run.ended);
    const SqlParam runRow[] = {run.runId,
                               run.station,
                               run.operatorName,
                               run.planName,
                               run.planVersion,
                               run.planHash,
                               started,
                               ended,
                               run.encoder.type,
                               run.encoder.partNumber,
                               run.encoder.serialNumber,
                               run.encoder.extendedSerial,
                               run.encoder.firmware,
                               VerdictName(run.verdict),
                               run.certificate};
    SqlRows inserted;
    if (!db.execute(sql::InsertRun, runRow, &inserted)) return fail();
    // InsertRun leaves a duplicate run ID untouched instead of failing, so changed == 0 is how an
    // already-stored run shows.
    if (inserted.changed == 0) {
        // Stored before (a sync sending it again): the first copy stays as it was.
        db.execute("ROLLBACK", {});
        outcome.stored = outcome.alreadyThere = true;
        return outcome;
    }
    // A failure in the steps or at COMMIT rolls back the run row too, so a run is never stored
    // without its steps.
    if (!StoreSteps(db, run) || !db.execute("COMMIT", {})) return fail();
    outcome.stored = true;
    return outcome;
}

std::optional<std::vector<RunRecord>> ReadRuns(SqlSession& db, const ResultsQuery& query,
                                               const std::optional<std::string>& runId) {
    const Filter filter = FilterOf(query, runId);
    SqlRows runRows, stepRows, valueRows, chartRows;
    // One snapshot for the four reads, so that a run stored meanwhile is either whole or absent.
    if (!db.execute(db.beginRead(), {})) return std::nullopt;
    // The steps are appended in row order while ignoring their index cell. This relies on the
    // ORDER BY step_index and on the indices being gapless from 0, so that stepOf's index matches
    // the vector position.
    const bool read = Select(db, filter, sql::SelectRuns, sql::RunOrder, runRows) &&
                      Select(db, filter, sql::SelectSteps, " ORDER BY s.run_id, s.step_index", stepRows) &&
                      Select(db, filter, sql::SelectMeasurements,
                             " ORDER BY m.run_id, m.step_index, m.value_index", valueRows) &&
                      Select(db, filter, sql::SelectCharts, " ORDER BY c.run_id, c.step_index", chartRows);
    db.execute(read ? "COMMIT" : "ROLLBACK", {});
    if (!read) return std::nullopt;

    std::vector<RunRecord> runs;
    runs.reserve(runRows.rows.size());
    // Maps a run ID to its position in runs. The pointers that runOf returns stay valid because
    // runs does not grow after this loop.
    std::map<std::string, std::size_t> byId;
    for (const auto& row : runRows.rows) {
        RunRecord run;
        run.runId = CellText(row[0]);
        run.station = CellText(row[1]);
        run.operatorName = CellText(row[2]);
        run.planName = CellText(row[3]);
        run.planVersion = CellText(row[4]);
        run.planHash = CellText(row[5]);
        run.started = TimeOfCell(row[6]);
        run.ended = TimeOfCell(row[7]);
        // The encoder fields come in the same order StoreRun binds them: type, part number,
        // serial, extended serial, firmware.
        run.encoder = {CellText(row[8]), CellText(row[9]), CellText(row[10]), CellText(row[11]), CellText(row[12])};
        run.verdict = VerdictOfCell(row[13]);
        run.certificate = CellText(row[14]);
        byId.emplace(run.runId, runs.size());
        runs.push_back(std::move(run));
    }
    // The run or step a row belongs to; null when the tables disagree (a row without its run or step).
    const auto runOf = [&](const SqlCell& runId) -> RunRecord* {
        const auto found = byId.find(CellText(runId));
        return found == byId.end() ? nullptr : &runs[found->second];
    };
    const auto stepOf = [&](const SqlCell& runId, const SqlCell& index) -> StepResult* {
        RunRecord* run = runOf(runId);
        if (!run) return nullptr;
        auto& steps = run->steps;
        // A negative index, or one past the steps read, gives null and the row is skipped.
        const int64_t i = CellInteger(index);
        return i >= 0 && static_cast<std::size_t>(i) < steps.size() ? &steps[static_cast<std::size_t>(i)] : nullptr;
    };
    for (const auto& row : stepRows.rows) {
        RunRecord* run = runOf(row[0]);
        if (!run) continue;
        StepResult step;
        step.name = CellText(row[2]);
        step.kind = CellText(row[3]);
        step.verdict = VerdictOfCell(row[4]);
        step.message = CellText(row[5]);
        step.durationMs = CellNumber(row[6]).value_or(0.0);
        run->steps.push_back(std::move(step));
    }
    for (const auto& row : valueRows.rows) {
        StepResult* step = stepOf(row[0], row[1]);
        if (!step) continue;
        Measurement m;
        m.name = CellText(row[3]);
        m.value = CellNumber(row[4]);
        m.text = CellText(row[5]);
        m.low = CellNumber(row[6]);
        m.high = CellNumber(row[7]);
        m.expected = CellText(row[8]);
        m.unit = CellText(row[9]);
        m.verdict = VerdictOfCell(row[10]);
        step->values.push_back(std::move(m));
    }
    for (const auto& row : chartRows.rows) {
        StepResult* step = stepOf(row[0], row[1]);
        if (!step) continue;
        StepChart chart;
        chart.kind = CellText(row[2]) == "curve" ? StepChart::Kind::Curve : StepChart::Kind::Histogram;
        chart.title = CellText(row[3]);
        chart.xTitle = CellText(row[4]);
        chart.yTitle = CellText(row[5]);
        const std::vector<double> xy = NumbersOfText(CellText(row[6]));
        // Numbers are taken in pairs, so an odd trailing number is ignored.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            chart.points.emplace_back(xy[i], xy[i + 1]);
        chart.limitLines = NumbersOfText(CellText(row[7]));
        step->chart = std::move(chart);
    }
    return runs;
}

std::optional<std::vector<std::string>> ReadRunIds(SqlSession& db) {
    SqlRows rows;
    if (!db.execute(sql::SelectRunIds, {}, &rows)) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& row : rows.rows)
        ids.push_back(CellText(row[0]));
    return ids;
}

std::optional<bool> HasRun(SqlSession& db, const std::string& runId) {
    const SqlParam id = runId;
    SqlRows rows;
    if (!db.execute(sql::ContainsRun, std::span(&id, 1), &rows)) return std::nullopt;
    // Any returned row counts as present.
    return !rows.rows.empty();
}

bool RemoveRun(SqlSession& db, const std::string& runId) {
    const SqlParam id = runId;
    return db.execute(sql::DeleteRun, std::span(&id, 1));
}
