// Faults on demand: the grammar of fault texts and what each does to the reply's delivery.
#include "sim/Faults.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using k415sim::Fault;
using k415sim::parseFault;

// Each row gives a fault text and the fields parseFault must yield. The grammar is a name, then
// optionally =value[:value2], @scope and *count. Bare names take defaults: "late" is 1200 ms,
// "split" is 3 pieces 20 ms apart, "mtjump" is a jump of 1. Without *count, remaining is -1.
TEST(FaultSpec, ParsesValuesScopesAndCounts) {
    struct Row {
        const char* faultText;
        Fault::Kind kind;
        uint32_t value, value2;
        const char* scope;
        int remaining;
    };
    for (Row r :
         {Row{"noreply", Fault::Kind::NoReply, 0, 0, "", -1}, Row{"late", Fault::Kind::Late, 1200, 0, "", -1},
          Row{"late=1500@4*2", Fault::Kind::Late, 1500, 0, "4", 2},
          Row{"split=4:30@R", Fault::Kind::Split, 4, 30, "R", -1},
          Row{"split", Fault::Kind::Split, 3, 20, "", -1},
          Row{"badsum=2", Fault::Kind::BadChecksum, 2, 0, "", -1},
          Row{"timeout*1", Fault::Kind::BissTimeout, 0, 0, "", 1},
          Row{"vanish@v", Fault::Kind::Vanish, 0, 0, "v", -1},
          Row{"mtjump", Fault::Kind::MultiturnJump, 1, 0, "", -1},
          Row{"mtjump=3*1", Fault::Kind::MultiturnJump, 3, 0, "", 1},
          Row{"nosupply@Ws", Fault::Kind::SupplyLost, 0, 0, "Ws", -1},
          Row{"pulled@4", Fault::Kind::Pulled, 0, 0, "4", -1}}) {
        std::string error;
        auto f = parseFault(r.faultText, error);
        // ASSERT rather than EXPECT, because the checks below dereference f and would crash on a
        // row that failed to parse.
        ASSERT_TRUE(f) << r.faultText << ": " << error;
        EXPECT_EQ(f->kind, r.kind) << r.faultText;
        EXPECT_EQ(f->value, r.value) << r.faultText;
        EXPECT_EQ(f->value2, r.value2) << r.faultText;
        EXPECT_EQ(f->scope, r.scope) << r.faultText;
        EXPECT_EQ(f->remaining, r.remaining) << r.faultText;
    }
    std::string error;
    // The value of "extra" is text with escapes: \r becomes a carriage return and \x takes two hex
    // digits, as the rejected "\x4" in the next test shows.
    EXPECT_EQ(parseFault("extra=AB\\r\\x07", error)->text, "AB\r\x07");
}

// Every text must fail and leave a reason in error: empty or unknown names, non-numeric or
// negative values, a split of one piece, badsum without a value or above 255, a zero count, an
// empty scope and an unknown escape.
TEST(FaultSpec, RejectsWhatItDoesNotKnowWithAReason) {
    for (const char* faultText :
         {"", "lateness", "late=x", "late=-1", "split=1", "split=3:x", "badsum", "badsum=256", "crc=1",
          "noreply*0", "noreply*x", "noreply@", "extra=\\q", "extra=\\x4", "mtjump=0", "mtjump=x"}) {
        std::string error;
        EXPECT_FALSE(parseFault(faultText, error)) << faultText;
        EXPECT_FALSE(error.empty()) << faultText;
    }
}

TEST(FaultDelivery, NoReplyLateSplitExtraAndGarbage) {
    Bench b("vorkan-4");
    // With scope 4 and count 1, only the first position request goes unanswered, and the spent
    // fault leaves the list.
    ASSERT_TRUE(b.device.setFault("noreply@4*1"));
    EXPECT_TRUE(b.device.handle("4", b.now).empty());
    EXPECT_FALSE(b.device.handle("4", b.now).empty()); // the count is used up
    EXPECT_TRUE(b.device.faults().empty());

    // Scope R covers the register read R01:066 but not "v", whose reply carries no delay.
    ASSERT_TRUE(b.device.setFault("late=1100@R"));
    auto r = b.device.handle("R01:066", b.now);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0].delayMs, 1100u);
    EXPECT_EQ(b.device.handle("v", b.now).pieces[0].delayMs, 0u); // other commands on time
    b.device.clearFaults();

    // Three pieces 40 ms apart; joined by text(), they give exactly the normal reply to the
    // four-register read.
    ASSERT_TRUE(b.device.setFault("split=3:40"));
    r = b.device.handle("R04:064", b.now);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_EQ(r.pieces[1].delayMs, 40u);
    EXPECT_EQ(r.text(), "0:00:0005621D\r");
    b.device.clearFaults();

    // The extra text follows the normal reply "0:00:62\r" in the same answer.
    ASSERT_TRUE(b.device.setFault("extra=0:00:\\r"));
    EXPECT_EQ(b.device.answer("R01:066", b.now), "0:00:62\r0:00:\r");
    b.device.clearFaults();

    ASSERT_TRUE(b.device.setFault("garbage@4"));
    const std::string g = b.device.answer("4", b.now);
    // 17 characters, the length of a position frame (16 hex digits and a carriage return), but not
    // hexadecimal.
    ASSERT_EQ(g.size(), 17u);
    EXPECT_EQ(g.back(), '\r');
    EXPECT_FALSE(std::isxdigit(static_cast<unsigned char>(g[0])));
}

TEST(FaultDelivery, ErrorFaultAlsoShowsInTheStatusWordWhereTheFamilyHasAnErrorBit) {
    Bench b("vorkan-2");
    uint8_t s[2];
    // Register 0x4A is the 16-bit status word, read big-endian by be(); the error fault sets bit
    // 9, so 512.
    ASSERT_TRUE(b.read(0x4A, 2, s));
    EXPECT_EQ(be(s, 2), 0u);
    ASSERT_TRUE(b.device.setFault("error"));
    ASSERT_TRUE(b.read(0x4A, 2, s));
    EXPECT_EQ(be(s, 2), 1u << 9);
    EXPECT_TRUE(decodeFrame(b.ask("4"), 16, 17).error);
}

TEST(FaultDelivery, BissTimeoutAndVanish) {
    Bench b("vorkan-4");
    // The count of 2 is spent by the position request and then the register read, which gets reply
    // code 3; the third command answers normally.
    ASSERT_TRUE(b.device.setFault("timeout*2"));
    EXPECT_EQ(b.reply("4"), "TIMEOUT");
    EXPECT_EQ(b.reply("R01:066"), "3");
    EXPECT_EQ(b.reply("R01:066"), "0:00:62");
    ASSERT_TRUE(b.device.setFault("vanish@v"));
    EXPECT_FALSE(b.device.handle("e", b.now).vanish);
    EXPECT_TRUE(b.device.handle("v", b.now).vanish);
}

// A multiturn counter that comes up with another count: only at a power-up, as often as the count says.
TEST(FaultDelivery, MultiturnJumpAtPowerUp) {
    Bench b("vorkan-4");
    const auto multiturn = [&b] { return decodeFrame(b.ask("4"), 12, 17).multiturn; };
    const uint64_t before = multiturn();
    ASSERT_TRUE(b.device.setFault("mtjump=3*1"));
    // The supply was already on, so "N" is no power-up and the count is not spent.
    EXPECT_EQ(b.reply("N"), "Encoder power ON");
    EXPECT_EQ(multiturn(), before) << "the supply was on: no power-up";
    b.reply("F");
    b.reply("N");
    EXPECT_EQ(multiturn(), before + 3);
    b.reply("F");
    b.reply("N");
    EXPECT_EQ(multiturn(), before + 3) << "the fault was used up";
}

// The supply failing on its own: nothing but clearing the fault brings it back, and the encoder
// then starts afresh from flash with bank 0 selected.
TEST(FaultDelivery, LostSupplyStaysOffUntilClearedAndTheEncoderRestarts) {
    Bench b("vorkan-4");
    // Bank 40 is selected first so the restart can be seen to reset the selection to 0.
    ASSERT_EQ(b.write(0x40, 40), "0");
    ASSERT_TRUE(b.device.setFault("nosupply@R"));
    EXPECT_EQ(b.reply("s"), "SUPPLY ON") << "the fault waits for its first command";
    EXPECT_EQ(b.reply("R01:066"), "3");
    EXPECT_EQ(b.reply("s"), "SUPPLY OFF");
    // The interface still answers its own commands; only the encoder is gone.
    EXPECT_EQ(b.reply("i"), "84:20:00");
    EXPECT_EQ(b.reply("4"), "TIMEOUT");
    EXPECT_EQ(b.reply("N"), "Encoder power ON");
    EXPECT_EQ(b.reply("4"), "TIMEOUT") << "the power switch cannot mend a failed supply";
    // The measured supply voltage reads near zero.
    EXPECT_LT(std::stod(b.reply("e")), 0.1);

    b.device.clearFaults();
    EXPECT_EQ(b.reply("s"), "SUPPLY ON");
    EXPECT_NE(b.reply("4"), "TIMEOUT");
    EXPECT_EQ(b.readByte(0x40), 0) << "a fresh start selects bank 0";
}

// The encoder pulled off at a chosen command and put back, with what it stored, when cleared.
TEST(FaultDelivery, PulledEncoderComesBackWithItsFlashWhenCleared) {
    Bench b("vorkan-4");
    // One byte of user bank 40, to show the flash survives removal.
    const uint8_t stored = b.bank(40)[3];
    ASSERT_TRUE(b.device.setFault("pulled@R"));
    EXPECT_NE(b.reply("4"), "TIMEOUT") << "the fault waits for its first command";
    EXPECT_EQ(b.reply("R01:066"), "3");
    EXPECT_EQ(b.device.encoderName(), "none");
    EXPECT_EQ(b.reply("i"), "84:20:00");
    b.device.clearFaults();
    EXPECT_EQ(b.device.encoderName(), "vorkan-4");
    EXPECT_NE(b.reply("4"), "TIMEOUT");
    EXPECT_EQ(b.bank(40)[3], stored);
}

} // namespace
