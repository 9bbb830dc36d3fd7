/*
 * Tests the one-page certificate PDF writer and the naming of its files. CertificateText writes
 * one certificate per case from sample runs and reads the page back as text. It looks for required
 * texts, for rows whose cells share one line, for texts that must be absent and for the number of
 * cut texts. CertificateFile checks how writing fails or succeeds on unusual targets (missing or
 * non-directory parents, read-only folders, a file size limit, symlinks and devices) and that
 * nothing partial is left behind. Each fixture test works in a fresh temporary folder named after
 * the test, which TearDown makes writable again and removes.
 */
#include "certificate/Certificate.h"
#include "tests/certificate/PdfReader.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Locales.h"
#include "tests/support/SampleRuns.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the system temp directory, named after the test.
struct TempFolder : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removing it first clears whatever an earlier aborted run of the same test left there.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Owner permissions are added back on the folder before it is removed, so a test that
        // narrowed them does not leave it behind.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // Returns names only, sorted, so two listings compare equal whatever order the directory
    // yields them in.
    std::vector<std::string> filesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The unfinished documents (".part") in a folder others may use too.
std::vector<std::string> partFilesIn(const fs::path& folder) {
    // Returns only the .part names, sorted. Tests compare the lists taken before and after a write
    // to a shared folder such as /dev, where only a change in .part files concerns them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".part") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The line of the page's text that holds needle, or "" when none does.
std::string lineWith(const std::string& text, const std::string& needle) {
    // Returns only the first matching line, so a needle that also occurs on an earlier line finds
    // that line instead.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(needle) != std::string::npos) return line;
    return {};
}

std::string withoutSpaces(std::string text) {
    // Only the ASCII space is removed; tabs and other spacing characters stay.
    std::erase(text, ' ');
    return text;
}

} // namespace

// What a reader must find on the page, and the rows that must read as one line: a value with its
// measurement, limits and unit.
struct CertificateCase {
    // texts must each occur somewhere on the page. For each row, the first cell finds its line and
    // every cell must occur on that line. absent texts must not occur at all.
    const char* name;
    std::function<RunRecord()> run;
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> absent;
    int cutTexts = -1; // texts ended with "…" besides the plan hash, when counted
};

// Texts every case's page must show, checked in addition to each case's own texts.
const std::vector<std::string> IdentityTexts = {"Dravik",
                                                "Quorel",
                                                "Test certificate",
                                                "Vorkan-4",
                                                "08-1234-01",
                                                "A123456",
                                                "X-00042-77",
                                                "1.04",
                                                "EOL Vorkan-4",
                                                "1.3",
                                                "9b74c9897bac770f",
                                                "2026-12-13T09:15:02.250Z",
                                                "2026-12-13T09:15:41.875Z",
                                                "3f2a9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b",
                                                "Page 1 of 1"};

// Each case's run is built only when called, from a sample run changed in place, so cases never
// share a record.
std::vector<CertificateCase> CertificateCases() {
    return {
        {"passing run with charts",
         PassingRun,
         {"PASS", "Linija 2 – Kranj", "Jože Šuštar", "Installation: air gap over a turn", "Position noise",
          "position [°]", "deviation [counts]"},
         {{"identify", "PASS", "part number", "08-1234-01", "08-1234-*"},
          {"firmware", "1.04", ">= 1.02"},
          {"datasheet", "PASS", "checksum 1", "correct"},
          {"status", "PASS"},
          {"signal", "PASS", "signal level ch1", "4.93", "3.5 to 6.5", "V"},
          {"air gap ch1", "118.5", "90 to 150", "µm"},
          {"noise 500", "PASS", "spread", "3", "≤ 8", "counts"},
          {"6 sigma", "0.0125", "≤ 0.05", "°"},
          {"config-verify", "PASS", "edAC_PosFiltVal", "3"},
          {"temperature", "-5.5", "≥ -20", "°C"}},
         {"FAIL", "ERROR", "left out"},
         0},
        {"failing run with long messages",
         FailingRun,
         {"ERROR", "The air gap of channel 1 is 162.25 µm",
          "No reply from the encoder after 500 ms (CRC error on frame 212).",
          "Not written: a check before it failed.", "Installation: air gap over a turn"},
         {{"signal", "FAIL", "signal level ch1", "4.93"},
          {"air gap ch1", "162.25", "90 to 150", "µm"},
          {"noise 500", "ERROR"},
          {"config-write", "ERROR"}},
         {"WORDS-PAST-THE-THIRD-LINE", "Position noise", "left out"},
         1},
        {"identity texts and a zero status read whole",
         [] {
             // The identity values are replaced with long texts, and cutTexts 0 requires each of
             // them to appear uncut.
             RunRecord run = PassingRun();
             run.steps[0].values = {TextValue("part number", "QL049AC10BA17S00", "QL*"),
                                    TextValue("firmware", "4.2.8.10234.5EC0A1F3", ">= 2.0"),
                                    TextValue("zero status",
                                              "Current zero pos: 0 Encoder pos: 1795 New zero pos: 1793 "
                                              "Multiturn preset: 0",
                                              "")};
             return run;
         },
         {"QL049AC10BA17S00", "4.2.8.10234.5EC0A1F3", "Current zero", "Multiturn", "preset: 0"},
         {{"identify", "PASS", "part number", "QL049AC10BA17S00", "QL*"}},
         {},
         0},
        {"without charts",
         [] {
             RunRecord run = PassingRun();
             // Dropping every chart must also remove the chart titles and axis labels from the
             // page.
             for (StepResult& step : run.steps)
                 step.chart.reset();
             return run;
         },
         {"PASS"},
         {{"signal level ch1", "4.93", "3.5 to 6.5"}},
         {"Position noise", "position [°]"}},
        {"names outside ASCII and text that is no UTF-8",
         [] {
             RunRecord run = PassingRun();
             run.station = "Meritve čšž ČŠŽ";
             run.operatorName = "Łukasz Müller";
             // Two invalid bytes, a tab and a newline: each invalid byte must come out as one
             // U+FFFD replacement character, the tab as a space and the newline as a line break.
             run.steps[2].message = std::string("bad bytes \xFF\xC3 and a\ttab\nand a line end");
             return run;
         },
         {"Meritve čšž ČŠŽ", "Łukasz Müller", "bad bytes \xEF\xBF\xBD\xEF\xBF\xBD and a tab",
          "and a line end"},
         {{"signal level ch1", "4.93", "3.5 to 6.5"}},
         {}},
        {"many steps keep the failing one and count the rest",
         [] { return ManyStepsRun(80, 77); },
         {"FAIL", "Read back 1001 after writing 77", "did not): the results database holds the whole run"},
         {{"usermem 1", "PASS", "address 1", "0x1"},
          {"usermem 77", "FAIL", "address 77"},
          {"read back 77", "1001", "0 to 1000"}},
         {"usermem 80"}},
        {"one failing step of 150 values and charts beyond four",
         [] {
             // 150 values, those above 100 failing and the first one NaN. The page must show the
             // failing step, print NaN and count the rows and charts left out.
             RunRecord run = PassingRun();
             std::vector<Measurement> values;
             for (int i = 1; i <= 150; ++i)
                 values.push_back(Value("field " + std::to_string(i), i, 0, 100, "",
                                        i > 100 ? Verdict::Fail : Verdict::Pass));
             values[0].value = std::nan("");
             run.steps.push_back(Step("config-verify 2", "config-verify", Verdict::Fail, values));
             StepChart empty;
             empty.title = "Empty chart";
             // A chart whose only point has a NaN coordinate must be shown as having no data.
             empty.points = {{std::nan(""), 1.0}};
             run.steps[0].chart = empty;
             run.steps[1].chart = NoiseHistogram();
             run.steps[2].chart = NoiseHistogram();
             run.verdict = Verdict::Fail;
             return run;
         },
         {"FAIL", "Empty chart", "no data", "3 charts left out", "rows of this step left out",
          "1 did not): the results database holds the whole run"},
         {{"config-verify 2", "FAIL", "field 1", "NaN", "0 to 100"}, {"field 101", "101", "0 to 100"}},
         {"Installation: air gap over a turn"}},
        {"charts of extreme and flat values",
         [] {
             RunRecord run = PassingRun();
             // Coordinates at the limits of double, an infinite value and a NaN limit line must
             // not break the page.
             run.steps[3].chart->points = {{-1e308, 0.0}, {1e308, 1e308}, {0.0, -1e308}, {1.0, INFINITY}};
             run.steps[3].chart->limitLines = {1e308, -1e308, NAN};
             // Two equal points with a limit at their value give a chart with no spread on either
             // axis.
             run.steps[4].chart->points = {{5.0, 3.0}, {5.0, 3.0}};
             run.steps[4].chart->limitLines = {5.0};
             return run;
         },
         {"PASS", "Installation: air gap over a turn", "Position noise"},
         {},
         {}},
        {"a megabyte of message, station and value",
         [] {
             RunRecord run = PassingRun();
             std::string words;
             // 100000 numbered words; the last one must be absent from the page, so the message
             // has to be cut.
             for (int i = 0; i < 100000; ++i)
                 words += "word" + std::to_string(i) + " ";
             run.steps[2].message = "Start of a long message " + words;
             run.station = "Station " + std::string(1 << 20, 'x');
             run.steps[3].values[0].text = std::string(1 << 20, 'y');
             // With the numeric value cleared, the row must show the value text, here 1 MiB of
             // 'y'.
             run.steps[3].values[0].value.reset();
             return run;
         },
         {"Start of a long message word0", "Station xxx"},
         {{"signal level ch1", "yyyy", "3.5 to 6.5"}},
         {"word99999"}},
        {"a run without steps",
         [] {
             RunRecord run = PassingRun();
             // An empty step list must still yield a page stating that no step was run.
             run.steps.clear();
             run.verdict = Verdict::Error;
             return run;
         },
         {"ERROR", "no step was run"},
         {},
         {}},
    };
}

struct CertificateText : TempFolder {};

TEST_F(CertificateText, ReadsBackWithEveryStepOnOnePage) {
    // Every case writes to the same path, so each write also replaces the previous case's
    // certificate.
    for (const CertificateCase& c : CertificateCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "certificate.pdf").string();
        std::string error;
        ASSERT_TRUE(WriteCertificatePdf(c.run(), path, error)) << error;
        EXPECT_EQ(PdfPageCount(path), 1);
        const std::string text = PdfText(path);
        // When the environment variable is set, each page is also copied into the folder it names,
        // under the case's name.
        if (const char* keep = std::getenv("QUOREL_KEEP_CERTIFICATES")) // a folder to look at them in
            fs::copy_file(path, fs::path(keep) / (std::string(c.name) + ".pdf"),
                          fs::copy_options::overwrite_existing);
        for (const std::string& expected : IdentityTexts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        for (const std::string& expected : c.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        for (const auto& row : c.rows) {
            // pdftotext may drop the narrow space after "≤"
            const std::string line = withoutSpaces(lineWith(text, row.front()));
            for (const std::string& cell : row)
                EXPECT_NE(line.find(withoutSpaces(cell)), std::string::npos)
                    << cell << " in the row of " << row.front() << "\n"
                    << text;
        }
        for (const std::string& unexpected : c.absent)
            EXPECT_EQ(text.find(unexpected), std::string::npos) << unexpected << "\n" << text;
        if (c.cutTexts >= 0) {
            int ellipses = 0;
            // Counts every ellipsis; continuing from at + 1 misses none, since a new match cannot
            // start inside the three bytes of the previous one.
            for (std::size_t at = text.find("…"); at != std::string::npos; at = text.find("…", at + 1))
                ++ellipses;
            // One ellipsis belongs to the cut plan hash, so a case with cutTexts 1 expects two.
            EXPECT_EQ(ellipses, 1 + c.cutTexts) << text;
        }
    }
}

// A run's rows left out are counted: 80 steps of three values and one failing step.
TEST_F(CertificateText, RowsLeftOutAreCounted) {
    const std::string path = (dir / "many.pdf").string();
    std::string error;
    ASSERT_TRUE(WriteCertificatePdf(ManyStepsRun(80, 77), path, error)) << error;
    const std::string text = PdfText(path);
    const std::string line = lineWith(text, "left out");
    ASSERT_FALSE(line.empty()) << text;
    int shownSteps = 0;
    for (int i = 1; i <= 80; ++i)
        if (!lineWith(text, "usermem " + std::to_string(i) + " ").empty()) ++shownSteps;
    const int leftOutSteps = 80 - shownSteps;
    // With k steps shown, the expected text places steps 1 to k − 1 and the failing 77 on the
    // page, so the omitted range starts at k. For k = 20 it reads "180 rows of 60 steps left out
    // (steps 20–76, 78–80; 60 passed, 0 did not)".
    EXPECT_NE(line.find(std::to_string(leftOutSteps * 3) + " rows of " + std::to_string(leftOutSteps) +
                        " steps left out (steps " + std::to_string(shownSteps) + "–76, 78–80; " +
                        std::to_string(leftOutSteps) + " passed, 0 did not)"),
              std::string::npos)
        << line << " with " << shownSteps << " steps shown";
    EXPECT_GT(shownSteps, 10) << "the smallest font holds more than ten steps of three rows";
}

// Numbers are written with a point whatever the desktop's locale.
struct CertificateUnderLocale : UnderEachLocaleOf<TempFolder> {};

// Runs once per locale, and the decimal comma form of the level must not occur anywhere in the
// text.
TEST_P(CertificateUnderLocale, NumbersHaveAPoint) {
    const std::string path = (dir / "locale.pdf").string();
    std::string error;
    ASSERT_TRUE(WriteCertificatePdf(PassingRun(), path, error)) << error;
    const std::string text = PdfText(path);
    const std::string row = lineWith(text, "signal level ch1");
    EXPECT_NE(row.find("4.93"), std::string::npos) << row;
    EXPECT_NE(row.find("3.5 to 6.5"), std::string::npos) << row;
    EXPECT_NE(lineWith(text, "6 sigma").find("0.0125"), std::string::npos) << text;
    EXPECT_EQ(text.find("4,93"), std::string::npos) << text;
}
RUN_UNDER_EACH_LOCALE(CertificateUnderLocale);

// In the serial part, each byte outside the allowed set becomes one underscore. "Š/12 34:ž" has
// two 2-byte letters, a slash, a space and a colon, giving "___12_34___", and "../.." becomes five
// underscores. An empty serial gives no-serial, and a longer one is cut after 40 characters. The
// rest of the name comes from PassingRun's time and the first eight characters of its run id.
TEST(CertificateFileName, IsSafeAndUniquePerRun) {
    struct Case {
        const char* serial;
        const char* expected;
    };
    const Case cases[] = {
        {"A123456", "QUOREL_A123456_20261213-091502_3f2a9c1e.pdf"},
        {"Š/12 34:ž", "QUOREL___12_34___20261213-091502_3f2a9c1e.pdf"},
        {"../..", "QUOREL_______20261213-091502_3f2a9c1e.pdf"},
        {"", "QUOREL_no-serial_20261213-091502_3f2a9c1e.pdf"},
        {"0123456789012345678901234567890123456789EXTRA",
         "QUOREL_0123456789012345678901234567890123456789_20261213-091502_3f2a9c1e.pdf"},
    };
    for (const Case& c : cases) {
        RunRecord run = PassingRun();
        run.encoder.serialNumber = c.serial;
        EXPECT_EQ(CertificateFileName(run), c.expected) << c.serial;
    }
    RunRecord second = PassingRun();
    // Only the run id differs from PassingRun's, already in its first eight characters, so the two
    // names must differ.
    second.runId = "77aa9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b";
    EXPECT_NE(CertificateFileName(second), CertificateFileName(PassingRun()))
        << "two runs of one encoder in one second must not replace each other's certificate";
}

struct CertificateFile : TempFolder {};

// A folder that cannot take the file: the call says so and leaves nothing behind.
TEST_F(CertificateFile, FailuresAreReportedAndLeaveNothing) {
    // A plain file and an empty folder, for the cases that need an existing path of the wrong
    // kind.
    std::ofstream(dir / "plain-file") << "x";
    fs::create_directories(dir / "folder");
    struct Case {
        std::string path;
        std::string reason;
        fs::path folder; // must hold nothing afterwards but what it held before, where it is ours
    };
    // An empty folder, as for /dev/full, skips the listing check.
    const std::vector<Case> cases = {
        {(dir / "missing" / "c.pdf").string(), "No such file or directory", dir / "missing"},
        {(dir / "plain-file" / "c.pdf").string(), "Not a directory", dir},
        {(dir / "folder").string(), "it is a folder", dir / "folder"},
        {"", "no file name", dir},
        {"/dev/full", "No space left on device", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<std::string> before =
            fs::exists(c.folder) ? filesIn(c.folder) : std::vector<std::string>{};
        // Taken in every case: a .part file appearing in /dev would mean a partial file was left
        // beside a device target.
        const std::vector<std::string> partsBefore = partFilesIn("/dev");
        std::string error;
        EXPECT_FALSE(WriteCertificatePdf(PassingRun(), c.path, error));
        // rfind at position 0 checks that the error starts with this prefix naming the path.
        EXPECT_EQ(error.rfind("Cannot write the certificate " + c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (fs::exists(c.folder)) {
            EXPECT_EQ(filesIn(c.folder), before);
        }
        EXPECT_EQ(partFilesIn("/dev"), partsBefore);
    }
    // /dev/full must still be the device afterwards, not a file put in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // The failed write must not have created the missing parent.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A folder the program may not write to: one without write permission, or, for root, who writes
// anywhere, a file system mounted read-only (in a mount namespace of a child process of its own).
TEST_F(CertificateFile, AReadOnlyFolderIsReportedAndKeepsNothing) {
    const fs::path folder = dir / "read-only";
    fs::create_directories(folder);
    const std::string path = (folder / "c.pdf").string();
    // Without root the permission bits are enough: the folder can be read and entered but not
    // written.
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        std::string error;
        EXPECT_FALSE(WriteCertificatePdf(PassingRun(), path, error));
        EXPECT_EQ(error, "Cannot write the certificate " + path + ": Permission denied");
        EXPECT_TRUE(filesIn(folder).empty());
        return;
    }
    enum : int { Refused = 0, Written = 1, WrongError = 2, LeftSomething = 3, NoMount = 77 };
    // As root the read-only mount is made in a child process, so the mount and its namespace end
    // with the child and leave the test process untouched.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new mount namespace is created, / is made private recursively so the next mount does
        // not propagate out of it, and a read-only tmpfs is mounted over the folder. Any failure
        // in these steps exits with NoMount.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
            ::_exit(NoMount);
        std::string error;
        // _exit keeps the child from running the test framework's exit handlers, so the exit
        // status alone carries the result.
        if (WriteCertificatePdf(PassingRun(), path, error)) ::_exit(Written);
        if (error != "Cannot write the certificate " + path + ": Read-only file system") ::_exit(WrongError);
        ::_exit(fs::is_empty(folder) ? Refused : LeftSomething);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // NoMount marks a failed mount step, which skips the test instead of failing it.
    if (WEXITSTATUS(status) == NoMount)
        GTEST_SKIP() << "this machine lets no test mount a read-only file system";
    EXPECT_EQ(WEXITSTATUS(status), Refused) << "1 written, 2 another error, 3 something left behind";
}

// A disk that fills half-way leaves the certificate that was there as it was, and no part of the new one.
TEST_F(CertificateFile, AFullDiskKeepsTheFormerCertificate) {
    const fs::path target = dir / "certificate.pdf";
    std::ofstream(target) << "the former certificate";
    // The current limit is saved so it can be restored after the write.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 2000;                               // the certificate is larger
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool written = WriteCertificatePdf(PassingRun(), target.string(), error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    // The former content must stay and the folder must hold only the target, so no temporary file
    // was left behind.
    EXPECT_EQ(FileBytes(target), "the former certificate");
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"certificate.pdf"});
}

// A folder named outside ASCII, a certificate replacing an earlier one, and a device.
TEST_F(CertificateFile, WritesIntoNonAsciiFoldersAndReplacesTheFormerOne) {
    // The u8 literals keep the folder and file names in UTF-8.
    const fs::path folder = dir / fs::path(u8"Meritve čšž");
    fs::create_directories(folder);
    const fs::path target = folder / fs::path(u8"certifikat Žiga.pdf");
    std::ofstream(target) << "the former certificate";
    std::string error;
    ASSERT_TRUE(WriteCertificatePdf(PassingRun(), target.string(), error)) << error;
    EXPECT_EQ(FileBytes(target).rfind("%PDF-", 0), 0u);
    // Replacing the former certificate must leave exactly one file in the folder.
    EXPECT_EQ(filesIn(folder).size(), 1u);
    EXPECT_NE(PdfText(target.string()).find("signal level ch1"), std::string::npos);

    const fs::path link = dir / "latest.pdf";
    // Writing through a symlink must keep the link and put the new certificate into the file it
    // points to.
    fs::create_symlink(target, link);
    ASSERT_TRUE(WriteCertificatePdf(FailingRun(), link.string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays, the file it names gets the certificate";
    EXPECT_NE(PdfText(target.string()).find("FAIL"), std::string::npos);

    const std::vector<std::string> partsBefore = partFilesIn("/dev");
    // /dev/null must be written as it is, with no .part file appearing in /dev and the device left
    // in place.
    EXPECT_TRUE(WriteCertificatePdf(PassingRun(), "/dev/null", error)) << error;
    EXPECT_EQ(partFilesIn("/dev"), partsBefore) << "a device is written as it is, with no file beside it";
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
