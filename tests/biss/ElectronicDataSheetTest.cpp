/*
 * Tests the electronic data sheet code: the report lines and texts built from a common bank and a
 * profile bank, the checksum label, and ReadEds and ReadEdsForDisplay driven through a scripted
 * interface. commonPart() and profilePart() build sealed 64-byte banks whose expected report lines
 * serve as a key to their fields. Each test changes a byte, reseals the bank where that matters,
 * and checks a line or a session value. The scripted tests queue one reply per command in the
 * order the code sends them, so a command with no queued reply fails.
 */
#include "biss/ElectronicDataSheet.h"

#include "biss/PositionSettings.h"
#include "tests/biss/IdentificationFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A common part naming profile bank 5 and user banks 8 to 15.
TBiSS_bank commonPart() {
    // Value-initialised so that every byte not set below is zero; byte 52 gives the "BC_OFF: 7"
    // line, and sealChecksum writes byte 63 after all the content.
    TBiSS_bank c{};
    const uint8_t head[] = {1, 2, 8,    15,   100, 40, 200, 0, 0, 0,  0, 4,
                            6, 3, 0x01, 0x2C, 1,   0,  0,   0, 5, 26, 0, 0x21};
    std::copy(std::begin(head), std::end(head), c.begin());
    c[52] = 7;
    sealChecksum(c);
    return c;
}

// A BP3 profile: multiturn 12 bits, coarse 13 and fine 4 bits, 2048 periods interpolated 64 times.
TBiSS_bank profilePart() {
    TBiSS_bank p{};
    const uint8_t head[] = {1, 1, 0x00, 0x62, 1, 0, 150, 0, 1, 2, 12, 0, 13, 0, 4, 0};
    std::copy(std::begin(head), std::end(head), p.begin());
    // Wide fields are written most significant byte first; the report shows them as 4096
    // revolutions and 2048 PPR.
    putBigEndian(p, 16, 4096, 4);
    putBigEndian(p, 20, 2048, 4);
    putBigEndian(p, 24, 64, 4);
    putBigEndian(p, 28, 0x21, 4);
    putBigEndian(p, 32, 0, 4);
    putBigEndian(p, 36, 7, 2);
    putBigEndian(p, 38, 3, 2);
    putBigEndian(p, 40, 10, 2);
    putBigEndian(p, 42, 1, 2);
    putBigEndian(p, 44, 12000, 2);
    putBigEndian(p, 46, 500, 2);
    // Temperatures are stored with an offset: 233 reports as -40 °C and 378 as 105 °C, so 273 is
    // subtracted.
    putBigEndian(p, 48, 233, 2);
    putBigEndian(p, 50, 378, 2);
    putBigEndian(p, 52, 4500, 2);
    putBigEndian(p, 54, 5500, 2);
    putBigEndian(p, 56, 80, 2);
    sealChecksum(p);
    return p;
}

// ---- report texts --------------------------------------------------------------------------------

TEST(EdsCommonReport, ShowsEveryFieldInOrder) {
    // The fixture values traced into the report: clock byte 100 shows 10.00 MHz (1000 divided by
    // the byte), timeout byte 40 shows 10.00 µs (0.25 µs per step), and CRC byte 0x21 shows 0x43
    // (twice the byte plus 1).
    const std::vector<std::string> expected = {
        "EDS ver: 1",
        "EDS length: 2 banks",
        "Bank user start: 8",
        "Bank user end: 15",
        "Max CLK freq: 10.00 MHz",
        "Min Timeout: 10.00 µs",
        "Max Timeout: 50.00 µs",
        "Min cycle time: 1.00 µs",
        "Max proces time SCD: 1.50 µs",
        "Max proces time #clk: 3",
        "Max On Delay: 300 ms",
        "Data channels: 1",
        "EDS slaves validity: 0",
        "EDS slave ID: 0",
        "Ch 1 EDS bank addr: 5",
        "Ch 1 data length: 26 bits",
        "Ch 1 data format: 0",
        "Ch 1 CRC poly: 0x43",
        "BC_OFF: 7",
    };
    EXPECT_EQ(EdsCommonLines(commonPart()), expected);
}

TEST(EdsCommonReport, ConditionalAndComputedLines) {
    // Each row sets one common-part byte and expects exactly the given line among the lines with
    // that prefix, or no such line when line is null, so a row shows both a value's scaling and
    // when its line is left out.
    const struct {
        std::size_t byte;
        uint8_t value;
        const char* line; // nullptr: no line starting with `prefix`
        const char* prefix;
    } cases[] = {
        {4, 0, "Max CLK freq: UNKNOWN", "Max CLK freq"},
        {4, 1, "Max CLK freq: 1'000.00 MHz", "Max CLK freq"},
        {4, 3, "Max CLK freq: 333.33 MHz", "Max CLK freq"},
        {5, 255, "Min Timeout: 63.75 µs", "Min Timeout:"},
        {7, 0, nullptr, "Min Timeout S"},
        {7, 1, "Min Timeout S: 0.03 µs", "Min Timeout S"},
        {8, 40, "Max Timeout S: 1.00 µs", "Max Timeout S"},
        {8, 0, nullptr, "Max Timeout S"},
        {9, 0, nullptr, "TCLK_MIN"},
        {9, 12, "TCLK_MIN: 12", "TCLK_MIN"},
        {10, 0, nullptr, "TCLK_MAX"},
        {10, 250, "TCLK_MAX: 250", "TCLK_MAX"},
        {23, 0x00, "Ch 1 CRC poly: 0x01", "Ch 1 CRC poly"},
        {23, 0xFF, "Ch 1 CRC poly: 0x1FF", "Ch 1 CRC poly"},
    };
    // The prefix "Min Timeout:" keeps its colon so that it does not match the "Min Timeout S"
    // line. A zero in bytes 7 to 10 drops that byte's line, and a zero clock byte shows UNKNOWN
    // instead of a number.
    for (const auto& c : cases) {
        // A fresh bank for each row keeps the changes from adding up; the bank is not resealed,
        // since the report lines are built whatever the checksum.
        TBiSS_bank bank = commonPart();
        bank[c.byte] = c.value;
        std::vector<std::string> found;
        for (const auto& line : EdsCommonLines(bank))
            if (line.starts_with(c.prefix)) found.push_back(line);
        if (c.line)
            EXPECT_EQ(found, std::vector<std::string>{c.line}) << c.prefix;
        else
            EXPECT_TRUE(found.empty()) << c.prefix;
    }
}

TEST(EdsProfileReport, ShowsEveryFieldInOrder) {
    const std::vector<std::string> expected = {
        "BP3 ver: 1",
        "Profile length: 1 banks",
        "Profile identification: 0x0062",
        "SCD nError bit: 1",
        "SCD nWarning bit: 0",
        "Max power-on delay: 150 ms",
        "Encoder type: 1",
        "Position value: 2",
        "Multiturn data length: 12 bits",
        "Multiturn data format: 0",
        "Coarse data length: 13 bits",
        "Coarse data format: 0",
        "Fine data length: 4 bits",
        "Fine data format: 0",
        "Num of dist revolutions: 4096",
        "Num signal periods / rev: 2048 PPR",
        "Interpolation counts: 64 ",
        "CRC poly: 0x43",
        "CRC start value: 0",
        "Abs accuracy: 3 counts",
        "Rel accuracy: 1 counts",
        "Speed accuracy: 5 counts",
        "Hysteresis: 0 counts",
        "Max speed: 12000 RPM",
        "Max acceleration: 500 RPM2",
        "Min temperature: -40 °C",
        "Max temperature: 105 °C",
        "Min voltage: 4500 mV",
        "Max voltage: 5500 mV",
        "Max current: 80 mA",
    };
    EXPECT_EQ(EdsProfileLines(profilePart()), expected);
}

TEST(EdsProfileReport, WideValuesAreNotCutShort) {
    // 0xFFFFFFFF in the 4-byte CRC field reports as 0x1FFFFFFFF (twice plus one), which needs 33
    // bits, and a stored temperature of 0 reports -273 °C. The indices are positions in the order
    // of the previous test: 15 is the periods, 17 the CRC polynomial, 25 the minimum temperature.
    TBiSS_bank p = profilePart();
    putBigEndian(p, 28, 0xFFFFFFFF, 4);
    putBigEndian(p, 20, 0xFFFFFFFF, 4);
    putBigEndian(p, 48, 0, 2);
    const auto lines = EdsProfileLines(p);
    EXPECT_EQ(lines[15], "Num signal periods / rev: 4294967295 PPR");
    EXPECT_EQ(lines[17], "CRC poly: 0x1FFFFFFFF");
    EXPECT_EQ(lines[25], "Min temperature: -273 °C");
}

TEST(EdsReportText, CommonHasNoFinalLineEndProfileHasOne) {
    // The common text joins its lines with CR LF and has no trailing one, while every profile line
    // ends in CR LF.
    const std::string common = EdsCommonText(commonPart());
    EXPECT_TRUE(common.starts_with("EDS ver: 1\r\nEDS length: 2 banks\r\n"));
    EXPECT_TRUE(common.ends_with("\r\nBC_OFF: 7"));
    const std::string profile = EdsProfileText(profilePart());
    EXPECT_TRUE(profile.starts_with("BP3 ver: 1\r\n"));
    EXPECT_TRUE(profile.ends_with("\r\nMax current: 80 mA\r\n"));
}

TEST(EdsChecksumLabel, GreenWhenTheSumHoldsRedWhenNot) {
    // The label prints the stored byte 63, not the computed sum, whether or not they match;
    // lowering that byte by one makes the sum fail.
    TBiSS_bank bank = commonPart();
    const EdsChecksumLabel good = EdsChecksumLabelFor(bank);
    EXPECT_EQ(good.text, "Checksum: " + std::to_string(bank[63]));
    EXPECT_EQ(good.colour, (Rgb{174, 255, 215}));
    EXPECT_TRUE(good.valid);
    bank[63] -= 1;
    const EdsChecksumLabel bad = EdsChecksumLabelFor(bank);
    EXPECT_EQ(bad.text, "Checksum: " + std::to_string(bank[63]));
    EXPECT_EQ(bad.colour, (Rgb{255, 91, 91}));
    EXPECT_FALSE(bad.valid);
}

// ---- ReadEds over a scripted interface -----------------------------------------------------------

// A session whose data-sheet common part is in bank 1.
struct EdsRegisters : ScriptedRegisters {
    // Bank 1 holds the common part, so the first bank select sent is "Ws001:064".
    EdsRegisters() { s.EdsBank = 1; }

    // Queues the two replies one bank read needs: an accepted bank select, then the 64 bytes.
    void replyBank(const TBiSS_bank& bank) {
        replyWritten();
        replyRead(bank, 64);
    }
};

class ReadEdsTest : public ::testing::Test, public EdsRegisters {
protected:
    // What the fixture's common part and profile give the session.
    void expectFixtureValues() const {
        EXPECT_TRUE(s.EdsCommonValid);
        EXPECT_TRUE(s.EdsProfileValid);
        EXPECT_EQ(s.UserBankFirst, 8);
        EXPECT_EQ(s.UserBankLast, 15);
        EXPECT_EQ(s.MTlen, 12);
        EXPECT_EQ(s.STlen, 17);
        EXPECT_EQ(s.EdsPeriodsPerRev, 2048u);
        EXPECT_EQ(s.EdsInterpolation, 64u);
    }
};

TEST_F(ReadEdsTest, TakesFrameLayoutResolutionAndUserBanks) {
    // The profile bank, 5, is named by the common part, so the second bank select goes to that
    // bank.
    replyBank(commonPart());
    replyBank(profilePart());
    ASSERT_TRUE(ReadEds(s)) << s.LastError;
    EXPECT_EQ(written(), (std::vector<std::string>{"Ws001:064", "R64:000", "Ws005:064", "R64:000"}));
    expectFixtureValues();
    EXPECT_EQ(s.ProfileBank, 5);
    EXPECT_EQ(s.Ch1DataLength, 26u);
}

TEST_F(ReadEdsTest, UnknownBankSendsNothing) {
    // 0xFFFF marks an unknown bank, and ReadEds fails before sending any command.
    s.EdsBank = 0xFFFF;
    EXPECT_FALSE(ReadEds(s));
    EXPECT_EQ(s.LastError, "EDS common unknown bank");
    EXPECT_TRUE(written().empty());
}

TEST_F(ReadEdsTest, EachFailureStopsWithItsText) {
    // Raising or lowering byte 63 by one breaks each part's checksum without touching its content.
    TBiSS_bank badCommon = commonPart();
    badCommon[63]++;
    TBiSS_bank badProfile = profilePart();
    badProfile[63]--;

    // profileBank is what ProfileBank holds after the failure: still 0xFFFF while the common part
    // failed, and 5 once the common part was taken.
    const struct {
        const char* error;
        std::function<void(EdsRegisters&)> script;
        uint16_t profileBank;
    } cases[] = {
        {"Error writing bank select register to EDS Common: 1", [](EdsRegisters& t) { t.replyRefused(); },
         0xFFFF},
        {"Error reading EDS Common bank.", [](EdsRegisters& t) { t.replyWritten(); }, 0xFFFF},
        {"; EDS common Checksum failed", [&](EdsRegisters& t) { t.replyBank(badCommon); }, 0xFFFF},
        {"Error writing bank select register to EDS Profile: 5",
         [](EdsRegisters& t) {
             t.replyBank(commonPart());
             t.replyRefused();
         },
         5},
        {"Error reading EDS Profile bank.",
         [](EdsRegisters& t) {
             // Only the bank select is answered, so the read that follows gets no reply and fails
             // after the short read timeout.
             t.replyBank(commonPart());
             t.replyWritten();
         },
         5},
        {"; EDS Profile Checksum failed",
         [&](EdsRegisters& t) {
             t.replyBank(commonPart());
             t.replyBank(badProfile);
         },
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EdsRegisters t;
        // These presets match no fixture, so any value written by the failing read would show.
        t.s.MTlen = 3;
        t.s.EdsPeriodsPerRev = 77;
        c.script(t);
        EXPECT_FALSE(ReadEds(t.s));
        EXPECT_EQ(t.s.LastError, c.error);
        EXPECT_EQ(t.s.ProfileBank, c.profileBank);
        EXPECT_EQ(t.s.MTlen, 3) << "later values keep what they had";
        EXPECT_EQ(t.s.EdsPeriodsPerRev, 77u);
    }
}

// ---- the display's reading -----------------------------------------------------------------------

TEST_F(ReadEdsTest, DisplayShowsBothPartsAndTheirChecksums) {
    replyBank(commonPart());
    replyBank(profilePart());
    // true asks for a BP3 profile; with both parts sealed, nothing is logged and the session gets
    // the same values ReadEds gives.
    const EdsDisplay shown = ReadEdsForDisplay(s, true);
    EXPECT_EQ(shown.commonText, EdsCommonText(commonPart()));
    EXPECT_EQ(shown.profileText, EdsProfileText(profilePart()));
    ASSERT_TRUE(shown.commonChecksum && shown.profileChecksum);
    EXPECT_TRUE(shown.commonChecksum->valid && shown.profileChecksum->valid);
    EXPECT_TRUE(shown.userBankRangeSet);
    EXPECT_TRUE(shown.frameLengthsSet);
    EXPECT_TRUE(shown.logLines.empty());
    expectFixtureValues();
}

TEST_F(ReadEdsTest, DisplayOfUnknownBankShowsNothingAndResetsTheValues) {
    // The presets show that a display read of an unknown bank resets these values instead of
    // keeping them.
    s.EdsBank = 0xFFFF;
    s.ProfileBank = 5;
    s.MTlen = 12;
    s.EdsCommonValid = true;
    const EdsDisplay shown = ReadEdsForDisplay(s, true);
    EXPECT_FALSE(shown.commonText || shown.commonChecksum || shown.profileText || shown.profileChecksum);
    EXPECT_FALSE(shown.userBankRangeSet || shown.frameLengthsSet);
    EXPECT_TRUE(shown.logLines.empty());
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(s.ProfileBank, 0xFFFF);
    EXPECT_EQ(s.UserBankFirst, 0xFFFF);
    EXPECT_EQ(s.MTlen, 0);
    EXPECT_FALSE(s.EdsCommonValid);
}

TEST_F(ReadEdsTest, DisplayUsesACommonPartWithWrongChecksumAndGoesOn) {
    TBiSS_bank common = commonPart();
    // Flipping the top bit of byte 63 breaks the checksum. The display still shows the text with
    // the bad-checksum colour, marks the part invalid, and goes on to the profile bank the part
    // names.
    common[63] ^= 0x80;
    replyBank(common);
    replyBank(profilePart());
    const EdsDisplay shown = ReadEdsForDisplay(s, true);
    ASSERT_TRUE(shown.commonChecksum);
    EXPECT_EQ(shown.commonChecksum->colour, EdsColours::ChecksumBad);
    EXPECT_FALSE(s.EdsCommonValid);
    EXPECT_EQ(s.ProfileBank, 5);
    EXPECT_EQ(shown.profileText, EdsProfileText(profilePart()));
    EXPECT_TRUE(s.EdsProfileValid);
}

TEST_F(ReadEdsTest, DisplayOfAProfileOtherThanBp3StopsAfterTheCommonPart) {
    replyBank(commonPart());
    // false means no BP3 profile, so only the common part's bank select and read are sent, and the
    // profile text is a notice.
    const EdsDisplay shown = ReadEdsForDisplay(s, false);
    EXPECT_EQ(shown.profileText, "BiSS Profile is not in PB3 format");
    EXPECT_FALSE(shown.profileChecksum);
    EXPECT_FALSE(shown.frameLengthsSet);
    EXPECT_TRUE(shown.userBankRangeSet);
    EXPECT_EQ(written().size(), 2u);
}

TEST_F(ReadEdsTest, DisplayLogsReadFailures) {
    // A refused bank select is logged with its command and reply, and nothing is shown.
    replyRefused();
    EdsDisplay shown = ReadEdsForDisplay(s, true);
    EXPECT_EQ(shown.logLines, std::vector<std::string>{"Error (Write BiSS register failed. Non-writable "
                                                       "address\r\nCMD: Ws001:064 RCV: 1)"});
    EXPECT_FALSE(shown.commonText);

    // Next, a common part is read whole but the profile read gets no reply: the log names the
    // failed read and the common text is still shown.
    replyBank(commonPart());
    replyWritten();
    shown = ReadEdsForDisplay(s, true);
    ASSERT_EQ(shown.logLines.size(), 1u);
    EXPECT_TRUE(shown.logLines[0].starts_with("Error (Read BiSS register failed. USB Comm Err -1"))
        << shown.logLines[0];
    EXPECT_TRUE(shown.commonText);
    EXPECT_FALSE(shown.profileText);
    EXPECT_FALSE(shown.frameLengthsSet);
}

TEST_F(ReadEdsTest, SilentReadTakesLongFieldsAsTheSpinEditsHoldThem) {
    // As the report test shows, byte 10 is the multiturn length and byte 12 the coarse length.
    // Lengths beyond what the settings hold are clamped to their maxima, and the part stays valid.
    TBiSS_bank profile = profilePart();
    profile[10] = 40;
    profile[12] = 200; // coarse length
    sealChecksum(profile);
    replyBank(commonPart());
    replyBank(profile);
    EXPECT_TRUE(ReadEds(s)) << s.LastError;
    EXPECT_EQ(s.MTlen, PositionSettingRange::MaxMultiturnBits);
    EXPECT_EQ(s.STlen, PositionSettingRange::MaxSingleturnBits);
    EXPECT_TRUE(s.EdsProfileValid);
}

TEST_F(ReadEdsTest, DisplayKeepsFrameLengthsWithinWhatAFrameCarries) {
    TBiSS_bank profile = profilePart();
    // 40 and 30 bits are more than a frame carries; the display still sets the frame lengths,
    // clamped to the same maxima.
    profile[10] = 40;
    profile[12] = 30;
    sealChecksum(profile);
    replyBank(commonPart());
    replyBank(profile);
    const EdsDisplay shown = ReadEdsForDisplay(s, true);
    EXPECT_TRUE(shown.frameLengthsSet);
    EXPECT_EQ(s.MTlen, PositionSettingRange::MaxMultiturnBits);
    EXPECT_EQ(s.STlen, PositionSettingRange::MaxSingleturnBits);
}

} // namespace
