// Position frames: the CRC against an independent computation, the layout of the word, and the
// way configuration and faults change what the frame reports.
#include "sim/Frame.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using k415sim::crc6;
using k415sim::FrameFields;
using k415sim::frameWord;

TEST(Crc6, MatchesTheTableOfTheGenerator) {
    // T[i] is the remainder of i * x^6: the CRC of the six bits of i.
    const std::pair<uint8_t, uint8_t> table[] = {{0, 0x00}, {1, 0x03},  {2, 0x06},
                                                 {3, 0x05}, {32, 0x23}, {63, 0x02}};
    for (auto [i, t] : table)
        EXPECT_EQ(crc6(i, 6), t) << int(i);
}

TEST(Crc6, AgreesWithLongDivisionForEveryFrameLength) {
    std::mt19937_64 rng(7);
    for (unsigned bits = 1; bits <= 58; ++bits)
        for (int n = 0; n < 50; ++n) {
            const uint64_t data = rng() & ((uint64_t{1} << bits) - 1);
            ASSERT_EQ(crc6(data, bits), crcByDivision(data, bits)) << bits << " " << data;
        }
}

TEST(FrameWord, PlacesTheFieldsAtTheTopWithTheCrcInverted) {
    struct Layout {
        unsigned mt, st;
    };
    std::mt19937_64 rng(11);
    for (Layout l :
         {Layout{16, 17}, Layout{12, 17}, Layout{0, 32}, Layout{24, 20}, Layout{24, 32}, Layout{0, 1}}) {
        for (int n = 0; n < 20; ++n) {
            FrameFields f;
            f.mtBits = l.mt;
            f.stBits = l.st;
            f.multiturn = rng();
            f.singleturn = rng();
            f.error = n % 3 == 0;
            f.warning = n % 2 == 0;
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(frameWord(f)));
            const DecodedFrame d = decodeFrame(std::string(hex) + "\r", l.mt, l.st);
            ASSERT_TRUE(d.ok);
            EXPECT_TRUE(d.crcGood) << l.mt << "+" << l.st;
            EXPECT_EQ(d.error, f.error);
            EXPECT_EQ(d.warning, f.warning);
            EXPECT_EQ(d.multiturn, l.mt ? f.multiturn & ((uint64_t{1} << l.mt) - 1) : 0);
            EXPECT_EQ(d.singleturn, f.singleturn & ((uint64_t{1} << l.st) - 1));
            EXPECT_EQ(d.unusedBits, 0u);
        }
    }
}

TEST(FrameWord, AllZeroCrcBitsAreRightOnlyWhenTheCrcIs3F) {
    // Data 0 with both status bits active (00) has CRC 0, sent inverted as 0x3F.
    FrameFields f;
    f.mtBits = 0;
    f.stBits = 4;
    f.error = f.warning = true;
    EXPECT_EQ(frameWord(f) >> 52, 0x03Fu);
    f.corruptCrc = true;
    EXPECT_NE(frameWord(f) >> 52, 0x03Fu);
}

// The singleturn count the encoder reports now.
uint64_t singleturn(Bench& b, unsigned mt, unsigned st) {
    const DecodedFrame d = decodeFrame(b.ask("4"), mt, st);
    EXPECT_TRUE(d.ok && d.crcGood);
    return d.singleturn;
}

TEST(PositionFrames, FollowTheShaftAndItsNoise) {
    Bench b("vorkan-4"); // 12 + 17 bits
    const uint64_t first = singleturn(b, 12, 17);
    EXPECT_EQ(singleturn(b, 12, 17), first); // a standing shaft without noise
    b.device.setNoise(3);
    bool moved = false;
    for (int i = 0; i < 50; ++i) {
        const auto st = static_cast<int64_t>(singleturn(b, 12, 17));
        EXPECT_LE(std::llabs(st - static_cast<int64_t>(first)), 3);
        moved |= st != static_cast<int64_t>(first);
    }
    EXPECT_TRUE(moved);
    b.device.setNoise(0);
    b.device.setNow(b.now);
    b.device.setRpm(60); // one turn per second: a quarter turn in 250 ms
    const uint64_t start = singleturn(b, 12, 17);
    b.now += 250;
    const uint64_t later = singleturn(b, 12, 17);
    EXPECT_NEAR(static_cast<double>((later - start) & 0x1FFFF), 131072 / 4.0, 300);
}

TEST(PositionFrames, ZeroOffsetDirectionAndMultiturnPresetChangeThePosition) {
    Bench b("strendo-rotary"); // 12 + 20 bits; zero offset in bank 3, direction at register 25
    const uint64_t st = singleturn(b, 12, 20);
    // The program's zero preset: offset = st - 2 brings the position to 2.
    b.write(0x40, 3);
    const uint32_t offset = static_cast<uint32_t>(st - 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.write(i, (offset >> (24 - 8 * i)) & 0xFF), "0");
    EXPECT_EQ(singleturn(b, 12, 20), 2u);
    EXPECT_EQ(b.write(25, 1), "0"); // count the other way: -raw - offset
    EXPECT_EQ(singleturn(b, 12, 20), ((uint64_t{1} << 20) - st - offset) & 0xFFFFF);

    Bench v("vorkan-2"); // 16 + 17 bits; multiturn preset at bank 0, 20..23, then command 109
    v.write(0x40, 0);
    for (int i = 0; i < 4; ++i)
        v.write(20 + i, i == 3 ? 0x34 : (i == 2 ? 0x12 : 0));
    ASSERT_TRUE(v.command(109));
    EXPECT_EQ(decodeFrame(v.ask("4"), 16, 17).multiturn, 0x1234u);
}

TEST(PositionFrames, FaultsSetTheStatusBitsAndBreakTheCrc) {
    Bench b("cirvex-bbm4"); // 24 + 20 bits
    DecodedFrame d = decodeFrame(b.ask("4"), 24, 20);
    EXPECT_TRUE(d.crcGood);
    EXPECT_FALSE(d.error);
    EXPECT_FALSE(d.warning);
    ASSERT_TRUE(b.device.setFault("crc*1"));
    EXPECT_FALSE(decodeFrame(b.ask("4"), 24, 20).crcGood);
    EXPECT_TRUE(decodeFrame(b.ask("4"), 24, 20).crcGood);
    ASSERT_TRUE(b.device.setFault("error"));
    ASSERT_TRUE(b.device.setFault("warning"));
    d = decodeFrame(b.ask("4"), 24, 20);
    EXPECT_TRUE(d.crcGood);
    EXPECT_TRUE(d.error);
    EXPECT_TRUE(d.warning);
    b.device.clearFaults();
    // A gap far too wide loses the signal: the frame reports an error.
    b.device.setAirGap(9.0);
    EXPECT_TRUE(decodeFrame(b.ask("4"), 24, 20).error);
}

} // namespace
