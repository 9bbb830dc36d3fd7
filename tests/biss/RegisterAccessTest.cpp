/*
 * Tests the register read and write calls against a scripted serial port. Each test queues text
 * replies, runs one call on a Session and checks the command strings sent, the bytes left in
 * RxBank, ErrComm and LastError. The commands seen are Ws<data>:<address> for a single write,
 * R<count>:<address> for a read, Wbf<index>:<data> to fill a buffer byte and Wcn<count>:<address>
 * to commit, all with decimal fields. Replies are consumed in the order they were queued, so
 * replies a call never reaches stay unused.
 */
#include "biss/RegisterAccess.h"
#include "tests/support/ScriptedPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

struct RegisterAccessFixture : ::testing::Test {
    FakeClock clock;
    Session s{clock};
    ScriptedPort* port = nullptr;

    // RxBank is filled with 0xEE and LastError holds old text before each test, so a check for
    // zero bytes or an empty error shows the call itself cleared them.
    void SetUp() override {
        port = &attachScriptedPort(s.link, clock);
        s.link.ReadTimeoutMs = 600;
        s.RxBank.fill(0xEE);
        s.LastError = "earlier failure";
    }

    // True when every byte from first to the end of RxBank is zero; first equal to the bank size
    // gives true, since the range is empty.
    bool rxBankZeroFrom(std::size_t first) const {
        return std::all_of(s.RxBank.begin() + static_cast<long>(first), s.RxBank.end(),
                           [](uint8_t b) { return b == 0; });
    }
};

// Bank 2 is selected by writing 2 to address 64 before the read, and the hex reply 0102A0FF
// becomes four bytes. The rest of RxBank is zeroed rather than left at 0xEE.
TEST_F(RegisterAccessFixture, ReadingInsideASelectedBankFillsOnlyWhatWasRead) {
    port->reply("0\r");
    port->reply("0:00:0102A0FF\r");
    ASSERT_TRUE(ReadBankRegisters(s, 2, 0, 4));
    EXPECT_THAT(port->written(), ElementsAre("Ws002:064", "R04:000"));
    EXPECT_THAT(std::vector<uint8_t>(s.RxBank.begin(), s.RxBank.begin() + 4),
                ElementsAre(0x01, 0x02, 0xA0, 0xFF));
    EXPECT_TRUE(rxBankZeroFrom(4));
    EXPECT_EQ(s.LastError, "");
    EXPECT_EQ(s.Position.ErrComm, 0);
}

// Each failure of a one-register read of ProfileId, address 66. Silence gives ErrComm -1 and a
// message with no command echo. A device reply gives ErrComm 0 and a message ending in the command
// sent and the reply received without its carriage return.
TEST_F(RegisterAccessFixture, FailedReadsLeaveRxBankZeroAndStoreTheTransportResult) {
    struct Case {
        const char* name;
        std::string reply; // empty: no answer at all
        int errComm;
        std::string lastError;
    };
    const std::vector<Case> cases = {
        {"silence", "", -1, "Read BiSS register failed. USB Comm Err -1"},
        {"BiSS time-out", "3\r", 0, "Read BiSS register failed. BiSS Timeout\r\nCMD: R01:066 RCV: 3"},
        {"short", "0:00:5\r", 0,
         "Read BiSS register failed. Not enough data received back\r\nCMD: R01:066 RCV: 0:00:5"},
        {"garbage data", "0:00:Z5\r", 0,
         "Read BiSS register failed. Invalid hexadecimal data received back\r\nCMD: R01:066 RCV: 0:00:Z5"},
    };
    for (const auto& c : cases) {
        // Reset per case so each case must zero RxBank and overwrite ErrComm on its own.
        s.RxBank.fill(0xEE);
        s.Position.ErrComm = 99;
        // The silence case queues nothing, so the read gets no answer at all.
        if (!c.reply.empty()) port->reply(c.reply);
        EXPECT_FALSE(ReadRegisters(s, Registers::ProfileId, 1)) << c.name;
        EXPECT_TRUE(rxBankZeroFrom(0)) << c.name;
        EXPECT_EQ(s.Position.ErrComm, c.errComm) << c.name;
        EXPECT_EQ(s.LastError, c.lastError) << c.name;
    }
}

// A reply starting with 1 still counts as success when it carries data. Reading 8 from 0x2F (47)
// keeps only A1B2C3, zeroes the rest and records the reason in LastError. With no data after it,
// the same reply is a failure with No data read appended.
TEST_F(RegisterAccessFixture, EndOfBankDeliversPartOfTheReadAsSuccess) {
    port->reply("1:03:A1B2C3" + std::string(10, '0') + "\r");
    ASSERT_TRUE(ReadRegisters(s, 0x2F, 8));
    EXPECT_THAT(std::vector<uint8_t>(s.RxBank.begin(), s.RxBank.begin() + 3), ElementsAre(0xA1, 0xB2, 0xC3));
    EXPECT_TRUE(rxBankZeroFrom(3));
    EXPECT_THAT(s.LastError,
                ::testing::StartsWith("Read BiSS register failed. End of bank reached\r\nCMD: R08:047"));

    port->reply("1:00:\r");
    EXPECT_FALSE(ReadRegisters(s, 0, 4));
    EXPECT_TRUE(rxBankZeroFrom(0));
    EXPECT_THAT(s.LastError, ::testing::EndsWith("\r\nNo data read"));
}

// Counts of 0 or 65 are rejected before anything is written, for both reads and writes, and a
// rejected read still zeroes RxBank.
TEST_F(RegisterAccessFixture, CountsOutsideOneBankAreRefusedWithoutSending) {
    EXPECT_FALSE(ReadRegisters(s, 0, 0));
    EXPECT_EQ(s.LastError, "Read BiSS register failed. Data length must be 1 to 64, not 0");
    EXPECT_FALSE(ReadRegisters(s, 0, 65));
    EXPECT_TRUE(rxBankZeroFrom(0));
    EXPECT_FALSE(WriteRegisters(s, 0, 65));
    EXPECT_EQ(s.LastError, "Write BiSS registers failed. Data length must be 1 to 64, not 65");
    EXPECT_TRUE(port->written().empty());
}

// BankSelect 1 becomes Ws001:064, and 0x56 to 0x7E becomes Ws086:126. A reply of 1 is reported as
// a non-writable address with the command echoed.
TEST_F(RegisterAccessFixture, WriteRegisterSendsDataBeforeAddress) {
    port->reply("0\r");
    EXPECT_TRUE(WriteRegister(s, Registers::BankSelect, 1));
    EXPECT_THAT(port->written(), ElementsAre("Ws001:064"));
    EXPECT_EQ(s.LastError, "");

    port->reply("1\r");
    EXPECT_FALSE(WriteRegister(s, 0x7E, 0x56));
    EXPECT_EQ(s.LastError, "Write BiSS register failed. Non-writable address\r\nCMD: Ws086:126 RCV: 1");
}

// A write of N bytes sends one Wbf per byte, with its index in the buffer and its value, then one
// Wcn with the count and start address. With TxBank[i] = 4·i, index 9 carries 36 and index 63
// carries 252.
TEST_F(RegisterAccessFixture, WholeBankWriteIsSixtyFourFillsAndOneCommit) {
    for (unsigned i = 0; i < 64; ++i) {
        s.TxBank[i] = static_cast<uint8_t>(4 * i);
        port->reply("0\r");
    }
    // The commit is answered with 0:00, unlike the bare 0 of each fill.
    port->reply("0:00\r");
    ASSERT_TRUE(WriteRegisters(s, 0, 64));
    const auto& sent = port->written();
    ASSERT_EQ(sent.size(), 65u);
    EXPECT_EQ(sent[0], "Wbf00:000");
    EXPECT_EQ(sent[9], "Wbf09:036");
    EXPECT_EQ(sent[63], "Wbf63:252");
    EXPECT_EQ(sent[64], "Wcn64:000");
    EXPECT_EQ(s.LastError, "");
}

// The third fill is refused, so the fourth fill and the commit are never sent and their queued
// replies stay unused. A reply of 1 gives a message whose echo keeps the carriage return, while an
// unrecognised reply leaves LastError as it was.
TEST_F(RegisterAccessFixture, BufferedWriteStopsAtTheFirstRefusedByteAndDoesNotCommit) {
    struct Case {
        const char* name;
        std::string refusal;
        std::string lastError;
    };
    const std::vector<Case> cases = {
        {"buffer error", "1\r",
         "Write BiSS registers failed. Buffer write error (idx > 63 or data > 255)\r\nCMD: Wbf02:003 RCV: "
         "1\r"},
        {"unknown reply keeps the text", "?\r", "earlier failure"},
    };
    for (const auto& c : cases) {
        // A fresh port per case, so written() and the leftover replies of the previous case do not
        // carry over.
        port = &attachScriptedPort(s.link, clock);
        s.LastError = "earlier failure";
        s.TxBank = {1, 2, 3, 4};
        port->reply("0\r");
        port->reply("0\r");
        port->reply(c.refusal);
        port->reply("0\r");
        port->reply("0:00\r");
        EXPECT_FALSE(WriteRegisters(s, 0x10, 4)) << c.name;
        EXPECT_THAT(port->written(), ElementsAre("Wbf00:001", "Wbf01:002", "Wbf02:003")) << c.name;
        EXPECT_EQ(s.LastError, c.lastError) << c.name;
    }
}

// The commit reply decides the message. 9 is unrecognised and keeps the old text, while 4 is
// reported as a BiSS timeout with the Wcn01:016 echo.
TEST_F(RegisterAccessFixture, RefusedCommitKeepsOrReplacesTheText) {
    port->reply("0\r");
    port->reply("9\r");
    s.TxBank[0] = 7;
    EXPECT_FALSE(WriteRegisters(s, 0x10, 1));
    EXPECT_EQ(s.LastError, "earlier failure");

    port->reply("0\r");
    port->reply("4\r");
    EXPECT_FALSE(WriteRegisters(s, 0x10, 1));
    EXPECT_EQ(s.LastError, "Write BiSS registers failed. BiSS Timeout\r\nCMD: Wcn01:016RCV: 4");
}

// An encoder command is two single writes: 167 to address 72 as the key, then the command code to
// 73. SaveToFlash sends 99.
TEST_F(RegisterAccessFixture, EncoderCommandIsKeyThenCode) {
    port->reply("0\r");
    port->reply("0\r");
    EXPECT_TRUE(SendEncoderCommand(s, EncoderCommands::SaveToFlash));
    EXPECT_THAT(port->written(), ElementsAre("Ws167:072", "Ws099:073"));
}

// A refused key (reply 3) stops the command, so the reply queued for the code write is never used.
TEST_F(RegisterAccessFixture, FailedKeyWriteSendsNoCode) {
    port->reply("3\r");
    port->reply("0\r");
    EXPECT_FALSE(SendEncoderCommand(s, EncoderCommands::FactoryReset));
    EXPECT_THAT(port->written(), ElementsAre("Ws167:072"));
    EXPECT_EQ(s.LastError, "Write BiSS register failed. BiSS Timeout\r\nCMD: Ws167:072 RCV: 3");
}

// With the port gone, the write fails with USB Comm Err -5 and the link is closed. The next read
// on the closed link fails with -3 in both ErrComm and the message.
TEST_F(RegisterAccessFixture, LostLinkStopsASequence) {
    port->reply("0\r");
    port->reply("0\r");
    s.TxBank = {1, 2, 3};
    port->vanish();
    EXPECT_FALSE(WriteRegisters(s, 0, 3));
    EXPECT_EQ(s.LastError, "Write BiSS registers failed. USB Comm Err -5");
    EXPECT_FALSE(s.link.portOpen());
    EXPECT_FALSE(ReadRegisters(s, 0, 1));
    EXPECT_EQ(s.Position.ErrComm, -3);
    EXPECT_EQ(s.LastError, "Read BiSS register failed. USB Comm Err -3");
}

// RxBankValue reads count bytes from offset as a big-endian unsigned number, so 00 00 10 00 is
// 4096. Bytes past index 63 count as zero: reading 2 from 63 gives CD 00, and an offset far past
// the bank gives 0. RxBankText prints the value unsigned in decimal, so four 0xFF bytes print
// 4294967295.
TEST_F(RegisterAccessFixture, RxBankValueIsBigEndian) {
    s.RxBank.fill(0);
    s.RxBank[20] = 0x00;
    s.RxBank[21] = 0x00;
    s.RxBank[22] = 0x10;
    s.RxBank[23] = 0x00;
    s.RxBank[62] = 0xAB;
    s.RxBank[63] = 0xCD;
    EXPECT_EQ(RxBankValue(s, 20, 4), 4096u);
    EXPECT_EQ(RxBankText(s, 20, 4), "4096");
    EXPECT_EQ(RxBankValue(s, 22, 1), 0x10u);
    EXPECT_EQ(RxBankValue(s, 62, 2), 0xABCDu);
    // Past the end of the bank reads as zero bytes rather than beyond the buffer.
    EXPECT_EQ(RxBankValue(s, 63, 2), 0xCD00u);
    EXPECT_EQ(RxBankValue(s, 4000000000u, 4), 0u);
    s.RxBank.fill(0xFF);
    EXPECT_EQ(RxBankText(s, 0, 4), "4294967295");
}

} // namespace
