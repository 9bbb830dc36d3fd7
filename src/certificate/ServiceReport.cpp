#include "certificate/Certificate.h"

#include "certificate/Chart.h"
#include "certificate/PageStyle.h"
#include "certificate/PdfDocument.h"
#include "certificate/PdfFile.h"
#include "certificate/PdfText.h"
#include "certificate/Table.h"

#include <algorithm>

namespace {

constexpr double Left = PdfDocument::Margin;
constexpr double ContentWidth = PdfDocument::PageWidth - 2 * PdfDocument::Margin;
constexpr double Gap = 10.0;
constexpr double ColumnWidth = (ContentWidth - 2 * Gap) / 2; // two columns of sections with a wide gap
constexpr double ChartHeight = 150.0;
constexpr std::size_t NameLines = 3;   // a longer name is cut with "…"
constexpr std::size_t ValueLines = 12; // a longer value is cut with "…"
constexpr const char* Title = "Service report";

// The report's sections and charts flow down the left column of a page, then the right one, then onto
// the next page; a section that goes on in the next column repeats its title. Laid out once without
// drawing to count the pages, then drawn.
class ReportFlow {
public:
    // Draws into document when draw, else only measures with its fonts.
    ReportFlow(PdfDocument& document, bool draw, const ServiceReport& report, double fontSize, int pages)
        : document_(document), draw_(draw), report_(report), fontSize_(fontSize), pages_(pages) {
        startPage();
    }

    void section(const ReportSection& section) {
        const Table table({{"", ColumnWidth * 0.45}, {"", ColumnWidth * 0.55}}, fontSize_);
        std::vector<TableRow> rows;
        for (const auto& [name, value] : section.rows)
            rows.push_back({{{name, FontStyle::Regular, PageColours::Muted, 1, NameLines},
                             {value, FontStyle::Regular, PageColours::Text, 1, ValueLines}}});
        if (rows.empty()) rows.push_back({{{"nothing to report", FontStyle::Italic, PageColours::Muted, 2}}});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double height = table.rowHeight(cr(), rows[i]);
            const bool newColumn = !fits((i == 0 ? table.headerHeight() : 0.0) + height);
            if (newColumn) nextColumn();
            if (i == 0 || newColumn) {
                const std::string title = i == 0 ? section.title : section.title + " (continued)";
                y_ += drawing() ? table.drawTitleBand(cr(), title, x(), y_) : table.headerHeight();
            }
            y_ += drawing() ? table.drawRow(cr(), rows[i], x(), y_) : height;
        }
        y_ += Gap;
    }

    void chart(const StepChart& chart) {
        if (!fits(ChartHeight)) nextColumn();
        if (drawing()) DrawChart(cr(), chart, x(), y_, ColumnWidth, ChartHeight);
        y_ += ChartHeight + Gap;
    }

    // Ends the last page; the number of pages laid out.
    int finish() {
        endPage();
        return page_;
    }

private:
    bool drawing() const { return draw_; }
    cairo_t* cr() const { return document_.cr(); }
    double x() const { return Left + column_ * (ColumnWidth + 2 * Gap); }
    bool fits(double height) const { return y_ + height <= FooterTop(); }

    void startPage() {
        ++page_;
        column_ = 0;
        y_ = columnTop();
        if (!drawing()) return;
        DrawPageHeader(cr(), Title);
        if (page_ == 1) drawIdentity(PdfDocument::Margin + PageHeaderHeight + Gap);
    }

    void endPage() {
        if (drawing())
            DrawPageFooter(cr(), "Quorel service report \xC2\xB7 " + UtcTimeText(report_.made), page_,
                           pages_);
    }

    void nextColumn() {
        if (column_ == 0) {
            column_ = 1;
            y_ = columnTop();
            return;
        }
        endPage();
        if (drawing()) document_.newPage();
        startPage();
    }

    // The top of a column on this page, as startPage sets it.
    double columnTop() const {
        double top = PdfDocument::Margin + PageHeaderHeight + Gap;
        if (page_ == 1) top += std::max(LabelledGroupHeight(5), LabelledGroupHeight(3)) + Gap;
        return top;
    }

    void drawIdentity(double y) {
        DrawLabelledGroup(cr(), Left, y, ColumnWidth, 72.0, "Encoder", IdentityValues(report_.encoder));
        DrawLabelledGroup(cr(), Left + ColumnWidth + 2 * Gap, y, ColumnWidth, 72.0, "Report",
                          {{"Made (UTC)", UtcTimeText(report_.made)},
                           {"Station", report_.station},
                           {"Operator", report_.operatorName}});
    }

    PdfDocument& document_;
    bool draw_;
    const ServiceReport& report_;
    double fontSize_;
    int pages_;
    int page_ = 0;
    int column_ = 0;
    double y_ = 0.0;
};

int layOut(PdfDocument& document, bool draw, const ServiceReport& report, double fontSize, int pages) {
    ReportFlow flow(document, draw, report, fontSize, pages);
    for (const ReportSection& section : report.sections)
        flow.section(section);
    for (const StepChart& chart : report.charts)
        flow.chart(chart);
    return flow.finish();
}

} // namespace

// One page when the report fits it in the normal or a smaller font; otherwise as many pages as it
// needs in the normal font, for a service report loses no line.
bool WriteServiceReportPdf(const ServiceReport& report, const std::string& path, std::string& error) {
    PdfDocument document;
    double fontSize = 8.0;
    int pages = layOut(document, false, report, fontSize, 0);
    if (pages > 1 && layOut(document, false, report, 7.0, 0) == 1) fontSize = 7.0, pages = 1;
    layOut(document, true, report, fontSize, pages);
    if (!document.finish(error)) {
        error = "Cannot write the service report " + path + ": " + error;
        return false;
    }
    return WriteDocumentFile(document.bytes(), path, "the service report", error);
}
