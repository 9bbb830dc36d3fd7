#include "certificate/StepTable.h"

#include "certificate/PageStyle.h"
#include "util/NumberFormat.h"

#include <cmath>
#include <numeric>

namespace {

constexpr double FontSizes[] = {8.0, 7.0, 6.0};
constexpr std::size_t MessageLines = 3;

std::vector<TableColumn> columns(double width) {
    // shares of the width: step, verdict, value, measured, limits, unit
    static constexpr double Shares[] = {0.22, 0.08, 0.24, 0.16, 0.20, 0.10};
    static constexpr const char* Titles[] = {"Step", "Verdict", "Value", "Measured", "Limits", "Unit"};
    std::vector<TableColumn> result;
    for (std::size_t i = 0; i < std::size(Shares); ++i)
        result.push_back({Titles[i], Shares[i] * width});
    return result;
}

std::string measuredText(const Measurement& value) {
    return value.value ? CertificateNumber(*value.value) : value.text;
}

std::vector<TableRow> rowsOf(const StepResult& step) {
    const Rgb verdictColour = VerdictColour(step.verdict);
    std::vector<TableRow> rows;
    const std::size_t valueRows = std::max<std::size_t>(step.values.size(), 1);
    for (std::size_t i = 0; i < valueRows; ++i) {
        TableRow row;
        row.ruleAbove = i == 0;
        row.cells.push_back({i == 0 ? step.name : "", FontStyle::Bold});
        row.cells.push_back({i == 0 ? VerdictWord(step.verdict) : "", FontStyle::Bold, verdictColour});
        if (i < step.values.size()) {
            const Measurement& value = step.values[i];
            const bool passed = value.verdict == Verdict::Pass;
            row.cells.push_back({value.name});
            row.cells.push_back({measuredText(value), passed ? FontStyle::Regular : FontStyle::Bold,
                                 passed ? PageColours::Text : VerdictColour(value.verdict)});
            row.cells.push_back({LimitsText(value)});
            row.cells.push_back({value.unit});
        }
        rows.push_back(std::move(row));
    }
    if (!step.message.empty()) {
        TableRow row;
        row.cells.push_back({"", FontStyle::Regular, PageColours::Text, 2});
        row.cells.push_back({step.message, FontStyle::Italic,
                             step.verdict == Verdict::Pass ? PageColours::Muted : verdictColour, 4, MessageLines});
        rows.push_back(std::move(row));
    }
    return rows;
}

struct StepRows {
    Verdict verdict;
    std::vector<TableRow> rows;
    std::vector<double> heights;
    std::size_t kept = 0; // the rows shown, from the first
};

double sum(const std::vector<double>& values, std::size_t count) {
    return std::accumulate(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
}

// Keeps what fits in budget: the steps that did not pass first (as many of their rows as fit), then
// the steps that passed, whole, in order.
void keepWhatFits(std::vector<StepRows>& steps, double budget) {
    for (StepRows& step : steps) {
        if (step.verdict == Verdict::Pass) continue;
        while (step.kept < step.rows.size() && step.heights[step.kept] <= budget)
            budget -= step.heights[step.kept++];
    }
    for (StepRows& step : steps) {
        if (step.verdict != Verdict::Pass) continue;
        const double whole = sum(step.heights, step.heights.size());
        if (whole > budget) break;
        step.kept = step.rows.size();
        budget -= whole;
    }
}

// "16–76, 78–80": the numbers of the steps left out, consecutive ones as a range.
std::string stepRanges(const std::vector<StepRows>& steps) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kept == steps[i].rows.size()) continue;
        std::size_t last = i;
        while (last + 1 < steps.size() && steps[last + 1].kept < steps[last + 1].rows.size())
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(i + 1);
        if (last > i) text += "\xE2\x80\x93" + std::to_string(last + 1);
        i = last;
    }
    return text;
}

std::string leftOutText(const std::vector<StepRows>& steps) {
    std::size_t rows = 0, touched = 0, passed = 0;
    for (const StepRows& step : steps) {
        if (step.kept == step.rows.size()) continue;
        rows += step.rows.size() - step.kept;
        ++touched;
        if (step.verdict == Verdict::Pass) ++passed;
    }
    return "\xE2\x80\xA6 " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " of " +
           std::to_string(touched) + (touched == 1 ? " step" : " steps") + " left out (steps " + stepRanges(steps) +
           "; " + std::to_string(passed) + " passed, " + std::to_string(touched - passed) +
           " did not): the results database holds the whole run";
}

} // namespace

std::string CertificateNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return generalText(value == 0.0 ? 0.0 : value, 6); // no "-0"
}

std::string LimitsText(const Measurement& value) {
    if (value.low && value.high) return CertificateNumber(*value.low) + " to " + CertificateNumber(*value.high);
    if (value.low) return "\xE2\x89\xA5 " + CertificateNumber(*value.low);
    if (value.high) return "\xE2\x89\xA4 " + CertificateNumber(*value.high);
    return value.expected;
}

double DrawStepTable(cairo_t* cr, const RunRecord& run, double x, double y, double width, double height) {
    std::vector<StepRows> steps;
    for (const StepResult& step : run.steps)
        steps.push_back({step.verdict, rowsOf(step), {}, 0});
    const auto measure = [&](const Table& table) {
        double total = table.headerHeight();
        for (StepRows& step : steps) {
            step.heights.clear();
            for (const TableRow& row : step.rows)
                step.heights.push_back(table.rowHeight(cr, row));
            total += sum(step.heights, step.heights.size());
        }
        return total;
    };

    double fontSize = FontSizes[0];
    bool fits = false;
    for (double size : FontSizes) {
        fontSize = size;
        if (measure(Table(columns(width), size)) <= height) {
            fits = true;
            break;
        }
    }
    const Table table(columns(width), fontSize);
    TableRow leftOut;
    if (fits) {
        for (StepRows& step : steps)
            step.kept = step.rows.size();
    } else {
        leftOut.ruleAbove = true;
        leftOut.cells.push_back({"", FontStyle::Italic, PageColours::Text, 6, 2});
        const double leftOutHeight = table.rowHeight(cr, leftOut);
        keepWhatFits(steps, height - table.headerHeight() - leftOutHeight);
        leftOut.cells[0].text = leftOutText(steps);
    }

    double drawn = table.drawHeader(cr, x, y);
    for (const StepRows& step : steps)
        for (std::size_t i = 0; i < step.kept; ++i)
            drawn += table.drawRow(cr, step.rows[i], x, y + drawn);
    if (!fits) drawn += table.drawRow(cr, leftOut, x, y + drawn);
    if (run.steps.empty()) {
        TableRow none;
        none.cells.push_back({"no step was run", FontStyle::Italic, PageColours::Muted, 6});
        drawn += table.drawRow(cr, none, x, y + drawn);
    }
    return drawn;
}
