/*
 * Checks RecordingFile, which writes semicolon rows to a CSV file. create() truncates or makes the
 * file and takes a start time in milliseconds. writeRow() only buffers a row, flushIfDue() writes
 * the buffer to disk once a second has passed, and close() writes whatever is left. Each row
 * reaches the disk ending in CR LF. A failure to create or write records the system's reason,
 * closes the file and makes later rows and close() fail.
 */
#include "diag/RecordingFile.h"
#include "tests/diagnostics/RecordingSimFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(RecordingFileTest, RowsReachTheDiskOnceASecondAndAtClose) {
    const TempFolder folder("recording-file");
    const std::string path = folder.file("rows.csv");
    RecordingFile file;
    // Created at 5000 ms, so 5999 is 999 ms on and the rows stay pending, while 6000 is exactly a
    // second and writes them.
    ASSERT_TRUE(file.create(path, 5000)) << file.error();
    ASSERT_TRUE(file.writeRow("Time(ms);RX;"));
    ASSERT_TRUE(file.writeRow("  1;AB;  "));
    // A flush that is not due yet still reports success.
    EXPECT_TRUE(file.flushIfDue(5999));
    EXPECT_EQ(fileBytes(path), "") << "rows wait in memory until a second has passed";
    EXPECT_EQ(file.rowsPending(), 2u);

    EXPECT_TRUE(file.flushIfDue(6000));
    EXPECT_EQ(fileBytes(path), "Time(ms);RX;\r\n  1;AB;  \r\n");
    EXPECT_EQ(file.rowsWritten(), 2u);

    ASSERT_TRUE(file.writeRow("2;CD;"));
    EXPECT_TRUE(file.close());
    EXPECT_THAT(crlfLines(path), ElementsAre("Time(ms);RX;", "  1;AB;  ", "2;CD;"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.writeRow("3;EF;")) << "a closed file takes no rows";
}

TEST(RecordingFileTest, ReplacesAnExistingFile) {
    const TempFolder folder("recording-file");
    const std::string path = folder.file("old.csv");
    // The older content is longer than the new row, yet only "new;\r\n" remains, so the file is
    // truncated, not written over in place.
    std::ofstream(path) << "an older recording with more bytes than the new one\r\n";
    RecordingFile file;
    ASSERT_TRUE(file.create(path, 0));
    file.writeRow("new;");
    file.close();
    EXPECT_EQ(fileBytes(path), "new;\r\n");
}

TEST(RecordingFileTest, AFileThatCannotBeCreatedSaysWhy) {
    const TempFolder folder("recording-file");
    std::ofstream(folder.file("plain")) << "x";
    struct Case {
        std::string path;
        const char* reason;
    };
    // The three cases are a path under a plain file, a path under a missing folder, and /proc. For
    // /proc the reason is empty, so HasSubstr always matches and only the message prefix is
    // checked.
    for (const Case& c : std::vector<Case>{{folder.file("plain") + "/rows.csv", "Not a directory"},
                                           {folder.file("missing/rows.csv"), "No such file or directory"},
                                           {"/proc/rows.csv", ""}}) {
        RecordingFile file;
        EXPECT_FALSE(file.create(c.path, 0)) << c.path;
        EXPECT_THAT(file.error(), StartsWith("Cannot create the recording file " + c.path + " ("));
        EXPECT_THAT(file.error(), HasSubstr(c.reason));
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.writeRow("x;"));
    }
}

TEST(RecordingFileTest, AFullDiskStopsTheFileWithAClearError) {
    RecordingFile file;
    // /dev/full opens but fails every write with "No space left on device". The row is accepted
    // because it is only buffered, and the failure shows at the first flush that is due (0 ms to
    // 1000 ms).
    ASSERT_TRUE(file.create("/dev/full", 0)) << file.error();
    EXPECT_TRUE(file.writeRow("Time(ms);RX;"));
    EXPECT_FALSE(file.flushIfDue(1000));
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error(), "Cannot write the recording file /dev/full (No space left on device)");
    EXPECT_EQ(file.rowsWritten(), 0u);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.writeRow("1;"));
    // Close still returns false after the earlier write failure.
    EXPECT_FALSE(file.close()) << "closing reports the earlier failure";
}

// The disk fills in the middle of a row: the file keeps only whole rows, and says how many.
TEST(RecordingFileTest, ARowTornByAFullDiskIsCutOffAndTheFileStaysReadable) {
    const TempFolder folder("recording-file");
    const std::string path = folder.file("torn.csv");
    RecordingFile file;
    ASSERT_TRUE(file.create(path, 0));
    // Rows 0-9, such as "row 0;0123456789;", take 17 bytes plus CR LF, 19 each.
    for (int i = 0; i < 10; ++i)
        file.writeRow("row " + std::to_string(i) + ";0123456789;");
    ASSERT_TRUE(file.flush());
    const auto before = std::filesystem::file_size(path);

    // A file size limit makes the next write stop part-way, as a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The signal is ignored so that going over the size limit makes the write fail rather than end
    // the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Rows 10-19 take 20 bytes each, so 50 bytes hold two whole rows and 10 bytes of the third.
    // The torn third row must not stay in the file.
    limit.rlim_cur = before + 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (int i = 10; i < 20; ++i)
        file.writeRow("row " + std::to_string(i) + ";0123456789;");
    const bool flushed = file.flush();
    // The limit and the signal handler are put back before any assertion, so that later writes in
    // the run are not capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(flushed);
    EXPECT_THAT(file.error(), StartsWith("Cannot write the recording file " + path + " ("));
    const std::vector<std::string> lines = crlfLines(path);
    // The written-row count matches the whole lines on disk, 10 from before plus 2.
    EXPECT_EQ(lines.size(), file.rowsWritten());
    ASSERT_EQ(lines.size(), 12u) << "two more whole rows fit in 50 bytes, the third is torn";
    EXPECT_EQ(lines.back(), "row 11;0123456789;");
}

} // namespace
