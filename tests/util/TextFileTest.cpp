/*
 * Tests TextLineReader, TextFileWriter and ReplaceExtension on real files in a temporary folder
 * made fresh for each test. The fixture writes the input bytes to in.csv, and its lines helper
 * calls readLine until it returns false. The tests then compare the lines, the cut flag and the
 * error text.
 */
#include "util/TextFile.h"
#include "util/FileNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TextFileTest : ::testing::Test {
    std::filesystem::path folder;

    void SetUp() override {
        // The folder name joins the run's random seed and the test's name, so tests and concurrent
        // runs each get their own folder, and TearDown removes it with everything in it.
        folder = std::filesystem::temp_directory_path() /
                 ("quorel-textfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string file(const std::string& bytes) {
        const auto path = folder / "in.csv";
        // Binary mode writes CR bytes as given, and the temporary stream is closed at the end of
        // the statement, so the bytes are on disk before the reader opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static std::vector<std::string> lines(TextLineReader& reader) {
        std::vector<std::string> found;
        std::string line;
        while (reader.readLine(line))
            found.push_back(line);
        return found;
    }
};

TEST_F(TextFileTest, LinesEndAtCrLfLfOrLoneCr) {
    // LF followed by CR ends two lines, so "a\n\rb" gives an empty line in between, while CR LF
    // ends only one. A last line with no end still counts, and NUL bytes stay in the line.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) {
        TextLineReader reader;
        ASSERT_TRUE(reader.open(file(c.bytes))) << reader.error();
        EXPECT_EQ(lines(reader), c.lines) << c.bytes;
        // The error stays empty after a clean end of file, so a false from readLine here means the
        // end and not a failure.
        EXPECT_EQ(reader.error(), "");
    }
}

TEST_F(TextFileTest, LongLinesAreCutAndTheRestOfTheLineDropped) {
    // Longer than the reader's own buffer too, so a line end falls across buffer refills.
    const std::string longLine(200'000, 'x');
    // The argument caps a line at 10 characters. The 200 000-character line comes back as ten x
    // with lineCut set, and the rest of it is skipped up to its CR LF.
    TextLineReader reader(10);
    ASSERT_TRUE(reader.open(file(longLine + "\r\nshort\r\n" + std::string(10, 'y') + "\r")));
    std::string line;
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, std::string(10, 'x'));
    EXPECT_TRUE(reader.lineCut());
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "short");
    EXPECT_FALSE(reader.lineCut());
    // A line exactly as long as the cap, ended by a lone CR at the end of the file, is not
    // reported as cut.
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, std::string(10, 'y'));
    EXPECT_FALSE(reader.lineCut());
    EXPECT_FALSE(reader.readLine(line));
}

TEST_F(TextFileTest, CrLfAcrossBufferRefill) {
    // The reader fills 64 KiB at a time: put the CR last in the first fill.
    const std::string first(64 * 1024 - 1, 'a');
    TextLineReader reader;
    ASSERT_TRUE(reader.open(file(first + "\r\nb")));
    std::string line;
    // The CR is byte 65 535, the last of the first fill, and its LF comes first in the next fill.
    // The pair must still count as one line end, or an empty line would appear before "b".
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line.size(), first.size());
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(reader.readLine(line));
}

TEST_F(TextFileTest, UnreadableFilesSayWhy) {
    TextLineReader reader;
    // Opening a folder fails with "is a folder" in the error, and a missing file's error names the
    // file.
    EXPECT_FALSE(reader.open(folder.string()));
    EXPECT_NE(reader.error().find("is a folder"), std::string::npos) << reader.error();
    EXPECT_FALSE(reader.open((folder / "missing.csv").string()));
    EXPECT_NE(reader.error().find("missing.csv"), std::string::npos) << reader.error();
}

TEST_F(TextFileTest, WriterEndsLinesWithCrLf) {
    const auto path = (folder / "out.csv").string();
    TextFileWriter writer;
    ASSERT_TRUE(writer.create(path));
    writer.writeLine("Bank;Address;Value");
    writer.writeLine("");
    writer.writeLine("32;0;255");
    ASSERT_TRUE(writer.close()) << writer.error();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "Bank;Address;Value\r\n\r\n32;0;255\r\n");
}

TEST_F(TextFileTest, WriterReportsFailures) {
    TextFileWriter folderWriter;
    EXPECT_FALSE(folderWriter.create(folder.string()));
    EXPECT_NE(folderWriter.error().find("is a folder"), std::string::npos);
    TextFileWriter missing;
    EXPECT_FALSE(missing.create((folder / "no" / "such" / "x.csv").string()));
    EXPECT_FALSE(missing.error().empty());
    // Opening /dev/full succeeds but writing to it fails. The test expects close to return false
    // and the error to name the path.
    if (std::filesystem::exists("/dev/full")) {
        // A full disk: the writes fail, and close says so.
        TextFileWriter full;
        ASSERT_TRUE(full.create("/dev/full"));
        for (int i = 0; i < 10000; ++i)
            full.writeLine("32;0;255");
        EXPECT_FALSE(full.close());
        EXPECT_NE(full.error().find("/dev/full"), std::string::npos) << full.error();
    }
}

TEST(FileNames, ExtensionReplacedOrAdded) {
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {"map", "map.csv"},
        {"map.txt", "map.csv"},
        {"map.csv", "map.csv"},
        {"/tmp/dir.v2/map", "/tmp/dir.v2/map.csv"},
        {"/tmp/dir.v2/map.tar.gz", "/tmp/dir.v2/map.tar.csv"},
        {"", ".csv"},
    };
    // Only the part after the last dot of the file name is replaced, so a dot in a folder name
    // does not count. A name with no dot gets the extension appended, and an empty name gives
    // ".csv".
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceExtension(c.name, ".csv"), c.result) << c.name;
}

} // namespace
