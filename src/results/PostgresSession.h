#pragma once

#include "results/SqlSession.h"

#include <memory>
#include <string>

// The central results database of a line of stations, through libpq, reached by a postgresql:// or
// postgres:// URL. A connection that is not made within a few seconds fails (connect_timeout=5 when
// the URL names none), so that a station whose network is down spools its run without hanging.
struct OpenedPostgres {
    std::unique_ptr<SqlSession> session; // null when the database could not be reached
    std::string error;                   // never holds the URL's password
};
OpenedPostgres OpenPostgresSession(const std::string& url);

// "PostgreSQL quorel on db.example:5432 as station": the URL without its password.
std::string DescribePostgresUrl(const std::string& url);
