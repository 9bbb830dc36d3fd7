/*
 * Checks the pure display rules of one poll tick without a window, each as a table of cases run in
 * a loop: how a frame's error, warning and CRC flags become a status text and a banner colour, how
 * an encoder type folds the multiturn and singleturn values into one signed count, and how a
 * position is formatted for the banner.
 */
#include "biss/PositionDisplay.h"

#include <gtest/gtest.h>

namespace {

// Builds a frame with only the three flags set and every other field left at its default.
TEncoderPosition frame(bool errorBit, bool warningBit, bool crc) {
    TEncoderPosition p;
    p.ErrBit = errorBit;
    p.WarnBit = warningBit;
    p.ErrCRC = crc;
    return p;
}

TEST(PollCycleDisplay, FrameFlagsGiveTheStatusTextAndTheBannerColour) {
    // Each status word carries a trailing space and appears in the order error, warning, CRC. A
    // CRC error gives red whatever else is set, an error bit light red, a lone warning yellow, and
    // no flag gives no banner colour.
    const struct {
        bool errorBit, warningBit, crc;
        const char* text;
        std::optional<Rgb> banner;
    } cases[] = {
        {false, false, false, "", std::nullopt},
        {false, true, false, "Warning bit ", Colours::Yellow},
        {true, false, false, "Error bit ", Colours::LightRed},
        {true, true, false, "Error bit Warning bit ", Colours::LightRed},
        {false, false, true, "CRC error ", Colours::Red},
        {true, false, true, "Error bit CRC error ", Colours::Red},
        {true, true, true, "Error bit Warning bit CRC error ", Colours::Red},
    };
    for (const auto& c : cases) {
        const TEncoderPosition p = frame(c.errorBit, c.warningBit, c.crc);
        EXPECT_EQ(FrameStatusText(p), c.text);
        // The status text is streamed so that a failing row names its case.
        EXPECT_EQ(BannerColour(p), c.banner) << c.text;
    }
}

TEST(PollCycleDisplay, PositionCountAndBanner) {
    // For Vorkan-2 the count is MT times the range plus ST, so 3 × 131072 + 65536 = 458752 and −1
    // × 8 + 5 = −3.
    const struct {
        EncoderType type;
        int32_t mt;
        uint32_t st;
        uint64_t stMax;
        int64_t count;
    } cases[] = {
        {EncoderTypes::Vorkan2, 3, 65536, 131072, 458752},
        {EncoderTypes::Vorkan2, -1, 5, 8, -3}, // the multiturn count is signed
        {EncoderTypes::StrendoRotary, 2, 0, uint64_t{1} << 32, int64_t{2} << 32},
        {EncoderTypes::StrendoLinear, 7, 850, 1000, -150}, // the multiturn value is not used
        {EncoderTypes::StrendoLinear, 7, 800, 1000, 800},  // 0.8 of the range is still positive
        {EncoderTypes::StrendoLinear, 0, 0xFFFFFFFF, uint64_t{1} << 32, -1},
    };
    // Strendo Linear ignores MT and reads ST as signed within its range, so 850 of 1000 gives 850
    // − 1000 = −150, while 0xFFFFFFFF of 2^32 gives −1.
    for (const auto& c : cases) {
        TEncoderPosition p;
        p.MT_value = c.mt;
        p.ST_value = c.st;
        p.STmaxCount = c.stMax;
        EXPECT_EQ(PositionCount(c.type, p), c.count) << int(c.type) << " " << c.mt << " " << c.st;
    }
    // 458752 counts × 360/131072 degrees = 1260, printed with an apostrophe between thousands and
    // four decimals.
    EXPECT_EQ(PositionBannerText(458752 * (360.0 / 131072), "deg"), "1'260.0000 deg");
    EXPECT_EQ(PositionBannerText(-150 * 0.0001, "mm"), "-0.0150 mm");
    // An empty unit still leaves the space after the number.
    EXPECT_EQ(PositionBannerText(0, ""), "0.0000 ");
}

} // namespace
