#pragma once

#include "results/ResultsStore.h"
#include "results/SqlSession.h"

#include <optional>
#include <string>
#include <vector>

// Runs in the results tables of any SqlSession: the schema's creation and migration, storing a run in
// one transaction, reading runs back.

// Creates the tables or brings them to this program's version; false with error set when the
// database refused, or holds a newer schema than this program knows.
bool MigrateSchema(SqlSession& db, std::string& error);
int LatestSchemaVersion();

StoreOutcome StoreRun(SqlSession& db, const RunRecord& run);
// The runs that match (and, when runId is given, only that run), oldest first.
std::optional<std::vector<RunRecord>> ReadRuns(SqlSession& db, const ResultsQuery& query,
                                               const std::optional<std::string>& runId = std::nullopt);
std::optional<std::vector<std::string>> ReadRunIds(SqlSession& db);
std::optional<bool> HasRun(SqlSession& db, const std::string& runId);
// Removes a run with its steps, values and chart; true also when it was not there.
bool RemoveRun(SqlSession& db, const std::string& runId);
