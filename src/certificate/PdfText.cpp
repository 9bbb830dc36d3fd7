/*
 * Turns arbitrary text into valid UTF-8 and measures, cuts, wraps and places it with cairo's
 * current font. CleanText runs first in FitText and WrapText. FitText and WrapText then measure by
 * binary search over character boundaries and add the ellipsis when text is left out. headOf caps
 * how much of a very long text is ever passed to cairo for measuring. TextWidth measures with
 * whatever font SetFont last set on cr, so a caller sets the font before fitting, wrapping or
 * drawing.
 */
#include "certificate/PdfText.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
// More characters than any line of a page holds: a longer text is cut to it before it is measured.
constexpr std::size_t MaxLineCharacters = 1000;
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t validSequenceLength(std::string_view text) {
    // Bytes are read as unsigned so the comparisons below see 0x80 to 0xFF rather than negative
    // values.
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07;
    else
        return 0;
    // A sequence cut off by the end of text is invalid, not read past the end.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms, values above 0x10FFFF and surrogates: C3 A9 gives (0x03 << 6) | 0x29
    // = 0xE9, which is at least 0x80 and kept; C0 80 gives 0, below 0x80, so 0.
    static constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The byte offsets where the characters of cleaned text start, and its size at the end.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The longest start of text (whole characters) that fits width after `suffix` is added.
std::size_t fittingPrefix(cairo_t* cr, const std::string& text, double width, std::string_view suffix) {
    std::vector<std::size_t> starts = characterStarts(text);
    // Keeping 1000 entries limits the search to 999 characters, however long text is.
    if (starts.size() > MaxLineCharacters) starts.resize(MaxLineCharacters);
    // starts always holds at least the end offset, so high is never negative. For "abc", starts is
    // {0,1,2,3}, and the first middle is 2, measuring "ab" plus suffix.
    std::size_t low = 0, high = starts.size() - 1; // counts of characters
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (TextWidth(cr, text.substr(0, starts[middle]) + std::string(suffix)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // 0 when not even one character fits, giving an empty prefix.
    return starts[low];
}

// The start of cleaned text, whole characters, that is surely longer than any line: what is measured
// of a longer one.
std::string headOf(const std::string& text) {
    // 1000 characters of up to 4 bytes each make 4000 bytes. The loop steps back over continuation
    // bytes, so the cut never splits a character.
    std::size_t end = std::min(text.size(), MaxLineCharacters * 4); // 4: the longest UTF-8 character
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string withEllipsis(cairo_t* cr, const std::string& text, double width) {
    std::string kept = text.substr(0, fittingPrefix(cr, text, width, Ellipsis));
    // Spaces before the ellipsis are dropped so it follows the last word directly.
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept + std::string(Ellipsis);
}

} // namespace

std::string CleanText(std::string_view text, bool keepLineEnds) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequenceLength(text.substr(i));
        if (length == 0) {
            clean += Replacement;
            // Skipping a single byte lets the next valid sequence, even one starting inside the
            // broken one, be kept.
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (length == 1 && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The CR is skipped and the LF that follows becomes the line end, so CR LF gives one
            // line end, not two.
            ++i; // CR LF is one line end
            continue;
        }
        if (length == 1 && (c < 0x20 || c == 0x7F))
            clean += (keepLineEnds && (c == '\n' || c == '\r')) ? '\n' : ' ';
        else
            clean.append(text.substr(i, length));
        i += length;
    }
    return clean;
}

void SetFont(cairo_t* cr, double size, FontStyle style) {
    // cairo's toy font API picks the face by family name, with oblique slant for italic.
    cairo_select_font_face(cr, "DejaVu Sans",
                           style == FontStyle::Italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                           style == FontStyle::Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void SetColour(cairo_t* cr, Rgb colour) {
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    // The advance, not the ink extent, so trailing spaces count towards the width.
    return extents.x_advance;
}

std::string FitText(cairo_t* cr, std::string_view text, double width) {
    // Only the head of a long text is measured, which keeps the check and the cut bounded.
    const std::string clean = headOf(CleanText(text));
    return TextWidth(cr, clean) <= width ? clean : withEllipsis(cr, clean, width);
}

std::vector<std::string> WrapText(cairo_t* cr, std::string_view text, double width, std::size_t maxLines) {
    // maxLines 0 is treated as 1, so there is always room for the one line the result must hold.
    maxLines = std::max<std::size_t>(maxLines, 1);
    const std::string clean = CleanText(text, true);
    std::vector<std::string> lines;
    bool more = false; // a line beyond maxLines holds text: enough to know that text is left out
    // The <= lets a text ending in a line end yield a final empty paragraph; trailing empty lines
    // are removed after the loop.
    for (std::size_t paragraphStart = 0; paragraphStart <= clean.size() && !more;) {
        std::size_t paragraphEnd = clean.find('\n', paragraphStart);
        if (paragraphEnd == std::string::npos) paragraphEnd = clean.size();
        std::string line;
        for (std::size_t wordStart = paragraphStart; wordStart < paragraphEnd && !more;) {
            // Runs of spaces collapse: each word is joined to the line with exactly one space.
            if (clean[wordStart] == ' ') {
                ++wordStart;
                continue;
            }
            std::size_t wordEnd = clean.find(' ', wordStart);
            if (wordEnd == std::string::npos || wordEnd > paragraphEnd) wordEnd = paragraphEnd;
            std::string word = clean.substr(wordStart, wordEnd - wordStart);
            wordStart = wordEnd;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (TextWidth(cr, headOf(joined)) <= width) {
                line = joined;
                continue;
            }
            // The current line is full; the word starts the next one unless it is itself too wide.
            if (!line.empty()) lines.push_back(line);
            while (TextWidth(cr, headOf(word)) > width &&
                   lines.size() <= maxLines) { // a word longer than a line
                std::size_t cut = fittingPrefix(cr, word, width, "");
                // When not even one character fits, one character is taken anyway so the loop
                // always advances.
                if (cut == 0) cut = characterStarts(word)[1];
                lines.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            line = word;
            more = lines.size() > maxLines;
        }
        if (!more) lines.push_back(line);
        // An empty line beyond the limit is not text left out, so it does not set more.
        more = lines.size() > maxLines && !lines.back().empty();
        paragraphStart = paragraphEnd + 1;
    }
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        // With maxLines 2, "a\nb\nc" gives [a, b, c]; it is cut to [a, b] and b gains the
        // ellipsis.
        lines.back() = withEllipsis(cr, lines.back(), width);
    }
    return lines;
}

void DrawText(cairo_t* cr, double x, double y, const std::string& text, Align align) {
    if (align != Align::Left) {
        const double width = TextWidth(cr, text);
        // Right alignment moves x left by the whole width, centring by half of it.
        x -= align == Align::Right ? width : width / 2;
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}
