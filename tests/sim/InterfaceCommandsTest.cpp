// The K415-7C's own commands and the register command reply codes, as the program judges them.
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* command;
    const char* reply; // without the carriage return
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.command << '"';
}

class ReplyCodes : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyCodes, AnswersWithTheExpectedForm) {
    Bench b("vorkan-4");
    EXPECT_EQ(b.reply(GetParam().command), GetParam().reply) << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReplyCodes,
    ::testing::Values(
        // reads: addresses above 127, counts above 64 or 0, the end of a bank, malformed forms
        Case{"R01:066", "0:00:62"}, Case{"R01:128", "2"}, Case{"R65:000", "2"}, Case{"R00:010", "2"},
        Case{"R02:127", "2"}, Case{"R04:062", "1:02:00000000"}, Case{"R1:066", "Error"},
        Case{"R01;066", "Error"}, Case{"R0x:066", "Error"},
        // single writes: read-only register, address above 127, data above 255
        Case{"Ws001:064", "0"}, Case{"Ws001:066", "1"}, Case{"Ws001:128", "2"}, Case{"Ws256:064", "Error"},
        Case{"Ws01:064", "Error"},
        // the write buffer
        Case{"Wbf00:001", "0"}, Case{"Wbf63:255", "0"}, Case{"Wbf64:001", "1"}, Case{"Wbf00:256", "1"},
        // commits: count 0 or above 64, address above 127, nothing buffered
        Case{"Wcn00:000", "3"}, Case{"Wcn65:000", "3"}, Case{"Wcn02:127", "3"}, Case{"Wcn01:000", "2"},
        // the interface's own commands
        Case{"M04", "MCLK DIV 04 OK"}, Case{"M31", "MCLK DIV 31 OK"}, Case{"M32", "Error"},
        Case{"M4", "Error"}, Case{"M123", "Error"}, Case{"N", "Encoder power ON"},
        Case{"F", "Encoder power OFF"}, Case{"s", "SUPPLY ON"}, Case{"x", "Error"}, Case{"vv", "Error"},
        Case{"", "Error"}));

TEST(InterfaceCommands, IdentifiesItselfAndItsMaster) {
    Bench b("vorkan-4");
    EXPECT_EQ(b.reply("v").rfind("K415-7C", 0), 0u);
    EXPECT_EQ(b.reply("v").find("0.02"), std::string::npos);
    EXPECT_EQ(b.reply("i").rfind("84:20", 0), 0u);
    EXPECT_FALSE(b.reply("r").empty());
    for (const char* c : {"m", "b", "t"})
        EXPECT_FALSE(b.reply(c).empty()) << c;

    ASSERT_TRUE(b.device.setFault("oldversion"));
    EXPECT_EQ(b.reply("v").rfind("K415-7C", 0), 0u);
    EXPECT_NE(b.reply("v").find("0.02"), std::string::npos);
}

TEST(InterfaceCommands, EveryReplyEndsInOneCarriageReturn) {
    Bench b("vorkan-2");
    for (const char* c : {"v", "r", "e", "i", "m", "b", "t", "s", "4", "R64:064", "Ws000:064", "Wbf00:000",
                          "M04", "N", "?"}) {
        const std::string r = b.ask(c);
        ASSERT_FALSE(r.empty()) << c;
        EXPECT_EQ(r.find('\r'), r.size() - 1) << c;
    }
}

TEST(InterfaceCommands, SupplyOffSilencesTheEncoderAndDropsTheReading) {
    Bench b("cirvex-12");
    const double on = std::stod(b.reply("e"));
    EXPECT_GT(on, 4.5);
    EXPECT_LT(on, 5.5);
    EXPECT_EQ(b.reply("F"), "Encoder power OFF");
    EXPECT_LT(std::stod(b.reply("e")), 0.1);
    EXPECT_FALSE(b.device.supplyOn());
    EXPECT_NE(b.reply("4").find("TIMEOUT"), std::string::npos);
    EXPECT_EQ(b.reply("R01:066"), "3");
    EXPECT_EQ(b.reply("Ws001:064"), "3");
    EXPECT_EQ(b.reply("Wbf00:001"), "0"); // the buffer belongs to the interface
    EXPECT_EQ(b.reply("Wcn01:064"), "4");
    EXPECT_EQ(b.reply("N"), "Encoder power ON");
    EXPECT_EQ(b.reply("R01:066"), "0:00:62");
}

// An interface that starts with the supply off stays so until "N", and starts so again when plugged in.
TEST(InterfaceCommands, StartingSupplyOffHoldsUntilSwitchedOnAndAfterEveryPlugIn) {
    Bench b("cirvex-12");
    b.device.setStartingSupply(false);
    for (int plugIn = 0; plugIn < 2; ++plugIn) {
        EXPECT_FALSE(b.device.supplyOn()) << plugIn;
        EXPECT_LT(std::stod(b.reply("e")), 0.1) << plugIn;
        EXPECT_EQ(b.reply("R01:066"), "3") << plugIn;
        EXPECT_EQ(b.reply("N"), "Encoder power ON");
        EXPECT_EQ(b.reply("R01:066"), "0:00:62");
        b.device.unplugPower();
        b.device.plugPower(b.now);
    }
}

TEST(InterfaceCommands, WithoutAnEncoderOrAClockEveryBissTransactionTimesOut) {
    struct Row {
        const char* encoder;
        const char* setup;
    };
    for (Row r : {Row{"none", "N"}, Row{"vorkan-4", "M16"}}) {
        Bench b(r.encoder);
        b.reply(r.setup);
        EXPECT_EQ(b.reply("v").rfind("K415-7C", 0), 0u);
        EXPECT_EQ(b.reply("4"), "TIMEOUT") << r.encoder;
        EXPECT_EQ(b.reply("R01:066"), "3") << r.encoder;
        EXPECT_EQ(b.reply("Ws001:064"), "3") << r.encoder;
        b.reply("Wbf00:001");
        EXPECT_EQ(b.reply("Wcn01:064"), "4") << r.encoder;
    }
    // A clock again: the encoder answers.
    Bench b("vorkan-4");
    b.reply("M16");
    EXPECT_EQ(b.device.clockDivider(), 16);
    b.reply("M02");
    EXPECT_EQ(b.reply("R01:066"), "0:00:62");
}

TEST(InterfaceCommands, WriteBufferKeepsItsBytesUntilCommitted) {
    Bench b("vorkan-4");
    // User memory bank 40: fill four bytes, do other work, then commit them.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.reply("Wbf0" + std::to_string(i) + ":0" + std::to_string(10 + i)), "0");
    EXPECT_EQ(b.reply("R01:066"), "0:00:62");
    EXPECT_EQ(b.write(0x40, 40), "0");
    EXPECT_EQ(b.reply("Wcn04:000"), "0:00");
    uint8_t got[4];
    ASSERT_TRUE(b.read(0, 4, got));
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], 13);
    // Committed: the buffer starts empty again, so a second commit has nothing to write.
    EXPECT_EQ(b.reply("Wcn01:000"), "2");
}

TEST(InterfaceCommands, CommitRefusesReadOnlyRegistersAndTheEndOfABank) {
    Bench b("vorkan-4");
    for (int i = 0; i < 4; ++i)
        b.reply("Wbf0" + std::to_string(i) + ":001");
    EXPECT_EQ(b.write(0x40, 2), "0"); // the signature
    EXPECT_EQ(b.reply("Wcn04:000"), "1");
    EXPECT_EQ(b.write(0x40, 40), "0");
    EXPECT_EQ(b.reply("Wcn04:062"), "1"); // 62 to 65 runs past the bank
    EXPECT_EQ(b.reply("Wcn04:060"), "0:00");
}

TEST(InterfaceCommands, EndOfBankDeliversWhatTheBankHad) {
    Bench b("vorkan-4");
    b.write(0x40, 2);
    const auto signature = b.bank(2);
    const std::string r = b.reply("R08:060");
    ASSERT_EQ(r.size(), 5u + 16u);
    EXPECT_EQ(r.substr(0, 5), "1:04:");
    char expect[9];
    std::snprintf(expect, sizeof expect, "%02X%02X%02X%02X", signature[60], signature[61], signature[62],
                  signature[63]);
    EXPECT_EQ(r.substr(5, 8), expect);
    EXPECT_EQ(r.substr(13), "00000000");
}

} // namespace
