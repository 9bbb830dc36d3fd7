/*
 * Checks the run record helpers: run ids, UTC time texts that round-trip or are refused, and
 * verdict names with their ranking from Pass through Fail to Error.
 */
#include "station/RunRecord.h"

#include <gtest/gtest.h>

#include <set>

TEST(RunRecord, RunIdsAreVersionFourUuidsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = NewRunId();
        ASSERT_EQ(id.size(), 36u) << id;
        // Position 14 holds the UUID version digit, and position 19 holds the variant, one of 8,
        // 9, a or b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (std::size_t k : {8u, 13u, 18u, 23u})
            EXPECT_EQ(id[k], '-') << id;
        // Two hundred draws must not repeat.
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(RunRecord, UtcTimesRoundTripAndBadTextsAreRefused) {
    const auto time = ParseUtcTime("2026-12-13T07:04:05.123Z");
    ASSERT_TRUE(time);
    EXPECT_EQ(UtcTimeText(*time), "2026-12-13T07:04:05.123Z");
    // A date alone reads as midnight UTC, and 29 February of a leap year is accepted.
    EXPECT_EQ(UtcTimeText(*ParseUtcTime("2024-02-29")), "2024-02-29T00:00:00.000Z");
    EXPECT_EQ(UtcTimeText(*ParseUtcTime("1999-12-31T23:59:59Z")), "1999-12-31T23:59:59.000Z");
    // Refused: month 13, 29 February 2023, hour 24, a missing Z, a space in place of T, two
    // fraction digits, a two-digit year, trailing junk, and the years 2999 and 1600.
    for (const char* bad : {"", "2026-13-01", "2023-02-29", "2026-12-13T24:00:00Z", "2026-12-13T12:00:00",
                            "2026-12-13 12:00:00Z", "2026-12-13T12:00:00.12Z", "26-12-13", "2026-12-13Tx", "2999-01-01",
                            "1600-01-01"})
        EXPECT_FALSE(ParseUtcTime(bad)) << bad;
}

TEST(RunRecord, VerdictNamesAndTheWorseOfTwo) {
    for (Verdict v : {Verdict::Pass, Verdict::Fail, Verdict::Error})
        EXPECT_EQ(VerdictFromName(VerdictName(v)), v);
    // Names are case-sensitive.
    EXPECT_FALSE(VerdictFromName("PASS"));
    EXPECT_EQ(WorseVerdict(Verdict::Pass, Verdict::Fail), Verdict::Fail);
    EXPECT_EQ(WorseVerdict(Verdict::Error, Verdict::Fail), Verdict::Error);
    EXPECT_EQ(WorseVerdict(Verdict::Pass, Verdict::Pass), Verdict::Pass);
}
