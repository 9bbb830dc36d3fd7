/*
 * Tests of the position-noise measurement: the statistics of given samples, the text of the report
 * under each locale, the progress caption, and whole measurements on the simulator. A small host
 * stands in for the window, reading one position per poll and able to report the encoder lost
 * after a set number of polls; the last test uses the tick-driven host instead. The third argument
 * of MeasurePositionNoise picks the long form with signal level and velocity, which takes 500
 * samples instead of 5000 and adds four report lines to the seven.
 */
#include "diag/PositionNoise.h"
#include "tests/diagnostics/RecordingSimFixture.h"
#include "tests/support/Locales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ::testing::HasSubstr;

// Splits at CR LF and expects the report to end in one, so text after the last CR LF is not
// returned and fails the expectation.
std::vector<std::string> reportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(report.substr(at, end - at));
    EXPECT_EQ(at, report.size()) << "every line ends in CR LF";
    return lines;
}

// Rows give samples, then minimum, maximum, mean and sigma.
TEST(NoiseStatisticsTest, KnownSamplesGiveKnownStatistics) {
    struct Case {
        std::vector<double> samples;
        NoiseStatistics expected;
    };
    const std::vector<Case> cases = {
        {{2, 4, 4, 4, 5, 5, 7, 9}, {2, 9, 5, 2}}, // population deviation 2 (the sample one is 2.14)
        {std::vector<double>(5000, 1234), {1234, 1234, 1234, 0}},
        {{0, 131071, 131070, 1},
         {0, 131071, 65535.5, 65535.0000019}}, // at the wrap: the spread is the full count
        // 26-bit counts above 2^24 differ by one count; a single-precision copy could not tell them apart.
        {{33554433, 33554434}, {33554433, 33554434, 33554433.5, 0.5}},
    };
    for (const Case& c : cases) {
        const NoiseStatistics s = ComputeNoiseStatistics(c.samples);
        EXPECT_EQ(s.minimum, c.expected.minimum);
        EXPECT_EQ(s.maximum, c.expected.maximum);
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean);
        // 1e-6 covers the rounding of the printed sigma in the wrap row.
        EXPECT_NEAR(s.sigma, c.expected.sigma, 1e-6);
    }
}

// The report's decimal comma is its own, not the desktop's: the same text under every locale.
class NoiseReportTest : public UnderEachLocale {};
RUN_UNDER_EACH_LOCALE(NoiseReportTest);

TEST_P(NoiseReportTest, SevenLinesWithDecimalCommaAndElevenWithTheSignalLevel) {
    NoiseReportInput in;
    in.positionFilter = "8";
    in.velocityFilter = "16";
    in.samples = 5000;
    in.position = {1000, 1000, 1000, 0};
    // Without a signal level or velocity the report has seven lines, each value with one decimal
    // and a comma.
    EXPECT_EQ(NoiseReport(in), "filtri:\t8 , 16\r\n"
                               "vzorcev:\t5000\r\n"
                               "minn:\t1000,0\r\n"
                               "maxx:\t1000,0\r\n"
                               "raztros:\t0,0\r\n"
                               "povprecje:\t1000,0\r\n"
                               "6 sigma:\t0,0\r\n");

    // The filters stay as set above; only these inputs change.
    in.samples = 500;
    in.position = {65530, 65541, 65535.25, 2.123456};
    in.meanSignalLevel = 123456.6;
    in.velocity = NoiseStatistics{-0.3, 0.4, 0.05, 0.125};
    const std::vector<std::string> lines = reportLines(NoiseReport(in));
    ASSERT_EQ(lines.size(), 11u);
    // The spread is maximum minus minimum: 65541 - 65530 = 11.
    EXPECT_EQ(lines[4], "raztros:\t11,0");
    EXPECT_EQ(lines[5], "povprecje:\t65535,3");
    // 6 × 2.123456 = 12.74, shown as 12,7.
    EXPECT_EQ(lines[6], "6 sigma:\t12,7");
    // The signal level is shown as a whole number: 123456.6 becomes 123457.
    EXPECT_EQ(lines[7], "Sig Lvl:\t123457");
    // Velocity spread 0.4 - (-0.3) = 0.7; its 6 sigma is 6 × 0.125 = 0.75, shown as 0,8.
    EXPECT_EQ(lines[8], "Vel raztros:\t0,7");
    EXPECT_EQ(lines[9], "Vel povprecje:\t0,1");
    EXPECT_EQ(lines[10], "Vel 6 sigma:\t0,8");
}

TEST(NoiseProgressTest, ProgressCaptionRoundsHalvesToEven) {
    EXPECT_EQ(NoiseProgressText(2, 5000), "0 %");      // after the first of 5000 samples
    EXPECT_EQ(NoiseProgressText(5001, 5000), "100 %"); // after the last
    // The caption is the first argument over the second as a percentage: 5 / 200 is 2.5 %, which
    // goes to the even 2.
    EXPECT_EQ(NoiseProgressText(5, 200), "2 %");       // 2.5
    EXPECT_EQ(NoiseProgressText(7, 200), "4 %");       // 3.5
}

// The window's part played by the session's own frames, with a count of the polls.
class CountingHost final : public NoiseHost {
public:
    CountingHost(Session& s, std::size_t disconnectAfter) : s_(s), disconnectAfter_(disconnectAfter) {}
    void pollCycle() override {
        ReadPosition(s_);
        ++polls;
    }
    bool encoderConnected() const override { return polls < disconnectAfter_; }
    bool closing() const override { return false; }
    void showProgress(const std::string& caption) override { captions.push_back(caption); }
    std::pair<std::string, std::string> readFilters() override { return {"8", "16"}; }
    std::size_t polls = 0;
    std::vector<std::string> captions;

private:
    Session& s_;
    std::size_t disconnectAfter_;
};

TEST(PositionNoiseTest, AStandingShaftGivesASpreadCloseToTheSimulatorsNoise) {
    EncoderOnSimulator enc("vorkan-4");
    ASSERT_TRUE(enc.ready);
    enc.device.setNoise(20); // uniform, ±20 counts: deviation 41 / √12 ≈ 11.8
    CountingHost host(enc.s, SIZE_MAX);
    const NoiseResult r = MeasurePositionNoise(enc.s, host, false);
    // With false as the third argument the measurement takes 5000 samples and polls once for each.
    EXPECT_EQ(r.samples, 5000u);
    EXPECT_EQ(host.polls, 5000u);
    // A spread of exactly 40 means both ends of the ±20 noise turned up within 5000 samples.
    EXPECT_EQ(r.position.maximum - r.position.minimum, 40.0);
    EXPECT_NEAR(r.position.sigma, 11.8, 0.5);
    EXPECT_EQ(host.captions.front(), "0 %");
    EXPECT_EQ(host.captions.back(), "100 %");
    const std::vector<std::string> lines = reportLines(r.report);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "filtri:\t8 , 16");
    EXPECT_EQ(lines[4], "raztros:\t40,0");
}

TEST(PositionNoiseTest, WithTheSignalLevelFiveHundredSamplesAndVelocityInTenthsForACirvex) {
    struct Case {
        const char* encoder;
        double rpm;
        // A Cirvex holds velocity in tenths, so its display value is the register over 10; the
        // Vorkans use the register as is.
        double divisor; // the velocity register in display units
    };
    for (const Case& c : {Case{"cirvex-12", 300, 10}, Case{"vorkan-4", 300, 1}, Case{"vorkan-2", 300, 1}}) {
        EncoderOnSimulator enc(c.encoder);
        ASSERT_TRUE(enc.ready) << c.encoder;
        enc.device.setRpm(c.rpm);
        CountingHost host(enc.s, SIZE_MAX);
        const NoiseResult r = MeasurePositionNoise(enc.s, host, true);
        EXPECT_EQ(r.samples, 500u) << c.encoder;
        // The long form must fill in both the velocity statistics and the mean signal level.
        ASSERT_TRUE(r.velocity && r.meanSignalLevel);
        EXPECT_GT(*r.meanSignalLevel, 0) << c.encoder;
        EXPECT_EQ(enc.s.Velocity, enc.s.VelocityRaw / c.divisor) << c.encoder;
        EXPECT_NE(r.velocity->mean, 0.0) << c.encoder << ": a turning shaft has a velocity";
        const std::vector<std::string> lines = reportLines(r.report);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_THAT(lines[7], ::testing::StartsWith("Sig Lvl:\t"));
        EXPECT_THAT(lines[8], ::testing::StartsWith("Vel raztros:\t"));
    }
}

TEST(PositionNoiseTest, AnEncoderLostHalfwayLeavesZerosInTheSlotsNotReached) {
    EncoderOnSimulator enc("vorkan-4");
    ASSERT_TRUE(enc.ready);
    // The host reports the encoder lost after 2500 polls, half of the 5000 samples.
    CountingHost host(enc.s, 2500);
    const NoiseResult r = MeasurePositionNoise(enc.s, host, false);
    EXPECT_EQ(r.samplesTaken, 2500u);
    EXPECT_EQ(r.samples, 5000u);
    // The 2500 unfilled slots stay at zero, so the minimum is 0 and the mean falls to about half
    // of a nearly constant position.
    EXPECT_EQ(r.position.minimum, 0.0);
    EXPECT_NEAR(r.position.mean, r.position.maximum / 2, 1.0);
    // The report still gives the planned count, not the number of samples taken.
    EXPECT_THAT(r.report, HasSubstr("vzorcev:\t5000\r\n"));
}

TEST(PositionNoiseTest, WithoutAWindowAFailedReadEndsTheSampling) {
    EncoderOnSimulator enc("vorkan-4");
    ASSERT_TRUE(enc.ready);
    SleepingEventPump pump(enc.clock);
    PollTickState state;
    state.EncoderConnected = true;
    InstallationChart chart;
    TickContext context{enc.s, state, chart, {}};
    // Only connectEncoder is overridden; this test checks the sample count, not what is shown.
    struct Sink final : TickSink {
        bool connectEncoder(TickNeeds&) override { return true; }
    } sink;
    TickNoiseHost host(context, {}, sink, pump, [] { return std::pair<std::string, std::string>{"8", "16"}; });
    // The fault makes the first sample's read fail, which ends the sampling with that one sample
    // counted.
    enc.fault("timeout@4");
    const NoiseResult r = MeasurePositionNoise(enc.s, host, false);
    EXPECT_EQ(r.samplesTaken, 1u);
}

} // namespace
