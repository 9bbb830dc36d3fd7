/*
 * Unit tests of debug bank decoding and picture drawing with no device behind the session.
 * DebugFixture sets the session fields by hand, including encoder type, firmware versions, part
 * number, a code step of 7 and a code length of 8. It then fills a 64-byte bank, and decode() runs
 * DecodeDebugBank followed by DrawDebugPicture, the same order the simulator tests use. The tests
 * pin down each generation's byte layout, the code words, the envelopes and their stair series,
 * the decoding marks and comparator band, the code label spacing, the cycle-time label over recent
 * reads, the three spectrum bars, the tilt from envelope regressions and the window weights.
 */
#include "diag/VorkanDebug.h"

#include "tests/support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A session that looks like a connected Vorkan of the given generation, and a bank 223 to decode.
struct DebugFixture {
    FakeClock clock;
    Session s{clock};
    VorkanDebugData d;
    CycleSamples cycles{};
    TBiSS_bank bank{};

    DebugFixture(EncoderType type, uint32_t fwMinor, uint32_t fwComm,
                 std::string partNumber = "QL075AAB1701FG") {
        s.encoderType = type;
        s.Signature.FWverMinor = fwMinor;
        s.Signature.FWverComm = fwComm;
        s.Signature.PartNumber = std::move(partNumber);
        // CodeStep is set before SetCodeLength because the window length is code length times
        // step, 8 × 7 = 56 here.
        s.CodeStep = 7;
        SetCodeLength(s, d, 8);
        // 0xFFFF never wins the minimum of recent cycle times, so the first real read decides the
        // label.
        cycles.fill(0xFFFF);
    }
    // Big-endian: 0x1A2B puts 0x1A at at and 0x2B at at + 1.
    void put16(std::size_t at, uint16_t v) {
        bank[at] = static_cast<uint8_t>(v >> 8);
        bank[at + 1] = static_cast<uint8_t>(v);
    }
    // Each value goes through int8_t, so -26 is stored as 0xE6; values outside -128..127 wrap.
    void samples(const std::vector<int>& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            bank[i] = static_cast<uint8_t>(static_cast<int8_t>(values[i]));
    }
    void decode() {
        DecodeDebugBank(s, bank, d, cycles);
        DrawDebugPicture(s, d, cycles, 72.0f);
    }
};

// ramp(53, -26, 1) gives -26 up to 26, and ramp(53, 40, -2) gives 40 down to -64.
std::vector<int> ramp(int count, int first, int step) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + i * step);
    return v;
}

TEST(DebugBankLayouts, EachGenerationIsReadFromItsOwnBytes) {
    struct Expected {
        uint8_t sensors;
        int8_t level;
        uint8_t warning;
        uint8_t decodingStart;
        uint16_t cycle;
        uint16_t resets;
        uint16_t vref;
        uint16_t vref2;
        const char* dekodLabel; // nullptr: not set by this layout
        const char* vrefLabel;
    };
    const struct {
        const char* what;
        EncoderType type;
        uint32_t fwMinor;
        uint32_t fwComm;
        const char* partNumber;
        Expected expected;
    } cases[] = {
        // Bytes below: 53 = 0x35, 60 = 0xF6 (-10), 61 = 0x19, 62 = 0x04, 63 = 0x0D; words at 54.. are
        // 0x1111, 0x2222, 0xFFF6, 0x1A2B; cycle, reset and Vref start at 1, 2 and 3.
        {"Vorkan-4, comparator in use",
         EncoderTypes::Vorkan4,
         2,
         0,
         "QL075",
         {56, -10, 0x19, 5, 1, 2, 3, 0, "Decoding: 5", "Vref: 3"}},
        {"Vorkan-4 before its comparator",
         EncoderTypes::Vorkan4,
         1,
         0,
         "QL075",
         {56, 0, 0, 0, 1, 2, 3, 0, nullptr, "Vref: 3"}},
        {"Vorkan-2, communication version 5",
         EncoderTypes::Vorkan2,
         9,
         5,
         "QH075",
         {53, 0, 0, 0, 0xF619, 0x04, 3, 0, "Speed: -10", "Vref: 3"}},
        {"Vorkan-2, version 8, one reference voltage",
         EncoderTypes::Vorkan2,
         9,
         8,
         "QH075AAB1701FG",
         {53, 0, 0, 0x35, 0xFFF6, 0xF6, 0x1904, 0, "Decoding: 53", "Vref: 6404"}},
        {"Vorkan-2, version 8, \"25\" first at the 15th character",
         EncoderTypes::Vorkan2,
         9,
         8,
         "QH075AAB1701FG25",
         {53, 0, 0, 0x35, 0xFFF6, 255, 0xF619, 0x040D, "Decoding: 53", "Vref MIN: 63001\r\nVref MAX: 1037"}},
        {"Vorkan-2 OLD, version 8",
         EncoderTypes::Vorkan2Old,
         1,
         8,
         "QH075",
         {53, 0, 0, 0x35, 0xFFF6, 0xF6, 0x1904, 0, "Decoding: 53", "Vref: 6404"}},
    };
    // Cycle time, reset count and Vref are preset to 1, 2 and 3, so a layout that does not carry
    // one of them shows the preset unchanged.
    for (const auto& c : cases) {
        DebugFixture f(c.type, c.fwMinor, c.fwComm, c.partNumber);
        f.d.Vorkandbg_CycleTime = 1;
        f.d.Vorkandbg_ResetCnt = 2;
        f.d.Vorkandbg_Vref = 3;
        // The ramp fills bytes 0 to 52, so the first sample is -26 for every layout.
        f.samples(ramp(53, -26, 1));
        f.bank[53] = 0x35;
        f.put16(54, 0x1111);
        f.put16(56, 0x2222);
        f.put16(58, 0xFFF6);
        f.bank[60] = 0xF6;
        f.bank[61] = 0x19;
        f.bank[62] = 0x04;
        f.bank[63] = 0x0D;
        // For example, the first generation takes its level -10 from byte 60 and its decoding
        // start 5 from byte 62 plus one. The version-8 layout reads its cycle from word 58 and its
        // reset count from byte 60. With "25" in the part number, it reads Vref from bytes 60 to
        // 61 (63001) and Vref2 from bytes 62 to 63 (1037).
        f.decode();
        const Expected& e = c.expected;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.d.MisSensors, e.sensors);
        EXPECT_EQ(f.d.Vorkandbg_komparacijski_nivo, e.level);
        EXPECT_EQ(f.d.Vorkandbg_komp_warning, e.warning);
        EXPECT_EQ(f.d.Vorkandbg_IzbranDekod, e.decodingStart);
        EXPECT_EQ(f.d.Vorkandbg_CycleTime, e.cycle);
        EXPECT_EQ(f.d.Vorkandbg_ResetCnt, e.resets);
        EXPECT_EQ(f.d.Vorkandbg_Vref, e.vref);
        EXPECT_EQ(f.d.Vorkandbg_Vref2, e.vref2);
        EXPECT_EQ(f.d.picture.lblVorkandbg_dekod,
                  e.dekodLabel ? std::optional<std::string>(e.dekodLabel) : std::nullopt);
        EXPECT_EQ(f.d.picture.lblVorkandbg_vref, e.vrefLabel);
        // One drawn point per decoded sensor.
        EXPECT_EQ(f.d.picture.seriesMIS.size(), e.sensors);
        EXPECT_EQ(f.d.Vorkandbg_MIS[0], -26);
        EXPECT_EQ(f.d.picture.lblVorkandbg_resetCnt, "Sensor reset counter: " + std::to_string(e.resets));
    }
}

TEST(DebugBankLayouts, CodeWordsComeFromTheirGenerationsBytes) {
    DebugFixture four(EncoderTypes::Vorkan4, 2, 0);
    // On this generation, word 54 is samples 55 and 56: 0x00 becomes 0 and 0xFF becomes -1.
    four.put16(54, 0x00FF); // sensors 55 and 56 on a Vorkan-4
    four.put16(56, 0xFFA5);
    four.put16(58, 0x0003);
    four.decode();
    // Only the low eight bits, one per code element of length 8, are kept: 0xFFA5 gives 0xA5.
    EXPECT_EQ(four.d.Vorkandbg_k1, "10100101"); // higher bits dropped
    EXPECT_EQ(four.d.Vorkandbg_k2, "00000011");
    EXPECT_EQ(four.d.Vorkandbg_MIS[54], 0);
    EXPECT_EQ(four.d.Vorkandbg_MIS[55], -1);

    DebugFixture two(EncoderTypes::Vorkan2, 9, 8);
    // The other generation takes its code words one word earlier, from 54 and 56.
    two.put16(54, 0x0081);
    two.put16(56, 0x007E);
    two.decode();
    EXPECT_EQ(two.d.Vorkandbg_k1, "10000001");
    EXPECT_EQ(two.d.Vorkandbg_k2, "01111110");
}

TEST(DebugEnvelopes, FollowTheExtremesUntilCleared) {
    DebugFixture f(EncoderTypes::Vorkan2, 9, 8);
    f.samples(ramp(53, -20, 1));
    f.decode();
    // After "Clear" the first refresh sets both envelopes to its samples.
    EXPECT_EQ(f.d.MISovojnicaMax[0], -20);
    EXPECT_EQ(f.d.MISovojnicaMin[0], -20);
    f.samples(ramp(53, 40, -2));
    f.decode();
    EXPECT_EQ(f.d.MISovojnicaMax[0], 40);
    EXPECT_EQ(f.d.MISovojnicaMin[0], -20);
    EXPECT_EQ(f.d.MISovojnicaMax[52], 32); // sensor 53: -20 + 52 = 32 against 40 - 104 = -64
    EXPECT_EQ(f.d.MISovojnicaMin[52], -64);

    // Each step of the stair is centred on its sensor, and the last one closes at 53.5.
    const auto& upper = f.d.picture.SeriesMISovojnicaMax;
    ASSERT_EQ(upper.size(), 54u);
    EXPECT_EQ(upper[0], (DebugPoint{0.5, 40}));
    EXPECT_EQ(upper[52], (DebugPoint{52.5, 32}));
    EXPECT_EQ(upper[53], (DebugPoint{53.5, 32}));
    EXPECT_EQ(f.d.picture.SeriesMISovojnicaMin[53], (DebugPoint{53.5, -64}));
    // The sample series puts sensor i + 1 at x = i + 1, while the envelope stairs step at the
    // half-sensor boundaries.
    EXPECT_EQ(f.d.picture.seriesMIS[0], (DebugPoint{1, 40}));

    // Min at 127 and max at -128 are the int8 extremes, so the next samples replace both.
    ResetEnvelopes(f.d);
    EXPECT_THAT(f.d.MISovojnicaMin, testing::Each(127));
    EXPECT_THAT(f.d.MISovojnicaMax, testing::Each(-128));
    f.samples(ramp(53, 5, 0));
    f.decode();
    EXPECT_EQ(f.d.MISovojnicaMax[0], 5);
    EXPECT_EQ(f.d.MISovojnicaMin[0], 5);
}

TEST(DebugDecoding, MarksTheDecodingSensorsAndDrawsTheComparatorBand) {
    DebugFixture f(EncoderTypes::Vorkan4, 2, 0);
    f.samples(ramp(56, -28, 1));
    f.bank[60] = 0xFD; // level -3
    f.bank[61] = 20;   // band ±20
    f.bank[62] = 1;    // decoding starts at sensor 2
    // Samples follow sensor n as -28 + (n - 1), so each mark's y is the sample under its x.
    f.decode();
    // Code length 8 with step 7: sensors 2, 9, ..., 51.
    std::vector<DebugPoint> marks;
    for (int i = 0; i < 8; ++i)
        marks.push_back({2.0 + 7 * i, -28.0 + 1 + 7 * i});
    EXPECT_THAT(f.d.picture.seriesDekodiranje, ElementsAreArray(marks));
    // One path across 0 to 56.5: the level plus the band (17), the level (-3), then the level
    // minus the band (-23).
    EXPECT_THAT(f.d.picture.SeriesKomparacija,
                ElementsAre(DebugPoint{0, 17}, DebugPoint{56.5, 17}, DebugPoint{56.5, -3}, DebugPoint{0, -3},
                            DebugPoint{0, -23}, DebugPoint{56.5, -23}));

    // A decoding start that pushes sensors past the last sample leaves those marks out.
    f.bank[62] = 9; // sensor 10: 10 + 7 * 7 = 59 is past 56
    f.decode();
    EXPECT_EQ(f.d.picture.seriesDekodiranje.size(), 7u);
    EXPECT_EQ(f.d.picture.seriesDekodiranje.back().x, 52);

    // Without valid decoding data the marks and lines stay as they were.
    DebugFixture early(EncoderTypes::Vorkan4, 1, 0);
    early.d.picture.seriesDekodiranje = {{3, 4}};
    early.d.picture.SeriesKomparacija = {{0, 1}, {56.5, 1}};
    early.decode();
    EXPECT_THAT(early.d.picture.seriesDekodiranje, ElementsAre(DebugPoint{3, 4}));
    EXPECT_EQ(early.d.picture.SeriesKomparacija.size(), 2u);
}

// A 53-sensor Vorkan-2 marks decoding sensors 54 to 56 too, with what an earlier read left in their
// entries; only sensors past 56 have no entry to mark.
TEST(DebugDecoding, MarksDecodingSensorsUpTo56PastTheLastSample) {
    struct Case {
        uint8_t start;
        std::size_t marks;
        double lastX;
        double lastY;
    };
    // Start 5 gives marks 5 to 54 and start 7 gives 7 to 56, both with 8 marks ending on the
    // preset entries. Start 8 would reach 57, so it keeps 7 marks ending at sensor 50, whose
    // sample in the zeroed bank is 0.
    const Case cases[] = {{5, 8, 54, -54}, {7, 8, 56, -56}, {8, 7, 50, 0}};
    for (const Case& c : cases) {
        DebugFixture f(EncoderTypes::Vorkan2, 0, 8);
        f.d.Vorkandbg_MIS[53] = -54; // sensors 54 to 56, from an earlier read
        f.d.Vorkandbg_MIS[54] = -55;
        f.d.Vorkandbg_MIS[55] = -56;
        f.bank[53] = c.start;
        f.decode();
        ASSERT_EQ(f.d.MisSensors, 53);
        const auto& marks = f.d.picture.seriesDekodiranje;
        ASSERT_EQ(marks.size(), c.marks) << int{c.start};
        EXPECT_EQ(marks.back(), (DebugPoint{c.lastX, c.lastY})) << int{c.start};
    }
}

TEST(DebugDecoding, ExtendedAirGapShowsTheLevelAloneAndNoMarks) {
    DebugFixture f(EncoderTypes::Vorkan4, 2, 0);
    // With the extended air gap the band is ignored: no marks, and the level alone as a line from
    // 56.5 back to 0.
    f.s.Signature.Deze = true;
    f.bank[60] = 5;
    f.bank[61] = 20;
    f.decode();
    EXPECT_THAT(f.d.picture.seriesDekodiranje, IsEmpty());
    EXPECT_THAT(f.d.picture.SeriesKomparacija, ElementsAre(DebugPoint{56.5, 5}, DebugPoint{0, 5}));
}

TEST(DebugCodeLabel, SpacesTheBitsOverTheirSensors) {
    const struct {
        int32_t step;
        bool deze;
        std::size_t blanks;
    } cases[] = {{6, false, 8}, {7, false, 10}, {8, false, 13}, {10, false, 14},
                 {9, false, 0}, {5, false, 0},  {7, true, 0}};
    // Each bit is followed by the same run of spaces, set by the step. Steps 5 and 9 get none, and
    // so does any step when the extended air gap is set. Each code word ends with CRLF.
    for (const auto& c : cases) {
        const std::string gap(c.blanks, ' ');
        EXPECT_EQ(CodeWordsLabel("101", "011", c.step, c.deze),
                  "1" + gap + "0" + gap + "1" + gap + "\r\n" + "0" + gap + "1" + gap + "1" + gap)
            << "step " << c.step << (c.deze ? ", extended air gap" : "");
    }
}

TEST(DebugCycleTime, ShowsTheFastestOfTheLastTenReads) {
    // Time is ticks divided by the second argument: 1440 / 72 gives 20 µs. The frequency comes
    // from the unrounded time, so 1300 / 64 = 20.3125 µs shows as 20 but gives 49.2 kHz. 180 / 72
    // = 2.5 µs rounds half to even to 2 and gives 400.0 kHz.
    EXPECT_EQ(CycleTimeLabel(1440, 72.0f), "Encoder cycle time:\r\n1440\r\n = 20 µs\r\n = 50.0 kHz");
    EXPECT_EQ(CycleTimeLabel(1300, 64.0f), "Encoder cycle time:\r\n1300\r\n = 20 µs\r\n = 49.2 kHz");
    EXPECT_EQ(CycleTimeLabel(180, 72.0f),
              "Encoder cycle time:\r\n180\r\n = 2 µs\r\n = 400.0 kHz"); // 2.5 to even

    DebugFixture f(EncoderTypes::Vorkan2, 9, 8);
    const auto read = [&f](uint16_t ticks) {
        f.put16(58, ticks);
        f.decode();
        return f.d.picture.lblVorkandbg_cycle.value_or("");
    };
    EXPECT_EQ(read(1500), CycleTimeLabel(1500, 72.0f));
    EXPECT_EQ(read(1400), CycleTimeLabel(1400, 72.0f));
    EXPECT_EQ(read(1450), CycleTimeLabel(1400, 72.0f));
    // Reads 2 to 11 still include the 1400, so the minimum stays 1400. Read 12 drops it and shows
    // 1450, and read 13 drops that too.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read(1500), CycleTimeLabel(1400, 72.0f)) << i; // 1400 is still among the last ten
    EXPECT_EQ(read(1500), CycleTimeLabel(1450, 72.0f));
    EXPECT_EQ(read(1500), CycleTimeLabel(1500, 72.0f));

    // A cycle time of 0 leaves the label as it was.
    DebugFixture zero(EncoderTypes::Vorkan2, 9, 8);
    // An all-zero history is the zero-cycle case: the label is never given a value.
    zero.cycles.fill(0);
    zero.decode();
    EXPECT_FALSE(zero.d.picture.lblVorkandbg_cycle.has_value());
}

TEST(DebugSpectrum, ThreeBarsAroundTheCodeLength) {
    // k is the number of whole cycles across the 56 sensors. With length 8 and step 7, k = 8 is
    // one cycle per seven-sensor code element.
    const auto wave = [](double amplitude, double k, bool sine) {
        std::vector<int> v;
        for (int j = 0; j < 56; ++j) {
            const double a = 2 * std::numbers::pi * k * j / 56.0;
            v.push_back(static_cast<int>(std::lround(amplitude * (sine ? std::sin(a) : std::cos(a)))));
        }
        return v;
    };
    const struct {
        const char* what;
        std::vector<int> samples;
        int32_t length;
        int32_t step;
        std::array<int, 3> bars;
    } cases[] = {
        {"one wave per code element", wave(100, 8, false), 8, 7, {179, 391, 179}},
        {"the wave below the code length", wave(90, 7, true), 8, 7, {354, 161, 15}},
        {"no signal", std::vector<int>(56, 0), 8, 7, {0, 0, 0}},
        // 100 samples asked for: the 56 there are.
        {"longer than the sensor array", wave(100, 8, false), 10, 10, {33, 39, 55}},
    };
    for (const auto& c : cases) {
        DebugFixture f(EncoderTypes::Vorkan4, 2, 0);
        // Step is set before SetCodeLength, which reads it to size the window: 10 × 10 = 100 asks
        // for more samples than the 56 present.
        f.s.CodeStep = c.step;
        SetCodeLength(f.s, f.d, c.length);
        f.samples(c.samples);
        f.decode();
        EXPECT_EQ(f.d.picture.spectrum, c.bars) << c.what;
    }
}

TEST(DebugTilt, SlopesOfTheEnvelopesGiveTheTiltAndItsColour) {
    // The expected texts are close to 100 times the upper slope minus the lower slope. Because the
    // envelopes are stored as rounded whole numbers, the fit can differ slightly, as with 0.1 and
    // -0.05 giving 15.2.
    const struct {
        const char* what;
        double upperSlope;
        double lowerSlope;
        const char* text;
        Rgb colour;
    } cases[] = {
        {"level sensor", 0.0, 0.0, "Sensor tilt = 0.0", {174, 255, 215}},
        {"slight", 0.05, -0.04, "Sensor tilt = 9.5", {174, 255, 215}},
        {"noticeable", 0.1, -0.05, "Sensor tilt = 15.2", {255, 255, 0}},
        {"too much", 0.2, -0.1, "Sensor tilt = 30.0", {255, 91, 91}},
        // -19.96: shown rounded, coloured by the value itself.
        {"the other way", -0.2, 0.0, "Sensor tilt = -20.0", {255, 255, 0}},
    };
    for (const auto& c : cases) {
        DebugFixture f(EncoderTypes::Vorkan2, 9, 8);
        // Envelopes along straight lines; the first sensor lies off them and is left out.
        for (std::size_t i = 0; i < 53; ++i) {
            f.d.MISovojnicaMax[i] =
                static_cast<int8_t>(std::lround(80 + c.upperSlope * static_cast<double>(i)));
            f.d.MISovojnicaMin[i] =
                static_cast<int8_t>(std::lround(-80 + c.lowerSlope * static_cast<double>(i)));
        }
        // Extreme values on sensor 1 would skew the fit if it were included, so these check that
        // the fit starts at sensor 2.
        f.d.MISovojnicaMax[0] = 127;
        f.d.MISovojnicaMin[0] = -128;
        f.decode();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.d.picture.lblVorkandbg_NaklonSenzorja, c.text);
        EXPECT_EQ(f.d.picture.tiltColour, c.colour);
    }
}

TEST(DebugTilt, LinesRunFromTheSecondToTheLastSensor) {
    DebugFixture f(EncoderTypes::Vorkan2, 9, 8);
    for (std::size_t i = 0; i < 53; ++i) {
        // 60 + i reaches 112 at i = 52, still within int8.
        f.d.MISovojnicaMax[i] = static_cast<int8_t>(60 + i);
        f.d.MISovojnicaMin[i] = -40;
    }
    f.decode();
    // Regression x i is sensor i + 1: the line through 60 + i starts at (2, 61) and ends at (53, 112).
    EXPECT_THAT(f.d.picture.SeriesNaklon1, ElementsAre(DebugPoint{2, 61}, DebugPoint{53, 112}));
    // A flat envelope has no regression line: it lies on 0 and the tilt is the other slope alone.
    EXPECT_THAT(f.d.picture.SeriesNaklon2, ElementsAre(DebugPoint{2, 0}, DebugPoint{53, 0}));
    EXPECT_EQ(f.d.picture.lblVorkandbg_NaklonSenzorja, "Sensor tilt = 100.0");
}

TEST(DebugTilt, ColourBoundaries) {
    const struct {
        double tilt;
        Rgb colour;
    } cases[] = {{9.99, {174, 255, 215}}, {-9.99, {174, 255, 215}}, {10.0, {255, 255, 0}},
                 {-19.99, {255, 255, 0}}, {20.0, {255, 91, 91}},    {-25.0, {255, 91, 91}}};
    // The colour depends on the size of the tilt, whatever its sign: below 10 gives the first
    // colour, 10 up to but not including 20 the second, and 20 or more the third.
    for (const auto& c : cases)
        EXPECT_EQ(TiltColour(c.tilt), c.colour) << c.tilt;
}

TEST(DebugCodeLength, WindowWeightsFollowTheLengthWithinTheArray) {
    FakeClock clock;
    Session s(clock);
    VorkanDebugData d;
    s.CodeStep = 7;
    SetCodeLength(s, d, 8);
    EXPECT_EQ(s.CodeLength, 8);
    // Window of 56 over 56 slots: both ends get the same positive weight and the middle slot gets
    // full weight.
    EXPECT_GT(d.TukeyWindowData[0], 0.0f);
    EXPECT_FLOAT_EQ(d.TukeyWindowData[0], d.TukeyWindowData[55]); // N = 56: the whole array
    EXPECT_FLOAT_EQ(d.TukeyWindowData[27], 1.0f);
    s.CodeStep = 10;
    SetCodeLength(s, d, 10); // N = 100: only the 56 slots there are get a weight
    EXPECT_EQ(s.CodeLength, 10);
    // Only the first 56 slots of a 100-long window are filled, so the weights are still rising at
    // slot 55.
    EXPECT_LT(d.TukeyWindowData[0], d.TukeyWindowData[55]);
}

} // namespace
