// Cutting the byte stream from the host into commands by their fixed forms.
#include "sim/CommandFramer.h"

#include <gtest/gtest.h>

namespace {

using k415sim::CommandFramer;
using Commands = std::vector<std::string>;

TEST(CommandFramer, SplitsBackToBackCommands) {
    CommandFramer f;
    EXPECT_EQ(f.feed("vR01:066Ws001:064Wbf00:001Wcn01:0644M04N", 0),
              (Commands{"v", "R01:066", "Ws001:064", "Wbf00:001", "Wcn01:064", "4", "M04", "N"}));
    EXPECT_EQ(f.expiresAtMs(), UINT64_MAX);
}

TEST(CommandFramer, WaitsForTheRestOfACommandThenGivesUp) {
    CommandFramer f;
    EXPECT_TRUE(f.feed("R01:", 100).empty());
    EXPECT_EQ(f.feed("066", 110), (Commands{"R01:066"}));
    EXPECT_TRUE(f.feed("Wb", 200).empty());
    EXPECT_TRUE(f.expire(249).empty());
    EXPECT_EQ(f.expiresAtMs(), 250u);
    EXPECT_EQ(f.expire(250), (Commands{"Wb"}));
    EXPECT_EQ(f.expiresAtMs(), UINT64_MAX);
}

TEST(CommandFramer, UnknownBytesBecomeOneBadCommand) {
    CommandFramer f;
    EXPECT_EQ(f.feed("xyz\r\nv", 0), (Commands{"xyz\r\n", "v"}));
    EXPECT_EQ(f.feed("Wq", 0), (Commands{"Wq"}));
    // Extra digits typed after a divider code stay with it.
    EXPECT_EQ(f.feed("M123v", 0), (Commands{"M123", "v"}));
}

} // namespace
