/*
 * Drives the User memory and Vorkan Error Map pages of a window connected to a simulated encoder,
 * checking the files saved and loaded through the file dialogs byte for byte against the encoder's
 * banks. The fixture gives each test its own scratch folder, writes banks straight into the
 * simulated encoder with putBank, and builds the expected file text from the same values and the
 * header the window shows. Dialog answers are queued before the button that opens the dialog; a
 * button pressed with no answer queued sees a cancelled dialog. PaintedTexts watches a label's
 * paint events to prove stage texts reach the screen.
 */
#include "tests/window/ConnectFixture.h"

#include "sim/Encoder.h"

#include "util/NumberFormat.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include <qcustomplot.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

// The User memory and Vorkan Error Map pages of a connected encoder, with a folder for the files.
struct MemoryPagesTest : ConnectFixture {
    // The test's own folder, named by process id and test name so parallel runs and separate tests
    // never share files.
    std::filesystem::path folder;

    void SetUp() override {
        ConnectFixture::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("quorel-window-memory-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removed first in case an earlier run left it behind, and again in TearDown.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void openPage(const std::string& encoder, const char* pageName) {
        connectEncoder(encoder);
        QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier); // the advanced pages
        selectPage(pageName);
        // Dialogs from connecting are dropped so tests count only those the page itself raises.
        dialogs.shown.clear();
    }

    void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    void choose(const std::filesystem::path& path) {
        // Filter index 1 each time; the window adds the .csv extension itself, so saved becomes
        // saved.csv and map.txt becomes map.csv.
        dialogs.fileAnswers.push_back(Dialogs::FileChoice{path.string(), 1});
    }
    std::string bytes(const std::filesystem::path& path) const {
        // Reads the whole file unconverted, so CR LF line ends are compared as written.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    k415sim::Encoder& encoder() { return *device->encoder(); }
    std::array<uint8_t, 64> bankNow(int bank) {
        // Reads a bank as the encoder holds it at the current clock tick.
        return encoder().bankNow(static_cast<uint8_t>(bank), clock.tickMs());
    }
    void putBank(int bank, const std::array<uint8_t, 64>& values) {
        const auto select = static_cast<uint8_t>(bank);
        // The bank number is written to address 0x40 before the 64 values from address 0, each
        // write asserted to succeed at the current tick.
        ASSERT_EQ(encoder().write(0x40, &select, 1, clock.tickMs()), k415sim::Encoder::Access::Ok);
        ASSERT_EQ(encoder().write(0, values.data(), 64, clock.tickMs()), k415sim::Encoder::Access::Ok);
    }

    // The first line of the files: the identification and the direct registers as the window shows them.
    std::string header(const std::string& title) {
        // Checks the manufacturer panel first, since the header below repeats that text literally
        // rather than reading it back.
        EXPECT_EQ(text("pnl0x7E"), "0x4E56 = \"VN\"");
        // The BiSS serial is written as 8 hex digits; the device ID is taken from its panel as
        // shown.
        return title + ";Serial: " + session.Signature.SerialNumber +
               ";Part: " + session.Signature.PartNumber + ";Serial#: 0x" + hexText(session.BissSerial, 8) +
               ";DeviID: " + text("pnl0x78") + ";ManufID: 0x4E56 = \"VN\"";
    }

    // Banks 32 to 34 filled with a pattern of their own, and the file a save of them gives.
    std::string fillUserBanks() {
        std::string expected = header("Vorkan user memory") + "\r\nBank;Address;Value\r\n";
        for (int bank = 32; bank <= 34; ++bank) {
            std::array<uint8_t, 64> values{};
            for (int a = 0; a < 64; ++a) {
                // Each byte is bank*7 + a*3 cut to 8 bits: bank 32, address 5 gives 239; bank 34,
                // address 63 gives 427, stored as 171.
                values[static_cast<std::size_t>(a)] = static_cast<uint8_t>(bank * 7 + a * 3);
                expected += std::to_string(bank) + ";" + std::to_string(a) + ";" +
                            std::to_string(static_cast<uint8_t>(bank * 7 + a * 3)) + "\r\n";
            }
            putBank(bank, values);
        }
        return expected;
    }

    // The name a save dialog offers: the prefix, then the identification and serial panels joined
    // by an underscore, then .csv.
    std::string proposed(const std::string& prefix) {
        return prefix + text("pnlDravikIdent") + "_" + text("pnlDravikSerial") + ".csv";
    }

    // With QUOREL_TEST_GRABS set to a folder, the window as the user sees it is saved there.
    void grab(const char* name) {
        const QString grabs = qEnvironmentVariable("QUOREL_TEST_GRABS");
        // Does nothing when the variable is unset, so normal runs write no pictures.
        if (!grabs.isEmpty()) form->grab().save(grabs + "/" + QString::fromLatin1(name));
    }
};

TEST_F(MemoryPagesTest, UserMemorySavedAndLoadedThroughTheFileDialogs) {
    openPage("vorkan-2", "TabUserMem");
    // A vorkan-2 has user banks 32 to 34, the range fillUserBanks fills.
    EXPECT_EQ(text("lblUserMemPageLimits"), "First user bank: 32\nLast user bank:  34");
    const std::string expected = fillUserBanks();

    choose(folder / "saved");
    click("btnUserMemSaveFile");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, proposed("USERMEM_"));
    // The saved file must equal the expected text byte for byte, headers and CR LF included.
    EXPECT_EQ(bytes(folder / "saved.csv"), expected);
    EXPECT_EQ(text("lblUserMemBulkStatus"), "Reading finished.");
    grab("usermem.png");

    // Zeroing the banks first means the load alone can bring the values back.
    for (int bank = 32; bank <= 34; ++bank)
        putBank(bank, {});
    dialogs.shown.clear();
    choose(folder / "saved.csv");
    click("btnUserMemLoadFile");
    // Run from its build folder, the program leaves the first dialog where it was started; the next
    // opens where the last file was chosen.
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[0].folder, "");
    EXPECT_EQ(dialogs.fileDialogs[1].folder, folder.string());
    // The save's own header lines are no problem of the file's.
    EXPECT_EQ(dialogs.texts("error"), std::vector<std::string>{});
    // The load reports every bank it wrote in one message.
    EXPECT_EQ(dialogs.texts("message"), std::vector<std::string>{"Sucessfully written banks: 32, 33, 34, "});
    EXPECT_EQ(text("lblUserMemBulkStatus"), "Write finished.");
    // Address 5 holds bank*7 + 15, for example 239 for bank 32, read from flash so the load must
    // have stored the banks.
    for (int bank = 32; bank <= 34; ++bank)
        EXPECT_EQ(encoder().flashBank(static_cast<uint8_t>(bank))[5], static_cast<uint8_t>(bank * 7 + 15));
}

// An installed program keeps the technician's files in one place: every file dialog first opens
// where it records, then in the folder chosen last, here one named in letters outside ASCII.
TEST_F(MemoryPagesTest, FileDialogsOpenWhereTheProgramRecordsThenInTheFolderChosenLast) {
    // An installed program's folder (PREFIX/bin beside PREFIX/share/doc/quorel) stands in for the
    // test program's own.
    const auto prefix = folder / "prefix";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "doc" / "quorel");
    const QByteArray recordingFolder = qgetenv("QUOREL_RECORDING_FOLDER");
    qputenv("QUOREL_RECORDING_FOLDER", QByteArray::fromStdString((prefix / "bin").string()));
    // Restore's destructor puts the variable back, and it also runs when an ASSERT leaves the test
    // early.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("QUOREL_RECORDING_FOLDER", value); }
    } restore{recordingFolder};
    // The first dialog must open in Quorel under the user's documents folder, which the window
    // creates.
    const std::string documents = fromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    openPage("vorkan-2", "TabUserMem");
    const std::string expected = fillUserBanks();
    // A folder name outside ASCII checks that the chosen folder is remembered without damage.
    const auto chosen = folder / std::filesystem::path(u8"Meritve čšž");
    std::filesystem::create_directories(chosen);
    choose(chosen / "saved");
    click("btnUserMemSaveFile");
    click("btnUserMemLoadFile"); // cancelled
    selectPage("TabVorkanErrorMap");
    // Reading the map opens no dialog, so the next save is the third dialog.
    click("btnVorkanErrMapRead");
    click("btnErrorMapSaveFile"); // cancelled

    ASSERT_EQ(dialogs.fileDialogs.size(), 3u);
    EXPECT_EQ(dialogs.fileDialogs[0].folder, documents + "/Quorel");
    EXPECT_TRUE(std::filesystem::is_directory(documents + "/Quorel"));
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, proposed("USERMEM_"));
    EXPECT_EQ(bytes(chosen / "saved.csv"), expected);
    EXPECT_EQ(dialogs.fileDialogs[1].folder, chosen.string());
    EXPECT_EQ(dialogs.fileDialogs[2].folder, chosen.string()) << "a cancelled dialog changes nothing";
    EXPECT_EQ(dialogs.fileDialogs[2].title, "Save Error Map data");
}

TEST_F(MemoryPagesTest, SingleByteAndTestFromThePage) {
    openPage("vorkan-2", "TabUserMem");
    // Choosing a bank and an address reads the byte.
    find<QSpinBox>("seUserMemValue")->setValue(77);
    check("cbUserMemWriteVerify");
    find<QSpinBox>("seUserMemBankSel")->setValue(33);
    find<QSpinBox>("seUserMemAddr")->setValue(9);
    find<QSpinBox>("seUserMemValue")->setValue(201);
    click("btnUserMemWrite");
    EXPECT_EQ(text("lblUserMemVerifyStatus"), "Verify OK");
    // Zeroing the spin box and moving the address away and back shows that 201 comes from a fresh
    // read, not the old entry.
    find<QSpinBox>("seUserMemValue")->setValue(0);
    find<QSpinBox>("seUserMemAddr")->setValue(8);
    find<QSpinBox>("seUserMemAddr")->setValue(9);
    EXPECT_EQ(spin("seUserMemValue"), 201);

    // Answers yes to the question the test asks before it starts.
    dialogs.questionAnswers.push_back(true);
    click("btnTestUserMem");
    EXPECT_EQ(text("lblUserMemTestResult"), "Verify OK.");
    auto* bar = find<QProgressBar>("pbTestUserMem");
    // The progress bar ends full at its maximum of 12.
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_EQ(bar->value(), 12);
    EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked()); // the supply is back on
    EXPECT_TRUE(enabled("btnTestUserMem"));
    EXPECT_EQ(encoder().flashBank(33)[9], 0); // the test leaves zeros
    EXPECT_TRUE(dialogs.texts("error").empty());
    grab("usermem-test.png");
}

// Every text a label is painted with, in order: what the technician saw.
struct PaintedTexts : QObject {
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    // Records the label's text at each paint, once per change, and returns false so the label
    // still paints.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            const std::string text = label_->text().toStdString();
            if (texts.empty() || texts.back() != text) texts.push_back(text);
        }
        return false;
    }
    bool saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::string> texts;

private:
    QLabel* label_;
};

// A stage text shown right before a step that blocks (a bank write, the store, a power cycle) is on
// the screen during that step; only a load's file lines may be skipped.
TEST_F(MemoryPagesTest, StageTextsArePaintedBeforeTheStepsTheyAnnounce) {
    struct Case {
        const char* page;
        const char* label;
        std::function<void()> run;
        std::vector<std::string> stages;
    };
    // Loading needs a saved file, so the lambda fills and saves the banks first.
    const auto loadUserMemory = [this] {
        fillUserBanks();
        choose(folder / "saved");
        click("btnUserMemSaveFile");
        choose(folder / "saved.csv");
        click("btnUserMemLoadFile");
    };
    const auto testUserMemory = [this] {
        dialogs.questionAnswers.push_back(true);
        click("btnTestUserMem");
    };
    const auto loadErrorMap = [this] {
        choose(folder / "map.txt");
        click("btnErrorMapSaveFile");
        // The load button starts disabled, so it is enabled by hand.
        find<QPushButton>("btnErroMapLoadFile")->setEnabled(true);
        choose(folder / "map.csv");
        click("btnErroMapLoadFile");
    };
    // Each case names the label and the stage texts it must have painted, spaced exactly as the
    // window writes them.
    const Case cases[] = {
        {"TabUserMem", "lblUserMemBulkStatus", loadUserMemory, {"Writing Bank  32", "Writing Bank  33", "Writing Bank  34"}},
        {"TabUserMem", "lblUserMemTestResult", testUserMemory,
         {"Test in progress...\nSave to FLASH...", "Test in progress...\nPower cycle..."}},
        {"TabVorkanErrorMap", "lblErrMapChecksum", loadErrorMap, {"Writing Bank 8", "Saving to non-volatile memory..."}},
    };
    for (const Case& c : cases) {
        // Each case reconnects and reopens its page, so cases do not depend on one another.
        openPage("vorkan-2", c.page);
        form->show();
        // Paints only happen on an exposed window, so the test waits for it before watching.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        PaintedTexts painted(find<QLabel>(c.label));
        c.run();
        for (const std::string& stage : c.stages)
            EXPECT_TRUE(painted.saw(stage)) << c.label << ": \"" << stage << "\" never painted";
    }
}

TEST_F(MemoryPagesTest, EncoderWithoutUserMemoryAnswersOnlyWhileThePageIsShown) {
    connectEncoder("cirvex-12");
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    dialogs.shown.clear();
    find<QSpinBox>("seUserMemAddr")->setValue(3); // page not shown: nothing at all
    EXPECT_TRUE(dialogs.shown.empty());
    selectPage("TabUserMem");
    find<QSpinBox>("seUserMemAddr")->setValue(4);
    // Shown, the page answers both the address change and the save with the same error.
    click("btnUserMemSaveFile");
    EXPECT_EQ(dialogs.texts("error"), (std::vector<std::string>{"Encoder does not support user memory!",
                                                                "Encoder does not support user memory!"}));
}

TEST_F(MemoryPagesTest, ErrorMapReadSavedAndLoadedThroughTheFileDialogs) {
    openPage("vorkan-2", "TabVorkanErrorMap");
    // Before any read the load is disabled and zero-all is hidden.
    EXPECT_FALSE(enabled("btnErroMapLoadFile"));
    EXPECT_FALSE(shown("btnErrMapZeroAll"));
    click("btnVorkanErrMapRead");
    auto* chart = find<QCustomPlot>("ChartErrMap");
    ASSERT_EQ(chart->graphCount(), 1);
    // 512 points: eight banks of 64, banks 8 to 15.
    EXPECT_EQ(chart->graph(0)->dataCount(), 512);
    EXPECT_EQ(text("lblErrMapChecksum").rfind("Checksum:\nPage  8: ", 0), 0u) << text("lblErrMapChecksum");
    EXPECT_EQ(colour("lblErrMapChecksum"), "#aeffd7");

    std::string expected = header("Vorkan Error Map") + "\r\nPoint;Value\r\n";
    for (int k = 0; k < 8; ++k) {
        // Point 64*k + r is byte r of bank 8 + k, written as a signed byte: point 64 is byte 0 of
        // bank 9, and a byte of 200 shows as -56.
        const auto page = bankNow(8 + k);
        for (int r = 0; r < 64; ++r)
            expected +=
                std::to_string(64 * k + r) + ";" + std::to_string(static_cast<int8_t>(page[r])) + "\r\n";
    }
    choose(folder / "map.txt");
    click("btnErrorMapSaveFile");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, proposed("ERRORMAP_"));
    EXPECT_EQ(bytes(folder / "map.csv"), expected);
    grab("errormap.png");

    // The load is disabled in the window; enabled here, it writes the file back.
    std::string changed = expected;
    // Finds the line of point 5; the semicolon keeps it from matching points 50 to 59 or 500 to
    // 511.
    const auto at = changed.find("\r\n5;");
    // Replaces that line up to its CR LF, which stays, so the file differs only in point 5's
    // value.
    changed.replace(at, changed.find("\r\n", at + 2) - at, "\r\n5;-99");
    std::ofstream(folder / "changed.csv", std::ios::binary) << changed;
    dialogs.shown.clear();
    find<QPushButton>("btnErroMapLoadFile")->setEnabled(true);
    choose(folder / "changed.csv");
    click("btnErroMapLoadFile");
    EXPECT_EQ(dialogs.texts("message"),
              std::vector<std::string>{"Sucessfully written banks: 8, 9, 10, 11, 12, 13, 14, 15, "});
    EXPECT_EQ(text("lblErrMapChecksum"), "Write finished.");
    // Point 5 is byte 5 of bank 8, now stored as -99.
    EXPECT_EQ(static_cast<int8_t>(encoder().flashBank(8)[5]), -99);
    click("btnVorkanErrMapRead");
    // The checksum read back after the write is green again.
    EXPECT_EQ(colour("lblErrMapChecksum"), "#aeffd7");
}

TEST_F(MemoryPagesTest, ErrorMapWithAWrongChecksumIsNotSaved) {
    openPage("vorkan-4", "TabVorkanErrorMap");
    // The simulated encoder reports a bad checksum, so the save reads the map, colours the label
    // red and writes no file.
    fault("badsum=12");
    choose(folder / "map.csv");
    click("btnErrorMapSaveFile");
    EXPECT_EQ(dialogs.texts("error"), std::vector<std::string>{"Error reading Error Map from encoder!"});
    EXPECT_EQ(colour("lblErrMapChecksum"), "#ff5b5b");
    // On a vorkan-4 the checksum text names banks rather than pages.
    EXPECT_EQ(text("lblErrMapChecksum").rfind("Checksum:\nBank 8: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "map.csv"));
    // The chart still shows the 512 points read, though the file is refused.
    EXPECT_EQ(find<QCustomPlot>("ChartErrMap")->graph(0)->dataCount(), 512);
    grab("errormap-vorkan4.png");
}

} // namespace
