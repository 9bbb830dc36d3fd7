#pragma once

#include "station/RunRecord.h"
#include "util/Colour.h"

#include <cairo.h>

#include <string>
#include <vector>

// The look the certificate and the service report share: the header with maker, program and title,
// labelled groups of values, the verdict's words and colours, and the footer.

namespace PageColours {
constexpr Rgb Text{25, 25, 25};
constexpr Rgb Muted{105, 105, 105};
constexpr Rgb Rule{175, 175, 175};
constexpr Rgb Band{228, 232, 238}; // the shaded header row of a table
constexpr Rgb Pass{0, 135, 60};
constexpr Rgb Fail{205, 20, 20};
constexpr Rgb Error{200, 95, 0};
constexpr Rgb Series{40, 90, 170}; // a chart's bars and curve
constexpr Rgb SeriesFill{160, 190, 230};
constexpr Rgb Grid{225, 225, 225};
} // namespace PageColours

// "PASS", "FAIL", "ERROR".
std::string VerdictWord(Verdict verdict);
Rgb VerdictColour(Verdict verdict);

// Draws maker, program and title at the top of the page, PageHeaderHeight high from the top margin.
constexpr double PageHeaderHeight = 44.0;
void DrawPageHeader(cairo_t* cr, const std::string& title);

// The line at the bottom of the page: a text at the left and "Page N of M" at the right. FooterTop is
// where the page's content must end.
void DrawPageFooter(cairo_t* cr, const std::string& text, int page, int pages);
double FooterTop();

struct LabelledValue {
    std::string label;
    std::string value;
};
// A heading and its values in two columns (label, value), each cut with "…" to its width; returns the
// height drawn.
double DrawLabelledGroup(cairo_t* cr, double x, double y, double width, double labelWidth,
                         const std::string& heading, const std::vector<LabelledValue>& values);
double LabelledGroupHeight(std::size_t values);

// The encoder's identity as the groups show it: type, part number, serial, extended serial, firmware.
std::vector<LabelledValue> IdentityValues(const EncoderIdentity& encoder);
