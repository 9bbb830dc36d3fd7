// What the encoder does with its memory and commands: flash against working memory over a supply
// cycle, write protection, factory reset, user memory, the debug unlock, persistent status and
// self-calibration.
#include "sim/Encoder.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Vorkan-4 keeps its configuration in bank 3: zero offset 0..3, write protect 62.
constexpr int configBank = 3;

TEST(Flash, WrittenButNotSavedIsLostAtPowerOffSavedSurvives) {
    Bench b("vorkan-4");
    b.write(0x40, configBank);
    EXPECT_EQ(b.write(3, 77), "0");
    EXPECT_EQ(b.bank(configBank)[3], 77);
    b.powerCycle();
    EXPECT_EQ(b.bank(configBank)[3], 0);

    b.write(0x40, configBank);
    b.write(3, 77);
    ASSERT_TRUE(b.command(99));
    b.powerCycle();
    const auto bank = b.bank(configBank);
    EXPECT_EQ(bank[3], 77);
    EXPECT_EQ(bank[63], sum63(bank)); // the checksum follows every change
}

TEST(Flash, CommandsNeedTheKeyFirst) {
    Bench b("vorkan-4");
    b.write(0x40, configBank);
    b.write(3, 5);
    EXPECT_EQ(b.write(0x49, 99), "0"); // acknowledged, but without the key nothing happens
    b.powerCycle();
    EXPECT_EQ(b.bank(configBank)[3], 0);
    b.write(0x40, configBank);
    b.write(3, 5);
    b.write(0x48, 0xA7);
    b.write(0x48, 0x00); // another key value cancels the first
    b.write(0x49, 99);
    b.powerCycle();
    EXPECT_EQ(b.bank(configBank)[3], 0);
}

TEST(Flash, FactoryResetRestoresTheDeliveredConfigurationAndErrorMap) {
    Bench b("vorkan-2"); // configuration in bank 0, error map in banks 8 to 15
    const auto delivered = b.bank(0);
    const auto page = b.bank(8);
    b.write(0x40, 0);
    b.write(4, 99);
    b.write(0x40, 8);
    b.write(0, static_cast<uint8_t>(page[0] + 1));
    ASSERT_TRUE(b.command(99));
    EXPECT_NE(b.bank(0), delivered); // the filter and the stored page checksum changed
    ASSERT_TRUE(b.command(114));
    EXPECT_EQ(b.bank(0), delivered);
    EXPECT_EQ(b.bank(8), page);
    b.powerCycle();
    EXPECT_EQ(b.bank(0), delivered);
}

TEST(Flash, ErrorMapPageChecksumsAreStoredWithTheSave) {
    Bench b("vorkan-4"); // 16 pages of 32 16-bit values in banks 8..23, stored sums in bank 24
    auto pageSum = [&](int bank) {
        const auto p = b.bank(bank);
        unsigned s = 0;
        for (uint8_t v : p)
            s += v;
        return static_cast<uint8_t>(s);
    };
    for (int page = 0; page < 16; ++page)
        EXPECT_EQ(b.bank(24)[page], pageSum(8 + page)) << page;
    b.write(0x40, 10);
    b.write(5, 0x33);
    EXPECT_NE(b.bank(24)[2], pageSum(10)); // not saved yet
    ASSERT_TRUE(b.command(99));
    EXPECT_EQ(b.bank(24)[2], pageSum(10));
}

TEST(WriteProtect, AValueOtherThan5AMakesTheConfigurationReadOnly) {
    Bench b("vorkan-4");
    b.write(0x40, configBank);
    EXPECT_EQ(b.write(62, 0x00), "0");
    EXPECT_EQ(b.write(3, 1), "1"); // non-writable from now on
    EXPECT_EQ(b.write(62, 0x5A), "1");
    // Not saved: the lock goes with the supply.
    b.powerCycle();
    b.write(0x40, configBank);
    EXPECT_EQ(b.write(3, 1), "0");

    EXPECT_EQ(b.write(62, 0x13), "0");
    ASSERT_TRUE(b.command(99));
    b.powerCycle();
    ASSERT_TRUE(b.command(114)); // not even a factory reset unlocks it
    b.powerCycle();
    b.write(0x40, configBank);
    EXPECT_EQ(b.bank(configBank)[62], 0x13);
    EXPECT_EQ(b.write(0, 1), "1");
    EXPECT_TRUE(b.device.encoder()->configurationLocked());
    // User memory is not configuration.
    b.write(0x40, 40);
    EXPECT_EQ(b.write(0, 1), "0");
}

TEST(WriteProtect, OldVorkan2FirmwareHasNone) {
    Bench b("vorkan-2-svn1400");
    b.write(0x40, 0);
    EXPECT_EQ(b.write(46, 0x00), "1");
    EXPECT_EQ(b.write(0, 1), "0");
}

TEST(Registers, FirmwareDecidesWhichVorkan2RegistersTakeWrites) {
    struct Row {
        const char* encoder;
        int reg;
        bool writable;
    };
    for (Row r : {Row{"vorkan-2-svn2100", 24, false}, Row{"vorkan-2-svn2500", 24, true},
                  Row{"vorkan-2-svn2500", 25, false}, Row{"vorkan-2-svn9000", 25, true},
                  Row{"vorkan-2-svn9000", 33, false}, Row{"vorkan-2", 33, true}, Row{"vorkan-2", 47, false},
                  Row{"vorkan-2", 63, false}}) {
        Bench b(r.encoder);
        b.write(0x40, 0);
        EXPECT_EQ(b.write(r.reg, 1), r.writable ? "0" : "1") << r.encoder << " register " << r.reg;
    }
}

TEST(UserMemory, SavedWithCommand117) {
    Bench b("vorkan-2"); // user banks 32 to 34
    b.write(0x40, 34);
    b.write(63, 0xEE);
    b.powerCycle();
    EXPECT_EQ(b.bank(34)[63], 0);
    b.write(0x40, 34);
    b.write(63, 0xEE);
    ASSERT_TRUE(b.command(117));
    b.powerCycle();
    EXPECT_EQ(b.bank(34)[63], 0xEE);
    ASSERT_TRUE(b.command(114)); // factory reset leaves the user's data alone
    EXPECT_EQ(b.bank(34)[63], 0xEE);
}

TEST(Debug, BankOpensAfterTheUnlockSequenceUntilPowerOff) {
    struct Row {
        const char* encoder;
        bool secondKey;
    };
    for (Row r : {Row{"vorkan-2", true}, Row{"vorkan-2-old", true}, Row{"vorkan-4", false}}) {
        Bench b(r.encoder);
        b.write(0x40, 223);
        EXPECT_EQ(b.readByte(0x40), 0) << r.encoder;
        b.write(0x48, 0xA7);
        if (r.secondKey) b.write(0x48, 0x5E);
        b.write(0x49, 71);
        for (int bank : {223, 224, 225}) {
            b.write(0x40, bank);
            EXPECT_EQ(b.readByte(0x40), bank) << r.encoder;
        }
        b.powerCycle();
        b.write(0x40, 223);
        EXPECT_EQ(b.readByte(0x40), 0) << r.encoder;
    }
    Bench b("vorkan-2"); // the command key alone does not open a Vorkan-2
    b.command(71);
    b.write(0x40, 223);
    EXPECT_EQ(b.readByte(0x40), 0);
    Bench c("cirvex-12"); // and no other family has a debug bank
    c.write(0x48, 0xA7);
    c.write(0x48, 0x5E);
    c.write(0x49, 71);
    c.write(0x40, 223);
    EXPECT_EQ(c.readByte(0x40), 0);
}

TEST(Debug, SamplesFormACodePatternAroundTheDecodingStart) {
    Bench b("vorkan-2"); // communication version 8: decoding start at byte 53, step 7, code length 7
    b.write(0x48, 0xA7);
    b.write(0x48, 0x5E);
    b.write(0x49, 71);
    const auto d = b.bank(223);
    const int start = d[53];
    ASSERT_GE(start, 1);
    ASSERT_LE(start, 7);
    int strong = 0;
    uint16_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        const auto sample = static_cast<int8_t>(d[static_cast<std::size_t>(start - 1 + 7 * i)]);
        strong += std::abs(sample) > 30;
        bits = static_cast<uint16_t>((bits << 1) | (sample > 0));
    }
    EXPECT_EQ(strong, 7);
    EXPECT_EQ(be(&d[54], 2), bits);  // code word 1 is what the decoding sensors read
    EXPECT_GT(be(&d[58], 2), 1000u); // cycle time in 72 MHz ticks
    // Its part number has "25" at character 15: the reference voltage minimum and maximum.
    EXPECT_LT(be(&d[60], 2), be(&d[62], 2));
}

TEST(PersistentStatus, LatchesUntilCommand98) {
    Bench b("vorkan-4"); // status 0x4A, persistent 0x58, 32 bits; bit 13 signal low
    uint8_t s[4];
    ASSERT_TRUE(b.read(0x4A, 4, s));
    EXPECT_EQ(be(s, 4), 0u);
    b.device.setAirGap(446); // the level falls below the warning level, not below the error level
    ASSERT_TRUE(b.read(0x4A, 4, s));
    EXPECT_EQ(be(s, 4), 1u << 13);
    b.device.setAirGap(0);
    ASSERT_TRUE(b.read(0x4A, 4, s));
    EXPECT_EQ(be(s, 4), 0u);
    ASSERT_TRUE(b.read(0x58, 4, s));
    EXPECT_EQ(be(s, 4), 1u << 13);
    b.powerCycle();
    ASSERT_TRUE(b.read(0x58, 4, s));
    EXPECT_EQ(be(s, 4), 1u << 13);
    ASSERT_TRUE(b.command(98));
    ASSERT_TRUE(b.read(0x58, 4, s));
    EXPECT_EQ(be(s, 4), 0u);
}

TEST(PersistentStatus, Vorkan2KeepsItInBankZero) {
    Bench b("vorkan-2"); // 16 bits at 0x4A, persistent copy at bank 0, 0x2C
    b.device.setAirGap(450);
    uint8_t s[2];
    ASSERT_TRUE(b.read(0x4A, 2, s));
    const uint32_t low = be(s, 2);
    EXPECT_EQ(low, (1u << 6) | (1u << 8)); // signal low, warning
    b.device.setAirGap(0);
    const auto bank = b.bank(0);
    EXPECT_EQ(be(&bank[0x2C], 2), low);
    EXPECT_EQ(bank[63], sum63(bank));
}

// The status the calibration monitor reads: bank 4 registers 0..11 (types 3, 5, 6).
uint32_t calibrationStatus(Bench& b, int ecc[3] = nullptr) {
    b.write(0x40, 4);
    uint8_t s[12];
    if (!b.read(0, 12, s)) return 0xFFFFFFFF;
    if (ecc)
        for (int i = 0; i < 3; ++i)
            ecc[i] = static_cast<int16_t>(be(&s[6 + 2 * i], 2));
    return be(s, 4);
}

TEST(SelfCalibration, RunsForSecondsThenAdvancesItsCounter) {
    Bench b("vorkan-4");
    b.device.setNow(b.now);
    b.device.setRpm(60); // a turn a second: 360 degrees in the two seconds it takes at least
    EXPECT_EQ(calibrationStatus(b) & 3, 0u);
    EXPECT_EQ(b.write(0x48, 0xA7), "0");
    EXPECT_EQ(b.write(0x49, 65), "3"); // busy at once: the acknowledgement does not come
    EXPECT_EQ(b.reply("R04:000"), "3");
    EXPECT_TRUE(b.device.encoder()->calibrating(b.now));
    EXPECT_NE(b.reply("4"), "TIMEOUT"); // frames go on
    b.now += 2100;
    int results[3];
    const uint32_t status = calibrationStatus(b, results);
    EXPECT_EQ(status & 3, 1u);
    EXPECT_TRUE(status & (1u << 4));  // successful
    EXPECT_TRUE(status & (1u << 20)); // saved and active
    EXPECT_GT(results[0], 0);         // eccentricity
}

TEST(SelfCalibration, StandingShaftTimesOutBadParametersAreRefused) {
    Bench b("vorkan-4");
    b.write(0x40, 4);
    b.write(12, 5); // 5 s
    b.command(65);
    b.now += 4900;
    EXPECT_EQ(b.reply("R01:000"), "3");
    b.now += 200;
    uint32_t status = calibrationStatus(b);
    EXPECT_EQ(status & 3, 1u);
    EXPECT_EQ(status & ~3u, (1u << 8) | (1u << 6)); // time-out, failed

    b.write(0x40, 4);
    b.write(5, 100); // arc 100 degrees: outside 180..360
    b.write(4, 0);
    b.command(65);
    b.now += 400;
    status = calibrationStatus(b);
    EXPECT_EQ(status & 3, 2u);
    EXPECT_EQ(status & ~3u, (1u << 13) | (1u << 6)); // parameters out of range, failed
}

TEST(SelfCalibration, Vorkan2AndCirvexReportInAStatusByte) {
    struct Row {
        const char* encoder;
        int reg;
    };
    for (Row r : {Row{"vorkan-2", 0x52}, Row{"cirvex-12", 0x50}}) {
        Bench b(r.encoder);
        b.device.setNow(b.now);
        b.device.setRpm(120);
        b.command(65);
        b.now += 2100;
        const int status = b.readByte(r.reg);
        EXPECT_EQ(status & 3, 1) << r.encoder;
        EXPECT_TRUE(status & 0x80) << r.encoder; // successful
        EXPECT_FALSE(status & 0x3C) << r.encoder;
    }
}

TEST(Encoder, PulledOffAndPutBackKeepsItsFlash) {
    Bench b("cirvex-12");
    b.write(0x40, 0);
    b.write(1, 42);
    b.command(99);
    b.device.detachEncoder();
    EXPECT_EQ(b.reply("4"), "TIMEOUT");
    EXPECT_EQ(b.reply("R01:066"), "3");
    ASSERT_TRUE(b.device.attachEncoder("cirvex-12"));
    EXPECT_EQ(b.bank(0)[1], 42);
    ASSERT_TRUE(b.device.attachEncoder("cirvex-16")); // another encoder comes as delivered
    ASSERT_TRUE(b.device.attachEncoder("cirvex-12"));
    EXPECT_EQ(b.bank(0)[1], 0);
    std::string error;
    EXPECT_FALSE(b.device.attachEncoder("cirvex-99", &error));
    EXPECT_NE(error.find("cirvex-99"), std::string::npos);
}

TEST(Encoder, DiagnosticCountersCountPowerCycles) {
    Bench b("vorkan-ha"); // 0x68: power cycles, runtime minutes, minimum and maximum temperature
    uint8_t d[12];
    ASSERT_TRUE(b.read(0x68, 12, d));
    const uint32_t cycles = be(d, 4);
    b.powerCycle();
    ASSERT_TRUE(b.read(0x68, 12, d));
    EXPECT_EQ(be(d, 4), cycles + 1);
    EXPECT_LE(static_cast<int8_t>(d[8]), static_cast<int16_t>(be(&d[10], 2)));
}

TEST(Encoder, QuendoConfigurationGivesItsFrameLengths) {
    Bench b("quendo");
    const auto config = b.bank(0);
    EXPECT_EQ(b.readByte(0x40), 0);
    const int c0 = config[0];
    const unsigned st = 16 - (c0 & 0x1F);
    const unsigned mt = std::array<unsigned, 4>{0, 8, 12, 24}[static_cast<std::size_t>((c0 >> 5) & 3)];
    EXPECT_EQ(config[1], b.direct()[0x01]); // its configuration names the data sheet bank
    const DecodedFrame f = decodeFrame(b.ask("4"), mt, st);
    EXPECT_TRUE(f.crcGood);
    EXPECT_EQ(f.unusedBits, 0u);
}

} // namespace
