#include "results/PostgresSession.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>

#include <memory>

namespace {

// A store takes milliseconds, a migration waits for another station's for as long; a statement that
// has no answer after this long is not coming.
constexpr std::chrono::seconds StatementTimeout{20};

// pg_advisory_xact_lock's key for creating and migrating the schema: "Quorel" in ASCII.
constexpr std::string_view SchemaLock = "SELECT pg_advisory_xact_lock(89564822791532)";

// libpq's message on one line: its hint ("\n\tIs the server running ...?") follows after a space.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

// The password as the URL spells it (user:PASSWORD@host, or password=... among its parameters).
std::vector<std::string> PasswordsInUrl(const std::string& url) {
    std::vector<std::string> passwords;
    const std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = url.find_first_of("/?", start);
        const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            const std::size_t colon = authority.find(':');
            if (colon != std::string::npos && colon < at) passwords.push_back(authority.substr(colon + 1, at - colon - 1));
        }
    }
    for (std::size_t key = url.find("password="); key != std::string::npos; key = url.find("password=", key + 1)) {
        const std::size_t start = key + 9;
        passwords.push_back(url.substr(start, url.find('&', start) - start));
    }
    return passwords;
}

// A libpq message with any spelling of the URL's password blotted out.
std::string WithoutPassword(std::string text, const std::string& url) {
    std::vector<std::string> passwords = PasswordsInUrl(url);
    PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val) passwords.emplace_back(o->val);
    PQconninfoFree(options);
    for (const std::string& password : passwords) {
        if (password.empty()) continue;
        for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at))
            text.replace(at, password.size(), "***");
    }
    return text;
}

// ? markers numbered as PostgreSQL wants them: $1, $2, ... (the statements hold no ? in quotes).
std::string NumberedMarkers(std::string_view sql) {
    std::string text;
    text.reserve(sql.size() + sql.size() / 4);
    int number = 0;
    for (char c : sql) {
        if (c == '?')
            text += '$' + std::to_string(++number);
        else
            text += c;
    }
    return text;
}

class PostgresSession final : public SqlSession {
public:
    PostgresSession(PGconn* connection, std::string url) : connection_(connection), url_(std::move(url)) {}
    ~PostgresSession() override {
        if (connection_) PQfinish(connection_);
    }

    bool execute(std::string_view sql, std::span<const SqlParam> params, SqlRows* out = nullptr) override {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const SqlParam& param = params[i];
            if (const auto* text = std::get_if<std::string_view>(&param)) {
                // libpq would cut the text at the byte, and PostgreSQL cannot hold it.
                if (text->find('\0') != std::string_view::npos) {
                    error_ = "a text holds a zero byte, which PostgreSQL cannot store: \"" +
                             std::string(text->substr(0, text->find('\0'))) + "\"";
                    return false;
                }
                texts[i] = std::string(*text);
            }
            else if (const auto* number = std::get_if<double>(&param))
                texts[i] = SqlNumberText(*number);
            else if (const auto* integer = std::get_if<int64_t>(&param))
                texts[i] = std::to_string(*integer);
            else
                continue;
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        if (!connection_) return false; // given up: error_ still says why
        const std::string statement = params.empty() ? std::string(sql) : NumberedMarkers(sql);
        if (!PQsendQueryParams(connection_, statement.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), nullptr, 0)) {
            error_ = Trimmed(WithoutPassword(PQerrorMessage(connection_), url_));
            return false;
        }
        Result result = awaitResult();
        if (!connection_) return false;
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error_ = Trimmed(WithoutPassword(result ? PQresultErrorMessage(result.get()) : "", url_));
            if (error_.empty()) error_ = Trimmed(WithoutPassword(PQerrorMessage(connection_), url_));
            return false;
        }
        if (!out) return true;
        if (status == PGRES_TUPLES_OK) {
            const int rows = PQntuples(result.get()), columns = PQnfields(result.get());
            for (int r = 0; r < rows; ++r) {
                std::vector<SqlCell> row;
                row.reserve(static_cast<std::size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(result.get(), r, c))
                        row.emplace_back(std::monostate{});
                    else
                        row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                                     static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
                }
                out->rows.push_back(std::move(row));
            }
        }
        const char* changed = PQcmdTuples(result.get());
        out->changed = changed && *changed ? std::stoll(changed) : 0;
        return true;
    }

    std::string_view beginWrite() const override { return "BEGIN"; }
    std::string_view beginRead() const override { return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"; }
    std::string_view schemaLock() const override { return SchemaLock; }
    const std::string& error() const override { return error_; }
    bool connected() const override { return connection_ && PQstatus(connection_) == CONNECTION_OK; }
    std::string describe() const override { return DescribePostgresUrl(url_); }

private:
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    // The statement's result, waiting StatementTimeout at the most for the server: a server that
    // hangs, or a network that drops the answers, would otherwise hold the station forever. Then
    // the connection is closed (the server rolls back) and the error says why.
    Result awaitResult() {
        const auto deadline = std::chrono::steady_clock::now() + StatementTimeout;
        Result kept(nullptr, &PQclear);
        for (;;) {
            int flushed = 0;
            while ((flushed = PQflush(connection_)) == 1)
                if (!waitFor(POLLOUT, deadline)) return giveUp();
            if (flushed < 0) break; // PQgetResult reports it
            while (PQisBusy(connection_)) {
                if (!waitFor(POLLIN, deadline)) return giveUp();
                if (!PQconsumeInput(connection_)) break;
            }
            Result next(PQgetResult(connection_), &PQclear);
            if (!next) break;
            // The first failure, else the last result, is the statement's.
            const bool failed = kept && PQresultStatus(kept.get()) != PGRES_COMMAND_OK &&
                                PQresultStatus(kept.get()) != PGRES_TUPLES_OK;
            if (!failed) kept = std::move(next);
        }
        return kept;
    }

    bool waitFor(short events, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{PQsocket(connection_), events, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        return ready != 0; // an error is left to libpq to report
    }

    Result giveUp() {
        PQfinish(connection_);
        connection_ = nullptr;
        error_ = "no answer from the database within " + std::to_string(StatementTimeout.count()) + " s";
        return Result(nullptr, &PQclear);
    }

    PGconn* connection_;
    std::string url_;
    std::string error_;
};

void IgnoreNotice(void*, const char*) {}

} // namespace

std::string DescribePostgresUrl(const std::string& url) {
    PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
    if (!options) return "PostgreSQL (a URL libpq does not understand)";
    std::string database, host, port, user;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string_view key = o->keyword;
        const std::string value = o->val ? o->val : "";
        if (key == "dbname") database = value;
        else if (key == "host") host = value;
        else if (key == "hostaddr" && host.empty()) host = value;
        else if (key == "port") port = value;
        else if (key == "user") user = value;
    }
    PQconninfoFree(options);
    std::string text = "PostgreSQL " + (database.empty() ? std::string("(the user's database)") : database);
    text += " on " + (host.empty() ? std::string("the local socket") : host);
    if (!port.empty()) text += ":" + port;
    if (!user.empty()) text += " as " + user;
    return text;
}

OpenedPostgres OpenPostgresSession(const std::string& url) {
    OpenedPostgres opened;
    // What the URL says wins over the defaults before it; the texts are UTF-8 whatever it says.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"5", "quorel", url.c_str(), "UTF8", nullptr};
    PGconn* connection = PQconnectdbParams(keywords, values, 1);
    if (!connection) {
        opened.error = DescribePostgresUrl(url) + " cannot be reached: out of memory";
        return opened;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        opened.error = DescribePostgresUrl(url) + " cannot be reached: " +
                       Trimmed(WithoutPassword(PQerrorMessage(connection), url));
        PQfinish(connection);
        return opened;
    }
    // "relation already exists, skipping" and the like would otherwise reach the program's output.
    PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
    opened.session = std::make_unique<PostgresSession>(connection, url);
    return opened;
}
