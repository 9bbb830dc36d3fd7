/*
 * Checks two line-end helpers on tables of text. withLineFeeds turns CR LF, even with a doubled CR
 * before the LF, into one LF and leaves a lone CR alone. crLfLines splits only at CR LF.
 */
#include "util/LineEnds.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(LineEnds, EachLogLineAndEachReplyEndsWithOneLineFeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"> 4\r\n< 000085CFF5000000\r\r\n", "> 4\n< 000085CFF5000000\n"},
        {"Interface found.\r\nEncoder found.", "Interface found.\nEncoder found."},
        {"already\nplain\n", "already\nplain\n"},
        {"reply cut short\r", "reply cut short\r"},
        {"a\rb", "a\rb"},
        {"", ""},
    };
    // A CR with no LF after it, at the end or inside the text, stays, since only a CR that comes
    // before an LF is dropped.
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(withLineFeeds(text), shown) << text;
}

TEST(LineEnds, WindowTextsSplitIntoTheirLines) {
    using Lines = std::vector<std::string>;
    // A bare LF stays inside its line, a trailing CR LF adds no empty last line, and empty text
    // gives no lines at all.
    const std::pair<std::string, Lines> cases[] = {
        {"Current zero pos: 0\r\nEncoder pos: 7\r\n", {"Current zero pos: 0", "Encoder pos: 7"}},
        {"New zero pos: 5\r\nMultiturn preset: 0", {"New zero pos: 5", "Multiturn preset: 0"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"one\nline", {"one\nline"}},
        {"", {}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(crLfLines(text), lines) << text;
}

} // namespace
