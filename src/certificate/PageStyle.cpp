/*
 * Draws the page elements the documents share straight onto a cairo context in page points:
 * verdict words and colours, the header, the footer and labelled groups. Header and footer are
 * placed from PdfDocument's margins, and FooterTop gives the lowest point content may reach.
 * DrawLabelledGroup returns the same height LabelledGroupHeight computes, so callers can reserve
 * room before drawing.
 */
#include "certificate/PageStyle.h"

#include "certificate/PdfDocument.h"
#include "certificate/PdfText.h"

namespace {

constexpr double GroupFont = 8.0;
constexpr double GroupLine = 11.0;
constexpr double FooterFont = 7.0;

} // namespace

std::string VerdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "FAIL";
    case Verdict::Error:
        return "ERROR";
    }
    // Reached only for a value outside the listed enumerators, which then reads as an error.
    return "ERROR";
}

Rgb VerdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return PageColours::Pass;
    case Verdict::Fail:
        return PageColours::Fail;
    case Verdict::Error:
        return PageColours::Error;
    }
    return PageColours::Error;
}

void DrawPageHeader(cairo_t* cr, const std::string& title) {
    const double left = PdfDocument::Margin;
    const double top = PdfDocument::Margin;
    SetColour(cr, PageColours::Muted);
    SetFont(cr, 9.0, FontStyle::Bold);
    DrawText(cr, left, top + 9.0, "Dravik");
    // Measured while the bold font is still set, so the regular word starts 5 points after the
    // bold one ends.
    const double makerWidth = TextWidth(cr, "Dravik");
    SetFont(cr, 9.0);
    DrawText(cr, left + makerWidth + 5.0, top + 9.0, "Quorel");
    SetColour(cr, PageColours::Text);
    SetFont(cr, 20.0, FontStyle::Bold);
    DrawText(cr, left, top + 33.0, CleanText(title));
    SetColour(cr, PageColours::Rule);
    cairo_set_line_width(cr, 0.8);
    // The rule lies PageHeaderHeight below the top margin, where content may begin.
    cairo_move_to(cr, left, top + PageHeaderHeight);
    cairo_line_to(cr, PdfDocument::PageWidth - left, top + PageHeaderHeight);
    cairo_stroke(cr);
}

double FooterTop() {
    // 841.89 - 36 - 14 = 791.89: the 14 points above the bottom margin are kept for the footer.
    return PdfDocument::PageHeight - PdfDocument::Margin - 14.0;
}

void DrawPageFooter(cairo_t* cr, const std::string& text, int page, int pages) {
    const double left = PdfDocument::Margin;
    const double right = PdfDocument::PageWidth - PdfDocument::Margin;
    // The rule lies 4 points below FooterTop and the text baseline 10 below that, which is exactly
    // the bottom margin.
    const double rule = FooterTop() + 4.0;
    SetColour(cr, PageColours::Rule);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, left, rule);
    cairo_line_to(cr, right, rule);
    cairo_stroke(cr);
    SetColour(cr, PageColours::Muted);
    SetFont(cr, FooterFont);
    const std::string pageText = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    DrawText(cr, right, rule + 10.0, pageText, Align::Right);
    // The left text is cut so that it leaves room for the page count plus a 20-point gap.
    DrawText(cr, left, rule + 10.0, FitText(cr, text, right - left - TextWidth(cr, pageText) - 20.0));
}

double LabelledGroupHeight(std::size_t values) {
    // One GroupLine for the heading and one for each value: five values give 66 points.
    return GroupLine * static_cast<double>(values + 1);
}

double DrawLabelledGroup(cairo_t* cr, double x, double y, double width, double labelWidth,
                         const std::string& heading, const std::vector<LabelledValue>& values) {
    double baseline = y + GroupFont + 1.0;
    SetColour(cr, PageColours::Text);
    SetFont(cr, GroupFont + 1.0, FontStyle::Bold);
    DrawText(cr, x, baseline, FitText(cr, heading, width));
    for (const LabelledValue& value : values) {
        baseline += GroupLine;
        SetColour(cr, PageColours::Muted);
        SetFont(cr, GroupFont);
        // Labels are cut 4 points short of their column to leave a gap before the value.
        DrawText(cr, x, baseline, FitText(cr, value.label, labelWidth - 4.0));
        SetColour(cr, PageColours::Text);
        DrawText(cr, x + labelWidth, baseline, FitText(cr, value.value, width - labelWidth));
    }
    return LabelledGroupHeight(values.size());
}

std::vector<LabelledValue> IdentityValues(const EncoderIdentity& encoder) {
    return {{"Type", encoder.type},
            {"Part number", encoder.partNumber},
            {"Serial number", encoder.serialNumber},
            {"Extended serial", encoder.extendedSerial},
            {"Firmware", encoder.firmware}};
}
