/*
 * Checks that Transcript stamps each line in seconds from its start (5012 ms after a start of 5000
 * prints 0.012), marks commands with >, replies with < and notes with #, and escapes CR, control
 * bytes and backslashes.
 */
#include "sim/Transcript.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(Transcript, StampsEveryLineAndEscapesControlBytes) {
    std::ostringstream out;
    k415sim::Transcript t(out, 5000);
    t.command(5012, "R01:066");
    t.reply(6234, std::string("0:00:62\r\x01\\", 10));
    t.note(6300, "unplugged");
    EXPECT_EQ(out.str(), "0.012 > R01:066\n1.234 < 0:00:62\\r\\x01\\\\\n1.300 # unplugged\n");
}

} // namespace
