/*
 * Checks the K415 protocol helpers against fixed examples. Command builders must pad each field to
 * its width, and reply helpers trim, classify and judge raw interface text. The read and write
 * judges turn a command, a transport result and a reply into a verdict with success, data and
 * lastError. An expected lastError is absent (Keep), empty (Cleared) or the exact message text.
 * One case set runs under each locale so that letter-case matching does not depend on it.
 */
#include "link/K415Protocol.h"

#include "tests/support/Locales.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace K415;

// Keep and Cleared are distinct values: the tests compare an absent optional and an empty string
// separately, so a judge returning one where the other is expected fails.
const std::optional<std::string> Keep = std::nullopt;
const std::optional<std::string> Cleared = std::string();

// From the cases, readCommand(0x42, 1) gives "R01:066". The second argument comes first as two
// digits, and the first argument follows as three decimal digits, 0x42 being 66.
// writeOneCommand(0x48, 0xA7) gives "Ws167:072" in the same order: 0xA7 is 167, then 72.
TEST(K415Commands, RegisterCommandsArePaddedToTheirFieldWidths) {
    struct Case {
        std::string built, expected;
    };
    const std::vector<Case> cases = {
        {readCommand(0x40, 64), "R64:064"},
        {readCommand(0x42, 1), "R01:066"},
        {readCommand(0, 4), "R04:000"},
        {readCommand(127, 10), "R10:127"},
        {writeOneCommand(0x40, 1), "Ws001:064"},
        {writeOneCommand(0x48, 0xA7), "Ws167:072"},
        {writeOneCommand(5, 99), "Ws099:005"},
        {writeOneCommand(0, 255), "Ws255:000"},
        {fillBufferCommand(0, 0), "Wbf00:000"},
        {fillBufferCommand(7, 42), "Wbf07:042"},
        {fillBufferCommand(63, 255), "Wbf63:255"},
        {commitBufferCommand(0, 64), "Wcn64:000"},
        {commitBufferCommand(9, 3), "Wcn03:009"},
        {clockDividerCommand(4), "M04"},
        {clockDividerCommand(0), "M00"},
        {clockDividerCommand(31), "M31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(K415Commands, ClockFrequencyTable) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "10.00"},  {1, "5.00"},   {2, "3.33"}, {4, "2.00"},  {7, "1.25"},
        {10, "0.91"},  {15, "0.63"},  {16, "N/A"}, {17, "0.50"}, {18, "0.333"},
        {25, "0.100"}, {31, "0.063"}, {32, "???"}, {-1, "???"},  {100, "???"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(clockFrequencyText(code), text) << code;
}

// Any space or control character is cut from either end, NUL and 0x1f included, while an inner
// space survives. A reply of only control characters trims to empty.
TEST(K415Replies, TrimmingRemovesSpacesAndControlCharactersAtBothEnds) {
    EXPECT_EQ(trimReply(" \t0:00:5A\r\n"), "0:00:5A");
    EXPECT_EQ(trimReply("0 1\r"), "0 1");
    // Built with an explicit length of 3 because the leading NUL would end a plain string literal
    // at once.
    EXPECT_EQ(trimReply(std::string("\0x\x1f", 3)), "x");
    EXPECT_EQ(trimReply("\r\r"), "");
    EXPECT_EQ(trimReply(""), "");
}

// The version must begin at the first character, so a leading space or a word before it fails. A
// status with its text at the very start gains the "comm OK" suffix, while one with a leading
// space comes back bare.
TEST(K415Replies, InterfaceVersionAndStatus) {
    EXPECT_TRUE(isInterfaceVersion("K415-7C v1.3\r"));
    EXPECT_FALSE(isInterfaceVersion(" K415-7C\r"));
    EXPECT_FALSE(isInterfaceVersion("Model K415-7C\r"));
    EXPECT_TRUE(isOldFaultyVersion("K415-7C v0.02\r"));
    EXPECT_FALSE(isOldFaultyVersion("K415-7C v0.20\r"));
    EXPECT_EQ(masterStatusText("84:20 \r"), "84:20     BiSS master comm OK");
    EXPECT_EQ(masterStatusText(" 84:20\r"), "84:20");
}

// A position reply says "TIMEOUT" in any letter case, on any desktop.
class PositionTimeoutReplies : public UnderEachLocale {};
RUN_UNDER_EACH_LOCALE(PositionTimeoutReplies);

TEST_P(PositionTimeoutReplies, AreKnownInAnyLetterCase) {
    EXPECT_TRUE(isPositionTimeout("TIMEOUT\r"));
    EXPECT_TRUE(isPositionTimeout("BiSS TimeOut on frame, much longer than seventeen\r"));
    EXPECT_TRUE(isPositionTimeout("timeout\r"));
    EXPECT_FALSE(isPositionTimeout("0123456789ABCDEF\r"));
    EXPECT_FALSE(isPositionTimeout("T1MEOUT\r"));
}

// Whole volts decide; a reply without a number in front says nothing.
TEST(K415Replies, SupplyReadingBelowOneVoltIsOff) {
    // Tracing the cases, "0.99 V" has whole part 0 and is Off, while " 1,00 V" is On, so a leading
    // space and a decimal comma are accepted. A minus sign, a prefix such as "V=" or no digits at
    // all give Unknown.
    const std::pair<const char*, SupplyState> cases[] = {
        {"4.98 V\r", SupplyState::On},     {" 1,00 V\r", SupplyState::On},   {"12.0\r", SupplyState::On},
        {"0.08 V\r", SupplyState::Off},    {"0.99 V\r", SupplyState::Off},   {"0\r", SupplyState::Off},
        {"V=5.0\r", SupplyState::Unknown}, {"-0.01 V\r", SupplyState::Unknown}, {"\r", SupplyState::Unknown},
    };
    for (const auto& [reply, state] : cases)
        EXPECT_EQ(supplyStateOf(reply), state) << reply;
}

// Count is the number of bytes asked for, and a negative transport value is the error code the
// message quotes. Data and lastError are the verdict expected for the given reply.
struct ReadCase {
    const char* name;
    unsigned count;
    int transport;
    std::string reply;
    bool success;
    std::vector<uint8_t> data;
    std::optional<std::string> lastError;
};

// A nonzero transport value fails before the reply is looked at. The payload must then be exactly
// two hex digits per byte asked for: "0:00:5" and "0:00:5A0" both give "Not enough data". Codes 2
// and 3 map to fixed texts, an unmatched reply of the right length fails without touching
// lastError, and the quoted RCV is always the trimmed reply.
TEST(K415Replies, ReadRepliesAreJudgedInOrder) {
    const std::string R1 = "R01:066", R4 = "R04:000", R8 = "R08:047";
    const std::string eob = "Read BiSS register failed. End of bank reached\r\nCMD: ";
    const std::string shortData = "Read BiSS register failed. Not enough data received back\r\nCMD: ";
    const std::vector<ReadCase> cases = {
        {"one byte", 1, 0, "0:00:5A\r", true, {0x5A}, Cleared},
        {"lower case hex", 1, 0, "0:00:5a\r", true, {0x5A}, Cleared},
        {"one digit short", 1, 0, "0:00:5\r", false, {}, shortData + R1 + " RCV: 0:00:5"},
        {"one digit long", 1, 0, "0:00:5A0\r", false, {}, shortData + R1 + " RCV: 0:00:5A0"},
        {"time-out", 1, -1, "", false, {}, "Read BiSS register failed. USB Comm Err -1"},
        {"port lost", 1, -5, "", false, {}, "Read BiSS register failed. USB Comm Err -5"},
        {"rejected", 1, 0, "Error\r", false, {}, "Read BiSS register failed. \r\nCMD: R01:066 RCV: Error"},
        {"BiSS time-out",
         1,
         0,
         "3\r",
         false,
         {},
         "Read BiSS register failed. BiSS Timeout\r\nCMD: R01:066 RCV: 3"},
        {"out of range",
         1,
         0,
         " 2 \r",
         false,
         {},
         "Read BiSS register failed. Address > 127 or DataLength > 64\r\nCMD: R01:066 RCV: 2"},
        {"unknown prefix of the right length", 1, 0, "9:00:5A\r", false, {}, Keep},
        {"non-hex data",
         1,
         0,
         "0:00:5G\r",
         false,
         {},
         "Read BiSS register failed. Invalid hexadecimal data received back\r\nCMD: R01:066 RCV: 0:00:5G"},
    };
    for (const auto& c : cases) {
        const ReadVerdict v = judgeRead(R1, c.count, c.transport, c.reply);
        EXPECT_EQ(v.success, c.success) << c.name;
        EXPECT_EQ(v.data, c.data) << c.name;
        EXPECT_EQ(v.lastError, c.lastError) << c.name;
    }

    // A "1:" reply carries the delivered count, but its data field must still hold two digits for
    // every byte asked for. "1:03:01020300" therefore succeeds with three bytes and still sets the
    // end-of-bank text. A count of zero adds "No data read" and fails, and a count that is not
    // decimal or exceeds the request also fails.
    const std::vector<ReadCase> endOfBank = {
        {"nothing delivered", 4, 0, "1:00:\r", false, {}, eob + R4 + " RCV: 1:00:\r\nNo data read"},
        {"nothing delivered, padded",
         4,
         0,
         "1:00:00000000\r",
         false,
         {},
         eob + R4 + " RCV: 1:00:00000000\r\nNo data read"},
        {"three of four", 4, 0, "1:03:01020300\r", true, {1, 2, 3}, eob + R4 + " RCV: 1:03:01020300"},
        {"delivered count wrong length",
         4,
         0,
         "1:03:010203\r",
         false,
         {},
         shortData + R4 + " RCV: 1:03:010203"},
        {"count not decimal", 4, 0, "1:x3:01020300\r", false, {}, eob + R4 + " RCV: 1:x3:01020300"},
        {"count not decimal, wrong length", 4, 0, "1:x3:01\r", false, {}, shortData + R4 + " RCV: 1:x3:01"},
        {"bare digit", 4, 0, "1\r", false, {}, shortData + R4 + " RCV: 1"},
        {"more than asked for", 4, 0, "1:05:01020304\r", false, {}, eob + R4 + " RCV: 1:05:01020304"},
    };
    for (const auto& c : endOfBank) {
        const ReadVerdict v = judgeRead(R4, c.count, c.transport, c.reply);
        EXPECT_EQ(v.success, c.success) << c.name;
        EXPECT_EQ(v.data, c.data) << c.name;
        EXPECT_EQ(v.lastError, c.lastError) << c.name;
    }

    // Eight bytes asked for, three delivered: "A1B2C3" plus ten zeros makes the required sixteen
    // digits, and only the first three bytes are kept.
    const ReadVerdict eight = judgeRead(R8, 8, 0, "1:03:A1B2C3" + std::string(10, '0') + "\r");
    EXPECT_TRUE(eight.success);
    EXPECT_EQ(eight.data, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(eight.lastError, eob + R8 + " RCV: 1:03:A1B2C3" + std::string(10, '0'));
}

// Byte i is built from the i%16-th characters of the two strings. Byte 0 is '0','F' giving 0x0F,
// byte 1 is '1','E' giving 0x1E, and byte 63 (63%16 = 15) is 'F','0' giving 0xF0.
TEST(K415Replies, FullBankReadDecodesEveryByte) {
    std::string reply = "0:00:";
    for (int i = 0; i < 64; ++i)
        reply += "0123456789ABCDEF"[i % 16], reply += "FEDCBA9876543210"[i % 16];
    const ReadVerdict v = judgeRead("R64:064", 64, 0, reply + "\r");
    ASSERT_TRUE(v.success);
    ASSERT_EQ(v.data.size(), 64u);
    EXPECT_EQ(v.data[0], 0x0F);
    EXPECT_EQ(v.data[1], 0x1E);
    EXPECT_EQ(v.data[63], 0xF0);
}

// The overload that fills a caller's verdict is first loaded with 64 bytes. Each case must then
// match a fresh call in success, data and lastError, so no earlier bytes or text may remain.
TEST(K415Replies, VerdictReusedAfterAFullBankComesOutAsAFreshOne) {
    std::string fullBank = "0:00:";
    for (int i = 0; i < 64; ++i)
        fullBank += "5A";
    struct Reused {
        const char* name;
        std::string command;
        unsigned count;
        int transport;
        std::string reply;
    };
    const std::vector<Reused> cases = {
        {"one byte", "R01:066", 1, 0, "0:00:5A\r"},
        {"unknown prefix", "R01:066", 1, 0, "9:00:5A\r"},
        {"non-hex data", "R01:066", 1, 0, "0:00:5G\r"},
        {"three of four", "R04:066", 4, 0, "1:03:01020300\r"},
        {"time-out", "R01:066", 1, -1, ""},
        {"full bank again", "R64:000", 64, 0, fullBank + "\r"},
    };
    ReadVerdict reused;
    for (const Reused& c : cases) {
        judgeRead("R64:000", 64, 0, fullBank + "\r", reused);
        ASSERT_EQ(reused.data.size(), 64u);
        judgeRead(c.command, c.count, c.transport, c.reply, reused);
        const ReadVerdict fresh = judgeRead(c.command, c.count, c.transport, c.reply);
        EXPECT_EQ(reused.success, fresh.success) << c.name;
        EXPECT_EQ(reused.data, fresh.data) << c.name;
        EXPECT_EQ(reused.lastError, fresh.lastError) << c.name;
    }
}

struct WriteCase {
    std::string reply;
    int transport;
    bool success;
    std::optional<std::string> lastError;
};

// The three write judges share the signature (command, transport, reply), so one loop checks them
// all by function pointer.
void expectVerdicts(Verdict (*judge)(std::string_view, int, std::string_view), std::string_view command,
                    const std::vector<WriteCase>& cases) {
    for (const auto& c : cases) {
        const Verdict v = judge(command, c.transport, c.reply);
        EXPECT_EQ(v.success, c.success) << command << " answered " << c.reply;
        EXPECT_EQ(v.lastError, c.lastError) << command << " answered " << c.reply;
    }
}

// The reply is trimmed, so " 0 \r\n" succeeds and clears lastError. Codes 1 to 3 have their own
// texts, and anything else, "0:00" included, is "Unexpected result".
TEST(K415Replies, WriteOneReplies) {
    const std::string head = "Write BiSS register failed. ";
    const std::vector<WriteCase> cases = {
        {"0\r", 0, true, Cleared},
        {" 0 \r\n", 0, true, Cleared},
        {"1\r", 0, false, head + "Non-writable address\r\nCMD: Ws001:064 RCV: 1"},
        {"2\r", 0, false, head + "Address > 127\r\nCMD: Ws001:064 RCV: 2"},
        {"3\r", 0, false, head + "BiSS Timeout\r\nCMD: Ws001:064 RCV: 3"},
        {"X\r", 0, false, head + "Unexpected result\r\nCMD: Ws001:064 RCV: X"},
        {"0:00\r", 0, false, head + "Unexpected result\r\nCMD: Ws001:064 RCV: 0:00"},
        {"", -1, false, head + "USB Comm Err -1"},
        {"", -3, false, head + "USB Comm Err -3"},
    };
    expectVerdicts(judgeWriteOne, "Ws001:064", cases);
}

// Untrimmed: " 0\r" fails, and the quoted RCV keeps its carriage return. A reply starting "0"
// succeeds but leaves lastError absent rather than cleared.
TEST(K415Replies, FillBufferRepliesAreJudgedUntrimmed) {
    const std::string head = "Write BiSS registers failed. ";
    const std::vector<WriteCase> cases = {
        {"0\r", 0, true, Keep},
        {"0:anything\r", 0, true, Keep},
        {"1\r", 0, false, head + "Buffer write error (idx > 63 or data > 255)\r\nCMD: Wbf64:000 RCV: 1\r"},
        {" 0\r", 0, false, Keep},
        {"E\r", 0, false, Keep},
        {"", -1, false, head + "USB Comm Err -1"},
    };
    expectVerdicts(judgeFillBuffer, "Wbf64:000", cases);
}

// "0:00" and "0:00:40" succeed while a bare "0" fails. The code-4 text is expected exactly as
// written, with the command and RCV run together.
TEST(K415Replies, CommitRepliesIncludingTheTextWithoutASpaceBeforeRcv) {
    const std::string head = "Write BiSS registers failed. ";
    const std::vector<WriteCase> cases = {
        {"0:00\r", 0, true, Cleared},
        {"0:00:40\r", 0, true, Cleared},
        {"4\r", 0, false, head + "BiSS Timeout\r\nCMD: Wcn64:000RCV: 4"},
        {"3\r", 0, false, head + "Address > 127 or Data len > 64 or 0\r\nCMD: Wcn64:000 RCV: 3"},
        {"2\r", 0, false, head + "CRC error or incorrect Data len\r\nCMD: Wcn64:000 RCV: 2"},
        {"1\r", 0, false, head + "Non-writable address or bank end\r\nCMD: Wcn64:000 RCV: 1"},
        {"9\r", 0, false, Keep},
        {"0\r", 0, false, Keep},
        {"", -1, false, head + "USB Comm Err -1"},
    };
    expectVerdicts(judgeCommitBuffer, "Wcn64:000", cases);
}

} // namespace
