/*
 * Builds and draws the certificate's table of test steps, six columns wide, within a fixed height.
 * Each step becomes a StepRows: its table rows, which of them are important, and later their
 * measured heights and whether each is kept. DrawStepTable measures the whole table at falling
 * font sizes; when even the smallest is too tall, keepWhatFits uses the heights the last measure
 * recorded to choose the rows. Marker rows and a final note then report what was left out.
 * StepTableFits does the same measurement only for the smallest font.
 */
#include "certificate/StepTable.h"

#include "certificate/PageStyle.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Tried from largest to smallest; the last is the one StepTableFits checks.
constexpr double FontSizes[] = {8.0, 7.0, 6.0};
constexpr std::size_t MessageLines = 3;
constexpr std::size_t ValueLines = 5;

std::vector<TableColumn> columns(double width) {
    // shares of the width: step, verdict, value, measured, limits, unit
    static constexpr double Shares[] = {0.20, 0.08, 0.22, 0.22, 0.18, 0.10};
    static constexpr const char* Titles[] = {"Step", "Verdict", "Value", "Measured", "Limits", "Unit"};
    std::vector<TableColumn> result;
    for (std::size_t i = 0; i < std::size(Shares); ++i)
        result.push_back({Titles[i], Shares[i] * width});
    return result;
}

std::string measuredText(const Measurement& value) {
    // A numeric value is formatted as CertificateNumber formats it, otherwise the recorded text is
    // shown.
    return value.value ? CertificateNumber(*value.value) : value.text;
}

// A step's rows, and which of them must stay when not all fit: its first, its message and the
// values that did not pass.
struct StepRows {
    Verdict verdict;
    std::vector<TableRow> rows;
    std::vector<bool> important;
    std::vector<double> heights;
    std::vector<bool> kept;
    std::size_t leftOut() const {
        return static_cast<std::size_t>(std::count(kept.begin(), kept.end(), false));
    }
};

TableRow valueRow(const StepResult& step, std::size_t i) {
    const Measurement& value = step.values[i];
    const bool passed = value.verdict == Verdict::Pass;
    TableRow row;
    // Only the first value row carries the step's name and verdict and the rule that separates it
    // from the previous step.
    row.ruleAbove = i == 0;
    row.cells.push_back({i == 0 ? step.name : "", FontStyle::Bold});
    row.cells.push_back(
        {i == 0 ? VerdictWord(step.verdict) : "", FontStyle::Bold, VerdictColour(step.verdict)});
    row.cells.push_back({value.name});
    // A part number, a firmware version or a zero status is read whole: it wraps rather than being cut.
    row.cells.push_back({measuredText(value), passed ? FontStyle::Regular : FontStyle::Bold,
                         passed ? PageColours::Text : VerdictColour(value.verdict), 1, ValueLines});
    row.cells.push_back({LimitsText(value), FontStyle::Regular, PageColours::Text, 1, ValueLines});
    row.cells.push_back({value.unit});
    return row;
}

StepRows rowsOf(const StepResult& step) {
    // The message spans 4 columns, value to unit, so together with step and verdict it fills all
    // 6.
    const TableCell message{step.message, FontStyle::Italic,
                            step.verdict == Verdict::Pass ? PageColours::Muted : VerdictColour(step.verdict),
                            4, MessageLines};
    StepRows rows{step.verdict, {}, {}, {}, {}};
    // With no values, the message shares the step's single row, which is the first of the group
    // and so has a rule above.
    if (step.values.empty()) { // the message, if any, takes the place of the values
        rows.rows.push_back({{{step.name, FontStyle::Bold},
                              {VerdictWord(step.verdict), FontStyle::Bold, VerdictColour(step.verdict)},
                              message},
                             true});
        rows.important.push_back(true);
    }
    for (std::size_t i = 0; i < step.values.size(); ++i) {
        rows.rows.push_back(valueRow(step, i));
        // The first row, which names the step, and every value that did not pass must stay.
        rows.important.push_back(i == 0 || step.values[i].verdict != Verdict::Pass);
    }
    if (!step.values.empty() && !step.message.empty()) {
        // An empty cell spanning step and verdict puts the message under the value columns.
        rows.rows.push_back({{{"", FontStyle::Regular, PageColours::Text, 2}, message}});
        rows.important.push_back(true);
    }
    rows.kept.assign(rows.rows.size(), true);
    return rows;
}

double total(const std::vector<double>& heights) {
    return std::accumulate(heights.begin(), heights.end(), 0.0);
}

// Keeps what fits in budget: the steps that did not pass first, whole when they fit, else their
// important rows and then as many others as fit, with a line saying how many of the step's rows are
// not shown (markerHeight); then the steps that passed, whole, in order.
void keepWhatFits(std::vector<StepRows>& steps, double budget, double markerHeight) {
    // Every row starts as left out, so a step that gets no budget loses all of its rows.
    for (StepRows& step : steps)
        step.kept.assign(step.rows.size(), false);
    for (StepRows& step : steps) {
        if (step.verdict == Verdict::Pass) continue;
        // step.heights must already have been filled by measure in the font the table will be
        // drawn in.
        if (total(step.heights) <= budget) {
            step.kept.assign(step.rows.size(), true);
            budget -= total(step.heights);
            continue;
        }
        // Room for the step's "rows left out" marker is reserved before any of its rows are kept.
        budget -= markerHeight;
        for (bool importantOnes : {true, false})
            for (std::size_t i = 0; i < step.rows.size(); ++i)
                if (step.important[i] == importantOnes && !step.kept[i] && step.heights[i] <= budget) {
                    step.kept[i] = true;
                    budget -= step.heights[i];
                }
    }
    for (StepRows& step : steps) {
        if (step.verdict != Verdict::Pass) continue;
        // Passing steps are kept only whole and in order: after the first that does not fit, every
        // later passing step is left out, even a smaller one.
        if (total(step.heights) > budget) break;
        step.kept.assign(step.rows.size(), true);
        budget -= total(step.heights);
    }
}

// "16–76, 78–80": the numbers of the steps with rows left out, consecutive ones as a range.
std::string stepRanges(const std::vector<StepRows>& steps) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].leftOut() == 0) continue;
        std::size_t last = i;
        while (last + 1 < steps.size() && steps[last + 1].leftOut() > 0)
            ++last;
        // Step numbers are 1-based: steps at indices 2, 3, 4 and 7 with rows left out give "3", a
        // range mark, "5", then ", 8".
        text += (text.empty() ? "" : ", ") + std::to_string(i + 1);
        if (last > i) text += "\xE2\x80\x93" + std::to_string(last + 1);
        i = last;
    }
    return text;
}

std::string rowsText(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

std::string leftOutText(const std::vector<StepRows>& steps) {
    std::size_t rows = 0, touched = 0, passed = 0;
    for (const StepRows& step : steps) {
        if (step.leftOut() == 0) continue;
        rows += step.leftOut();
        ++touched;
        if (step.verdict == Verdict::Pass) ++passed;
    }
    return "\xE2\x80\xA6 " + rowsText(rows) + " of " + std::to_string(touched) +
           (touched == 1 ? " step" : " steps") + " left out (steps " + stepRanges(steps) + "; " +
           std::to_string(passed) + " passed, " + std::to_string(touched - passed) +
           " did not): the results database holds the whole run";
}

TableRow noteRow(const std::string& text) {
    // Spans all 6 columns, may wrap to 2 lines and has a rule above.
    return {{{text, FontStyle::Italic, PageColours::Text, 6, 2}}, true};
}

std::vector<StepRows> stepRowsOf(const RunRecord& run) {
    std::vector<StepRows> steps;
    for (const StepResult& step : run.steps)
        steps.push_back(rowsOf(step));
    return steps;
}

// The table's height in font size, every row's height noted.
double measure(cairo_t* cr, const Table& table, std::vector<StepRows>& steps) {
    double height = table.headerHeight();
    for (StepRows& step : steps) {
        // Heights are replaced, not appended, since this runs once for each font size tried.
        step.heights.clear();
        for (const TableRow& row : step.rows)
            step.heights.push_back(table.rowHeight(cr, row));
        height += total(step.heights);
    }
    return height;
}

} // namespace

std::string CertificateNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // -0.0 compares equal to 0.0, so the conditional turns it into +0.0.
    return generalText(value == 0.0 ? 0.0 : value, 6); // no "-0"
}

std::string LimitsText(const Measurement& value) {
    // Both limits give a range, one limit a comparison sign, and no limit the expected text.
    if (value.low && value.high)
        return CertificateNumber(*value.low) + " to " + CertificateNumber(*value.high);
    if (value.low) return "\xE2\x89\xA5 " + CertificateNumber(*value.low);
    if (value.high) return "\xE2\x89\xA4 " + CertificateNumber(*value.high);
    return value.expected;
}

bool StepTableFits(cairo_t* cr, const RunRecord& run, double width, double height) {
    std::vector<StepRows> steps = stepRowsOf(run);
    return measure(cr, Table(columns(width), FontSizes[std::size(FontSizes) - 1]), steps) <= height;
}

double DrawStepTable(cairo_t* cr, const RunRecord& run, double x, double y, double width, double height) {
    std::vector<StepRows> steps = stepRowsOf(run);
    double fontSize = FontSizes[0];
    bool fits = false;
    for (double size : FontSizes) {
        fontSize = size;
        // Each call also stores the row heights for this size. When no size fits, the loop ends on
        // the smallest font, and those are the heights keepWhatFits uses.
        if (measure(cr, Table(columns(width), size), steps) <= height) {
            fits = true;
            break;
        }
    }
    const Table table(columns(width), fontSize);
    if (!fits)
        keepWhatFits(steps, height - table.headerHeight() - table.rowHeight(cr, noteRow("two\nlines")),
                     table.rowHeight(cr, noteRow("")));

    double drawn = table.drawHeader(cr, x, y);
    for (const StepRows& step : steps) {
        for (std::size_t i = 0; i < step.rows.size(); ++i)
            if (step.kept[i]) drawn += table.drawRow(cr, step.rows[i], x, y + drawn);
        // A step with every row left out gets no marker: it is counted only in the final note.
        if (step.leftOut() > 0 && step.leftOut() < step.rows.size()) {
            TableRow marker = noteRow("\xE2\x80\xA6 " + rowsText(step.leftOut()) + " of this step left out");
            marker.ruleAbove = false;
            // The marker is laid out like a message row: an empty cell spanning 2 columns, then
            // the text spanning 4.
            marker.cells[0].span = 4;
            marker.cells.insert(marker.cells.begin(),
                                TableCell{"", FontStyle::Regular, PageColours::Text, 2});
            drawn += table.drawRow(cr, marker, x, y + drawn);
        }
    }
    if (!fits) drawn += table.drawRow(cr, noteRow(leftOutText(steps)), x, y + drawn);
    // Without steps the table is only the header, so this line says so.
    if (run.steps.empty()) drawn += table.drawRow(cr, noteRow("no step was run"), x, y + drawn);
    return drawn;
}
