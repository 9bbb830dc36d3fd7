/*
 * Checks encoder position decoding against reference values built here. crcBitByBit computes the
 * CRC-6 one bit at a time, and frameWord builds a 64-bit frame word from its fields, so crc6,
 * decodeFrame and frameWordFromHex are compared with words built independently of them. The
 * ReadPositionFixture tests then run ReadPosition through a ScriptedPort owned by the Session,
 * with both on one FakeClock. They check what ReadPosition writes to the port, which Position
 * fields and flags it sets, and what it appends to LastError. They also check that a rejected or
 * failed read leaves the earlier frame's values in place.
 */
#include "biss/PositionFrame.h"
#include "model/Session.h"
#include "tests/support/ScriptedPort.h"
#include "util/NumberFormat.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// CRC-6 the long way: one bit at a time through the shift register of x^6 + x + 1.
uint8_t crcBitByBit(uint64_t bits, unsigned count) {
    uint8_t crc = 0;
    // Bits go in from the top, bit count-1 first, in the order the frame sends them; each step
    // XORs the incoming bit with register bit 5 and, when that is set, folds in 0x03 (the x + 1
    // terms) after the shift.
    for (unsigned i = count; i-- > 0;) {
        const bool feedback = (((bits >> i) & 1) != 0) != (((crc >> 5) & 1) != 0);
        crc = static_cast<uint8_t>((crc << 1) & 0x3F);
        if (feedback) crc ^= 0x03;
    }
    return crc;
}

// A frame word as an encoder sends it: the fields from the top, the CRC inverted, and the unused
// low bits filled with ones so that a decoder reading them shows up.
uint64_t frameWord(unsigned mtLen, unsigned stLen, uint64_t mt, uint64_t st, unsigned status,
                   bool goodCrc = true) {
    const unsigned dataBits = mtLen + stLen;
    const uint64_t stMask = stLen == 0 ? 0 : (~uint64_t{0} >> (64 - stLen));
    const uint64_t mtMask = mtLen == 0 ? 0 : (~uint64_t{0} >> (64 - mtLen));
    // The covered bits are multiturn, then singleturn, then the two status bits, each field masked
    // to its length; a 16 + 17 layout gives 35 covered bits.
    const uint64_t covered = (((mt & mtMask) << stLen) | (st & stMask)) << 2 | status;
    // The CRC is sent inverted, so a correct frame whose computed CRC is 0 carries 0x3F.
    uint8_t crc = ~crcBitByBit(covered, dataBits + 2) & 0x3F;
    // Flipping one CRC bit gives a frame that is bound to fail the check.
    if (!goodCrc) crc ^= 0x10;
    // Data, status and CRC fill the top dataBits + 8 bits; the rest of the 64 bits (23 for a 16 +
    // 17 layout) are set to ones.
    const unsigned unused = 56 - dataBits;
    const uint64_t fill = unused == 0 ? 0 : (~uint64_t{0} >> (64 - unused));
    return ((covered << 6 | crc) << unused) | fill;
}

TEST(Crc6, TableEntriesAreRemaindersOfSixBitGroups) {
    const struct {
        uint64_t group;
        uint8_t crc;
    } known[] = {{0, 0x00}, {1, 0x03}, {2, 0x06}, {3, 0x05}, {32, 0x23}, {63, 0x02}};
    for (const auto& k : known)
        EXPECT_EQ(crc6(k.group, 6), k.crc) << k.group;
}

TEST(Crc6, MatchesBitByBitForEveryLength) {
    // The fixed seed keeps failures reproducible; lengths go up to 58, the most covered bits that
    // 56 data bits plus two status bits can give.
    std::mt19937_64 random(7);
    for (unsigned count = 1; count <= 58; ++count) {
        for (int i = 0; i < 50; ++i) {
            const uint64_t bits = random() & (~uint64_t{0} >> (64 - count));
            ASSERT_EQ(crc6(bits, count), crcBitByBit(bits, count)) << count << " bits " << bits;
        }
    }
}

struct DecodeCase {
    const char* what;
    unsigned mtLen, stLen;
    uint64_t mt, st;
    unsigned status;
    bool goodCrc;
    int32_t multiturn;
    uint32_t singleturn;
    bool errorBit, warningBit;
};

TEST(DecodeFrame, FieldsFlagsAndCrc) {
    // Multiturn comes back as its low 16 bits read as a signed 16-bit number, so 0xABCDEF gives
    // 0xCDEF, which is -12817, while twelve bits of ones stay 4095. Status bits are active low:
    // bit 1 clear sets the error flag and bit 0 clear sets the warning flag.
    const DecodeCase cases[] = {
        {"MT 16 + ST 17: six CRC groups", 16, 17, 3, 65536, 3, true, 3, 65536, false, false},
        {"multiturn 0xFFFF is -1", 16, 17, 0xFFFF, 1, 3, true, -1, 1, false, false},
        {"multiturn 0x7FFF", 16, 12, 0x7FFF, 4095, 3, true, 32767, 4095, false, false},
        {"24-bit multiturn keeps its low 16 bits", 24, 12, 0xABCDEF, 7, 3, true, -12817, 7, false, false},
        {"12-bit multiturn is not sign-extended", 12, 13, 0xFFF, 0, 3, true, 4095, 0, false, false},
        {"ST 0", 12, 0, 5, 0, 3, true, 5, 0, false, false},
        {"ST 32 all ones", 8, 32, 1, 0xFFFFFFFF, 3, true, 1, 0xFFFFFFFF, false, false},
        {"ST 32 top and bottom", 0, 32, 0, 0x80000001, 3, true, 0, 0x80000001, false, false},
        {"MT 24 + ST 32: the widest frame", 24, 32, 0x123456, 0x89ABCDEF, 3, true, 0x3456, 0x89ABCDEF, false,
         false},
        {"no data bits", 0, 0, 0, 0, 3, true, 0, 0, false, false},
        {"status 01: error", 16, 17, 3, 9, 1, true, 3, 9, true, false},
        {"status 10: warning", 16, 17, 3, 9, 2, true, 3, 9, false, true},
        {"status 00: both", 16, 17, 3, 9, 0, true, 3, 9, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is also decoded with a broken CRC; the fields are expected to come out the
        // same, and only crcError changes.
        for (const bool goodCrc : {true, false}) {
            const FrameFields f =
                decodeFrame(frameWord(c.mtLen, c.stLen, c.mt, c.st, c.status, goodCrc), c.mtLen, c.stLen);
            EXPECT_EQ(f.crcError, !goodCrc);
            EXPECT_EQ(f.multiturn, c.multiturn);
            EXPECT_EQ(f.singleturn, c.singleturn);
            EXPECT_EQ(f.errorBit, c.errorBit);
            EXPECT_EQ(f.warningBit, c.warningBit);
            EXPECT_EQ(f.status, c.status);
        }
    }
}

TEST(DecodeFrame, MtSixteenStSeventeenTakesTheTopFortyOneBits) {
    const uint64_t word = frameWord(16, 17, 3, 65536, 3);
    const FrameFields f = decodeFrame(word, 16, 17);
    // With 16 + 17 data bits, the 35 covered bits and 6 CRC bits take the top 41, which puts the
    // CRC at bits 23 to 28.
    EXPECT_EQ(f.data, (uint64_t{3} << 17) | 65536);
    EXPECT_EQ(f.receivedCrc, (word >> 23) & 0x3F);
    EXPECT_FALSE(f.crcError);
}

TEST(DecodeFrame, AllZeroCrcBitsAreRightOnlyWhenTheComputedCrcIs3F) {
    // Look for a singleturn value whose covered bits have the CRC 0x3F: its frame sends six zeros.
    uint64_t st = 0;
    // Searches upward from zero for the first 17-bit singleturn value whose covered bits, with
    // status 3, have the CRC 0x3F.
    while (crcBitByBit(st << 2 | 3, 19) != 0x3F)
        ++st;
    // Unlike frameWord, this builds the frame with all CRC bits and all unused low bits set to
    // zero.
    const auto word = [](uint64_t value) { return ((value << 2 | 3) << 6) << (56 - 17); };
    EXPECT_FALSE(decodeFrame(word(st), 0, 17).crcError);
    // The next value keeps the same zero CRC bits and is expected to fail the check.
    EXPECT_TRUE(decodeFrame(word(st + 1), 0, 17).crcError);
}

TEST(DecodeFrame, LayoutWiderThanTheWordIsACrcError) {
    // 24 + 33 makes 57 data bits, one more than the 56 that a 64-bit word leaves after status and
    // CRC; decoding is expected to flag a CRC error and return zero data.
    const FrameFields f = decodeFrame(~uint64_t{0}, 24, 33);
    EXPECT_TRUE(f.crcError);
    EXPECT_EQ(f.data, 0u);
    EXPECT_EQ(f.singleturn, 0u);
}

TEST(FrameWordFromHex, DigitsOrZero) {
    // Exactly 16 hex digits give the word; a non-hex character, a 17th digit, a carriage return or
    // an empty string each give 0.
    EXPECT_EQ(frameWordFromHex("0123456789ABCDEF"), 0x0123456789ABCDEFull);
    EXPECT_EQ(frameWordFromHex("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(frameWordFromHex("0123456789ABCDEG"), 0u);
    EXPECT_EQ(frameWordFromHex("123456789ABCDEF01"), 0u); // more than 64 bits
    EXPECT_EQ(frameWordFromHex("01234567\r9ABCDEF"), 0u);
    EXPECT_EQ(frameWordFromHex(""), 0u);
}

struct ReadPositionFixture : ::testing::Test {
    FakeClock clock;
    Session s{clock};
    // Points at the port after the Session's link takes ownership of it, and is used to script
    // replies and read what was written.
    ScriptedPort* port = nullptr;

    void SetUp() override {
        // The port gets the same FakeClock as the session.
        auto p = std::make_unique<ScriptedPort>(clock);
        port = p.get();
        s.link.ComPort = std::move(p);
        s.link.ReadTimeoutMs = 600;
        // The 16 + 17 layout matches the frames that most tests build with frameWord.
        s.MTlen = 16;
        s.STlen = 17;
    }

    // Flags and values of an earlier frame, to see what a failed read keeps.
    void earlierFrame() {
        // Every flag is set true and each value is distinct, so any field that a failed read
        // overwrites shows up.
        s.Position.ErrCRC = s.Position.ErrBit = s.Position.WarnBit = s.Position.ErrTimeout = true;
        s.Position.MT_value = 11;
        s.Position.ST_value = 22;
        s.Position.MTST_value = 33;
    }

    // ErrTimeout is left out here because timeouts set it; the tests check it separately.
    void expectEarlierFrameKept() {
        EXPECT_TRUE(s.Position.ErrCRC);
        EXPECT_TRUE(s.Position.ErrBit);
        EXPECT_TRUE(s.Position.WarnBit);
        EXPECT_EQ(s.Position.MT_value, 11);
        EXPECT_EQ(s.Position.ST_value, 22u);
        EXPECT_EQ(s.Position.MTST_value, 33);
    }
};

TEST_F(ReadPositionFixture, GoodFrameIsDecoded) {
    const uint64_t word = frameWord(16, 17, 0xFFFF, 65536, 2);
    // A reply is 16 hex digits ended by a carriage return.
    port->reply(hexText(word, 16) + "\r");
    ReadPosition(s);
    // The position request sent to the port is the single string "4".
    EXPECT_EQ(port->written(), std::vector<std::string>{"4"});
    const TEncoderPosition& p = s.Position;
    EXPECT_EQ(p.ErrComm, 0);
    // RxData keeps the digits without the carriage return, and RxBinDebug shows all 64 bits.
    EXPECT_EQ(p.RxData, hexText(word, 16));
    EXPECT_EQ(p.RxBinDebug, binaryText(word, 64));
    EXPECT_FALSE(p.ErrTimeout);
    EXPECT_FALSE(p.ErrCRC);
    EXPECT_FALSE(p.ErrBit);
    EXPECT_TRUE(p.WarnBit);
    EXPECT_EQ(p.MT_value, -1);
    EXPECT_EQ(p.ST_value, 65536u);
    // The combined value places the raw 16 multiturn bits, not the signed -1, above the 17
    // singleturn bits.
    EXPECT_EQ(p.MTST_value, int64_t{0xFFFF} << 17 | 65536);
    EXPECT_EQ(s.LastError, "");
}

TEST_F(ReadPositionFixture, LowerCaseDigitsAreStoredInUpperCase) {
    std::string digits = hexText(frameWord(16, 17, 3, 65536, 3), 16);
    for (char& c : digits)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    port->reply(digits + "\r");
    ReadPosition(s);
    EXPECT_EQ(s.Position.ErrComm, 0);
    EXPECT_EQ(s.Position.RxData, hexText(frameWord(16, 17, 3, 65536, 3), 16));
    EXPECT_FALSE(s.Position.ErrCRC);
    EXPECT_EQ(s.Position.MT_value, 3);
    EXPECT_EQ(s.Position.ST_value, 65536u);
}

// The turn count of a multi-turn encoder connected before, or of frame settings changed since,
// must not stay on a single-turn frame: it would shift the position by whole turns.
TEST_F(ReadPositionFixture, NoMultiturnBitsMeanTurnCountZero) {
    s.MTlen = 0;
    s.STlen = 13;
    s.Position.MT_value = 42;
    port->reply(hexText(frameWord(0, 13, 0, 8191, 3), 16) + "\r");
    ReadPosition(s);
    EXPECT_EQ(s.Position.ErrComm, 0);
    EXPECT_EQ(s.Position.MT_value, 0);
    EXPECT_EQ(s.Position.ST_value, 8191u);
}

TEST_F(ReadPositionFixture, GInTheMiddleDecodesAsZero) {
    earlierFrame();
    // G passes the reply checks in this position, but frameWordFromHex then gives 0. A zero word
    // has status 00 and a zero CRC field, and it fails the check because the inverted CRC of zero
    // bits is 0x3F.
    port->reply("0123456789ABCDEG\r");
    ReadPosition(s);
    EXPECT_EQ(s.Position.ErrComm, 0);
    EXPECT_EQ(s.Position.RxBinDebug, std::string(64, '0'));
    EXPECT_TRUE(s.Position.ErrCRC);
    EXPECT_TRUE(s.Position.ErrBit);
    // Unlike a rejected reply, this accepted one overwrites the earlier values with the zero
    // word's fields.
    EXPECT_EQ(s.Position.MT_value, 0);
    EXPECT_EQ(s.Position.ST_value, 0u);
    EXPECT_EQ(s.LastError, "");
}

struct RejectCase {
    const char* reply;
    int32_t errComm;
    const char* lastError;
    bool timeout;
};

TEST_F(ReadPositionFixture, MalformedRepliesAndTimeouts) {
    // A reply containing "timeout" in any letter case counts as a timeout, checked before the
    // length. Otherwise the reply must be 17 characters including the carriage return (99), start
    // with a hex digit (98), and have no ':' later (97, which names the character).
    const RejectCase cases[] = {
        {"TIMEOUT\r", 0, "; Timeout! ", true},
        {"timeout\r", 0, "; Timeout! ", true},
        {"BiSS TimeOut after a long wait, well past seventeen\r", 0, "; Timeout! ", true},
        {"tImEoUt0123456789\r", 0, "; Timeout! ", true},
        {"0123456789ABCDE\r", 99, "; Received data is not 17 chars long! ", false},
        {"0123456789ABCDEF0\r", 99, "; Received data is not 17 chars long! ", false},
        {"0123456789ABCDEF\r\n", 99, "; Received data is not 17 chars long! ", false},
        {"\r", 99, "; Received data is not 17 chars long! ", false},
        {"G123456789ABCDEF\r", 98, "; Received data contains unexpected characters! ", false},
        {"g123456789ABCDEF\r", 98, "; Received data contains unexpected characters! ", false},
        {":123456789ABCDEF\r", 98, "; Received data contains unexpected characters! ", false},
        {"                \r", 98, "; Received data contains unexpected characters! ", false},
        {"01234567:9ABCDEF\r", 97, "; Received data contains unexpected character \":\"! ", false},
        {"0123456789ABCDE:\r", 97, "; Received data contains unexpected character \":\"! ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        earlierFrame();
        // Messages are appended, so this earlier text must stay in front.
        s.LastError = "Earlier";
        port->reply(c.reply);
        ReadPosition(s);
        EXPECT_EQ(s.Position.ErrComm, c.errComm);
        EXPECT_EQ(s.Position.ErrTimeout, c.timeout);
        EXPECT_EQ(s.LastError, std::string("Earlier") + c.lastError);
        expectEarlierFrameKept();
    }
}

TEST_F(ReadPositionFixture, TransportFailuresKeepTheFlags) {
    earlierFrame();
    ReadPosition(s); // nothing answers
    EXPECT_EQ(s.Position.ErrComm, -1);
    EXPECT_TRUE(s.Position.ErrTimeout);
    expectEarlierFrameKept();

    // Transport errors are stored negated in ErrComm, so a write failing with 5 gives -5.
    port->failWritesWith(5);
    ReadPosition(s);
    EXPECT_EQ(s.Position.ErrComm, -5);

    ReadPosition(s); // the failed write closed the port
    EXPECT_EQ(s.Position.ErrComm, -3);
    expectEarlierFrameKept();
    // Each transport failure appends its own message in order after LastError's starting text,
    // which is expected to be empty.
    EXPECT_EQ(s.LastError, "; Error -1 requesting position data! "
                           "; Error -5 requesting position data! "
                           "; Error -3 requesting position data! ");
}

TEST_F(ReadPositionFixture, FrameTooWideForTheReplyIsRefused) {
    s.MTlen = 24;
    s.STlen = 33; // a data sheet can claim this; the page's spin edits cannot
    earlierFrame();
    // The reply itself is well formed; the layout alone is refused, before any decoding.
    port->reply("0123456789ABCDEF\r");
    ReadPosition(s);
    EXPECT_EQ(s.Position.ErrComm, PositionReplyCode::FrameTooLong);
    // 57 is 24 + 33, one more than the 56 data bits a 64-bit reply can carry.
    EXPECT_EQ(s.LastError, "; A frame of 57 data bits does not fit the reply! ");
    expectEarlierFrameKept();
}

} // namespace
