/*
 * Turns finished test runs into output: a JSON tree of each run, aligned text for the step table
 * and the run list, and a CSV file of measurements. RunRecordJson nests stepJson, measurementJson
 * and chartJson, so a run's JSON holds its plan, encoder and steps, and each step holds its values
 * and optional chart. The text views build lines from StepLine, padded and durationText.
 * WriteResultsCsv flattens each run into rows of 29 columns: 15 run columns, then 6 step columns,
 * then 8 measurement columns, each field passed through CsvField.
 */
#include "cli/StationOutput.h"

#include "util/NumberFormat.h"
#include "util/TextFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A missing number becomes JSON null rather than zero, so readers can tell an absent limit or
// value from a real 0.
JsonValue optionalNumber(const std::optional<double>& value) {
    return value ? JsonValue(*value) : JsonValue();
}

JsonValue measurementJson(const Measurement& m) {
    JsonValue out = JsonValue::object();
    out.set("name", m.name);
    out.set("value", optionalNumber(m.value));
    out.set("text", m.text);
    out.set("low", optionalNumber(m.low));
    out.set("high", optionalNumber(m.high));
    out.set("expected", m.expected);
    out.set("unit", m.unit);
    out.set("verdict", VerdictName(m.verdict));
    return out;
}

JsonValue chartJson(const StepChart& chart) {
    JsonValue out = JsonValue::object();
    // Any kind other than Histogram is written as "curve".
    out.set("kind", chart.kind == StepChart::Kind::Histogram ? "histogram" : "curve");
    out.set("title", chart.title);
    out.set("x_title", chart.xTitle);
    out.set("y_title", chart.yTitle);
    JsonValue points = JsonValue::array();
    // Each point is written as a two-element [x, y] array, keeping the chart's point order.
    for (const auto& [x, y] : chart.points) {
        JsonValue point = JsonValue::array();
        point.push(x);
        point.push(y);
        points.push(std::move(point));
    }
    out.set("points", std::move(points));
    JsonValue lines = JsonValue::array();
    for (double line : chart.limitLines)
        lines.push(line);
    out.set("limit_lines", std::move(lines));
    return out;
}

JsonValue stepJson(const StepResult& step) {
    JsonValue out = JsonValue::object();
    out.set("name", step.name);
    out.set("kind", step.kind);
    out.set("verdict", VerdictName(step.verdict));
    out.set("message", step.message);
    out.set("duration_ms", step.durationMs);
    JsonValue values = JsonValue::array();
    for (const Measurement& m : step.values)
        values.push(measurementJson(m));
    out.set("values", std::move(values));
    // A step without a chart gets "chart": null, so the key is present for every step.
    out.set("chart", step.chart ? chartJson(*step.chart) : JsonValue());
    return out;
}

// The shortest text that reads back as the same double: a CSV keeps every digit the database has.
std::string exactNumber(const std::optional<double>& value) {
    // An absent value, NaN or infinity gives an empty CSV field instead of text like "nan".
    if (!value || !std::isfinite(*value)) return {};
    char text[32];
    // to_chars without a precision writes the shortest round-trip form, e.g. 0.1 gives "0.1". If
    // the buffer were too small the field would be left empty rather than cut short.
    const auto [end, error] = std::to_chars(text, text + sizeof text, *value);
    return error == std::errc{} ? std::string(text, end) : std::string();
}

std::string durationText(double ms) {
    // Under ten seconds the duration is rounded to whole milliseconds: 849.6 gives "850 ms".
    if (ms < 10000) return std::to_string(static_cast<long long>(std::lround(ms))) + " ms";
    // From ten seconds on it shows tenths of a second: 12345 ms gives 123.45, rounded to 123, then
    // 12.3, so "12.3 s".
    return generalText(std::round(ms / 100) / 10, 6) + " s";
}

// Pads on the right only and never truncates, so a longer text pushes the following columns to the
// right.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string valueLine(const Measurement& m) {
    std::string line = "      " + m.name + ": ";
    // A numeric value is shown formatted, with its unit after a space when there is one. Without a
    // number the measurement's text is shown instead, and no unit is added.
    line += m.value ? MeasurementNumberText(*m.value) + (m.unit.empty() ? "" : " " + m.unit) : m.text;
    if (const std::string limits = MeasurementLimitText(m); !limits.empty()) line += "  (limits " + limits + ")";
    if (!m.expected.empty()) line += "  (expected " + m.expected + ")";
    return line + "  " + std::string(VerdictName(m.verdict)) + "\n";
}

} // namespace

JsonValue RunRecordJson(const RunRecord& run) {
    JsonValue out = JsonValue::object();
    out.set("run_id", run.runId);
    out.set("verdict", VerdictName(run.verdict));
    out.set("station", run.station);
    out.set("operator", run.operatorName);
    JsonValue plan = JsonValue::object();
    plan.set("name", run.planName);
    plan.set("version", run.planVersion);
    plan.set("hash", run.planHash);
    out.set("plan", std::move(plan));
    out.set("started", UtcTimeText(run.started));
    out.set("ended", UtcTimeText(run.ended));
    JsonValue encoder = JsonValue::object();
    encoder.set("type", run.encoder.type);
    encoder.set("part_number", run.encoder.partNumber);
    encoder.set("serial_number", run.encoder.serialNumber);
    encoder.set("extended_serial", run.encoder.extendedSerial);
    encoder.set("firmware", run.encoder.firmware);
    out.set("encoder", std::move(encoder));
    JsonValue steps = JsonValue::array();
    for (const StepResult& step : run.steps)
        steps.push(stepJson(step));
    out.set("steps", std::move(steps));
    out.set("certificate", run.certificate);
    return out;
}

std::string StepLine(std::size_t index, const StepResult& step) {
    std::string number = std::to_string(index + 1);
    // Right-aligns the 1-based step number in three characters: index 2 gives "  3". From 1000 up
    // the number is not padded.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, ' ');
    return number + " " + padded(step.name, 24) + " " + padded(std::string(VerdictName(step.verdict)), 6) + " " +
           durationText(step.durationMs);
}

std::string StepTableText(const RunRecord& run) {
    std::string text;
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        const StepResult& step = run.steps[i];
        text += StepLine(i, step) + "\n";
        // Message and value lines are indented by six spaces so they sit under the step name.
        if (!step.message.empty()) text += "      " + step.message + "\n";
        for (const Measurement& m : step.values)
            text += valueLine(m);
    }
    return text;
}

std::string RunListText(const std::vector<RunRecord>& runs) {
    std::string text;
    for (const RunRecord& run : runs) {
        text += UtcTimeText(run.started) + "  " + padded(std::string(VerdictName(run.verdict)), 5) + "  " +
                padded(run.encoder.serialNumber, 16) + "  " + run.planName + " (" + run.planVersion + ")  " +
                run.station + "  " + run.operatorName + "  " + run.runId + "\n";
    }
    return text;
}

std::string CsvField(const std::string& text) {
    // Quoting is triggered by a comma, a quote, CR or LF anywhere, or by a space at either end,
    // which some CSV readers would otherwise trim.
    const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string::npos ||
                             (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needsQuotes) return text;
    std::string out = "\"";
    for (char c : text) {
        // Each embedded quote is doubled: say "hi" becomes "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// Column order matters: rows are built by appending run, step and measurement columns in exactly
// this order, 15 + 6 + 8 = 29 entries.
const char* const CsvHeader[] = {
    "run_id", "started", "ended", "station", "operator", "plan", "plan_version", "plan_hash", "type",
    "part_number", "serial_number", "extended_serial", "firmware", "run_verdict", "certificate", "step_number",
    "step", "kind", "step_verdict", "message", "duration_ms", "measurement", "value", "text", "low", "high",
    "expected", "unit", "verdict",
};

// Joins fields with commas and adds no line end; writeLine ends each row.
std::string csvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
        row += (i == 0 ? "" : ",") + CsvField(fields[i]);
    return row;
}

} // namespace

bool WriteResultsCsv(const std::vector<RunRecord>& runs, const std::string& path, std::size_t& rows, std::string& error) {
    // rows is reset first, so it reads 0 when the file cannot even be created.
    rows = 0;
    TextFileWriter file;
    if (!file.create(path)) {
        error = file.error();
        return false;
    }
    // The header is written even when runs is empty, giving a file with only the header.
    file.writeLine(csvRow(std::vector<std::string>(std::begin(CsvHeader), std::end(CsvHeader))));
    for (const RunRecord& run : runs) {
        const std::vector<std::string> runColumns = {
            run.runId, UtcTimeText(run.started), UtcTimeText(run.ended), run.station, run.operatorName,
            run.planName, run.planVersion, run.planHash, run.encoder.type, run.encoder.partNumber,
            run.encoder.serialNumber, run.encoder.extendedSerial, run.encoder.firmware,
            std::string(VerdictName(run.verdict)), run.certificate};
        // A run with no steps still gets one row: its 15 run columns, padded with empty strings to
        // all 29.
        if (run.steps.empty()) {
            std::vector<std::string> row = runColumns;
            row.resize(std::size(CsvHeader));
            file.writeLine(csvRow(row));
            ++rows;
        }
        for (std::size_t s = 0; s < run.steps.size(); ++s) {
            const StepResult& step = run.steps[s];
            std::vector<std::string> stepColumns = runColumns;
            stepColumns.insert(stepColumns.end(), {std::to_string(s + 1), step.name, step.kind,
                                                   std::string(VerdictName(step.verdict)), step.message,
                                                   exactNumber(step.durationMs)});
            // A step without measurements gets one row with the 8 measurement columns empty.
            if (step.values.empty()) {
                stepColumns.resize(std::size(CsvHeader));
                file.writeLine(csvRow(stepColumns));
                ++rows;
            }
            for (const Measurement& m : step.values) {
                std::vector<std::string> row = stepColumns;
                row.insert(row.end(), {m.name, exactNumber(m.value), m.text, exactNumber(m.low), exactNumber(m.high),
                                       m.expected, m.unit, std::string(VerdictName(m.verdict))});
                file.writeLine(csvRow(row));
                ++rows;
            }
        }
    }
    // Write errors may only surface when the file is closed, so the result depends on close. rows
    // still counts the rows handed to the writer.
    if (!file.close()) {
        error = file.error();
        return false;
    }
    return true;
}
