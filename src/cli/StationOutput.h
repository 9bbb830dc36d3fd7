#pragma once

#include "cli/Json.h"
#include "station/RunRecord.h"

#include <string>
#include <vector>

// How quorel-cli shows the runs of test plans: the whole record as JSON, the step table for people,
// a list of stored runs, and the CSV export of their measurements.

JsonValue RunRecordJson(const RunRecord& run);

// One step's line as it finishes: "  3 noise at rest      fail     850 ms".
std::string StepLine(std::size_t index, const StepResult& step);
// The step table: each step's line, its message and its values with limits and unit.
std::string StepTableText(const RunRecord& run);
// A line per stored run: start, verdict, serial number, plan and version, station, operator, run ID.
std::string RunListText(const std::vector<RunRecord>& runs);

// The runs' measurements as CSV (RFC 4180: commas, fields quoted when they need it, CR LF), one row
// per measurement with its step's and its run's columns; a step without measurements gets one row
// with those columns empty. False with error set when the file could not be written whole (a full
// disk says so); rows counts the data rows written.
bool WriteResultsCsv(const std::vector<RunRecord>& runs, const std::string& path, std::size_t& rows, std::string& error);
// One CSV field, quoted when it holds a comma, a quote, a line end or leading or trailing spaces.
std::string CsvField(const std::string& text);
