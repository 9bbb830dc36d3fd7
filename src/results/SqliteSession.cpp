#include "results/SqliteSession.h"

#include "util/FileSystem.h"

#include <sqlite3.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <map>

namespace {

// Several stations' processes write one file at once; a run takes milliseconds, so a writer that
// waits this long is stuck behind something that is not another run.
constexpr int BusyTimeoutMs = 30000;

class SqliteSession final : public SqlSession {
public:
    SqliteSession(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    ~SqliteSession() override {
        for (auto& [text, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }

    bool execute(std::string_view sql, std::span<const SqlParam> params, SqlRows* out = nullptr) override {
        sqlite3_stmt* statement = prepared(sql);
        if (!statement) return false;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const SqlParam& param = params[i];
            if (const auto* text = std::get_if<std::string_view>(&param))
                sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            else if (const auto* number = std::get_if<double>(&param)) {
                // SQLite would store a NaN as NULL; the text keeps it a NaN.
                if (*number != *number)
                    sqlite3_bind_text(statement, index, "NaN", 3, SQLITE_STATIC);
                else
                    sqlite3_bind_double(statement, index, *number);
            } else if (const auto* integer = std::get_if<int64_t>(&param))
                sqlite3_bind_int64(statement, index, *integer);
            else
                sqlite3_bind_null(statement, index);
        }
        int result = SQLITE_OK;
        // A statement is always stepped to its end, even when no rows are wanted.
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!out) continue;
            std::vector<SqlCell> row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c)
                row.push_back(cell(statement, c));
            out->rows.push_back(std::move(row));
        }
        const bool done = result == SQLITE_DONE;
        if (!done) setError();
        else if (out)
            out->changed = sqlite3_changes64(db_);
        // The statement is reset on failure too, so the cached statement stays usable for the next
        // call.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    }

    // IMMEDIATE takes the write lock at BEGIN. Writers then queue behind the busy timeout instead
    // of failing when a read transaction tries to become a write; this is also why schemaLock is
    // empty.
    std::string_view beginWrite() const override { return "BEGIN IMMEDIATE"; }
    std::string_view beginRead() const override { return "BEGIN"; }
    std::string_view schemaLock() const override { return {}; }
    const std::string& error() const override { return error_; }
    // A connection to a local file has no link to lose.
    bool connected() const override { return true; }
    std::string describe() const override { return "SQLite " + path_; }

    void setError() {
        error_ = sqlite3_errmsg(db_);
        const int code = sqlite3_extended_errcode(db_);
        const int system = sqlite3_system_errno(db_);
        // The low byte of an extended code is the primary code. The system's reason is added only
        // for open, I/O and read-only errors, where it names the cause in the operating system.
        if ((code & 0xFF) == SQLITE_CANTOPEN || (code & 0xFF) == SQLITE_IOERR || (code & 0xFF) == SQLITE_READONLY)
            if (system != 0) error_ += std::string(" (") + std::strerror(system) + ")";
    }

private:
    sqlite3_stmt* prepared(std::string_view sql) {
        const std::string key(sql);
        if (const auto found = statements_.find(key); found != statements_.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        // The length includes the terminating NUL, as sqlite3_prepare_v3 allows. PERSISTENT marks
        // the statement as one kept for reuse.
        if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()) + 1, SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            setError();
            sqlite3_finalize(statement);
            return nullptr;
        }
        // At 64 cached statements, all are finalized at once before the new one is added. No
        // earlier statement is still in use, since execute finishes with each before returning.
        if (statements_.size() >= 64) { // the multi-row inserts differ by their count of rows
            for (auto& [text, old] : statements_)
                sqlite3_finalize(old);
            statements_.clear();
        }
        statements_.emplace(key, statement);
        return statement;
    }

    static SqlCell cell(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
        case SQLITE_NULL: return std::monostate{};
        default: {
            // Text and blob columns both become strings; the text is fetched before
            // sqlite3_column_bytes so that the byte count is that of the text form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
        }
    }

    sqlite3* db_;
    std::string path_;
    std::string error_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// SQLite's "unable to open database file" with the reason a user can act on; SQLite's last system
// error is often of a later attempt (ENOENT of a read-only retry) rather than the one that mattered.
std::string WhyNotOpened(const std::string& path, const std::string& sqliteError) {
    std::error_code error;
    const std::filesystem::path file = PathFromUtf8(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // A missing folder is checked first, since SQLite cannot create it.
    if (!std::filesystem::is_directory(folder, error)) return "the folder " + Utf8FromPath(folder) + " does not exist";
#ifndef _WIN32
    if (!std::filesystem::exists(file, error) && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + Utf8FromPath(folder) + " is read-only";
#endif
    return sqliteError;
}

} // namespace

OpenedSqlite OpenSqliteSession(const std::string& path) {
    OpenedSqlite opened;
    sqlite3* db = nullptr;
    // The path is UTF-8, which SQLite takes as it is on every system.
    const int result =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 leaves db null only when it could not allocate the handle. Any other failure
    // still returns a handle that must be closed, which is why the session, whose destructor
    // closes it, is built before result is checked.
    if (!db) {
        opened.error = "SQLite " + path + " cannot be opened: out of memory";
        return opened;
    }
    auto session = std::make_unique<SqliteSession>(db, path);
    if (result != SQLITE_OK) {
        session->setError();
        opened.error = "SQLite " + path + " cannot be opened: " + WhyNotOpened(path, session->error());
        return opened;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // The first statement reads the file: a file that is no database fails here.
    SqlRows mode;
    // Foreign keys are a per-connection setting, so they are turned on at each open. WAL lets
    // readers go on while one writer writes; the mode row that comes back is not used.
    if (!session->execute("PRAGMA foreign_keys = ON", {}) || !session->execute("PRAGMA journal_mode = WAL", {}, &mode)) {
        opened.error = "SQLite " + path + " cannot be used: " + session->error();
        return opened;
    }
    opened.session = std::move(session);
    return opened;
}
