/*
 * Tests the error-map tools against a simulated encoder: how stored values are unwrapped into
 * drawn points, the page layout for each encoder type and firmware, the checksum label text, and
 * the read, save, load and zero operations. Each fixture test connects a simulated encoder by name
 * and may inject a fault. It then drives ReadErrorMap, SaveErrorMap, LoadErrorMap or ZeroErrorMap
 * through an ErrorMapTools built on the session, the dialogs and a recording view. The assertions
 * check what the view received, the commands sent on the port, the dialog texts, and the bank
 * contents before and after a store. Files for loading are written to disk first and then chosen
 * through the dialog stub.
 */
#include "maintenance/ErrorMap.h"

#include "biss/RegisterAccess.h"

#include "tests/maintenance/MemorySimFixture.h"
#include "util/TextFile.h"

#include <algorithm>

namespace {

// Records every call instead of drawing, so a test can check labels, colour, points, lamp flips,
// busy state and log lines once an operation has returned.
struct RecordedMapView final : ErrorMapView {
    std::vector<std::string> labels, log;
    std::optional<Rgb> colour;
    std::vector<ErrorMapPoint> points;
    int clears = 0, lampFlips = 0;
    bool busy = false;

    void showLabel(const std::string& text) override { labels.push_back(text); }
    void colourLabel(std::optional<Rgb> c) override { colour = c; }
    // Counts the clears and also empties points, so points only reflects what was shown after the
    // last clear.
    void clearChart() override {
        ++clears;
        points.clear();
    }
    // Replaces rather than appends, so points always holds the latest full list the tools drew.
    void showPoints(const std::vector<ErrorMapPoint>& p) override { points = p; }
    void flipCommLamp() override { ++lampFlips; }
    void setBusy(bool on) override { busy = on; }
    void appendLog(const std::string& line) override { log.push_back(line); }
};

// Members are initialised in declaration order, so view must stay above tools, which keeps a
// reference to it.
struct ErrorMapTest : MemorySim {
    RecordedMapView view;
    ErrorMapTools tools{s, dialogs, view};

    // A type-2 page as signed values.
    void putSignedPage(int bank, const std::vector<int>& values) {
        // Starts from the bank's current bytes, so only the first values.size() bytes change and
        // the stored checksum is left alone. The cast stores -120 as 136 in two's complement.
        std::array<uint8_t, 64> bytes = bankNow(bank);
        for (std::size_t i = 0; i < values.size(); ++i)
            bytes[i] = static_cast<uint8_t>(values[i]);
        putBank(bank, bytes);
    }

    // A whole map file for pages × 64 points with value(point).
    template <typename Value> std::string mapFile(int pages, Value value) {
        // The title line carries extra text after ';', which a load must accept. With pages = 8
        // the file has 2 header lines plus points 0 to 511, so 514 lines.
        std::string text = "Vorkan Error Map;whatever\r\nPoint;Value\r\n";
        for (int p = 0; p < 64 * pages; ++p)
            text += std::to_string(p) + ";" + std::to_string(value(p)) + "\r\n";
        return text;
    }

    ErrorMapLoadResult load(const std::string& bytes) {
        // Writes the text into the fixture folder and chooses that path as the dialog answer
        // before loading.
        choose(writeFile("map.csv", bytes));
        return LoadErrorMap(tools);
    }

    // Commands look like "Ws010:064", where 064 selects a page. This therefore ignores page
    // selections and flags any other register write, including the store.
    bool anyRegisterWrite() const {
        return std::any_of(port->sent.begin(), port->sent.end(), [](const std::string& c) {
            return c.rfind("Ws", 0) == 0 && c.substr(6, 3) != "064";
        });
    }
};

// The cases show the rule. Each stored value is compared with the previously drawn value, which
// starts at 0. A difference of more than 150 is folded by 256. For example, 120 then -120 gives
// -120+256 = 136, and a following 120 is only 16 below 136, so it stays 120. Likewise 127 after
// -128 becomes -129.
TEST(ErrorMapUnwrapper, JumpsOfMoreThan150AreWraps) {
    const struct {
        std::vector<int> stored, drawn;
    } cases[] = {
        {{120, -120}, {120, 136}},
        {{-120, 120}, {-120, -136}},
        {{100, -50}, {100, -50}}, // a step of 150 is no wrap
        {{0, 151}, {0, -105}},    // from the start, the previous value is 0
        {{120, -120, 120}, {120, 136, 120}},
        {{-1, -128, 127, -128}, {-1, -128, -129, -128}},
    };
    for (const auto& c : cases) {
        // A fresh unwrapper for each case, so the previous value restarts at 0.
        ErrorMapUnwrapper unwrap;
        std::vector<int> drawn;
        for (int v : c.stored)
            drawn.push_back(unwrap.next(v));
        EXPECT_EQ(drawn, c.drawn);
    }
}

// Type 2 with minor 2 gives 4 pages from bank 12. Minor 3 and up, and type 5, give 8 pages from
// bank 8. Type 3 gives 16 wide pages that still total 512 points, so each wide page holds 32
// values.
TEST(ErrorMapLayout, ByTypeAndFirmware) {
    const struct {
        EncoderType type;
        uint32_t minor;
        int pages, first, points;
        bool wide;
    } cases[] = {
        {2, 9, 8, 8, 512, false}, {2, 3, 8, 8, 512, false}, {2, 2, 4, 12, 256, false},
        {3, 0, 16, 8, 512, true}, {5, 9, 8, 8, 512, false},
    };
    for (const auto& c : cases) {
        const auto layout = ErrorMapLayoutFor(c.type, c.minor);
        EXPECT_EQ(layout.pages, c.pages);
        EXPECT_EQ(layout.firstBank, c.first);
        EXPECT_EQ(layout.points(), c.points);
        EXPECT_EQ(layout.wide, c.wide);
    }
}

// Narrow layouts say "Page", pad the number to two places and end without a trailing line break.
// The wide layout says "Bank" unpadded and ends every line with \r\n.
TEST(ErrorMapChecksumText, LabelTextsOfTheThreeLayouts) {
    EXPECT_EQ(ErrorMapChecksumText({4, 12, false}, {1, 2, 3, 4}, {1, 2, 3, 5}),
              "Checksum:\r\nPage 12: 1 / 1\r\nPage 13: 2 / 2\r\nPage 14: 3 / 3\r\nPage 15: 4 / 5");
    EXPECT_EQ(ErrorMapChecksumText({8, 8, false}, {0, 1, 2, 3, 4, 5, 6, 255}, {0, 1, 2, 3, 4, 5, 6, 7}),
              "Checksum:\r\nPage  8: 0 / 0\r\nPage  9: 1 / 1\r\nPage 10: 2 / 2\r\nPage 11: 3 / 3\r\n"
              "Page 12: 4 / 4\r\nPage 13: 5 / 5\r\nPage 14: 6 / 6\r\nPage 15: 255 / 7");
    std::vector<uint8_t> sums(16, 9);
    std::string wide = "Checksum:\r\n";
    for (int b = 8; b < 24; ++b)
        wide += "Bank " + std::to_string(b) + ": 9 / 9\r\n";
    EXPECT_EQ(ErrorMapChecksumText({16, 8, true}, sums, sums), wide);
}

// Points are numbered continuously across pages, and each value is the page byte read as a signed
// 8-bit number.
TEST_F(ErrorMapTest, Vorkan2ReadDrawsUnwrappedPointsAndChecksPages) {
    connect("vorkan-2");
    const auto reading = ReadErrorMap(tools);
    ASSERT_TRUE(reading.complete) << s.LastError;
    EXPECT_TRUE(reading.checksumsOk);
    ASSERT_EQ(view.points.size(), 512u);
    for (int k = 0; k < 8; ++k) {
        const auto page = bankNow(8 + k);
        for (int r = 0; r < 64; ++r) {
            EXPECT_EQ(view.points[static_cast<std::size_t>(64 * k + r)].index, 64 * k + r);
            EXPECT_EQ(view.points[static_cast<std::size_t>(64 * k + r)].value, static_cast<int8_t>(page[r]));
        }
    }
    EXPECT_EQ(view.colour, std::optional<Rgb>(ChecksumsGood));
    // The label is cleared first and then reports each bank as it is read.
    EXPECT_EQ(view.labels.front(), "");
    EXPECT_EQ(view.labels[1], "Reading Bank 8");
    EXPECT_EQ(view.labels.back().rfind("Checksum:\r\nPage  8: ", 0), 0u) << view.labels.back();
    // One lamp flip per page read.
    EXPECT_EQ(view.lampFlips, 8);
    EXPECT_EQ(port->starting("R08:055").size(), 2u); // bank 0 from register 55, twice
}

// Older firmware uses the 4-page layout from bank 12, so the first page selection is bank 12. The
// checksum read starts at register 59, which is 55 + (12 - 8).
TEST_F(ErrorMapTest, OlderFirmwareReadsFourPages) {
    connect("vorkan-2-svn1400");
    const auto reading = ReadErrorMap(tools);
    ASSERT_TRUE(reading.checksumsOk) << s.LastError;
    EXPECT_EQ(view.points.size(), 256u);
    EXPECT_EQ(view.labels.back().rfind("Checksum:\r\nPage 12: ", 0), 0u);
    EXPECT_EQ(port->starting("Ws012:064").size(), 1u);
    EXPECT_EQ(port->starting("R04:059").size(), 1u);
}

// Point 37 is the sixth value of the second wide page (bank 9). It is built from bytes 10 and 11,
// high byte first. Values above 300 show that the 8-bit range no longer applies.
TEST_F(ErrorMapTest, Vorkan4ReadsSixteenBitValues) {
    connect("vorkan-4");
    const auto reading = ReadErrorMap(tools);
    ASSERT_TRUE(reading.checksumsOk) << s.LastError;
    ASSERT_EQ(view.points.size(), 512u);
    const auto page9 = bankNow(9);
    EXPECT_EQ(view.points[32 + 5].value, static_cast<int16_t>((page9[10] << 8) | page9[11]));
    EXPECT_TRUE(std::any_of(view.points.begin(), view.points.end(), [](auto p) { return p.value > 300; }));
    EXPECT_EQ(view.labels.back().rfind("Checksum:\r\nBank 8: ", 0), 0u);
    // The last wide page is bank 23, which is 8 + 16 - 1.
    EXPECT_EQ(port->starting("Ws024:064").size(), 1u);
}

TEST_F(ErrorMapTest, StoredNeighboursFarApartAreDrawnUnwrapped) {
    connect("vorkan-2");
    // Stores 120, -120, 120 in bank 8 without updating its checksum.
    putSignedPage(8, {120, -120, 120});
    ReadErrorMap(tools);
    ASSERT_GE(view.points.size(), 3u);
    EXPECT_EQ(view.points[0].value, 120);
    EXPECT_EQ(view.points[1].value, 136);
    EXPECT_EQ(view.points[2].value, 120);
    EXPECT_EQ(view.colour, std::optional<Rgb>(ChecksumsBad)); // written but not stored: the sum differs
}

// The fault hits the first selection of page 10, so pages 8 and 9 (128 points) were already drawn.
// The single error appears both in the log and as an error dialog.
TEST_F(ErrorMapTest, FailedReadKeepsThePointsReadSoFar) {
    connect("vorkan-2");
    fault("timeout@Ws010:064*1"); // selecting page 10
    const auto reading = ReadErrorMap(tools);
    EXPECT_FALSE(reading.complete);
    EXPECT_EQ(view.points.size(), 128u);
    ASSERT_EQ(view.log.size(), 1u);
    EXPECT_EQ(dialogs.texts("error"), view.log);
    EXPECT_EQ(view.labels.back(), "Reading Bank 10");
}

// The file holds the drawn, unwrapped values under a header built from identity(). Choosing "map"
// without an extension yields "map.csv".
TEST_F(ErrorMapTest, SaveWritesTheMapAsDrawn) {
    connect("vorkan-2");
    choose(path("map"));
    const auto result = SaveErrorMap(tools, identity());
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.fileName, path("map.csv"));
    std::string expected = header("Vorkan Error Map") + "\r\nPoint;Value\r\n";
    for (const auto& p : view.points)
        expected += std::to_string(p.index) + ";" + std::to_string(p.value) + "\r\n";
    EXPECT_EQ(fileBytes(result.fileName), expected);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].title, "Save Error Map data");
    EXPECT_EQ(dialogs.fileDialogs[0].fileName,
              "ERRORMAP_" + s.Signature.PartNumber + "_" + s.Signature.SerialNumber + ".csv");
    EXPECT_FALSE(result.outsideLoadRange);
    EXPECT_TRUE(dialogs.texts("message").empty());
}

// Each case breaks a different thing: the last bank's checksum of either layout, or a read
// timeout. The save must fail before any save dialog opens and before a file exists.
TEST_F(ErrorMapTest, SaveIsRefusedUnlessEveryChecksumIsCorrect) {
    const struct {
        const char* encoder;
        const char* fault;
    } cases[] = {{"vorkan-2", "badsum=15"}, {"vorkan-4", "badsum=23"}, {"vorkan-2", "timeout@R64:000*1"}};
    for (const auto& c : cases) {
        // Cleared for each case, so errors.back() belongs to this case only.
        dialogs.shown.clear();
        connect(c.encoder);
        fault(c.fault);
        choose(path("map.csv"));
        EXPECT_FALSE(SaveErrorMap(tools, identity()).written);
        const auto errors = dialogs.texts("error");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "Error reading Error Map from encoder!") << c.fault;
        EXPECT_TRUE(dialogs.texts("save").empty());
        EXPECT_FALSE(std::filesystem::exists(path("map.csv")));
        // Drops any unused dialog answer so it cannot feed the next case.
        dialogs.fileAnswers.clear();
    }
}

TEST_F(ErrorMapTest, ChangedMapLoadsAndStoresWithItsChecksums) {
    connect("vorkan-2");
    choose(path("map.csv"));
    ASSERT_TRUE(SaveErrorMap(tools, identity()).written);
    // Change every tenth point of the saved file and load it back.
    std::vector<int> values(512);
    for (const auto& p : view.points)
        values[static_cast<std::size_t>(p.index)] = p.index % 10 == 0 ? (p.index % 200) - 100 : p.value;
    // Cleared so the command counts below cover only the load.
    port->sent.clear();
    dialogs.shown.clear();
    const auto result = load(mapFile(8, [&](int p) { return values[static_cast<std::size_t>(p)]; }));
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.writtenBanks, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(dialogs.texts("message"),
              std::vector<std::string>{"Sucessfully written banks: 8, 9, 10, 11, 12, 13, 14, 15, "});
    EXPECT_TRUE(dialogs.texts("error").empty());
    for (int k = 0; k < 8; ++k) {
        const auto page = flash(8 + k);
        unsigned sum = 0;
        for (int r = 0; r < 64; ++r) {
            EXPECT_EQ(static_cast<int8_t>(page[r]), values[static_cast<std::size_t>(64 * k + r)]);
            sum += page[r];
        }
        // Each page's checksum sits in bank 0 at register 55 + k, as the low 8 bits of the byte
        // sum.
        EXPECT_EQ(bankNow(0)[static_cast<std::size_t>(55 + k)], static_cast<uint8_t>(sum)) << k;
    }
    // Each register one by one, then the key and the store command.
    EXPECT_EQ(port->starting("Ws").size(), 8u * 65u + 2u);
    EXPECT_EQ(port->sent.back(), "Ws099:073");
    EXPECT_EQ(view.labels.back(), "Write finished.");
    EXPECT_TRUE(ReadErrorMap(tools).checksumsOk);
}

// None of these files may cause any port traffic, not even a page selection.
TEST_F(ErrorMapTest, RejectedFilesWriteNothing) {
    connect("vorkan-2");
    const auto good = [](int p) { return p % 50; };
    const std::string body =
        mapFile(8, good).substr(std::string("Vorkan Error Map;whatever\r\nPoint;Value\r\n").size());
    const struct {
        std::string name;
        std::string bytes;
        std::string shown; // the error box
    } cases[] = {
        {"line 1", "Point;Value\r\n" + body,
         "Errors were encountered during loading / writting error map:\r\nCan't find \"Vorkan Error Map\" on "
         "Line 1!"},
        {"line 2", "Vorkan Error Map\r\nPoint,Value\r\n" + body,
         "Errors were encountered during loading / writting error map:\r\nCan't find \"Point;Value\" on Line "
         "2!"},
        {"-128", mapFile(8, [](int p) { return p == 511 ? -128 : 0; }),
         "Errors were encountered during loading / writting error map:\r\nPoint value out of range at line "
         "514): 511;-128"},
        {"point 512", mapFile(8, good) + "512;1\r\n",
         "Errors were encountered during loading / writting error map:\r\nBank number out of allowed range "
         "at line 515): 512;1"},
        {"fields", mapFile(8, good) + "1;2;3\r\n",
         "Errors were encountered during loading / writting error map:\r\nIgnoring data at line 515: "
         "1;2;3\r\n"},
        {"hex", mapFile(8, good) + "0x1F;2\r\n",
         "Errors were encountered during loading / writting error map:\r\nConvert Error at line 515: "
         "0x1F;2\r\n"},
        {"comma", mapFile(8, good) + "1;2,5\r\n",
         "Errors were encountered during loading / writting error map:\r\nConvert Error at line 515: "
         "1;2,5\r\n"},
        {"513 lines", mapFile(8, good).substr(0, mapFile(8, good).rfind("511;")),
         "Number of lines in the file is not correct (512+2)"},
        {"empty", "", "Number of lines in the file is not correct (512+2)"},
        {"binary", std::string("\x00\x01\x02\xFF", 4), ""},
    };
    for (const auto& c : cases) {
        port->sent.clear();
        dialogs.shown.clear();
        const auto result = load(c.bytes);
        EXPECT_FALSE(result.written) << c.name;
        EXPECT_FALSE(anyRegisterWrite()) << c.name;
        EXPECT_TRUE(port->sent.empty()) << c.name;
        const auto errors = dialogs.texts("error");
        ASSERT_EQ(errors.size(), 1u) << c.name;
        // An empty expected text, as in the binary case, means only the count of error boxes is
        // checked.
        if (!c.shown.empty()) {
            EXPECT_EQ(errors[0], c.shown) << c.name;
        }
        EXPECT_TRUE(dialogs.texts("message").empty()) << c.name;
    }
}

// A folder and a missing file both fail to open, the error names the path, and busy is reset
// afterwards.
TEST_F(ErrorMapTest, UnreadableFileIsNamedAndNothingIsWritten) {
    connect("vorkan-2");
    for (const std::string& target : {folder.string(), path("missing.csv")}) {
        dialogs.shown.clear();
        choose(target);
        EXPECT_FALSE(LoadErrorMap(tools).written);
        const auto errors = dialogs.texts("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(
            errors[0].rfind("Errors were encountered during loading / writting error map:\r\nCannot read \"" +
                                target + "\"",
                            0),
            0u)
            << errors[0];
    }
    EXPECT_TRUE(port->sent.empty());
    EXPECT_FALSE(view.busy);
}

TEST_F(ErrorMapTest, EdgeValuesAndUnlistedPointsLoad) {
    connect("vorkan-2");
    // 511;-127 is taken; points not listed are written as 0 (the line count still has to be 514).
    std::string file = "Vorkan Error Map\r\nPoint;Value\r\n511;-127\r\n0;127\r\n";
    for (int i = 0; i < 510; ++i)
        file += "5;5\r\n";
    const auto result = load(file);
    EXPECT_TRUE(result.written) << result.errors;
    // -127 is stored as 0x81. Point 5 is listed 510 times and keeps the value 5, while point 6 is
    // never listed and becomes 0.
    EXPECT_EQ(flash(15)[63], 0x81);
    EXPECT_EQ(flash(8)[0], 127);
    EXPECT_EQ(flash(8)[5], 5);
    EXPECT_EQ(flash(8)[6], 0);
}

// The 4-page layout needs 4×64+2 = 258 lines. Point 65 lands in bank 13 at register 1, with value
// 65 % 7 = 2.
TEST_F(ErrorMapTest, FourPageMapNeedsItsOwnLineCount) {
    connect("vorkan-2-svn1400");
    const auto result = load(mapFile(4, [](int p) { return p % 7; }));
    EXPECT_EQ(result.writtenBanks, (std::vector<int>{12, 13, 14, 15}));
    EXPECT_EQ(static_cast<int8_t>(flash(13)[1]), (64 + 1) % 7);
}

// The timeout hits the selection of page 10, after banks 8 and 9 were written.
TEST_F(ErrorMapTest, TransportFailureEndsTheLoadWithoutStoring) {
    connect("vorkan-2");
    fault("timeout@Ws010:064*1");
    const auto result = load(mapFile(8, [](int) { return 100; }));
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.writtenBanks, (std::vector<int>{8, 9}));
    ASSERT_EQ(view.log.size(), 1u);
    EXPECT_EQ(view.log[0].rfind("Error (", 0), 0u);
    EXPECT_TRUE(dialogs.texts("message").empty()); // no summary
    EXPECT_TRUE(port->starting("Ws167").empty());  // nothing stored
    // flash shows stored contents, so bank 8 keeps its old byte even though its registers were
    // written.
    EXPECT_NE(flash(8)[0], 100);
    EXPECT_FALSE(view.busy);
}

// Both operations are refused with the same 16-bit error before any dialog opens or any command is
// sent.
TEST_F(ErrorMapTest, WideMapIsNeitherLoadedNorZeroed) {
    connect("vorkan-4");
    choose(writeFile("map.csv", "Vorkan Error Map\r\n"));
    EXPECT_FALSE(LoadErrorMap(tools).written);
    EXPECT_FALSE(ZeroErrorMap(tools));
    const auto errors = dialogs.texts("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("16-bit"), std::string::npos);
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_TRUE(dialogs.texts("open").empty());
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(ErrorMapTest, MapBeyondTheLoadRangeIsSavedWithAWarning) {
    connect("vorkan-2");
    // Point 1 is stored as -120 but drawn as 136, which is outside the load range.
    putSignedPage(8, {120, -120});
    // Store it, so that the checksums agree again.
    ASSERT_TRUE(SendEncoderCommand(s, 99));
    choose(path("wrapped.csv"));
    const auto result = SaveErrorMap(tools, identity());
    ASSERT_TRUE(result.written);
    ASSERT_TRUE(result.outsideLoadRange);
    EXPECT_EQ(result.outsideLoadRange->index, 1);
    EXPECT_EQ(result.outsideLoadRange->value, 136);
    EXPECT_EQ(
        dialogs.texts("message"),
        std::vector<std::string>{"The error map was saved, but the file cannot be loaded back: point 1 is "
                                 "drawn as 136, and a load takes values from -127 to 127 only."});
    // And the load indeed refuses it, writing nothing.
    port->sent.clear();
    choose(result.fileName);
    EXPECT_FALSE(LoadErrorMap(tools).written);
    EXPECT_FALSE(anyRegisterWrite());
}

TEST_F(ErrorMapTest, ZeroAllWritesZerosAndStores) {
    connect("vorkan-2");
    // Writes zeros to banks 8 to 15 and ends with the store command, after which the checksums
    // agree.
    EXPECT_TRUE(ZeroErrorMap(tools));
    for (int bank = 8; bank <= 15; ++bank)
        EXPECT_EQ(flash(bank), (std::array<uint8_t, 64>{})) << bank;
    EXPECT_EQ(port->sent.back(), "Ws099:073");
    EXPECT_TRUE(ReadErrorMap(tools).checksumsOk);
}

TEST(ErrorMapFile, LinesAreCountedAndCheckedWithoutAnEncoder) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorel-mapfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "m.csv";
    std::ofstream(file, std::ios::binary) << "Vorkan Error Map\r\nPoint;Value\r\n3;-4\r\n255;9\r\n";
    TextLineReader reader;
    ASSERT_TRUE(reader.open(file.string()));
    std::vector<int> status;
    // Asked for 4 pages, which need 258 lines. The file has only 4, so enoughLines is false, yet
    // the lines present are still parsed. Point 255 maps to page 3, slot 63, because 3×64+63 =
    // 255. The callback receives each line number as it is read.
    const auto parsed = ReadErrorMapFile(reader, 4, [&](int n) { status.push_back(n); });
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(parsed.lines, 4);
    EXPECT_FALSE(parsed.enoughLines);
    EXPECT_EQ(parsed.pages[0][3], -4);
    EXPECT_EQ(parsed.pages[3][63], 9);
    EXPECT_EQ(status, (std::vector<int>{1, 2, 3, 4}));
    std::filesystem::remove_all(folder);
}

} // namespace
