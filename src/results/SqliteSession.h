#pragma once

#include "results/SqlSession.h"

#include <memory>
#include <string>

// A results database in one SQLite file, shared by the processes of one station: write-ahead log so
// that readers never wait and writers take turns, a long busy wait, foreign keys enforced.
struct OpenedSqlite {
    std::unique_ptr<SqlSession> session; // null when the file could not be opened
    std::string error;
};
OpenedSqlite OpenSqliteSession(const std::string& path);
