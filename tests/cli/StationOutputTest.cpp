/*
 * Checks station output: the CSV quoting of CsvField, the full file that WriteResultsCsv writes
 * for a sample run, error reporting when the target device is full, and the layout of
 * StepTableText.
 */
#include "cli/StationOutput.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SampleRuns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A field is quoted when it holds a comma, a quote, CR, LF or a leading space, and inner quotes
// are doubled. Empty and non-ASCII fields stay bare.
TEST(StationOutput, CsvFieldsAreQuotedWhenTheyNeedIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"1.5", "1.5"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded", "\" padded\""},
        {"µm", "µm"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

TEST(StationOutput, CsvHasARowPerMeasurementAndOnePerStepWithoutAny) {
    // The process id keeps the file name apart from other test processes running at the same time.
    const fs::path path = fs::temp_directory_path() / ("quorel-results-" + std::to_string(getpid()) + ".csv");
    std::size_t rows = 0;
    std::string error;
    // rows counts data rows only, without the header. The result is 3: one row for each of the two
    // measurements, plus one for the step that has none.
    ASSERT_TRUE(WriteResultsCsv({QuotingRun()}, path.string(), rows, error)) << error;
    const std::string text = FileBytes(path);
    fs::remove(path);
    EXPECT_EQ(rows, 3u);
    // The run columns repeat on every row. The station name holds a comma, so it is quoted, and
    // the plan hash is 64 characters long.
    const std::string run = "0b0c6a8e-5d1f-4c1e-9a43-6c2f1d2e3f40,2026-12-13T08:00:00.250Z,2026-12-13T08:00:05.000Z,"
                            "\"line 2, bay 4\",Ana,BBM 4 end of line,3," + std::string(64, 'a') +
                            ",Cirvex BBM 4,BBM4-0815,S123,,2.1,fail,,";
    // Rows end in CRLF. The CSV writes 0.30000000000000004 at full precision, and the step with no
    // measurement leaves its last nine columns empty.
    const std::string expected =
        "run_id,started,ended,station,operator,plan,plan_version,plan_hash,type,part_number,serial_number,"
        "extended_serial,firmware,run_verdict,certificate,step_number,step,kind,step_verdict,message,duration_ms,"
        "measurement,value,text,low,high,expected,unit,verdict\r\n" +
        run + "1,identify,identify,pass,,12.5,part number,,BBM4-0815,,,BBM4-*,,pass\r\n" +
        run + "2,noise,noise,fail,\"spread 5.2 deg is outside <= 4 deg; see \"\"limits\"\"\",850,spread,"
              "0.30000000000000004,,,4,,deg,fail\r\n" +
        run + "3,zero,zero,error,Not run: an earlier check failed.,0,,,,,,,,\r\n";
    EXPECT_EQ(text, expected);
}

TEST(StationOutput, AFullDiskIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Many runs make the output large enough that writes reach the device and fail there.
    std::vector<RunRecord> runs(2000, QuotingRun());
    std::size_t rows = 0;
    std::string error;
    EXPECT_FALSE(WriteResultsCsv(runs, "/dev/full", rows, error));
    // The error text carries the system's own message for the failed write.
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

// The table rounds 12.5 ms to 13 ms and shows the value as 0.3. A step's message comes before its
// measurement lines, and quotes are not doubled here.
TEST(StationOutput, TheStepTableShowsValuesWithLimitsUnitsAndMessages) {
    const std::string table = StepTableText(QuotingRun());
    EXPECT_EQ(table,
              "  1 identify                 pass   13 ms\n"
              "      part number: BBM4-0815  (expected BBM4-*)  pass\n"
              "  2 noise                    fail   850 ms\n"
              "      spread 5.2 deg is outside <= 4 deg; see \"limits\"\n"
              "      spread: 0.3 deg  (limits <= 4 deg)  fail\n"
              "  3 zero                     error  0 ms\n"
              "      Not run: an earlier check failed.\n");
}

} // namespace
