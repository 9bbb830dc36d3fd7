#include "util/SplitFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(SplitFields, SplitsAtTheSeparatorOutsideQuotes) {
    const struct {
        std::string_view text;
        char separator;
        Fields fields;
    } cases[] = {
        // Plain fields, untrimmed.
        {"5;3;0x1F", ';', {"5", "3", "0x1F"}},
        {" 5 ; 3 ", ';', {" 5 ", " 3 "}},
        // The field after the last separator is always there.
        {"", ';', {""}},
        {";", ';', {"", ""}},
        {"a;", ';', {"a", ""}},
        {";;a", ';', {"", "", "a"}},
        // Quotes protect separators and stay in the field.
        {"\"a;b\";c", ';', {"\"a;b\"", "c"}},
        {"x\"y;z\"w;v", ';', {"x\"y;z\"w", "v"}},
        {"\"\"", ';', {"\"\""}},
        // An unclosed quote runs to the end of the text.
        {"a;\"b;c", ';', {"a", "\"b;c"}},
        // A comma is an ordinary character with ";" as separator.
        {"1,5;2", ';', {"1,5", "2"}},
        // With a blank as separator, blank fields are left out except the last one.
        {"a  b", ' ', {"a", "b"}},
        {"  a b", ' ', {"a", "b"}},
        {"a b ", ' ', {"a", "b", ""}},
        {"a \t b", ' ', {"a", "b"}},
        {"a\t b", ' ', {"a\t", "b"}},
        {"\"a b\" c", ' ', {"\"a b\"", "c"}},
        {"", ' ', {""}},
        // With any other separator, empty fields are kept.
        {"a,,b", ',', {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at '" + c.separator + "'");
        EXPECT_EQ(SplitFields(c.text, c.separator), c.fields);
    }
}

TEST(SplitFields, FieldKeepsAtMost255Characters) {
    const std::string long300(300, 'x');
    const std::string kept(255, 'x');
    const struct {
        std::string text;
        Fields fields;
    } cases[] = {
        {long300, {kept}},
        {long300 + ";b", {kept, "b"}},
        {"a;" + long300 + ";" + std::string(255, 'y'), {"a", kept, std::string(255, 'y')}},
        // Quotes count as characters of the field; a dropped quote still toggles the quoted state.
        {std::string(255, 'x') + "\";\";z", {kept, "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitFields(c.text, ';'), c.fields);
}

// The cap counts bytes but never cuts a UTF-8 character in two: a character that does not fit
// whole is dropped whole. Bytes that are no UTF-8 are cut where the cap falls.
TEST(SplitFields, CapNeverSplitsAUtf8Character) {
    const std::string c2 = "\xC4\x8D";             // "č", two bytes
    const std::string e3 = "\xE2\x82\xAC";         // "€", three bytes
    const std::string f4 = "\xF0\x9F\x98\x80";     // an emoji, four bytes
    const auto x = [](std::size_t n) { return std::string(n, 'x'); };
    const struct {
        std::string text;
        Fields fields;
    } cases[] = {
        // A character that ends exactly at the cap stays; the next one, cut or whole, goes.
        {x(253) + c2 + c2, {x(253) + c2}},
        {x(254) + c2 + ";b", {x(254), "b"}},
        {x(254) + e3, {x(254)}},
        {x(253) + e3, {x(253)}},
        {x(252) + e3 + "y", {x(252) + e3}},
        {x(252) + f4, {x(252)}},
        {x(251) + f4 + "y", {x(251) + f4}},
        // Slovenian text all the way: 127 "č" fill 254 bytes, the 128th does not fit.
        {[&] { std::string t; for (int i = 0; i < 200; ++i) t += c2; return t; }(),
         {[&] { std::string t; for (int i = 0; i < 127; ++i) t += c2; return t; }()}},
        // Bytes that only look like the start of a character, or no UTF-8 at all.
        {x(254) + "\xC4" + "y", {x(254) + "\xC4"}},
        {std::string(300, '\x80'), {std::string(255, '\x80')}},
        {x(251) + "\x80\x80\x80\x80\x80", {x(251) + "\x80\x80\x80\x80"}},
        // The next field starts afresh.
        {x(254) + c2 + ";" + c2, {x(254), c2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(SplitFields(c.text, ';'), c.fields);
    }
}

TEST(SplitFields, EmptiesTheListFirst) {
    Fields fields = {"old", "older"};
    SplitFields("new", ';', fields);
    EXPECT_EQ(fields, Fields{"new"});
}

TEST(SplitFields, BinaryBytesAreOrdinaryCharacters) {
    const std::string text("\x00\xFF;\x80", 4);
    EXPECT_EQ(SplitFields(text, ';'), (Fields{std::string("\x00\xFF", 2), "\x80"}));
}

} // namespace
