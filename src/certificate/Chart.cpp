/*
 * Draws one step chart as vectors into a given box on a cairo context. DrawChart keeps only finite
 * points, sorted by x, and then grows two Range values over the points, the histogram's bar edges
 * and the limit lines. It opens both ranges up so that neither is empty or of zero span, and adds
 * headroom. A Plot then maps data to page coordinates for the axes with ticks, the clipped series
 * and the dashed limit lines, drawn in that order so the limits lie on top. Histograms put limits
 * on x as vertical lines; curves put them on y as horizontal lines.
 */
#include "certificate/Chart.h"

#include "certificate/PageStyle.h"
#include "certificate/PdfText.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double TickFont = 6.0;
constexpr double TitleFont = 8.0;

// Starts inverted (low +inf, high -inf) so the first include sets both ends; empty() is true until
// then, and also when either end is NaN.
struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void include(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return !(low <= high); }
    double span() const { return high - low; }
    // Widened so that a single value or a flat series still gets an axis, and narrowed to where its
    // span is still a number.
    void openUp() {
        if (empty()) low = 0.0, high = 1.0;
        // Clamping to ±1e300 keeps high - low finite: at most 2e300, below the largest double.
        low = std::clamp(low, -1e300, 1e300);
        high = std::clamp(high, -1e300, 1e300);
        // A zero span is widened on each side by 10% of the value, or by 1 around zero: points all
        // at 5 give 4.5 to 5.5.
        if (span() <= 0.0) {
            const double half = low == 0.0 ? 1.0 : std::abs(low) * 0.1;
            low -= half, high += half;
        }
    }
};

// A tick distance of 1, 2 or 5 times a power of ten giving about `count` ticks over span.
double tickStep(double span, int count) {
    // Example: a span of 100 over 4 ticks gives raw 25, power 10 and fraction 2.5, so the step is
    // 2 × 10 = 20; a span of 7 over 6 gives raw about 1.17 and a step of 1.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    return (fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0) * power;
}

std::vector<double> ticks(const Range& range, int count) {
    const double step = tickStep(range.span(), count);
    std::vector<double> values;
    // Ticks are the multiples of step inside the range. The tiny tolerance keeps a high end that
    // lies on a tick despite rounding, and the cap of 50 bounds the loop. k is whole, so abs(k) <
    // 0.5 only at the zero tick, written as exactly 0.0 so it never shows a minus sign.
    for (double k = std::ceil(range.low / step); k * step <= range.high + step * 1e-9 && values.size() < 50;
         k += 1.0)
        values.push_back(std::abs(k) < 0.5 ? 0.0 : k * step);
    return values;
}

std::string tickText(double value) {
    return generalText(value, 6);
}

struct Plot {
    // The page-space box of the plotting area and the data ranges mapped onto it.
    double left, top, right, bottom;
    Range x, y;
    // Page coordinates, held near the page: cairo's fixed-point coordinates wrap far outside it.
    double sx(double v) const {
        return std::clamp(left + (v - x.low) / x.span() * (right - left), -1e4, 1e4);
    }
    double sy(double v) const {
        // Page y grows downwards, so y.low maps to bottom and y.high to top.
        return std::clamp(bottom - (v - y.low) / y.span() * (bottom - top), -1e4, 1e4);
    }
    void clip(cairo_t* cr) const {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
    }
};

std::vector<std::pair<double, double>> finitePoints(const StepChart& chart) {
    std::vector<std::pair<double, double>> points;
    for (const auto& point : chart.points)
        if (std::isfinite(point.first) && std::isfinite(point.second)) points.push_back(point);
    // Sorting by x lets the curve run left to right, and lets binWidth and DrawChart rely on
    // neighbours and on the two ends.
    std::sort(points.begin(), points.end());
    return points;
}

// The width of one histogram bar: the closest distance of two bin centres.
double binWidth(const std::vector<std::pair<double, double>>& points, const Range& x) {
    double width = std::numeric_limits<double>::infinity();
    // Equal centres are skipped. When no two are distinct (one point), the width is a tenth of the
    // x span, or 1 for a zero span. Centres 0, 2 and 3 give a width of 1.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].first > points[i - 1].first)
            width = std::min(width, points[i].first - points[i - 1].first);
    return std::isfinite(width) ? width : (x.span() > 0.0 ? x.span() / 10.0 : 1.0);
}

void drawAxes(cairo_t* cr, const Plot& plot, const StepChart& chart) {
    SetFont(cr, TickFont);
    cairo_set_line_width(cr, 0.3);
    // About six vertical grid lines on x with labels below the plot, then about four horizontal
    // ones on y with labels right-aligned to its left; the offset of 0.35 of the font size centres
    // a y label on its line.
    for (double v : ticks(plot.x, 6)) {
        SetColour(cr, PageColours::Grid);
        cairo_move_to(cr, plot.sx(v), plot.top);
        cairo_line_to(cr, plot.sx(v), plot.bottom);
        cairo_stroke(cr);
        SetColour(cr, PageColours::Text);
        DrawText(cr, plot.sx(v), plot.bottom + TickFont + 2.0, tickText(v), Align::Centre);
    }
    for (double v : ticks(plot.y, 4)) {
        SetColour(cr, PageColours::Grid);
        cairo_move_to(cr, plot.left, plot.sy(v));
        cairo_line_to(cr, plot.right, plot.sy(v));
        cairo_stroke(cr);
        SetColour(cr, PageColours::Text);
        DrawText(cr, plot.left - 2.5, plot.sy(v) + TickFont * 0.35, tickText(v), Align::Right);
    }
    SetColour(cr, PageColours::Muted);
    cairo_set_line_width(cr, 0.6);
    // The frame is drawn after the grid, so it lies over the grid lines' ends.
    cairo_rectangle(cr, plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
    cairo_stroke(cr);

    SetColour(cr, PageColours::Text);
    SetFont(cr, TickFont + 0.5);
    DrawText(cr, (plot.left + plot.right) / 2, plot.bottom + 2 * TickFont + 5.0,
             FitText(cr, chart.xTitle, plot.right - plot.left), Align::Centre);
    cairo_save(cr);
    // The y title is turned a quarter turn counter-clockwise about a point 27 points left of the
    // plot's middle; save and restore undo the translation and the rotation.
    cairo_translate(cr, plot.left - 27.0, (plot.top + plot.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    DrawText(cr, 0.0, 0.0, FitText(cr, chart.yTitle, plot.bottom - plot.top), Align::Centre);
    cairo_restore(cr);
}

void drawSeries(cairo_t* cr, const Plot& plot, const StepChart& chart,
                const std::vector<std::pair<double, double>>& points) {
    cairo_save(cr);
    // Clipping to the plot keeps bars and curve segments that fall outside the ranges off the axes
    // and labels.
    plot.clip(cr);
    if (chart.kind == StepChart::Kind::Histogram) {
        // All bars go into one path, each from its count down to the zero line; the path is filled
        // and then, kept by fill_preserve, outlined.
        const double half = binWidth(points, plot.x) / 2;
        for (const auto& [centre, count] : points) {
            const double left = plot.sx(centre - half), right = plot.sx(centre + half);
            cairo_rectangle(cr, left, plot.sy(count), right - left, plot.sy(0.0) - plot.sy(count));
        }
        SetColour(cr, PageColours::SeriesFill);
        cairo_fill_preserve(cr);
        SetColour(cr, PageColours::Series);
        cairo_set_line_width(cr, 0.3);
        cairo_stroke(cr);
    } else {
        for (std::size_t i = 0; i < points.size(); ++i)
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, plot.sx(points[i].first), plot.sy(points[i].second));
        SetColour(cr, PageColours::Series);
        cairo_set_line_width(cr, 0.9);
        // A shaft at rest gives one place over and over: a line of no length, which would not show.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Extents are read before cairo_stroke, which clears the path. A curve under 2 points in
        // both directions also gets a filled dot of radius 2 at its first point.
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
        const bool onePlace = !points.empty() && x2 - x1 < 2.0 && y2 - y1 < 2.0;
        cairo_stroke(cr);
        if (onePlace) {
            cairo_arc(cr, plot.sx(points.front().first), plot.sy(points.front().second), 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void drawLimitLines(cairo_t* cr, const Plot& plot, const StepChart& chart) {
    const double dash[] = {3.0, 2.0};
    cairo_save(cr);
    plot.clip(cr);
    SetFont(cr, TickFont);
    for (double limit : chart.limitLines) {
        if (!std::isfinite(limit)) continue;
        SetColour(cr, PageColours::Fail);
        // The dash is set for the line only and cleared before the label is drawn.
        cairo_set_dash(cr, dash, 2, 0.0);
        cairo_set_line_width(cr, 0.8);
        if (chart.kind == StepChart::Kind::Histogram) {
            cairo_move_to(cr, plot.sx(limit), plot.top);
            cairo_line_to(cr, plot.sx(limit), plot.bottom);
        } else {
            cairo_move_to(cr, plot.left, plot.sy(limit));
            cairo_line_to(cr, plot.right, plot.sy(limit));
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        const std::string label = tickText(limit);
        // A histogram label goes right of its vertical line near the top, or left of it when it
        // would pass the right edge. A curve's label sits at the right end above its line, or
        // below it when above would cross the top.
        if (chart.kind == StepChart::Kind::Histogram &&
            plot.sx(limit) + 1.5 + TextWidth(cr, label) > plot.right)
            DrawText(cr, plot.sx(limit) - 1.5, plot.top + TickFont + 1.0, label,
                     Align::Right); // no room right of it
        else if (chart.kind == StepChart::Kind::Histogram)
            DrawText(cr, plot.sx(limit) + 1.5, plot.top + TickFont + 1.0, label);
        else if (plot.sy(limit) - TickFont < plot.top) // no room above the line: the label goes below it
            DrawText(cr, plot.right - 1.5, plot.sy(limit) + TickFont + 1.0, label, Align::Right);
        else
            DrawText(cr, plot.right - 1.5, plot.sy(limit) - 1.5, label, Align::Right);
    }
    cairo_restore(cr);
}

} // namespace

void DrawChart(cairo_t* cr, const StepChart& chart, double x, double y, double width, double height) {
    const std::vector<std::pair<double, double>> points = finitePoints(chart);
    // The plot box inside the chart box leaves 40 points at the left for y labels and title, 14 at
    // the top for the title, 6 at the right and 2 × 6 + 10 = 22 at the bottom for x labels and
    // title. A 256.6 by 150 chart thus plots in about 210.6 by 114.
    Plot plot{x + 40.0, y + 14.0, x + width - 6.0, y + height - 2 * TickFont - 10.0, {}, {}};
    const bool histogram = chart.kind == StepChart::Kind::Histogram;
    for (const auto& [px, py] : points) {
        plot.x.include(px);
        plot.y.include(py);
    }
    // Bars reach half a bin beyond the outer centres, and counts are measured from 0, so both are
    // brought into the ranges before they are opened up.
    if (histogram && !points.empty()) {
        const double half = binWidth(points, plot.x) / 2;
        plot.x.include(points.front().first - half);
        plot.x.include(points.back().first + half);
        plot.y.include(0.0);
    }
    for (double limit : chart.limitLines)
        if (std::isfinite(limit)) (histogram ? plot.x : plot.y).include(limit);
    plot.x.openUp();
    plot.y.openUp();
    // 6% headroom above, but extra room below only for curves, so histogram bars whose low is 0
    // stand on the frame's bottom.
    const double margin = plot.y.span() * 0.06;
    plot.y.high += margin;
    if (!histogram) plot.y.low -= margin;

    SetColour(cr, PageColours::Text);
    SetFont(cr, TitleFont, FontStyle::Bold);
    DrawText(cr, x, y + TitleFont, FitText(cr, chart.title, width));
    drawAxes(cr, plot, chart);
    // With no finite points the axes still show the opened-up ranges, and the limit lines are
    // still drawn.
    if (points.empty()) {
        SetColour(cr, PageColours::Muted);
        SetFont(cr, TitleFont, FontStyle::Italic);
        DrawText(cr, (plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2, "no data", Align::Centre);
    } else {
        drawSeries(cr, plot, chart, points);
    }
    drawLimitLines(cr, plot, chart);
}
