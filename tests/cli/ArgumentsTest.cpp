/*
 * Checks command-line parsing without a device. ParseCommandLine separates the program options
 * (port, JSON output, comms log) from the command and its own options, in either order. --help
 * needs no operands. Every malformed line throws UsageError with the exact message and the command
 * whose help it points to. ParseInteger and ParseDecimal run under each locale from the test
 * support, so range checks and the quoted text do not depend on the desktop's decimal separator.
 */
#include "cli/Arguments.h"

#include "tests/support/Locales.h"

#include <gtest/gtest.h>

namespace {

// The list starts at the first argument, with no program name, so each test can pass a braced list
// straight through.
CommandLine parse(std::vector<std::string> args) {
    return ParseCommandLine(args);
}

// Program options may come before the command or after its options. Options the command was not
// given make has() return false.
TEST(Arguments, ProgramOptionsBeforeOrAfterTheCommand) {
    const CommandLine a = parse({"--port", "/dev/pts/3", "--json", "position", "--count", "10", "--log-comms"});
    EXPECT_EQ(a.port, "/dev/pts/3");
    EXPECT_TRUE(a.json);
    EXPECT_TRUE(a.logComms);
    EXPECT_EQ(a.command, "position");
    EXPECT_EQ(a.value("count"), "10");
    EXPECT_FALSE(a.has("seconds"));

    // The --name=value form must keep the value 0 rather than read it as absent.
    const CommandLine b = parse({"position", "--interval=0", "--port=/dev/ttyACM0"});
    EXPECT_EQ(b.port, "/dev/ttyACM0");
    EXPECT_EQ(b.value("interval"), "0");
}

// --help alone sets help with no command. After a command it keeps that command, so the command's
// own help can be shown.
TEST(Arguments, HelpNeedsNoOperands) {
    EXPECT_TRUE(parse({"--help"}).help);
    const CommandLine line = parse({"status", "--help"});
    EXPECT_TRUE(line.help);
    EXPECT_EQ(line.command, "status");
    // Asserted first so that the dereference on the next line never meets nullptr.
    ASSERT_NE(FindCommand("status"), nullptr);
    EXPECT_NE(CommandHelp(*FindCommand("status")).find("--persistent"), std::string::npos);
    EXPECT_NE(ProgramHelp().find("position"), std::string::npos);
}

// One malformed line with the exact message it must throw. The command is empty when the line
// failed before any command was known.
struct BadLine {
    std::vector<std::string> args;
    std::string message;
    std::string command; // whose help the error points to
};

TEST(Arguments, BadCommandLinesAreUsageErrorsThatSayWhy) {
    const BadLine cases[] = {
        {{"bogus"}, "unknown command \"bogus\"", ""},
        {{"--bogus"}, "unknown option --bogus", ""},
        {{"status", "--count", "3"}, "unknown option --count for status", "status"},
        {{"position", "--count"}, "option --count needs a value (N)", "position"},
        {{"position", "--count="}, "option --count needs a value (N)", "position"},
        {{"status", "--persistent=1"}, "option --persistent takes no value", "status"},
        {{"position", "--count", "1", "--count", "2"}, "option --count given twice", "position"},
        {{"info", "extra"}, "unexpected argument \"extra\" for info", "info"},
        {{"--port"}, "option --port needs a value (PATH)", ""},
        {{"--port="}, "option --port needs a value (PATH)", ""},
    };
    // A line that parses without throwing counts as a failure of its own. Any exception other than
    // UsageError escapes the loop and fails the test.
    for (const BadLine& c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
            EXPECT_EQ(error.command(), c.command) << c.message;
        }
    }
}

// Numbers on the command line are read and quoted the same way on every desktop.
class ArgumentNumbers : public UnderEachLocale {};
// Registers the TEST_P cases below for the locales that UnderEachLocale supplies.
RUN_UNDER_EACH_LOCALE(ArgumentNumbers);

TEST_P(ArgumentNumbers, WithinTheirRange) {
    // Both bounds are inclusive: with the range 0 to 10, both 0 and 10 are accepted.
    EXPECT_EQ(ParseInteger("0", 0, 10, "--interval"), 0);
    EXPECT_EQ(ParseInteger("10", 0, 10, "--interval"), 10);
    EXPECT_EQ(ParseDecimal("0.5", 0.001, 10, "--seconds"), 0.5);
    // Out-of-range, negative, fractional, empty and trailing-garbage texts all give one message,
    // with the text quoted exactly as typed.
    const std::pair<std::string, std::string> bad[] = {
        {"11", "--interval must be a whole number from 0 to 10, not \"11\""},
        {"-1", "--interval must be a whole number from 0 to 10, not \"-1\""},
        {"1.5", "--interval must be a whole number from 0 to 10, not \"1.5\""},
        {"", "--interval must be a whole number from 0 to 10, not \"\""},
        {"5x", "--interval must be a whole number from 0 to 10, not \"5x\""},
    };
    for (const auto& [text, message] : bad) {
        try {
            ParseInteger(text, 0, 10, "--interval");
            ADD_FAILURE() << text;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(ParseDecimal("2.25", 0.001, 10, "--seconds"), 2.25);
    // 0 is below the minimum 0.001, nan and inf are not in range, 1e9 exceeds 1e7, and a comma
    // decimal is refused whatever the locale.
    for (const char* text : {"0", "nan", "inf", "1e9", "x", "0,5"})
        EXPECT_THROW(ParseDecimal(text, 0.001, 1e7, "--seconds"), UsageError) << text;
    // There is no ADD_FAILURE here, because the loop above already requires the throw. This block
    // checks only the text, where the upper bound 1e7 is printed as 1e+07.
    try {
        ParseDecimal("0,5", 0.001, 1e7, "--seconds");
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "--seconds must be a number from 0.001 to 1e+07, not \"0,5\"");
    }
}

} // namespace
