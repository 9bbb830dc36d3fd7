#pragma once

#include "certificate/PageStyle.h"
#include "certificate/PdfText.h"

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

// Tables of the certificate and the service report: a header row on a shaded band, then rows of
// cells; a cell holds one line cut with "…", or wraps onto up to maxLines lines.

struct TableColumn {
    std::string title;
    double width = 0.0;
};

struct TableCell {
    std::string text;
    FontStyle style = FontStyle::Regular;
    Rgb colour = PageColours::Text;
    int span = 1; // the columns the cell covers
    std::size_t maxLines = 1;
};

struct TableRow {
    std::vector<TableCell> cells;
    bool ruleAbove = false; // a thin line above the row: the first row of a group
};

class Table {
public:
    Table(std::vector<TableColumn> columns, double fontSize)
        : columns_(std::move(columns)), fontSize_(fontSize) {}

    double width() const;
    double headerHeight() const;
    double rowHeight(cairo_t* cr, const TableRow& row) const;
    // Draw at (x, y) and return the height drawn.
    double drawHeader(cairo_t* cr, double x, double y) const;
    // A header band holding one title across the whole table, in place of the columns' titles.
    double drawTitleBand(cairo_t* cr, const std::string& title, double x, double y) const;
    double drawRow(cairo_t* cr, const TableRow& row, double x, double y) const;

private:
    struct PlacedCell {
        const TableCell* cell;
        double x;     // from the table's left edge
        double width; // inner width, padding removed
    };
    std::vector<PlacedCell> place(const TableRow& row) const;
    // The shaded band of a header with its titles.
    double drawBand(cairo_t* cr, const TableRow& titles, double x, double y) const;
    double lineHeight() const { return fontSize_ * 1.3; }
    double padding() const { return fontSize_ * 0.22; }

    std::vector<TableColumn> columns_;
    double fontSize_;
};
