/*
 * Runs SendReceive, ReadReply and PurgeInput against a ScriptedPort on a FakeClock, where time
 * moves only as the transport waits, so timeout bounds can be checked to the millisecond. The
 * results are 0 for a reply, -1 for silence, -3 without a port, a negated error code for a failed
 * write, and below -1 for a vanished port. With LogComms on, each exchange adds TX: and RX: lines
 * ending in CRLF to CommsLog.
 */
#include "link/Transport.h"
#include "tests/support/ScriptedPort.h"

#include <gtest/gtest.h>

namespace {

struct TransportFixture : ::testing::Test {
    FakeClock clock;
    SerialLink link{clock};
    ScriptedPort* port = nullptr;

    void SetUp() override {
        port = &attachScriptedPort(link, clock);
        // Logging is on so each test can compare CommsLog exactly.
        link.LogComms = true;
    }
};

TEST_F(TransportFixture, NoPortReturnsMinusThreeAndKeepsReply) {
    link.ComPort.reset();
    std::string reply = "previous";
    const uint64_t before = clock.tickMs();
    EXPECT_EQ(SendReceive(link, "v", 0, reply), -3);
    EXPECT_EQ(reply, "previous");
    // Without a port the call returns before any waiting, so the fake clock has not moved.
    EXPECT_EQ(clock.tickMs(), before);
    EXPECT_FALSE(ReadReply(link, 100, reply));
    EXPECT_FALSE(PurgeInput(link));
    EXPECT_EQ(link.CommsLog, "");
}

TEST_F(TransportFixture, PiecesAreJoinedAndBytesAfterCarriageReturnKept) {
    // Bytes after the carriage return ("xy") stay in the reply and in the log.
    port->replyInPieces({"0:0", "0:5A\rxy"}, 5, 10);
    std::string reply;
    EXPECT_EQ(SendReceive(link, "R01:066", 0, reply), 0);
    EXPECT_EQ(reply, "0:00:5A\rxy");
    EXPECT_EQ(link.CommsLog, "TX:R01:066\r\nRX:0:00:5A\rxy\r\n");
}

TEST_F(TransportFixture, SilenceTimesOutJustAfterTheTimeOut) {
    link.ReadTimeoutMs = 400;
    std::string reply = "old";
    const uint64_t before = clock.tickMs();
    EXPECT_EQ(SendReceive(link, "v", 0, reply), -1);
    EXPECT_EQ(reply, "");
    // Silence ends just past the 400 ms timeout: more than 400 ms and at most 402 ms of fake time.
    EXPECT_GT(clock.tickMs() - before, 400u);
    EXPECT_LE(clock.tickMs() - before, 402u);
    EXPECT_EQ(link.CommsLog, "TX:v\r\nRX:\r\n");
}

TEST_F(TransportFixture, ReplyArrivingExactlyAtTheTimeOutIsTaken) {
    link.ReadTimeoutMs = 400;
    // A reply due at exactly 400 ms still counts, so the timeout boundary is inclusive.
    port->reply("K415-7C\r", 400);
    std::string reply;
    EXPECT_EQ(SendReceive(link, "v", 0, reply), 0);
}

TEST_F(TransportFixture, ReadReplyWaitsTheFullTimeOutUnlessCountArrives) {
    link.ReadTimeoutMs = 600;
    port->pending("abc\r");
    std::string reply = "x";
    const uint64_t before = clock.tickMs();
    // A count of 100 is never reached, so ReadReply waits the full 600 ms even though "abc\r" ends
    // in a carriage return, and returns false with what did arrive.
    EXPECT_FALSE(ReadReply(link, 100, reply));
    EXPECT_EQ(reply, "abc\r");
    EXPECT_GT(clock.tickMs() - before, 600u);
}

TEST_F(TransportFixture, LateAnswerShowsUpAtFrontOfNextReplyUnlessPurged) {
    port->pending("LATE\r");
    std::string reply;
    port->reply("K415-7C\r");
    EXPECT_EQ(SendReceive(link, "v", 0, reply), 0);
    // Unread input is not dropped before sending, so it comes at the front of the next reply.
    EXPECT_EQ(reply, "LATE\rK415-7C\r");

    port->pending("LATE\r");
    EXPECT_TRUE(PurgeInput(link));
    port->reply("OK\r");
    EXPECT_EQ(SendReceive(link, "N", 0, reply), 0);
    EXPECT_EQ(reply, "OK\r");
}

TEST_F(TransportFixture, CountedReplyCompletesAtCount) {
    port->reply("0123456789ABCDEF\r");
    std::string reply;
    // A count of 17 is the 16 characters plus the carriage return.
    EXPECT_EQ(SendReceive(link, "4", 17, reply), 0);
    EXPECT_EQ(reply.size(), 17u);
}

TEST_F(TransportFixture, NothingLoggedWhileLoggingIsOff) {
    link.LogComms = false;
    port->reply("x\r");
    std::string reply;
    SendReceive(link, "v", 0, reply);
    EXPECT_EQ(link.CommsLog, "");
}

TEST_F(TransportFixture, FailedWriteReturnsNegatedErrorAndLogsNothing) {
    port->failWritesWith(13);
    std::string reply = "keep";
    // A write failing with error 13 gives -13, and the reply keeps its old value.
    EXPECT_EQ(SendReceive(link, "v", 0, reply), -13);
    EXPECT_EQ(reply, "keep");
    EXPECT_EQ(link.CommsLog, "");
    EXPECT_TRUE(linkLost(-13));
}

TEST_F(TransportFixture, VanishedPortIsLostAndClosed) {
    port->vanish();
    std::string reply;
    const int result = SendReceive(link, "v", 0, reply);
    // A vanished port gives a lost-link result and the port is closed, so the next call finds no
    // port and returns -3.
    EXPECT_LT(result, -1);
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(SendReceive(link, "v", 0, reply), -3);
}

} // namespace
