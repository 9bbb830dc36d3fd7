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
