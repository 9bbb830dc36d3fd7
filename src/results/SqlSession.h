#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The little the results tables need of a database connection, so that storing and reading a run is
// written once for SQLite and PostgreSQL. Statements are written with ? markers; a back end that
// numbers its parameters ($1, $2, ...) numbers them itself.

using SqlParam = std::variant<std::monostate, std::string_view, double, int64_t>; // monostate: NULL
using SqlCell = std::variant<std::monostate, std::string, double, int64_t>;        // monostate: NULL

struct SqlRows {
    std::vector<std::vector<SqlCell>> rows;
    int64_t changed = 0; // rows an INSERT or DELETE changed
};

class SqlSession {
public:
    virtual ~SqlSession() = default;
    // Runs one statement; false with error() set when the database refused it or could not be reached.
    virtual bool execute(std::string_view sql, std::span<const SqlParam> params, SqlRows* out = nullptr) = 0;
    // The statement that opens a transaction that will write, waiting its turn behind other writers.
    virtual std::string_view beginWrite() const = 0;
    // The statement that opens a transaction whose reads all see one snapshot of the database.
    virtual std::string_view beginRead() const = 0;
    // A statement that, inside that transaction, keeps other programs from creating or migrating the
    // schema at the same time; empty when beginWrite() already does.
    virtual std::string_view schemaLock() const = 0;
    virtual const std::string& error() const = 0;
    // False once the connection to the database is lost: later statements would fail too.
    virtual bool connected() const = 0;
    // "SQLite /path/results.sqlite", "PostgreSQL quorel on db.example:5432 as station" (no password).
    virtual std::string describe() const = 0;
};

// A cell as text ("" for NULL).
std::string CellText(const SqlCell& cell);
// A cell as a number: NULL is nullopt; a text holds a number or "NaN", "Infinity", "-Infinity".
std::optional<double> CellNumber(const SqlCell& cell);
int64_t CellInteger(const SqlCell& cell);

// A number as text that reads back to the same double; NaN and the infinities as PostgreSQL writes
// them ("NaN", "Infinity", "-Infinity").
std::string SqlNumberText(double value);
