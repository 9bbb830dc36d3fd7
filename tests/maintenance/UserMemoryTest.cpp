/*
 * Drives the user-memory tools against the simulated encoder from MemorySimFixture and checks what
 * reaches the port, the simulated flash, the dialogs and a recording view. Each test connects a
 * simulated encoder by name, may inject port faults, and then calls one of the free functions
 * (single-byte read or write, multi-byte write, save, load, test) with one UserMemoryTools object
 * built over the fixture's session, pump, dialogs and view. A file must be queued with choose
 * before SaveUserMemory or LoadUserMemory runs. With nothing chosen, the file dialog counts as
 * cancelled.
 */
#include "maintenance/UserMemory.h"

#include "tests/maintenance/MemorySimFixture.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// What the page would show, kept for the checks.
struct RecordedView final : UserMemoryView {
    // Each show or append call is pushed in order, so tests can check both the last text and the
    // whole sequence.
    std::vector<std::string> bulkStatus, testResults, log, verifyStatus;
    std::vector<std::pair<int, int>> progress;
    // One entry per encoder power switch, false for off and true for on.
    std::vector<bool> power;
    // Optional hook run on each power switch; the memory-test test uses it to copy the flash at
    // the first power off.
    std::function<void(bool)> onPower;
    // The start values let a test see the state a run leaves behind; a final true only shows that
    // the last call enabled the control again.
    bool testEnabled = true, writeEnabled = true, busy = false;

    void showVerifyStatus(const std::string& text) override { verifyStatus.push_back(text); }
    void enableWrite(bool enabled) override { writeEnabled = enabled; }
    void showBulkStatus(const std::string& text) override { bulkStatus.push_back(text); }
    void showTestResult(const std::string& text) override { testResults.push_back(text); }
    void enableTest(bool enabled) override { testEnabled = enabled; }
    void showTestProgress(int position, int maximum) override { progress.emplace_back(position, maximum); }
    void setBusy(bool on) override { busy = on; }
    void appendLog(const std::string& line) override { log.push_back(line); }
    // Records the switch and runs the hook before forwarding to the base implementation, so the
    // hook sees the flash before that implementation acts.
    void switchEncoderPower(Session& session, bool on) override {
        power.push_back(on);
        if (onPower) onPower(on);
        UserMemoryView::switchEncoderPower(session, on);
    }
};

// Adds a recording view and the tools bundle to the simulator; tools is declared after view, so it
// is constructed over a view that already exists.
struct UserMemoryTest : MemorySim {
    RecordedView view;
    UserMemoryTools tools{s, pump, dialogs, view};

    // The file a save would write for the encoder's banks as they are now.
    std::string expectedFile() {
        // A save writes a header line and a column line, then one Bank;Address;Value line per
        // byte, 64 per bank, from UserBankFirst to UserBankLast, each ending in CRLF.
        std::string bytes = header("Vorkan user memory") + "\r\nBank;Address;Value\r\n";
        for (int bank = s.UserBankFirst; bank <= s.UserBankLast; ++bank) {
            const auto now = bankNow(bank);
            for (int a = 0; a < 64; ++a)
                bytes +=
                    std::to_string(bank) + ";" + std::to_string(a) + ";" + std::to_string(now[a]) + "\r\n";
        }
        return bytes;
    }

    // Returns 64 bytes counting up from start and wrapping past 255; counting(200) holds 200 to
    // 255, then 0 to 7.
    static std::array<uint8_t, 64> counting(int start) {
        std::array<uint8_t, 64> bytes{};
        std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(start));
        return bytes;
    }

    // Writes the text to in.csv in the fixture's folder, queues that path as the dialog's choice
    // and runs a load, so every load here goes through the file dialog.
    UserMemoryLoadResult load(const std::string& bytes) {
        choose(writeFile("in.csv", bytes));
        return LoadUserMemory(tools);
    }
};

// A cirvex-12 encoder has no user banks, so each of the four operations must stop at the same
// error dialog before any command is sent.
TEST_F(UserMemoryTest, EncoderWithoutUserMemoryRefusesEveryOperation) {
    connect("cirvex-12");
    ASSERT_FALSE(UserMemorySupported(s));
    const std::vector<std::function<void()>> operations = {
        [&] { WriteUserMemoryByte(tools, 0, 0, 1, true); },
        [&] { SaveUserMemory(tools, identity()); },
        [&] { LoadUserMemory(tools); },
        [&] { TestUserMemory(tools); },
    };
    for (const auto& operation : operations) {
        // Cleared for each operation, so each one is checked to show exactly one dialog.
        dialogs.shown.clear();
        operation();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "error");
        EXPECT_EQ(dialogs.shown[0].text, "Encoder does not support user memory!");
    }
    EXPECT_TRUE(port->sent.empty());
}

// Support needs both bounds below 0xFFFF with first not above last; a single-bank range such as
// 40..40 counts as supported.
TEST_F(UserMemoryTest, SupportNeedsBothBoundsInOrder) {
    const struct {
        uint16_t first, last;
        bool supported;
    } cases[] = {{32, 34, true}, {40, 40, true}, {0xFFFF, 34, false}, {32, 0xFFFF, false}, {35, 34, false}};
    for (const auto& c : cases) {
        s.UserBankFirst = c.first;
        s.UserBankLast = c.last;
        EXPECT_EQ(UserMemorySupported(s), c.supported) << c.first << ".." << c.last;
    }
}

// A verified single write sends five commands, the last one a read back; the view first shows the
// pending verify text, then the result, and the write button is enabled again afterwards.
TEST_F(UserMemoryTest, SingleWriteStoresAndVerifies) {
    connect("vorkan-2");
    EXPECT_EQ(WriteUserMemoryByte(tools, 33, 7, 0xA5, true), UserMemoryWrite::VerifyOk);
    EXPECT_EQ(view.verifyStatus, (std::vector<std::string>{"Verify ???", "Verify OK"}));
    EXPECT_TRUE(view.writeEnabled);
    EXPECT_EQ(flash(33)[7], 0xA5); // stored by command 117
    EXPECT_EQ(port->sent,
              (std::vector<std::string>{"Ws033:064", "Ws165:007", "Ws167:072", "Ws117:073", "R01:007"}));
    // Reading back through the tools returns the stored byte, so read and write agree on how bank
    // and address are mapped.
    EXPECT_EQ(ReadUserMemoryByte(tools, 33, 7), std::optional<uint8_t>(0xA5));
    EXPECT_TRUE(dialogs.shown.empty());
}

// Four bytes from offset 62 fill the last two bytes of the first user bank and the first two of
// the next, so an offset past 63 carries into the following bank.
TEST_F(UserMemoryTest, BytesAcrossABankEndAreStoredOnce) {
    connect("vorkan-2");
    const int first = s.UserBankFirst;
    ASSERT_TRUE(WriteUserMemoryBytes(tools, 62, "ABCD"));
    EXPECT_EQ(flash(first)[62], 'A');
    EXPECT_EQ(flash(first)[63], 'B');
    EXPECT_EQ(flash(first + 1)[0], 'C');
    EXPECT_EQ(flash(first + 1)[1], 'D');
    // One flash store for the whole text.
    EXPECT_EQ(std::count(port->sent.begin(), port->sent.end(), "Ws117:073"), 1);
    // The store comes last, after both banks have been written.
    EXPECT_EQ(port->sent.back(), "Ws117:073");
}

// Bank 31 lies below and bank 35 above the vorkan-2 range of 32..34, so both calls return without
// sending or showing anything.
TEST_F(UserMemoryTest, SingleAccessOutsideTheUserBanksDoesNothing) {
    connect("vorkan-2");
    EXPECT_EQ(WriteUserMemoryByte(tools, 31, 0, 1, true), UserMemoryWrite::OutsideUserBanks);
    EXPECT_EQ(ReadUserMemoryByte(tools, 35, 0), std::nullopt);
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(UserMemoryTest, SingleWriteFailureIsLoggedAndShown) {
    connect("vorkan-2");
    // The first Ws command times out.
    fault("timeout@Ws*1");
    EXPECT_EQ(WriteUserMemoryByte(tools, 32, 0, 1, true), UserMemoryWrite::Failed);
    ASSERT_EQ(view.log.size(), 1u);
    // The failure is logged as one line starting with "Error (", and the same text is shown as an
    // error dialog.
    EXPECT_EQ(view.log[0].rfind("Error (", 0), 0u) << view.log[0];
    EXPECT_EQ(dialogs.texts("error"), view.log);
    // The write button is enabled again even after a failure.
    EXPECT_TRUE(view.writeEnabled);
}

TEST_F(UserMemoryTest, SaveWritesEveryUserBank) {
    connect("vorkan-2");
    // Banks 32 and 34 get known patterns and bank 33 keeps its simulator contents; expectedFile
    // reads the same state, so all three are compared.
    putBank(32, counting(0));
    putBank(34, counting(200));
    // The chosen name ends in .txt, and the save replaces that extension with .csv.
    choose(path("mem.txt"));
    const auto result = SaveUserMemory(tools, identity());
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.fileName, path("mem.csv")); // the extension is always .csv
    EXPECT_EQ(fileBytes(result.fileName), expectedFile());
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].title, "Save user memmory data");
    EXPECT_EQ(dialogs.fileDialogs[0].filter, "Comma separated (*.csv)|*.csv");
    // The dialog proposes a name built from the connected encoder's part number and serial number.
    EXPECT_EQ(dialogs.fileDialogs[0].fileName,
              "USERMEM_" + s.Signature.PartNumber + "_" + s.Signature.SerialNumber + ".csv");
    EXPECT_EQ(dialogs.beeps, 1);
    // One status line for each bank read, then a final line.
    EXPECT_EQ(view.bulkStatus, (std::vector<std::string>{"Reading Bank 32", "Reading Bank 33",
                                                         "Reading Bank 34", "Reading finished."}));
    EXPECT_EQ(dialogs.texts("error"), std::vector<std::string>{});
}

TEST_F(UserMemoryTest, SaveCancelledWritesNothing) {
    connect("vorkan-2");
    // Nothing was chosen, so the dialog counts as cancelled; the final status still appears and
    // the folder stays empty.
    const auto result = SaveUserMemory(tools, identity());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(view.bulkStatus, std::vector<std::string>{"Reading finished."});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(UserMemoryTest, SaveStopsAtAFailedBankAndKeepsTheLinesBefore) {
    connect("vorkan-2");
    choose(path("mem.csv"));
    fault("timeout@R64:000*2"); // the reads of banks 32 and 33; the identification reads less
    const auto result = SaveUserMemory(tools, identity());
    // A file is still written, but it holds only the header and column lines, because the failure
    // ended the reading at the first bank.
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.errors, "Bank 32 read error! Process terminated.\r\n");
    EXPECT_EQ(dialogs.texts("error"),
              std::vector<std::string>{"Errors were encountered during reading user memory:\r\n"
                                       "Bank 32 read error! Process terminated.\r\n"});
    EXPECT_EQ(fileBytes(result.fileName), header("Vorkan user memory") + "\r\nBank;Address;Value\r\n");
    EXPECT_EQ(view.bulkStatus.back(), "Reading finished.");
}

TEST_F(UserMemoryTest, SaveIntoAFolderSaysSo) {
    connect("vorkan-2");
    // A folder named sub.csv already exists, so saving as sub maps onto that folder's path; the
    // error must name both the path and the word folder.
    std::filesystem::create_directories(folder / "sub.csv");
    choose(path("sub"));
    const auto result = SaveUserMemory(tools, identity());
    EXPECT_FALSE(result.written);
    const auto errors = dialogs.texts("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("sub.csv"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("folder"), std::string::npos) << errors[0];
}

TEST_F(UserMemoryTest, SavedFileLoadsBackWithoutMessagesAboutItsHeader) {
    connect("vorkan-2");
    // Round trip: the banks are filled, saved and cleared, then loaded back. The load must accept
    // the save's own header and column lines in silence and restore every byte.
    putBank(32, counting(1));
    putBank(33, counting(65));
    putBank(34, counting(129));
    choose(path("mem.csv"));
    ASSERT_TRUE(SaveUserMemory(tools, identity()).written);
    for (int bank = 32; bank <= 34; ++bank)
        putBank(bank, {});
    // Cleared so that the later checks see only the load's dialogs and commands.
    dialogs.shown.clear();
    port->sent.clear();

    choose(path("mem.csv"));
    const auto result = LoadUserMemory(tools);
    EXPECT_EQ(result.outcome, UserMemoryLoadOutcome::Written);
    EXPECT_EQ(result.writtenBanks, (std::vector<int>{32, 33, 34}));
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(dialogs.texts("error").empty());
    EXPECT_EQ(dialogs.texts("message"), std::vector<std::string>{"Sucessfully written banks: 32, 33, 34, "});
    for (int bank = 32; bank <= 34; ++bank)
        EXPECT_EQ(flash(bank), counting(1 + 64 * (bank - 32))) << bank;
    EXPECT_EQ(view.bulkStatus.back(), "Write finished.");
    EXPECT_EQ(port->starting("Ws167:072").size(), 1u); // one store command
    EXPECT_EQ(port->starting("Ws117:073").size(), 1u);
}

// Only the two lines a save writes, where it writes them, pass in silence; anything like them
// elsewhere, or another title, keeps its message.
TEST_F(UserMemoryTest, HeaderLinesPassOnlyAsTheSaveWritesThem) {
    connect("vorkan-2");
    const std::string saved = header("Vorkan user memory");
    // Keeps everything from the first semicolon of the real header and swaps in another title, so
    // only the title differs.
    const std::string other = "Vorkan error map" + saved.substr(saved.find(';'));
    // Each case gives the exact error text expected, and an empty text means no error dialog. A
    // header carrying another encoder's identity passes, but a serial written as 0x followed by
    // other than eight digits is ignored with a message.
    const struct {
        const char* name;
        std::string file;
        std::string errors;
    } cases[] = {
        {"another encoder's header", "Vorkan user memory;Serial: 1;Part: P;Serial#: 0x0000ABCD;DeviID: d;ManufID: m\r\n"
                                     "Bank;Address;Value\r\n32;1;2\r\n",
         ""},
        {"columns without the header", "Bank;Address;Value\r\n32;1;2\r\n",
         "Convert Error at line 1: Bank;Address;Value\r\n"},
        {"header on line 2", "32;1;2\r\n" + saved + "\r\n", "Ignoring data at line 2: " + saved + "\r\n"},
        {"columns on line 3", saved + "\r\n32;1;2\r\nBank;Address;Value\r\n",
         "Convert Error at line 3: Bank;Address;Value\r\n"},
        {"another file's title", other + "\r\nBank;Address;Value\r\n32;1;2\r\n",
         "Ignoring data at line 1: " + other + "\r\nConvert Error at line 2: Bank;Address;Value\r\n"},
        {"serial not 8 digits", "Vorkan user memory;Serial: 1;Part: P;Serial#: 0xABC;DeviID: d;ManufID: m\r\n32;1;2\r\n",
         "Ignoring data at line 1: Vorkan user memory;Serial: 1;Part: P;Serial#: 0xABC;DeviID: d;ManufID: m\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        const auto result = load(c.file);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.writtenBanks, std::vector<int>{32});
        EXPECT_EQ(dialogs.texts("error").size(), c.errors.empty() ? 0u : 1u);
    }
}

// Each field may be decimal, 0x hexadecimal or negative, and may have blanks around it; it is
// reduced to its low eight bits. For example, 300 gives 44 (300 - 256), bank 288 gives 32, and -1
// gives 255.
TEST_F(UserMemoryTest, DataLinesAreTakenByTheirLowEightBits) {
    connect("vorkan-2");
    const struct {
        const char* line;
        int address;
        int value;
    } cases[] = {
        {"32;3;0x1F", 3, 31}, {"32;4;300", 4, 44},    {"0x20;5;7", 5, 7},        {"288;6;8", 6, 8},
        {"32;7;-1", 7, 255},  {" 32 ; 8 ; 9 ", 8, 9}, {"32;0x3F;0xFF", 63, 255},
    };
    std::string file;
    for (const auto& c : cases)
        file += std::string(c.line) + "\r\n";
    const auto result = load(file);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.writtenBanks, std::vector<int>{32});
    std::array<uint8_t, 64> expected{};
    for (const auto& c : cases)
        expected[static_cast<std::size_t>(c.address)] = static_cast<uint8_t>(c.value);
    EXPECT_EQ(flash(32), expected); // addresses not given are written as 0
}

// A wrong field count, a field that is not a number, a bank outside 32..34, an address above 63
// and an empty line each add their own message with the line number. The one good last line is
// still written.
TEST_F(UserMemoryTest, EveryProblemLineHasItsMessage) {
    connect("vorkan-2");
    const auto result = load("32;1\r\n"
                             "32;1;2;3\r\n"
                             "32;1,5;2\r\n"
                             "32;x;2\r\n"
                             "31;0;1\r\n"
                             "35;0;1\r\n"
                             "32;64;1\r\n"
                             "\r\n"
                             "32;1;2\r\n");
    // The outcome is Problems whenever errors were collected, even though a bank was written.
    EXPECT_EQ(result.outcome, UserMemoryLoadOutcome::Problems);
    EXPECT_EQ(result.errors, "Ignoring data at line 1: 32;1\r\n"
                             "Ignoring data at line 2: 32;1;2;3\r\n"
                             "Convert Error at line 3: 32;1.5;2\r\n"
                             "Convert Error at line 4: 32;x;2\r\n"
                             "Bank number out of allowed range at line 5): 31;0;1"
                             "Bank number out of allowed range at line 6): 35;0;1"
                             "Address out of allowed range at line 7): 32;64;1\r\n"
                             "Ignoring data at line 8: \r\n");
    EXPECT_EQ(result.writtenBanks, std::vector<int>{32});
    EXPECT_EQ(flash(32)[1], 2);
}

// A bank is written when a line for another bank begins, or when the file ends, from a buffer that
// starts at zero. Returning to bank 32 later therefore rewrites it with only that later line's
// byte.
TEST_F(UserMemoryTest, BanksAreWrittenWhenTheNextBankBegins) {
    connect("vorkan-2");
    putBank(32, counting(1));
    const auto result = load("32;0;10\r\n32;1;11\r\n33;0;20\r\n32;2;12\r\n");
    EXPECT_EQ(result.writtenBanks, (std::vector<int>{32, 33, 32}));
    EXPECT_EQ(dialogs.texts("message"), std::vector<std::string>{"Sucessfully written banks: 32, 33, 32, "});
    // Bank 32 again: only its later line, the rest 0.
    std::array<uint8_t, 64> bank32{};
    bank32[2] = 12;
    EXPECT_EQ(flash(32), bank32);
    EXPECT_EQ(flash(33)[0], 20);
    // The status shows each line read and each bank write; the write text has two blanks before
    // the number.
    EXPECT_EQ(view.bulkStatus[0], "Reading Line 1");
    EXPECT_NE(std::find(view.bulkStatus.begin(), view.bulkStatus.end(), "Writing Bank  32"),
              view.bulkStatus.end());
}

TEST_F(UserMemoryTest, CancelledLoadStillReportsTheWrittenBanks) {
    connect("vorkan-2");
    // Nothing is chosen: no command is sent, yet the summary message still appears with an empty
    // bank list.
    const auto result = LoadUserMemory(tools);
    EXPECT_EQ(result.outcome, UserMemoryLoadOutcome::NothingWritten);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(dialogs.texts("message"), std::vector<std::string>{"Sucessfully written banks: "});
    EXPECT_EQ(dialogs.texts("open"), std::vector<std::string>{"Load user memmory data"});
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(UserMemoryTest, StoppedLoadTriesItsPendingBankOnceMoreAndStores) {
    connect("vorkan-2");
    fault("timeout@Wcn*1"); // the first bank commit times out
    const auto result = load("32;0;1\r\n33;0;2\r\n34;0;3\r\n");
    EXPECT_EQ(result.errors, "Bank 32 write error! Process terminated.\r\n");
    EXPECT_EQ(result.writtenBanks, std::vector<int>{32}); // the pending bank 32, tried again at the end
    EXPECT_EQ(flash(32)[0], 1);
    EXPECT_EQ(flash(33)[0], 0); // line 2 was never read further
    // The flash store still runs once after the stop.
    EXPECT_EQ(port->starting("Ws117:073").size(), 1u);
}

TEST_F(UserMemoryTest, FailedStoreCommandIsReported) {
    connect("vorkan-2");
    fault("timeout@Ws167:072*1");
    const auto result = load("32;0;1\r\n");
    // When the key command fails, the error names the KEY register.
    EXPECT_EQ(result.errors, "Save to flash: Error writing to KEY register\r\n");
    EXPECT_TRUE(port->starting("Ws117").empty()); // no code without its key
}

// Each hostile file must produce a clear first message, write no bank and send no Wbf command.
TEST_F(UserMemoryTest, HostileFilesGetAClearAnswerAndNoWrite) {
    connect("vorkan-2");
    // Three million characters, far beyond the 64 KiB cut.
    const std::string huge(3'000'000, '7');
    // For the huge line, the echoed text is shortened to its first 500 characters followed by
    // "...".
    const struct {
        std::string name;
        std::string bytes;
        std::string errorsBegin;
    } cases[] = {
        {"binary", std::string("\x00\xFF\xFE;\x01;\x02\r\n", 9), "Convert Error at line 1: "},
        // Cut at 64 KiB, the line loses its separators.
        {"huge line", huge + ";1;2\r\n", "Ignoring data at line 1: " + std::string(500, '7') + "...\r\n"},
        {"no line end", "32;0", "Ignoring data at line 1: 32;0\r\n"},
        {"quotes", "\"32;0;1\"\r\n", "Ignoring data at line 1: \"32;0;1\"\r\n"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the Wbf check sees only that load's commands.
        port->sent.clear();
        const auto result = load(c.bytes);
        // rfind at position 0 returns 0 only when errors starts with the expected text.
        EXPECT_EQ(result.errors.rfind(c.errorsBegin, 0), 0u)
            << c.name << ": " << result.errors.substr(0, 200);
        EXPECT_TRUE(result.writtenBanks.empty()) << c.name;
        EXPECT_TRUE(port->starting("Wbf").empty()) << c.name;
    }
}

TEST_F(UserMemoryTest, UnreadableFilesAreNamedAndNothingIsWritten) {
    connect("vorkan-2");
    // A folder and a missing file are chosen in turn. Each must give one error naming the path and
    // the summary with no banks, and neither may send a command.
    for (const std::string& target : {folder.string(), path("missing.csv")}) {
        dialogs.shown.clear();
        choose(target);
        const auto result = LoadUserMemory(tools);
        EXPECT_FALSE(result.opened);
        const auto errors = dialogs.texts("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(target), std::string::npos) << errors[0];
        EXPECT_EQ(dialogs.texts("message"), std::vector<std::string>{"Sucessfully written banks: "});
    }
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(UserMemoryTest, ProblemsOfAHugeFileStayBounded) {
    connect("vorkan-2");
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += "bad line\r\n";
    file += "32;0;9\r\n";
    const auto result = load(file);
    // 20000 bad lines must not give 20000 messages; the report is cut off with a count of the
    // rest, 19800 here, so 200 problems are listed.
    EXPECT_LT(result.errors.size(), 20000u);
    EXPECT_NE(result.errors.find("... and 19800 more problems.\r\n"), std::string::npos);
    EXPECT_EQ(flash(32)[0], 9); // the good line after them is still written
}

TEST_F(UserMemoryTest, TestWritesRandomThenZerosAcrossAPowerCycle) {
    connect("vorkan-2");
    // One yes is queued for the confirmation question.
    dialogs.questionAnswers.push_back(true);
    std::vector<std::array<uint8_t, 64>> storedAtFirstCycle;
    // Copies all three banks at the first power off, the point where the random pattern should be
    // in flash.
    view.onPower = [&](bool on) {
        if (!on && storedAtFirstCycle.empty())
            for (int bank = 32; bank <= 34; ++bank)
                storedAtFirstCycle.push_back(flash(bank));
    };
    EXPECT_TRUE(TestUserMemory(tools, {true, 7}));
    EXPECT_EQ(dialogs.texts("question"),
              std::vector<std::string>{"User memory test will erase all user data!\r\nContinue?"});
    EXPECT_EQ(view.testResults.back(), "Verify OK.");
    // Twelve steps make two runs, each writing and then reading the three banks; the next test
    // stops at 4, which is three writes plus one read.
    EXPECT_EQ(view.progress.front(), std::make_pair(0, 12));
    EXPECT_EQ(view.progress.back(), std::make_pair(12, 12));
    EXPECT_EQ(view.power, (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(view.testEnabled);
    EXPECT_FALSE(view.busy);
    // The random pattern (0 to 254) was stored before the first power cycle, and zeros stay.
    ASSERT_EQ(storedAtFirstCycle.size(), 3u);
    int nonZero = 0;
    for (const auto& bank : storedAtFirstCycle)
        for (uint8_t b : bank) {
            // The random bytes stay at or below 254.
            EXPECT_LE(b, 254);
            nonZero += b != 0;
        }
    // More than 100 of the 192 bytes being non-zero shows that a pattern was really written.
    EXPECT_GT(nonZero, 100);
    for (int bank = 32; bank <= 34; ++bank)
        EXPECT_EQ(flash(bank), (std::array<uint8_t, 64>{})) << bank;
    EXPECT_NE(std::find(view.testResults.begin(), view.testResults.end(),
                        "Test in progress...\r\nRun: 2\r\nRead Bank: 34"),
              view.testResults.end());
}

TEST_F(UserMemoryTest, TestStopsAtTheFirstDifference) {
    connect("vorkan-2");
    // Bank 33 reads back with register 63 off by one, so the first run's verification stops there.
    fault("badsum=33"); // bank 33 reads with register 63 off by one
    dialogs.questionAnswers.push_back(true);
    EXPECT_FALSE(TestUserMemory(tools, {true, 7}));
    ASSERT_EQ(view.log.size(), 1u);
    const std::string prefix = "Error (Verify failed\r\nBank: 33\r\nAddress: 63\r\nExpected ";
    EXPECT_EQ(view.log[0].rfind(prefix, 0), 0u) << view.log[0];
    EXPECT_EQ(dialogs.texts("error"), view.log);
    // The result panel ends with the session's last error.
    EXPECT_EQ(view.testResults.back(), "Error\r\n" + s.LastError);
    EXPECT_TRUE(view.testEnabled);
    EXPECT_EQ(view.progress.back(), std::make_pair(4, 12)); // banks 32 to 34 written, bank 32 read
}

TEST_F(UserMemoryTest, TestAnsweredNoDoesNothing) {
    connect("vorkan-2");
    // No answer is queued, so the test is not confirmed, and nothing is sent or shown.
    EXPECT_FALSE(TestUserMemory(tools));
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(view.testResults.empty());
}

} // namespace
