/*
 * Checks the text helpers the certificate is drawn with: CleanText on its own, then FitText,
 * WrapText and TextWidth through a cairo context set to font size 8 before each test. Widths are
 * checked by measuring each result with TextWidth in that same context, not against fixed numbers.
 */
#include "certificate/PdfText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A context to measure text with, in the certificate's font.
struct Measuring : ::testing::Test {
    // The surface is only measured on, never shown. It is declared before the context so that it
    // exists when the context is created and is destroyed after it.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10), cairo_surface_destroy};
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context{cairo_create(surface.get()), cairo_destroy};
    cairo_t* cr = context.get();
    void SetUp() override { SetFont(cr, 8.0); }
};

// Three bytes in UTF-8, hence Ellipsis.size() rather than 1 when the tests take it off a fitted
// string.
const std::string Ellipsis = "…";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(CleanText, MakesValidUtf8WithoutControlCharacters) {
    struct Case {
        std::string in;
        bool keepLineEnds;
        std::string out;
    };
    // Literals are split where a hex escape meets a hex digit, since "\x01c" would be the single
    // escape \x1c. Each bad byte becomes its own U+FFFD: two for the overlong C0 AF and three for
    // the surrogate ED A0 80.
    const Case cases[] = {
        {"µm °C čšž ŽŠČ …", false, "µm °C čšž ŽŠČ …"},
        {"a\tb\x01"
         "c\x7F",
         false, "a b c "},
        {"one\r\ntwo\rthree\nfour", true, "one\ntwo\nthree\nfour"},
        {"one\r\ntwo\nthree", false, "one two three"},
        {"\xFF"
         "a\xC3",
         false,
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"}, // stray bytes
        {"\xC0\xAF\xED\xA0\x80", false,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong, surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
        {"\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanText(c.in, c.keepLineEnds), c.out) << c.in;
}

TEST_F(Measuring, FitTextCutsAtACharacterAndSaysSo) {
    EXPECT_EQ(FitText(cr, "short", 100.0), "short");
    const std::string longText = "čšžčšžčšžčšžčšžčšžčšžčšžčšžčšžčšžčšžčšžčšž";
    const std::string fitted = FitText(cr, longText, 40.0);
    EXPECT_TRUE(endsWith(fitted, Ellipsis)) << fitted;
    EXPECT_LE(TextWidth(cr, fitted), 40.0);
    EXPECT_EQ(longText.rfind(fitted.substr(0, fitted.size() - Ellipsis.size()), 0), 0u)
        << "whole characters kept";
    // Cutting inside a two-byte letter such as č would leave a stray byte for CleanText to
    // replace, so an unchanged result shows the cut fell between characters.
    EXPECT_EQ(CleanText(fitted), fitted);
    EXPECT_EQ(FitText(cr, "x", 0.5), Ellipsis) << "nothing fits: the ellipsis alone says so";
}

TEST_F(Measuring, WrapTextKeepsEveryWordWithinItsWidth) {
    const std::string text =
        "The air gap of channel 1 is 162.25 µm, above its limit of 150 µm.\n"
        "Set the head with the shim. ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ end";
    const std::vector<std::string> lines = WrapText(cr, text, 80.0, 100);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(TextWidth(cr, line), 80.0) << line;
        joined += line;
    }
    // Both sides lose their spaces and line ends, and the lines are joined with nothing between
    // them, so a word broken across lines joins up again for the comparison.
    std::string letters;
    for (char c : text)
        if (c != ' ' && c != '\n') letters += c;
    std::string joinedLetters;
    for (char c : joined)
        if (c != ' ') joinedLetters += c;
    EXPECT_EQ(joinedLetters, letters) << "no word lost, the long one broken where it must";
    EXPECT_EQ(lines[0].rfind("The air gap", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Set the head with"), lines.end())
        << "a line end starts a line";

    const std::vector<std::string> three = WrapText(cr, text, 80.0, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(endsWith(three.back(), Ellipsis)) << three.back();
    EXPECT_LE(TextWidth(cr, three.back()), 80.0);
    // Empty text gives one empty line, and trailing line ends add no lines of their own.
    EXPECT_EQ(WrapText(cr, "", 80.0, 3), std::vector<std::string>{""});
    EXPECT_EQ(WrapText(cr, "fits\n\n", 80.0, 3), std::vector<std::string>{"fits"});
}
