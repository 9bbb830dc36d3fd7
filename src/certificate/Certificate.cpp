/*
 * Lays out the one-page certificate of a run from top to bottom, with y as the running cursor:
 * header and verdict box, the two identity groups, the step table, then the charts in the room
 * left above the footer. The number of charts is chosen before the table is drawn, because the
 * table is given only the height the charts leave. The page is drawn whole into an in-memory
 * PdfDocument, and its bytes go to the file only after finish succeeds.
 */
#include "certificate/Certificate.h"

#include "certificate/Chart.h"
#include "certificate/PageStyle.h"
#include "certificate/PdfDocument.h"
#include "certificate/PdfFile.h"
#include "certificate/PdfText.h"
#include "certificate/StepTable.h"

#include <algorithm>

namespace {

constexpr double Left = PdfDocument::Margin;
constexpr double ContentWidth = PdfDocument::PageWidth - 2 * PdfDocument::Margin;
constexpr double ChartHeight = 150.0;
constexpr double Gap = 10.0;

// Letters and digits of ASCII, '-' and '_' as they are; any other character (a whole UTF-8
// sequence) becomes one '_'.
std::string fileNamePart(const std::string& text, std::size_t maxCharacters) {
    std::string part;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < maxCharacters; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte of the form 10xxxxxx continues a multi-byte sequence whose lead byte was already
        // turned into '_' and counted, so it adds nothing; maxCharacters therefore counts
        // characters, not bytes.
        if ((c & 0xC0) == 0x80) continue; // the rest of a sequence already replaced
        const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          c == '-' || c == '_';
        part += safe ? static_cast<char>(c) : '_';
        ++characters;
    }
    return part;
}

// A filled box 130 by 38 points in the top right corner inside the margins, holding the verdict
// word in white; the baseline sits 10 points below the box's middle so the 28-point word lies
// about in its centre.
void drawVerdict(cairo_t* cr, Verdict verdict) {
    const double width = 130.0, height = 38.0;
    const double x = PdfDocument::PageWidth - PdfDocument::Margin - width;
    const double y = PdfDocument::Margin;
    SetColour(cr, VerdictColour(verdict));
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    SetFont(cr, 28.0, FontStyle::Bold);
    DrawText(cr, x + width / 2, y + height / 2 + 10.0, VerdictWord(verdict), Align::Centre);
}

std::string shortHash(const std::string& hash) {
    // A hash longer than 16 bytes keeps its first 16 and gains a marker, so it fits the value
    // column.
    return hash.size() > 16 ? hash.substr(0, 16) + "\xE2\x80\xA6" : hash;
}

// Draws the encoder group (205 wide, labels in a 72-point column) and, 15 points to its right, the
// run group filling the rest of the content width. Returns the taller height, e.g. 99 points for
// the run's eight values against 66 for the encoder's five.
double drawIdentity(cairo_t* cr, const RunRecord& run, double y) {
    const double encoderWidth = 205.0;
    const double encoderHeight =
        DrawLabelledGroup(cr, Left, y, encoderWidth, 72.0, "Encoder", IdentityValues(run.encoder));
    const std::vector<LabelledValue> runValues = {
        {"Plan", run.planName},
        {"Plan version", run.planVersion},
        {"Plan hash", shortHash(run.planHash)},
        {"Station", run.station},
        {"Operator", run.operatorName},
        {"Started (UTC)", UtcTimeText(run.started)},
        {"Ended (UTC)", UtcTimeText(run.ended)},
        {"Run ID", run.runId},
    };
    const double runX = Left + encoderWidth + 15.0;
    const double runHeight =
        DrawLabelledGroup(cr, runX, y, Left + ContentWidth - runX, 68.0, "Run", runValues);
    return std::max(encoderHeight, runHeight);
}

// The charts to draw and how many more the steps measured. height() is the room they take below
// the step table: rows of two, each ChartHeight plus Gap, plus 10 points for the line that counts
// the left-out ones. Four charts with some left out: 2 × 160 + 10 = 330.
struct Charts {
    std::vector<StepChart> charts;
    std::size_t leftOut = 0;
    double height() const {
        if (charts.empty()) return 0.0;
        const double rows = static_cast<double>((charts.size() + 1) / 2);
        return rows * (ChartHeight + Gap) + (leftOut ? 10.0 : 0.0);
    }
};

// The first maxCharts charts the steps measured.
Charts chartsOf(const RunRecord& run, std::size_t maxCharts) {
    std::vector<StepChart> charts;
    std::size_t leftOut = 0;
    // Steps without a chart are skipped and not counted; once maxCharts are kept, each further
    // chart only adds to leftOut.
    for (const StepResult& step : run.steps) {
        if (!step.chart) continue;
        if (charts.size() == maxCharts) {
            ++leftOut;
            continue;
        }
        charts.push_back(*step.chart);
        // A chart without a title takes its step's name.
        if (charts.back().title.empty()) charts.back().title = step.name;
    }
    return {charts, leftOut};
}

// The charts in rows of two (one alone takes the whole width) from top.
void drawCharts(cairo_t* cr, const Charts& drawn, double top) {
    const std::vector<StepChart>& charts = drawn.charts;
    // In two columns each chart is (523.276 - 10) / 2 ≈ 256.6 points wide.
    const double width = charts.size() == 1 ? ContentWidth : (ContentWidth - Gap) / 2;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const double x = Left + static_cast<double>(i % 2) * (width + Gap);
        // Each row starts Gap below the one before, matching height(); i % 2 picks the column and
        // i / 2 the row.
        const double y = top + Gap + static_cast<double>(i / 2) * (ChartHeight + Gap);
        DrawChart(cr, charts[i], x, y, width, ChartHeight);
    }
    if (drawn.leftOut) {
        SetColour(cr, PageColours::Text);
        SetFont(cr, 7.0, FontStyle::Italic);
        const std::size_t leftOut = drawn.leftOut;
        // The baseline lies 2 points above the bottom of the room height() reserved, inside its
        // extra 10 points.
        DrawText(cr, Left, top + drawn.height() - 2.0,
                 "\xE2\x80\xA6 " + std::to_string(leftOut) + (leftOut == 1 ? " chart" : " charts") +
                     " left out: the results database holds the whole run");
    }
}

} // namespace

std::string CertificateFileName(const RunRecord& run) {
    // The slices below take UtcTimeText's layout of year-month-day, 'T', hours:minutes:seconds and
    // drop the separators to give YYYYMMDD-HHMMSS.
    const std::string time = UtcTimeText(run.started); // "2026-12-13T12:34:56.789Z"
    const std::string stamp = time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "-" +
                              time.substr(11, 2) + time.substr(14, 2) + time.substr(17, 2);
    const std::string serial = run.encoder.serialNumber.empty() ? "no-serial" : run.encoder.serialNumber;
    // runId is cut to 8 bytes before fileNamePart replaces anything outside the allowed set.
    return "QUOREL_" + fileNamePart(serial, 40) + "_" + stamp + "_" +
           fileNamePart(run.runId.substr(0, 8), 8) + ".pdf";
}

bool WriteCertificatePdf(const RunRecord& run, const std::string& path, std::string& error) {
    PdfDocument document;
    cairo_t* cr = document.cr();
    DrawPageHeader(cr, "Test certificate");
    drawVerdict(cr, run.verdict);
    // Content starts Gap below the header rule.
    double y = PdfDocument::Margin + PageHeaderHeight + Gap;
    y += drawIdentity(cr, run, y) + Gap;
    // Two rows of two charts, or one row when the steps need the room.
    Charts charts = chartsOf(run, 4);
    // The table's room is what lies between the cursor and FooterTop once the charts' height is
    // taken off. If four charts leave too little, only two are kept (one row) and the rest are
    // counted as left out.
    if (!StepTableFits(cr, run, ContentWidth, FooterTop() - charts.height() - y)) charts = chartsOf(run, 2);
    // DrawStepTable gets the same room and returns the height it used, so the charts start right
    // below it.
    y += DrawStepTable(cr, run, Left, y, ContentWidth, FooterTop() - charts.height() - y);
    drawCharts(cr, charts, y);
    // The certificate is a single page, so the footer reads page 1 of 1.
    DrawPageFooter(cr, "Quorel test certificate \xC2\xB7 run " + CleanText(run.runId), 1, 1);
    if (!document.finish(error)) {
        // The drawing error from finish is wrapped with the target path, and no bytes are written.
        error = "Cannot write the certificate " + path + ": " + error;
        return false;
    }
    return WriteDocumentFile(document.bytes(), path, "the certificate", error);
}
