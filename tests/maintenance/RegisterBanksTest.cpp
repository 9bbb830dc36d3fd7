/*
 * Tests for the register page: typed register bytes, single writes by hand, reading one bank for
 * the grid, and saving every bank to a CSV file. LogView records what the page would log and the
 * progress texts, and SaveFixture gives each test a scratch folder plus a helper that splits a
 * saved file into CR LF lines. Save tests drive SaveAllBanks through queued file-dialog answers
 * and simulator faults, then check the file contents, the error or message dialogs and how far
 * reading got. Other cases cover a cancelled dialog, a folder that cannot be written, non-ASCII
 * folder names and a file that stops accepting bytes partway.
 */
#include "tests/maintenance/ConfigSimFixture.h"

#include "maintenance/RegisterBanks.h"
#include "util/NumberFormat.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects the page's log lines and progress texts in order, so tests can compare whole sequences.
struct LogView : RegisterPageView {
    void log(std::string_view line) override { lines.emplace_back(line); }
    void progress(std::string_view text) override { progressTexts.emplace_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> progressTexts;
};

TEST(RegisterByte, TypedValues) {
    struct Case {
        const char* text;
        int value; // -1: refused
    };
    // Decimal and 0x hex are accepted, with the prefix in either case and surrounding spaces
    // trimmed, in the range 0 to 255. Empty text, a sign, a bare prefix, leading letters and inner
    // spaces are refused with an error text.
    const std::vector<Case> cases = {
        {"0X49", 73}, {"0x49", 73}, {"73", 73},    {" 0xa7 ", 167}, {"255", 255}, {"0", 0},
        {"256", -1},  {"-1", -1},   {"0x100", -1}, {"abc", -1},     {"", -1},     {"0x", -1},
        {"a0x5", -1}, {"1 2", -1},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto value = RegisterByteFromText(c.text, error);
        if (c.value < 0) {
            EXPECT_FALSE(value.has_value()) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        } else {
            ASSERT_TRUE(value.has_value()) << c.text << ": " << error;
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(RegisterPage, KeyAndCommandWritesRunACommandByHand) {
    ConfigSim sim("vorkan-2", ActivePage::Other);
    LogView view;
    // Lock the encoder by hand in working memory, then clear it again with a factory reset by hand.
    ASSERT_TRUE(WriteRegisterFromText(sim.s, sim.dialogs, view, 0x48, "0xA7"));
    ASSERT_TRUE(WriteRegisterFromText(sim.s, sim.dialogs, view, 0x49, "114"));
    // Each successful write logs "Write OK" followed by an empty line.
    EXPECT_THAT(view.lines, ElementsAre("Write OK", "", "Write OK", ""));
    // 0x48 becomes address 072 and 0xA7 becomes value 167, so each typed write is exactly one
    // command.
    EXPECT_THAT(sim.sentStartingWith("Ws"), ElementsAre("Ws167:072", "Ws114:073"));

    sim.port->sent.clear();
    EXPECT_FALSE(WriteRegisterFromText(sim.s, sim.dialogs, view, 0x49, "256"));
    EXPECT_FALSE(WriteRegisterFromText(sim.s, sim.dialogs, view, 0x49, "x"));
    // Out-of-range or non-numeric text is refused before anything is sent, and each refusal shows
    // one error.
    EXPECT_THAT(sim.port->sent, IsEmpty());
    EXPECT_EQ(sim.dialogs.texts("error").size(), 2u);

    // With no count after the command, the fault applies to every write, and the failure is logged
    // as a single line.
    sim.fault("timeout@Ws");
    view.lines.clear();
    EXPECT_FALSE(WriteRegisterFromText(sim.s, sim.dialogs, view, 0x48, "1"));
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_THAT(view.lines[0], ::testing::StartsWith("Error (Write BiSS register failed."));
}

TEST(RegisterPage, BankGridRows) {
    ConfigSim sim("strendo-rotary", ActivePage::Other);
    LogView view;
    const auto rows = ReadBankForGrid(sim.s, view, 3);
    ASSERT_TRUE(rows.has_value());
    // Each row holds the address in hex, then the value in hex and in decimal; row 26 is address
    // 0x1A holding 0x50 = 80.
    EXPECT_THAT((*rows)[26], ElementsAre("0x1A", "0x50", "80"));
    EXPECT_THAT((*rows)[62], ElementsAre("0x3E", "0x5A", "90"));
    // A grid read selects the bank at address 64, reads that one register back, then reads all 64
    // registers from address 0.
    EXPECT_THAT(sim.port->sent, ElementsAre("Ws003:064", "R01:064", "R64:000"));

    sim.fault("noreply@R64*1");
    // A failed register read gives no rows and one logged error line.
    EXPECT_FALSE(ReadBankForGrid(sim.s, view, 3).has_value());
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_THAT(view.lines[0], ::testing::StartsWith("Error ("));
}

struct SaveFixture : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quorel-banks-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Write permission is restored first, because one test leaves the folder read-only and
        // remove_all could not delete it otherwise.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    static std::vector<std::string> lines(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> out;
        std::string text = all.str();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.push_back(text.substr(start, end - start));
        // Text after the last CR LF would be a line without its terminator, so leftover text fails
        // the test.
        EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
        return out;
    }
    // Serial, part number and the two ids for the file header and the suggested file name.
    AllBanksLabels labels{"KTV7NQF36Y12ZR51", "21A04417", "0x44564B110100", "0x4E56 = \"VN\""};
};

TEST_F(SaveFixture, FileHoldsTheDirectRegistersAndEveryBank) {
    ConfigSim sim("cirvex-bbm4", ActivePage::Other);
    LogView view;
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "banks.txt").string(), 1});
    ASSERT_TRUE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    ASSERT_EQ(sim.dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(sim.dialogs.fileDialogs[0].title, "Save data from all banks");
    EXPECT_EQ(sim.dialogs.fileDialogs[0].filter, "Comma separated (*.csv)|*.csv");
    // The suggested name is built from the labels' first two strings.
    EXPECT_EQ(sim.dialogs.fileDialogs[0].fileName, "BISSBANKS_KTV7NQF36Y12ZR51_21A04417.csv");
    EXPECT_EQ(sim.dialogs.beeps, 1);
    // The chosen .txt name is replaced by .csv, so no .txt file is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "banks.txt"));

    const auto file = lines(dir / "banks.csv");
    ASSERT_GT(file.size(), 66u);
    EXPECT_EQ(file[0], "BiSS banks;Serial: " + sim.s.Signature.SerialNumber + ";Part: " + sim.s.Signature.PartNumber +
                           ";Serial#: 0x" + hexText(sim.s.BissSerial, 8) +
                           ";DeviID: 0x44564B110100;ManufID: 0x4E56 = \"VN\"");
    EXPECT_EQ(file[1], "Bank;Address;Value");
    EXPECT_EQ(file[2].substr(0, 6), "-1;64;");
    EXPECT_EQ(file[2 + 0x3E], "-1;126;86"); // "V"
    EXPECT_EQ(file[65], "-1;127;78");       // "N"
    // Bank 0 follows; a bank the encoder does not have is one "N/A" line.
    EXPECT_EQ(file[66].substr(0, 4), "0;0;");
    EXPECT_THAT(file, ::testing::Contains("1;N/A"));
    EXPECT_THAT(file, ::testing::Contains("127;N/A"));
    EXPECT_THAT(file, ::testing::Contains("3;62;90"));
    std::size_t banks = 0;
    for (const std::string& line : file)
        if (line.find(";N/A") != std::string::npos || line.find(";0;") != std::string::npos) ++banks;
    EXPECT_EQ(banks, 128u) << "banks 0 to 127";
    // Progress runs from the first bank to a closing "Reading finished.".
    EXPECT_EQ(view.progressTexts.front(), "Reading Bank 0");
    EXPECT_EQ(view.progressTexts.back(), "Reading finished.");
    EXPECT_THAT(sim.dialogs.texts("message"), IsEmpty());
}

TEST_F(SaveFixture, CancelCreatesNoFile) {
    ConfigSim sim("vorkan-2", ActivePage::Other);
    LogView view;
    // With no answer queued, the dialog counts as cancelled: no file is made, yet progress still
    // ends with "Reading finished.".
    EXPECT_FALSE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    EXPECT_THAT(view.progressTexts, ElementsAre("Reading finished."));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(SaveFixture, FailedBankSelectKeepsThePartialFileAndSaysSo) {
    ConfigSim sim("vorkan-2", ActivePage::Other);
    LogView view;
    // Selecting bank 5 fails, so the file ends inside bank 4, the call still returns true and the
    // message says the process stopped.
    sim.fault("noreply@Ws005:064");
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "part").string(), 1});
    EXPECT_TRUE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    const auto file = lines(dir / "part.csv");
    ASSERT_FALSE(file.empty());
    EXPECT_THAT(file.back(), ::testing::StartsWith("4;"));
    EXPECT_THAT(sim.dialogs.texts("message"),
                ElementsAre("Errors were encountered during reading banks:\r\nBank select error! Process terminated.\r\n"));
}

TEST_F(SaveFixture, DirectRegistersThatDoNotReadBackZeroAreOneLine) {
    ConfigSim sim("vorkan-2", ActivePage::Other);
    LogView view;
    // The fault hits the first select read-back, so only the two header lines are written.
    sim.fault("noreply@R01:064*1"); // the first read-back fails
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "x.csv").string(), 1});
    SaveAllBanks(sim.s, sim.dialogs, view, labels);
    EXPECT_THAT(sim.dialogs.texts("message"),
                ElementsAre("Errors were encountered during reading banks:\r\nSelect bank read error! Process terminated.\r\n"));
    EXPECT_EQ(lines(dir / "x.csv").size(), 2u);
}

TEST_F(SaveFixture, UnwritableFolderIsReportedAndNothingIsRead) {
    // Permission bits do not stop root, so a regular file is placed where a folder would have to
    // be.
    if (::geteuid() == 0) {
        // root writes anywhere: a path below a file stands in for the unwritable folder
        std::ofstream(dir / "file") << "x";
    } else {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const auto target = ::geteuid() == 0 ? dir / "file" / "banks.csv" : dir / "banks.csv";
    ConfigSim sim("vorkan-2", ActivePage::Other);
    LogView view;
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{target.string(), 1});
    sim.port->sent.clear();
    EXPECT_FALSE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    ASSERT_EQ(sim.dialogs.texts("error").size(), 1u);
    EXPECT_THAT(sim.dialogs.texts("error")[0], ::testing::StartsWith("Cannot create the file " + target.string()));
    // The file is opened before any bank is read, so no Ws127:064 select appears.
    EXPECT_THAT(sim.sentStartingWith("Ws127:064"), IsEmpty()) << "no bank is read for a file that cannot be made";
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A folder named in letters outside ASCII (a Slovenian "Meritve čšž", a user folder such as Łukasz)
// gets the same bytes as a plain one.
TEST_F(SaveFixture, FolderWithNonAsciiLettersGetsTheSameFile) {
    ConfigSim sim("cirvex-bbm4", ActivePage::Other);
    LogView view;
    const auto folder = dir / std::filesystem::path(u8"Meritve čšž") / std::filesystem::path(u8"Łukasz");
    std::filesystem::create_directories(folder);
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "plain.csv").string(), 1});
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(folder / "banks").string(), 1});
    // The first save uses the plain path and the second the non-ASCII folder, in the order the
    // answers were queued.
    ASSERT_TRUE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    ASSERT_TRUE(SaveAllBanks(sim.s, sim.dialogs, view, labels));
    EXPECT_THAT(sim.dialogs.texts("error"), IsEmpty());
    const auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    ASSERT_GT(bytes(dir / "plain.csv").size(), 1000u);
    EXPECT_EQ(bytes(folder / "banks.csv"), bytes(dir / "plain.csv"));
}

// The reason is the one the failing write gave, and no bank is read once the file takes no more:
// /dev/full refuses the header, a file-size limit refuses bank 1.
TEST_F(SaveFixture, AFileThatTakesNoMoreEndsTheReadingWithItsReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ConfigSim sim("vorkan-2", ActivePage::Other);
    // The whole dump, for where bank 1 begins.
    LogView wholeView;
    sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{(dir / "whole.csv").string(), 1});
    ASSERT_TRUE(SaveAllBanks(sim.s, sim.dialogs, wholeView, labels));
    std::ifstream whole(dir / "whole.csv", std::ios::binary);
    const std::string wholeBytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    // The offset just past the CR LF that ends bank 0's last line is where bank 1's lines start in
    // the complete dump.
    const std::size_t bank1 = wholeBytes.find("\r\n1;") + 2;
    // find returns npos when no bank-1 line exists, which would make bank1 npos + 2, so this
    // comparison catches that case.
    ASSERT_NE(bank1, std::string::npos + 2);

    struct Case {
        const char* name;
        rlim_t sizeLimit; // RLIM_INFINITY: a link to /dev/full
        const char* reason;
        std::vector<std::string> progress;
    };
    const std::vector<Case> cases = {
        {"full.csv", RLIM_INFINITY, "No space left on device", {"Reading finished."}},
        {"limited.csv", bank1 + 1, "File too large",
         {"Reading Bank 0", "Reading Bank 0", "Reading Bank 1", "Reading finished."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogView view;
        const auto target = dir / c.name;
        if (c.sizeLimit == RLIM_INFINITY) std::filesystem::create_symlink("/dev/full", target);
        sim.dialogs.shown.clear();
        sim.dialogs.fileAnswers.push_back(Dialogs::FileChoice{target.string(), 1});

        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        // The soft limit only goes down, never above the current one; for the /dev/full case the
        // existing limit stays.
        limited.rlim_cur = std::min(c.sizeLimit, before.rlim_cur);
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool saved = SaveAllBanks(sim.s, sim.dialogs, view, labels);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved);
        EXPECT_THAT(sim.dialogs.texts("error"),
                    ElementsAre("Could not write the file " + target.string() + ": " + c.reason +
                                ". The incomplete file was removed."));
        // symlink_status looks at the link itself, so this checks that the incomplete file, or the
        // link to /dev/full, was removed.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        // After the failed write no further bank is read, so progress stops at the bank where
        // writing failed.
        EXPECT_EQ(view.progressTexts, c.progress) << "banks were read after the file failed";
    }
}

TEST(RegisterPage, CsvExtensionIsForced) {
    EXPECT_EQ(WithCsvExtension("/a/banks.txt"), "/a/banks.csv");
    EXPECT_EQ(WithCsvExtension("/a/banks"), "/a/banks.csv");
    // A dot in a folder name is not taken as the file's extension, and an upper-case .CSV is
    // lowered.
    EXPECT_EQ(WithCsvExtension("/a.b/banks"), "/a.b/banks.csv");
    EXPECT_EQ(WithCsvExtension("banks.CSV"), "banks.csv");
}

} // namespace
