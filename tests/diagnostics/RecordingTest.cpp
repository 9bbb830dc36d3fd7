/*
 * Checks the recording formats and where recordings go. RecordingHeader and RecordingRow must
 * agree on the columns for each mode and encoder type. A fixture fills a position frame, the
 * status panels and debug data so each row can be compared field by field. File names are built
 * from the mode, two name parts and a 14-digit time stamp. Number texts for fast rows must not
 * depend on the desktop locale. ChooseRecordingFolder and FileDialogStartFolder pick the program
 * folder or a "Quorel" folder under the documents folder, and a TimedRecording is written there
 * end to end.
 */
#include "diag/Recording.h"
#include "diag/TimedRecording.h"
#include "diag/VorkanDebug.h"
#include "tests/diagnostics/RecordingSimFixture.h"
#include "tests/support/Locales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using namespace EncoderTypes;

// Builds "MIS1;MIS2;...;MISn;", one column for each MIS value.
std::string misHeader(unsigned count) {
    std::string text;
    for (unsigned n = 1; n <= count; ++n)
        text += "MIS" + std::to_string(n) + ";";
    return text;
}

// Detail mode adds one status and one signal column, or two of each for VorkanHighAccuracy. Debug
// mode has two layouts: Vorkan4's decode columns with 56 MIS columns, and the reset, cycle time
// and Vref columns with 53 MIS columns, shared by Vorkan2 and Vorkan2Old.
TEST(RecordingFormatTest, HeaderByModeAndType) {
    const std::string base = "Time(ms);RX;MT;ST;Error;";
    struct Case {
        RecordingMode mode;
        EncoderType type;
        std::string header;
    };
    const std::vector<Case> cases = {
        {RecordingMode::Position, Vorkan2, base},
        {RecordingMode::SuperFast, CirvexBbm4, base},
        {RecordingMode::Detail, VorkanHighAccuracy,
         base + "DetailedStatus1;DetailedStatus2;SignalLevel1;SignalLevel2;"},
        {RecordingMode::Detail, Vorkan2, base + "DetailedStatus;SignalLevel;"},
        {RecordingMode::Detail, Telvo, base + "DetailedStatus;SignalLevel;"},
        {RecordingMode::Debug, Vorkan4,
         base + "Status;Supply;Signal;Temperature;CodeA;CodeB;DecodeTreshold;DecodeWarning;DecodSelect;" +
             misHeader(56)},
        {RecordingMode::Debug, Vorkan2,
         base +
             "Status;Supply;Signal;Temperature;CodeA;CodeB;ResetCnt;CycleTime(clks);DecodSelect;Vref;Vref2;" +
             misHeader(53)},
        {RecordingMode::Debug, Vorkan2Old,
         base +
             "Status;Supply;Signal;Temperature;CodeA;CodeB;ResetCnt;CycleTime(clks);DecodSelect;Vref;Vref2;" +
             misHeader(53)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingHeader(c.mode, c.type), c.header) << int(c.mode) << " type " << int(c.type);
}

TEST(RecordingFormatTest, FileNamesByMode) {
    // tm_year counts from 1900 and tm_mon from 0, so month 0 prints as "01". The stamp is year,
    // month, day, hour, minute and second as 14 digits.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 15;
    t.tm_min = 45;
    t.tm_sec = 2;
    const std::string stamp = RecordingTimeStamp(t);
    EXPECT_EQ(stamp, "20240131154502");
    // Debug files start "TEST_", Detail files "POSITION_D_", and Position and SuperFast files
    // "POSITION_". Empty name parts keep their underscores, giving three in a row.
    EXPECT_EQ(RecordingFileName(RecordingMode::Debug, "QL450", "AB123", stamp),
              "TEST_QL450_AB123_20240131154502.csv");
    EXPECT_EQ(RecordingFileName(RecordingMode::Detail, "QL450", "AB123", stamp),
              "POSITION_D_QL450_AB123_20240131154502.csv");
    EXPECT_EQ(RecordingFileName(RecordingMode::Position, "QL450", "AB123", stamp),
              "POSITION_QL450_AB123_20240131154502.csv");
    EXPECT_EQ(RecordingFileName(RecordingMode::SuperFast, "", "", stamp), "POSITION___20240131154502.csv");
    EXPECT_EQ(RecordingTimeStampNow().size(), 14u);
}

// A frame as the poll cycle leaves it, and the panels as the status sections set them.
struct RowFixture : ::testing::Test {
    TEncoderPosition p;
    ShownTexts panels;
    VorkanDebugData debug;

    // MT is -3 and the multiturn count is above 1, so the MT field reads "-3". Two displays are
    // taken one after the other, and the panels keep the texts of both.
    void SetUp() override {
        p.RxData = "0123456789ABCDEF";
        p.MT_value = -3;
        p.ST_value = 65536;
        p.MTmaxCount = 65536;
        StatusDisplay vorkan;
        vorkan.texts.set("pnlVorkanstatus", "0042");
        vorkan.texts.set("pnlVorkansignalLvl", "1234");
        vorkan.texts.set("pnlVorkantemp", "31");
        panels.take(vorkan);
        StatusDisplay cirvex;
        cirvex.texts.set("pnlCirvexStatus", "0x00000001");
        cirvex.texts.set("pnlCirvexSignalLvl", "123'000");
        cirvex.texts.set("pnlCirvexTemp", "24 °C");
        cirvex.texts.set("pnlStrendoStatus", "0000ABCD");
        panels.take(cirvex);
        debug.Vorkandbg_k1 = "1011";
        debug.Vorkandbg_k2 = "0110";
        debug.Vorkandbg_komparacijski_nivo = -12;
        debug.Vorkandbg_komp_warning = 3;
        debug.Vorkandbg_IzbranDekod = 17;
        debug.Vorkandbg_ResetCnt = 2;
        debug.Vorkandbg_CycleTime = 720;
        debug.Vorkandbg_Vref = 1650;
        debug.Vorkandbg_Vref2 = 1700;
        // MIS value i is i - 28, which misValues reproduces for the expected rows.
        for (std::size_t i = 0; i < debug.Vorkandbg_MIS.size(); ++i)
            debug.Vorkandbg_MIS[i] = static_cast<int8_t>(static_cast<int>(i) - 28);
    }

    // The time field is always 1250. The MIS count comes from the encoder type, which is why
    // Vorkan4 and Vorkan2 rows carry 56 and 53 values.
    std::string row(RecordingMode mode, EncoderType type, std::string_view flags = "") {
        RecordingRowInput in;
        in.elapsedMs = 1250;
        in.position = &p;
        in.frameStatusText = flags;
        in.panels = &panels;
        in.supply = "4.98 V";
        in.debug = &debug;
        in.misSensors = MisSensorsFor(type);
        return RecordingRow(mode, type, in);
    }
};

std::string misValues(unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text += std::to_string(static_cast<int>(i) - 28) + ";";
    return text;
}

TEST_F(RowFixture, RowsByModeAndType) {
    // The head is time, RX, MT, ST and an empty Error field, because the flags are empty.
    const std::string head = "1250;0123456789ABCDEF;-3;65536;;";
    struct Case {
        RecordingMode mode;
        EncoderType type;
        std::string row;
    };
    // Detail appends the Vorkan panels for Vorkan types, the Cirvex panels for Cirvex types and
    // only the Strendo status for Strendo types. Telvo, Vorkan2Old and VorkanFs get nothing past
    // the head. Debug rows for Vorkan2Old and GenericFw4 are also the head alone.
    const std::vector<Case> cases = {
        {RecordingMode::Position, Vorkan2, head},
        {RecordingMode::Position, Telvo, head},
        {RecordingMode::Detail, Vorkan2, head + "0042;1234;"},
        {RecordingMode::Detail, Vorkan4, head + "0042;1234;"},
        {RecordingMode::Detail, Cirvex, head + "0x00000001;123'000;"},
        {RecordingMode::Detail, CirvexBbm4, head + "0x00000001;123'000;"},
        {RecordingMode::Detail, StrendoRotary, head + "0000ABCD;"},
        {RecordingMode::Detail, StrendoLinear, head + "0000ABCD;"},
        {RecordingMode::Detail, Telvo, head},
        {RecordingMode::Detail, Vorkan2Old, head},
        {RecordingMode::Detail, VorkanFs, head},
        {RecordingMode::Debug, Vorkan4, head + "0042;4.98 V;1234;31;1011;0110;-12;3;17;" + misValues(56)},
        {RecordingMode::Debug, Vorkan2,
         head + "0042;4.98 V;1234;31;1011;0110;2;720;17;1650;1700;" + misValues(53)},
        {RecordingMode::Debug, Cirvex, head + "0x00000001;4.98 V;123'000;24 °C;"},
        {RecordingMode::Debug, CirvexBbm4, head + "0x00000001;4.98 V;123'000;24 °C;"},
        {RecordingMode::Debug, Vorkan2Old, head},
        {RecordingMode::Debug, GenericFw4, head},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row(c.mode, c.type), c.row) << int(c.mode) << " type " << int(c.type);
}

TEST_F(RowFixture, TwoChannelDetailRowSplitsBothPanelsIntoNineFields) {
    StatusDisplay twoChannels;
    twoChannels.texts.set("pnlVorkanstatus", "0001  0002");
    twoChannels.texts.set("pnlVorkansignalLvl", "5000  4800");
    panels.take(twoChannels);
    // Each two-channel panel text splits on its double space into two fields. 5 head fields plus 4
    // make the 9 fields the header has.
    const std::string line = row(RecordingMode::Detail, VorkanHighAccuracy);
    EXPECT_EQ(line, "1250;0123456789ABCDEF;-3;65536;;0001;0002;5000;4800;");
    EXPECT_EQ(rowFields(line).size(),
              rowFields(RecordingHeader(RecordingMode::Detail, VorkanHighAccuracy)).size());
}

TEST_F(RowFixture, FrameFlagsAndSingleTurnFieldsKeepTheirPlaces) {
    EXPECT_EQ(row(RecordingMode::Position, Vorkan2, "Error bit CRC error "),
              "1250;0123456789ABCDEF;-3;65536;Error bit CRC error ;");
    // A single-turn encoder: MT empty, two semicolons after RX and two at the end.
    p.MTmaxCount = 1;
    EXPECT_EQ(row(RecordingMode::Position, Vorkan2), "1250;0123456789ABCDEF;;65536;;");
}

TEST_F(RowFixture, PanelsKeepTheTextOfTheirLastRunAndUnsetOnesAreEmpty) {
    // Taking a display replaces only the panels it sets. Panels it does not set keep their earlier
    // text, and a panel that was never set reads as empty.
    StatusDisplay next;
    next.texts.set("pnlVorkanstatus", "0080");
    panels.take(next);
    EXPECT_EQ(panels.text("pnlVorkanstatus"), "0080");
    EXPECT_EQ(panels.text("pnlVorkansignalLvl"), "1234");
    EXPECT_EQ(panels.text("pnlNeverSet"), "");
}

// The time column and the elapsed-time label keep their "." on a decimal-comma desktop.
class RecordingNumbers : public UnderEachLocale {};
RUN_UNDER_EACH_LOCALE(RecordingNumbers);

TEST_P(RecordingNumbers, SuperFastRowsAndElapsedTime) {
    struct Case {
        double ms;
        const char* text;
    };
    // Up to 15 significant digits, no decimal point for whole numbers, and an exponent with a
    // capital E and no plus sign or leading zeros for very small and very large values. The dot is
    // kept under every locale.
    for (const Case& c : std::vector<Case>{{12.5306, "12.5306"},
                                           {1000, "1000"},
                                           {0, "0"},
                                           {0.000015, "1.5E-5"},
                                           {1.25e-7, "1.25E-7"},
                                           {1e15, "1E15"},
                                           {1234.56789012345678, "1234.56789012346"}})
        EXPECT_EQ(GeneralNumberText(c.ms), c.text) << c.ms;
    // RX gets a "0x" prefix and ST keeps its full unsigned value. A trailing CR in a cut-short
    // reply is dropped, so the row stays on one line.
    EXPECT_EQ(SuperFastRow(12.5306, "0123456789ABCDEF", -2, 4000000000u, ""),
              "12.5306;0x0123456789ABCDEF;-2;4000000000;;");
    // A reply cut short keeps the row on one line.
    EXPECT_EQ(SuperFastRow(3, "01234\r", 5, 6, "COMMUNICATION ERROR (99)"),
              "3;0x01234;5;6;COMMUNICATION ERROR (99);");
    // The loop's reused buffer: each row is appended after what it holds, the flags' space kept.
    std::string rows = "Time(ms);";
    // Appending to the buffer keeps what is already there, including the trailing space of the
    // flags text.
    AppendSuperFastRow(rows, 0.000015, "FFFF", -1, 0, "Warning bit ");
    AppendSuperFastRow(rows, 2.5e15, "", 0, 1, "");
    EXPECT_EQ(rows, "Time(ms);1.5E-5;0xFFFF;-1;0;Warning bit ;2.5E15;0x;0;1;;");
    // One decimal with an apostrophe between thousands, so 1.25 shows as "1.3".
    EXPECT_EQ(ElapsedSecondsText(1.25), "1.3 seconds");
    EXPECT_EQ(ElapsedSecondsText(1234.5), "1'234.5 seconds");
}

// The stopwatch's times (whole nanoseconds) take a quicker way to the row: the same text as the
// general format's, at every size, and for times that are no whole nanoseconds too.
TEST(SuperFastRowTimes, AreTheGeneralFormatOfTheTime) {
    // Fixed edge values, including negative and inexact sums, followed by random ones.
    std::vector<double> times = {0.0, 1e-5, 0.0001, 0.000099, 0.0001234, 0.001, 0.5, 1.0, 10.0, 123.456789,
                                 999999999.999999, 1e9, 2.5e12, 0.1 + 0.2, 1.0 / 3.0, -2.0};
    std::mt19937_64 random(17);
    for (int i = 0; i < 20000; ++i) {
        // Shifting a 64-bit draw right by 0 to 63 bits spreads the values over all magnitudes. The
        // remainder by 2e18 ns, divided by 1e6, gives milliseconds up to 2e12. The fixed seed
        // makes the run repeatable.
        const uint64_t ns = random() >> (random() % 64);
        times.push_back(static_cast<double>(ns % 2'000'000'000'000'000ull) / 1e6);
    }
    for (const double ms : times) {
        std::string row;
        AppendSuperFastRow(row, ms, "", 0, 0, "");
        // The quicker append path must give the same text as GeneralNumberText for every time.
        ASSERT_EQ(row, GeneralNumberText(ms) + ";0x;0;0;;") << ms;
    }
}

TEST(RecordingFolderTest, ProgramFolderWhenWritableElseOwnDocumentsFolder) {
    const TempFolder program("program");
    const TempFolder documents("documents");
    std::string error;
    // A writable program folder is chosen, and the file used to probe it is removed again.
    EXPECT_EQ(ChooseRecordingFolder(program.path.string(), documents.path.string(), error),
              program.path.string());
    EXPECT_FALSE(std::filesystem::exists(program.path / ".quorel-write-test"));

    // /proc takes no new files, not even from root: an installed program's folder.
    const auto chosen = ChooseRecordingFolder("/proc", documents.path.string(), error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(*chosen, (documents.path / "Quorel").string());
    EXPECT_TRUE(std::filesystem::is_directory(documents.path / "Quorel"));

    // Neither: a documents "folder" that is a file.
    std::ofstream(documents.file("plain")) << "x";
    // Fails when neither folder works, and the error names the program folder.
    EXPECT_FALSE(ChooseRecordingFolder("/proc", documents.file("plain"), error));
    EXPECT_THAT(error, HasSubstr("/proc"));
}

// An installed program (PREFIX/bin beside PREFIX/share/doc/quorel) records to the documents folder
// even when its own folder takes files, and leaves nothing there.
TEST(RecordingFolderTest, InstalledProgramWritesNothingNextToItself) {
    const TempFolder prefix("prefix");
    const TempFolder documents("documents");
    // A bin folder next to share/doc/quorel counts as installed. Its documents folder is used even
    // though bin is writable, and bin stays empty.
    std::filesystem::create_directories(prefix.path / "bin");
    std::filesystem::create_directories(prefix.path / "share" / "doc" / "quorel");
    std::string error;
    const auto chosen = ChooseRecordingFolder((prefix.path / "bin").string(), documents.path.string(), error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(*chosen, (documents.path / "Quorel").string());
    EXPECT_TRUE(std::filesystem::is_empty(prefix.path / "bin"));

    // An installed program with no documents folder gets no folder, and the error says why.
    EXPECT_FALSE(ChooseRecordingFolder((prefix.path / "bin").string(), "", error));
    EXPECT_THAT(error, HasSubstr("installed program's folder"));
}

// The file dialogs of an installed program open where it records; run from its build folder, the
// program leaves them to the folder it was started from.
TEST(RecordingFolderTest, FileDialogsStartWhereAnInstalledProgramRecords) {
    const TempFolder prefix("prefix-dialogs");
    const TempFolder documents("documents-dialogs");
    std::filesystem::create_directories(prefix.path / "bin");
    std::filesystem::create_directories(prefix.path / "share" / "doc" / "quorel");
    EXPECT_EQ(FileDialogStartFolder((prefix.path / "bin").string(), documents.path.string()),
              (documents.path / "Quorel").string());
    // A program that is not installed, or one with nowhere to record, gets an empty start folder.
    EXPECT_EQ(FileDialogStartFolder(documents.path.string(), documents.path.string()), "");
    EXPECT_EQ(FileDialogStartFolder((prefix.path / "bin").string(), ""), "") << "nowhere to record";
}

// A documents folder named in letters outside ASCII ("Meritve čšž" in a user folder such as Łukasz):
// the folder is made and the recording holds exactly its header and rows.
TEST(RecordingFolderTest, DocumentsFolderWithNonAsciiLettersTakesTheRecording) {
    const TempFolder prefix("prefix-nonascii");
    std::filesystem::create_directories(prefix.path / "bin");
    std::filesystem::create_directories(prefix.path / "share" / "doc" / "quorel");
    const std::string documents = prefix.file("\xC5\x81ukasz/Meritve \xC4\x8D\xC5\xA1\xC5\xBE"); // Łukasz/Meritve čšž
    // Building the path from a UTF-8 string makes sure the bytes are read as UTF-8 when the
    // folders are created.
    std::filesystem::create_directories(std::filesystem::path(std::u8string(documents.begin(), documents.end())));
    std::string error;
    const auto folder = ChooseRecordingFolder((prefix.path / "bin").string(), documents, error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(*folder, documents + "/Quorel");

    const std::string path = *folder + "/" + RecordingFileName(RecordingMode::Position, "P1", "S1", "20240131154502");
    TimedRecording recording;
    // The recording starts at 1000 ms, so rows written at 1010 and 1020 show times 10 and 20. The
    // single-turn frame leaves MT empty.
    ASSERT_TRUE(recording.start(path, RecordingMode::Position, Vorkan2, 1000)) << recording.file().error();
    TEncoderPosition position;
    position.RxData = "00FF";
    position.ST_value = 255;
    RecordingRowInput row;
    row.position = &position;
    recording.writeRow(row, 1010, 0);
    recording.writeRow(row, 1020, 0);
    ASSERT_TRUE(recording.stop()) << recording.file().error();
    EXPECT_EQ(fileBytes(path), "Time(ms);RX;MT;ST;Error;\r\n10;00FF;;255;;\r\n20;00FF;;255;;\r\n");
}

} // namespace
