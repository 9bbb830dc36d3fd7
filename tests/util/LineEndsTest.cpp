#include "util/LineEnds.h"

#include <gtest/gtest.h>

#include <utility>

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
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(withLineFeeds(text), shown) << text;
}

} // namespace
