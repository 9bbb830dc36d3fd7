/*
 * Checks the JSON helpers. jsonString escapes quotes, backslashes and control characters, and
 * leaves UTF-8 text such as µ unchanged. JsonValue objects keep their insertion order, print
 * non-finite numbers as null, and have a second text form for people that indents nested values.
 * EncoderJson must yield a document that nlohmann::json can parse, even when the signature fields
 * hold bytes that are not valid UTF-8.
 */
#include "cli/CliContext.h"
#include "cli/Json.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

TEST(Json, StringsAreEscapedForJsonAndKeptForPeople) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"line\r\nnext\t", "\"line\\r\\nnext\\t\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b", "\"\\u001b\""},
        {"Air gap: 311 µm", "\"Air gap: 311 µm\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(jsonString(text), json);
}

TEST(Json, ObjectsKeepTheirOrderAndReplaceFieldsOfTheSameName) {
    JsonValue value = JsonValue::object();
    value.set("b", 1);
    value.set("a", true);
    // Setting "b" again replaces its value but keeps its first position, so "b" still comes before
    // "a".
    value.set("b", "two");
    JsonValue list = JsonValue::array();
    list.push(1.5);
    list.push(JsonValue());
    value.set("list", std::move(list));
    value.set("empty", JsonValue::object());
    EXPECT_EQ(value.json(), R"({"b":"two","a":true,"list":[1.5,null],"empty":{}})");
    // In the text form, a scalar prints as "key: value". An array or object puts its key on its
    // own line and indents its members two spaces, so an empty object leaves a bare "empty:" line.
    EXPECT_EQ(value.text(), "b: two\na: true\nlist:\n  1.5\n  null\nempty:\n");
}

TEST(Json, NumbersThatAreNotFiniteAreNull) {
    JsonValue value = JsonValue::object();
    value.set("nan", std::nan(""));
    value.set("inf", std::numeric_limits<double>::infinity());
    value.set("big", int64_t{1} << 40);
    // The expected -83.55634 shows that fromFloat prints the float's own short form, not the
    // longer digits of the widened double.
    value.set("k", JsonValue::fromFloat(-83.55634f));
    EXPECT_EQ(value.json(), R"({"nan":null,"inf":null,"big":1099511627776,"k":-83.55634})");
}

TEST(Json, NestedObjectsIndentForPeople) {
    JsonValue inner = JsonValue::object();
    inner.set("port", "/dev/pts/3");
    JsonValue outer = JsonValue::object();
    outer.set("interface", std::move(inner));
    outer.set("lines", JsonValue::strings({"EDS ver: 1", "BC_OFF: 0"}));
    EXPECT_EQ(outer.text(), "interface:\n  port: /dev/pts/3\nlines:\n  EDS ver: 1\n  BC_OFF: 0\n");
}

// Texts an encoder returned may hold any bytes: the document still parses, each broken sequence
// replaced by U+FFFD, and people see the bytes as they came.
TEST(Json, BytesThatAreNoUtf8FromTheEncoderStillMakeADocumentThatParses) {
    // One U+FFFD replaces each invalid byte: a truncated lead byte gives one, the overlong pair
    // gives two and the encoded surrogate gives three, while the valid two-byte µ is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"QH049\xFF" "AC10", "QH049\uFFFDAC10"},
        {"cut \xC3", "cut \uFFFD"},
        {"\xED\xA0\x80 surrogate", "\uFFFD\uFFFD\uFFFD surrogate"},
        {"\xC0\xAF overlong", "\uFFFD\uFFFD overlong"},
        {"kept \xC2\xB5m", "kept \u00B5m"},
    };
    for (const auto& [bytes, expected] : cases) {
        FakeClock clock;
        Session session{clock};
        session.Signature.PartNumber = bytes;
        session.Signature.SerialNumber = bytes;
        const JsonValue encoder = EncoderJson(session);
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(encoder.json())) << encoder.json();
        const auto want = nlohmann::json::parse("\"" + expected + "\"").get<std::string>();
        EXPECT_EQ(parsed["part_number"], want);
        EXPECT_EQ(parsed["serial_number"], want);
        // The people-facing text keeps the raw bytes unchanged, and jsonString on its own must
        // also produce JSON that parses.
        EXPECT_NE(encoder.text().find("part_number: " + bytes + "\n"), std::string::npos);
        EXPECT_TRUE(nlohmann::json::accept(jsonString(bytes))) << jsonString(bytes);
    }
}

} // namespace
