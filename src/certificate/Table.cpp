/*
 * Lays out and draws rows of cells in fixed-width columns, with sizes derived from the font size.
 * place turns a row's cells and spans into inner x offsets and widths; rowHeight and drawRow both
 * work from it, so a row is measured and drawn on the same layout. drawHeader and drawTitleBand
 * build a title row and pass it to drawBand, which shades the band and then draws the titles with
 * drawRow.
 */
#include "certificate/Table.h"

#include <algorithm>

double Table::width() const {
    double total = 0.0;
    for (const TableColumn& column : columns_)
        total += column.width;
    return total;
}

double Table::headerHeight() const {
    return lineHeight() + 2 * padding();
}

std::vector<Table::PlacedCell> Table::place(const TableRow& row) const {
    std::vector<PlacedCell> placed;
    std::size_t column = 0;
    double x = 0.0;
    for (const TableCell& cell : row.cells) {
        // Cells beyond the last column are dropped, and a span is clipped at the table's right
        // edge.
        if (column >= columns_.size()) break;
        double width = 0.0;
        for (int k = 0; k < std::max(cell.span, 1) && column < columns_.size(); ++k)
            width += columns_[column++].width;
        // Padding is taken off both sides; the inner width is kept at 1 point or more so wrapping
        // never gets zero or a negative width.
        placed.push_back({&cell, x + padding(), std::max(width - 2 * padding(), 1.0)});
        x += width;
    }
    return placed;
}

double Table::rowHeight(cairo_t* cr, const TableRow& row) const {
    std::size_t lines = 1;
    for (const PlacedCell& placed : place(row)) {
        if (placed.cell->maxLines <= 1) continue;
        // The font must be set before wrapping because WrapText measures with cr's current font;
        // this leaves that font set on cr.
        SetFont(cr, fontSize_, placed.cell->style);
        lines = std::max(lines, WrapText(cr, placed.cell->text, placed.width, placed.cell->maxLines).size());
    }
    // At font size 8, one line gives 10.4 + 2 × 1.76 = 13.92 points.
    return static_cast<double>(lines) * lineHeight() + 2 * padding();
}

double Table::drawBand(cairo_t* cr, const TableRow& titles, double x, double y) const {
    SetColour(cr, PageColours::Band);
    // The band is filled before the titles are drawn so the text lies on top of it.
    cairo_rectangle(cr, x, y, width(), headerHeight());
    cairo_fill(cr);
    drawRow(cr, titles, x, y);
    return headerHeight();
}

double Table::drawHeader(cairo_t* cr, double x, double y) const {
    TableRow titles;
    for (const TableColumn& column : columns_)
        titles.cells.push_back({column.title, FontStyle::Bold});
    return drawBand(cr, titles, x, y);
}

double Table::drawTitleBand(cairo_t* cr, const std::string& title, double x, double y) const {
    // One cell spanning every column holds the title.
    return drawBand(cr, {{{title, FontStyle::Bold, PageColours::Text, static_cast<int>(columns_.size())}}}, x,
                    y);
}

double Table::drawRow(cairo_t* cr, const TableRow& row, double x, double y) const {
    if (row.ruleAbove) {
        SetColour(cr, PageColours::Rule);
        cairo_set_line_width(cr, 0.4);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + width(), y);
        cairo_stroke(cr);
    }
    for (const PlacedCell& placed : place(row)) {
        const TableCell& cell = *placed.cell;
        SetFont(cr, fontSize_, cell.style);
        SetColour(cr, cell.colour);
        const std::vector<std::string> lines =
            cell.maxLines <= 1 ? std::vector<std::string>{FitText(cr, cell.text, placed.width)}
                               : WrapText(cr, cell.text, placed.width, cell.maxLines);
        // The first baseline lies one font size below the top padding.
        double baseline = y + padding() + fontSize_;
        for (const std::string& line : lines) {
            DrawText(cr, x + placed.x, baseline, line);
            baseline += lineHeight();
        }
    }
    // The height is computed again from the row, so it matches what rowHeight gives for the same
    // row and font.
    return rowHeight(cr, row);
}
