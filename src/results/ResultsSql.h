#pragma once

#include <array>
#include <string_view>
#include <vector>

// Every statement of the results tables, one text for SQLite and PostgreSQL alike (? markers).
//
// Times are UTC texts as UtcTimeText writes them ("2026-12-13T12:34:56.789Z"): fixed width, so their
// order as text is their order in time and "started >= ?" uses the index on started in both
// databases, and a run reads back exactly as it was written whichever database holds it. Numbers are
// DOUBLE PRECISION; NaN is kept (PostgreSQL's 'NaN'; SQLite, which would turn a NaN into NULL, keeps
// the text 'NaN'), so that a value that was measured as NaN stays apart from one that is absent.

namespace results_sql {

// The schema, one list of statements per version; the program applies those above the version its
// schema_version table holds, in one transaction.
inline const std::vector<std::vector<std::string_view>>& Migrations() {
    static const std::vector<std::vector<std::string_view>> migrations = {
        // Version 1.
        {
            R"(CREATE TABLE runs (
                run_id TEXT PRIMARY KEY,
                station TEXT NOT NULL,
                operator TEXT NOT NULL,
                plan_name TEXT NOT NULL,
                plan_version TEXT NOT NULL,
                plan_hash TEXT NOT NULL,
                started TEXT NOT NULL,
                ended TEXT NOT NULL,
                encoder_type TEXT NOT NULL,
                part_number TEXT NOT NULL,
                serial TEXT NOT NULL,
                extended_serial TEXT NOT NULL,
                firmware TEXT NOT NULL,
                verdict TEXT NOT NULL,
                certificate TEXT NOT NULL))",
            "CREATE INDEX runs_serial ON runs (serial)",
            "CREATE INDEX runs_started ON runs (started)",
            "CREATE INDEX runs_plan ON runs (plan_name)",
            R"(CREATE TABLE steps (
                run_id TEXT NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,
                step_index INTEGER NOT NULL,
                name TEXT NOT NULL,
                kind TEXT NOT NULL,
                verdict TEXT NOT NULL,
                message TEXT NOT NULL,
                duration_ms DOUBLE PRECISION NOT NULL,
                PRIMARY KEY (run_id, step_index)))",
            R"(CREATE TABLE measurements (
                run_id TEXT NOT NULL,
                step_index INTEGER NOT NULL,
                value_index INTEGER NOT NULL,
                name TEXT NOT NULL,
                value DOUBLE PRECISION,
                text TEXT NOT NULL,
                low DOUBLE PRECISION,
                high DOUBLE PRECISION,
                expected TEXT NOT NULL,
                unit TEXT NOT NULL,
                verdict TEXT NOT NULL,
                PRIMARY KEY (run_id, step_index, value_index),
                FOREIGN KEY (run_id, step_index) REFERENCES steps (run_id, step_index) ON DELETE CASCADE))",
            // A step's chart: its points as "x y" pairs, one per line, and its limit lines one per line.
            R"(CREATE TABLE charts (
                run_id TEXT NOT NULL,
                step_index INTEGER NOT NULL,
                kind TEXT NOT NULL,
                title TEXT NOT NULL,
                x_title TEXT NOT NULL,
                y_title TEXT NOT NULL,
                points TEXT NOT NULL,
                limit_lines TEXT NOT NULL,
                PRIMARY KEY (run_id, step_index),
                FOREIGN KEY (run_id, step_index) REFERENCES steps (run_id, step_index) ON DELETE CASCADE))",
        },
    };
    return migrations;
}

inline constexpr std::string_view CreateSchemaVersion =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)";
inline constexpr std::string_view ReadSchemaVersion = "SELECT MAX(version) FROM schema_version";
inline constexpr std::string_view WriteSchemaVersion = "INSERT INTO schema_version (version) VALUES (?)";

inline constexpr std::string_view InsertRun =
    "INSERT INTO runs (run_id, station, operator, plan_name, plan_version, plan_hash, started, ended, "
    "encoder_type, part_number, serial, extended_serial, firmware, verdict, certificate) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_id) DO NOTHING";
// Followed by as many "(?, ...)" groups as rows, comma-separated.
inline constexpr std::string_view InsertSteps =
    "INSERT INTO steps (run_id, step_index, name, kind, verdict, message, duration_ms) VALUES ";
inline constexpr int StepColumns = 7;
inline constexpr std::string_view InsertMeasurements =
    "INSERT INTO measurements (run_id, step_index, value_index, name, value, text, low, high, expected, unit, "
    "verdict) VALUES ";
inline constexpr int MeasurementColumns = 11;
inline constexpr std::string_view InsertCharts =
    "INSERT INTO charts (run_id, step_index, kind, title, x_title, y_title, points, limit_lines) VALUES ";
inline constexpr int ChartColumns = 8;

inline constexpr std::string_view SelectRuns =
    "SELECT r.run_id, r.station, r.operator, r.plan_name, r.plan_version, r.plan_hash, r.started, r.ended, "
    "r.encoder_type, r.part_number, r.serial, r.extended_serial, r.firmware, r.verdict, r.certificate "
    "FROM runs r";
inline constexpr std::string_view SelectSteps =
    "SELECT s.run_id, s.step_index, s.name, s.kind, s.verdict, s.message, s.duration_ms "
    "FROM steps s JOIN runs r ON r.run_id = s.run_id";
inline constexpr std::string_view SelectMeasurements =
    "SELECT m.run_id, m.step_index, m.value_index, m.name, m.value, m.text, m.low, m.high, m.expected, m.unit, "
    "m.verdict FROM measurements m JOIN runs r ON r.run_id = m.run_id";
inline constexpr std::string_view SelectCharts =
    "SELECT c.run_id, c.step_index, c.kind, c.title, c.x_title, c.y_title, c.points, c.limit_lines "
    "FROM charts c JOIN runs r ON r.run_id = c.run_id";
// Filters appended to the selects, joined by AND after WHERE.
inline constexpr std::string_view BySerial = "r.serial = ?";
inline constexpr std::string_view SinceStarted = "r.started >= ?";
inline constexpr std::string_view ByPlan = "r.plan_name = ?";
inline constexpr std::string_view ByRunId = "r.run_id = ?";
inline constexpr std::string_view RunOrder = " ORDER BY r.started, r.run_id";

inline constexpr std::string_view SelectRunIds = "SELECT run_id FROM runs ORDER BY started, run_id";
inline constexpr std::string_view ContainsRun = "SELECT 1 FROM runs WHERE run_id = ?";
inline constexpr std::string_view DeleteRun = "DELETE FROM runs WHERE run_id = ?";

} // namespace results_sql
