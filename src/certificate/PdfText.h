#pragma once

#include "util/Colour.h"

#include <cairo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text on a PDF page: one font (DejaVu Sans, which holds µ, °, č, š, ž, "…" and "≤"), measured and
// placed in points. Every text passes through CleanText first: cairo refuses a string that is not
// UTF-8 and would then draw nothing more on the whole page.

enum class FontStyle { Regular, Bold, Italic };

// text as valid UTF-8 without control characters: a broken byte sequence becomes U+FFFD, a tab or
// other control character a space; line ends stay when keepLineEnds, else they become spaces too.
std::string CleanText(std::string_view text, bool keepLineEnds = false);

void SetFont(cairo_t* cr, double size, FontStyle style = FontStyle::Regular);
void SetColour(cairo_t* cr, Rgb colour);
// The advance of already cleaned text in the current font.
double TextWidth(cairo_t* cr, const std::string& text);

// text on one line of at most width points: whole, or cut at a character and ended with "…".
std::string FitText(cairo_t* cr, std::string_view text, double width);

// text broken at spaces (a word wider than the line is broken where it must) into lines of at most
// width points and at most maxLines lines; the last line kept ends with "…" when text was left out.
// Line ends in text start a new line. Never empty: an empty text gives one empty line.
std::vector<std::string> WrapText(cairo_t* cr, std::string_view text, double width, std::size_t maxLines);

enum class Align { Left, Centre, Right };
// Draws cleaned text with its baseline at y, starting at, centred on or ending at x.
void DrawText(cairo_t* cr, double x, double y, const std::string& text, Align align = Align::Left);
