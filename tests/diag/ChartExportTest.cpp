/*
 * Checks saving the chart as a picture, with scripted dialogs standing in for the real ones. It
 * covers how PictureFileName picks the extension, what ProposedPictureName offers, and the PNG,
 * BMP, WMF and EMF files that SaveChartImage writes, each recognised by its leading bytes.
 * PictureSaveDialog remembers the last name and filter between saves, and a failed write shows
 * error boxes through the scripted dialogs. The identification text and the clipboard copy are
 * checked as well.
 */
#include "diag/ChartExport.h"
#include "model/Session.h"
#include "tests/diag/ChartFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "util/Dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// When the file cannot be opened, this returns an empty array, so pictureKind reports "none".
QByteArray head(const QString& fileName, int bytes) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// The kind of picture a file holds, by its leading bytes.
std::string pictureKind(const QString& fileName) {
    // It reads 44 bytes because the EMF check needs offsets 40 to 43: an EMF begins with header
    // record type 1 and carries its signature at offset 40.
    const QByteArray bytes = head(fileName, 44);
    if (bytes.startsWith("\x89PNG")) return "PNG";
    if (bytes.startsWith("BM")) return "BMP";
    if (bytes.startsWith("\xd7\xcd\xc6\x9a")) return "WMF"; // placeable metafile key
    if (bytes.size() == 44 && bytes.startsWith(QByteArray("\x01\x00\x00\x00", 4)) &&
        bytes.mid(40, 4) == " EMF")
        return "EMF";
    return "none";
}

struct ChartExport : ::testing::Test {
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
    // It queues one answer for the next file dialog. Filter indexes are 1-based, in the order PNG,
    // BMP, WMF, EMF. When no answer is queued, the dialog counts as cancelled.
    void choose(const QString& name, int filterIndex) {
        dialogs.fileAnswers.push_back({{path(name), filterIndex}});
    }
    void save() { SaveChartImage(chart.plot, dialog, dialogs, "P123", "S456"); }

    QTemporaryDir dir;
    ChartFixture chart;
    PictureSaveDialog dialog;
    ScriptedDialogs dialogs;
};

struct NameCase {
    const char* chosen;
    int filterIndex;
    const char* written;
};

// A typed png, bmp, wmf or emf extension is kept in any case. Any other last extension is replaced
// by the filter's, so "x.png.txt" with filter 4 becomes "x.png.emf". A dot in a folder name is
// ignored, "x." just gains the extension, and index 0 or 9 falls back to PNG.
TEST(PictureNames, TypedExtensionWinsOverFilterOtherwiseFilterDecides) {
    const NameCase cases[] = {
        {"/d/AirGap_P_S.csv", 1, "/d/AirGap_P_S.png"},
        {"x.jpg", 2, "x.bmp"},
        {"x.emf", 1, "x.emf"},
        {"x.EMF", 2, "x.EMF"},
        {"x.Png", 3, "x.Png"},
        {"x.wmf", 4, "x.wmf"},
        {"x", 3, "x.wmf"},
        {"x.", 4, "x.emf"},
        {"x.png.txt", 4, "x.png.emf"},
        {"dir.v2/x", 2, "dir.v2/x.bmp"},
        {"x.jpg", 0, "x.png"},
        {"x.jpg", 9, "x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFileName(c.chosen, c.filterIndex), c.written)
            << c.chosen << " filter " << c.filterIndex;
}

// Without an earlier name, the proposal is AirGap_<part>_<serial>.csv, even with empty parts.
// Otherwise it is the earlier name without its folder.
TEST(PictureNames, ProposalIsTheLastNameWithoutFolderOrTheAirGapName) {
    EXPECT_EQ(ProposedPictureName({}, "P123", "S456"), "AirGap_P123_S456.csv");
    EXPECT_EQ(ProposedPictureName({}, "", ""), "AirGap__.csv");
    EXPECT_EQ(ProposedPictureName({"/home/t/pictures/chart.png", 1}, "P", "S"), "chart.png");
    EXPECT_EQ(ProposedPictureName({"chart.bmp", 2}, "P", "S"), "chart.bmp");
}

// The proposed .csv name with filter 1 is written as .png. No .csv file appears, and the colour at
// levelPoint shows the chart was drawn into the image.
TEST_F(ChartExport, FirstSaveProposesAirGapNameAndWritesItAsPng) {
    choose("AirGap_P123_S456.csv", 1);
    save();
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].fileName, "AirGap_P123_S456.csv");
    EXPECT_EQ(dialogs.fileDialogs[0].filter, "PNG|*.png|BMP|*.bmp|WMF|*.wmf|EMF|*.emf");
    EXPECT_EQ(dialogs.fileDialogs[0].filterIndex, 1);
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());

    const QImage image(dir.filePath("AirGap_P123_S456.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(ChartFixture::width, ChartFixture::height));
    EXPECT_EQ(image.pixelColor(chart.levelPoint()).rgb(), ChartFixture::levelColour.rgb());
    EXPECT_FALSE(QFile::exists(dir.filePath("AirGap_P123_S456.csv")));
}

TEST_F(ChartExport, BitmapKeepsTheChartsPixels) {
    choose("chart.bmp", 2);
    save();
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
    QImageReader reader(dir.filePath("chart.bmp"));
    EXPECT_EQ(reader.format(), "bmp");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(ChartFixture::width, ChartFixture::height));
    EXPECT_EQ(image.pixelColor(chart.levelPoint()).rgb(), ChartFixture::levelColour.rgb());
}

TEST_F(ChartExport, ExtensionPicksTheFormat) {
    struct Case {
        const char* chosen;
        int filterIndex;
        const char* written;
        const char* kind;
    };
    const Case cases[] = {
        {"typed.jpg", 2, "typed.bmp", "BMP"}, {"typed.emf", 1, "typed.emf", "EMF"},
        {"upper.WMF", 4, "upper.WMF", "WMF"}, {"filter", 3, "filter.wmf", "WMF"},
        {"filter", 4, "filter.emf", "EMF"},   {"upper.PNG", 2, "upper.png", "PNG"},
    };
    // All cases share one directory and one dialog, so each save also becomes the next proposal.
    for (const auto& c : cases) {
        choose(c.chosen, c.filterIndex);
        save();
        EXPECT_EQ(pictureKind(dir.filePath(c.written)), c.kind) << c.chosen;
    }
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
}

TEST_F(ChartExport, NextSaveProposesTheLastNameAndFilter) {
    choose("first.jpg", 3);
    save();
    // The second dialog offers "first.jpg" with filter 3, as chosen, even though the file was
    // written as "first.wmf".
    save(); // cancelled
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[1].fileName, "first.jpg");
    EXPECT_EQ(dialogs.fileDialogs[1].filterIndex, 3);

    dialog.FileName.clear(); // the interface search found the interface again
    save();
    EXPECT_EQ(dialogs.fileDialogs[2].fileName, "AirGap_P123_S456.csv");
}

// With no answer queued, nothing is written, no box is shown, and no name is remembered.
TEST_F(ChartExport, CancelSavesAndShowsNothing) {
    save();
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(dialog.FileName.empty());
}

TEST_F(ChartExport, UnwritablePathShowsTheErrorBoxes) {
    // "plain" is an ordinary file, so no path beneath it can be created.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* chosen;
        std::vector<std::string> errors;
    };
    // A failed PNG shows its own box first and then the general one. The other formats show only
    // the general box.
    const Case cases[] = {
        {"plain/chart.png",
         {"Shranjevanje PNG slike ni bilo uspešno!", "Shranjevanje slike ni bilo uspešno!"}},
        {"plain/chart.bmp", {"Shranjevanje slike ni bilo uspešno!"}},
        {"plain/chart.wmf", {"Shranjevanje slike ni bilo uspešno!"}},
        {"plain/chart.emf", {"Shranjevanje slike ni bilo uspešno!"}},
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        choose(c.chosen, 1);
        save();
        EXPECT_EQ(dialogs.texts("error"), c.errors) << c.chosen;
    }
}

// The file "exists" afterwards, but nothing was written: that is still a failure.
TEST_F(ChartExport, TargetThatIsAFolderIsAFailure) {
    for (const char* taken : {"taken.png", "taken.bmp", "taken.wmf", "taken.emf"}) {
        dialogs.shown.clear();
        // A folder with the target's exact name blocks the file.
        ASSERT_TRUE(QDir(dir.path()).mkdir(taken));
        choose(taken, 1);
        save();
        EXPECT_THAT(dialogs.texts("error"), ::testing::Contains("Shranjevanje slike ni bilo uspešno!"))
            << taken;
    }
}

// A metafile that could not be recorded (here: the temporary folder is a file) over an older file of
// the same name leaves that file in place; the old file must not pass for the new picture.
TEST_F(ChartExport, FailedMetafileOverAnOlderFileIsReported) {
    QFile notAFolder(dir.filePath("not-a-folder"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QByteArray tmp = qgetenv("TMPDIR");
    // Pointing TMPDIR at a file makes recording the metafile fail. The old value is put back after
    // the loop.
    qputenv("TMPDIR", notAFolder.fileName().toUtf8());
    for (const char* name : {"old.emf", "old.wmf"}) {
        dialogs.shown.clear();
        QFile old(dir.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old picture") > 0);
        old.close();
        choose(name, 1);
        save();
        EXPECT_THAT(dialogs.texts("error"), ElementsAre("Shranjevanje slike ni bilo uspešno!")) << name;
        // The older file keeps its contents, so the failed save did not replace it.
        EXPECT_EQ(head(dir.filePath(name), 100), "old picture");
    }
    qputenv("TMPDIR", tmp);
}

// The .bmp name is changed to .png, and only the PNG file exists afterwards.
TEST_F(ChartExport, ControlAsPngChangesTheExtension) {
    EXPECT_TRUE(SaveControlAsPng(chart.plot, path("control.bmp"), dialogs));
    EXPECT_EQ(pictureKind(dir.filePath("control.png")), "PNG");
    EXPECT_FALSE(QFile::exists(dir.filePath("control.bmp")));
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
}

// The panels supply the type, the BiSS device ID, the BiSS serial and the production parameter,
// and the session supplies the rest. The result is eight CRLF lines in a fixed order.
TEST(Identification, EightLinesOfTheLastIdentification) {
    FakeClock clock;
    Session session(clock);
    session.Signature.PartNumber = "VK4-100";
    session.Signature.SerialNumber = "A12345";
    session.Signature.ExtendedSerial = "X-77";
    session.Signature.FWverStr = "2.14";
    const IdentificationPanels panels{"Vorkan-4 (extended air gap)", "0x010203040506", "0x0000ABCD",
                                      "0x00000102"};
    EXPECT_EQ(IdentificationText(session, panels), "Encoder type: Vorkan-4 (extended air gap)\r\n"
                                                   "Part number: VK4-100\r\n"
                                                   "Serial number: A12345\r\n"
                                                   "Ext. serial: X-77\r\n"
                                                   "BiSS device ID: 0x010203040506\r\n"
                                                   "BiSS Serial: 0x0000ABCD\r\n"
                                                   "FW version: 2.14\r\n"
                                                   "Prod.param: 0x00000102\r\n");
}

TEST(Identification, NoEncoderGivesEightEmptyLines) {
    FakeClock clock;
    const Session session(clock);
    // Default panels and an empty session still give all eight labels, each with an empty value.
    EXPECT_EQ(IdentificationText(session, {}),
              "Encoder type: \r\nPart number: \r\nSerial number: \r\nExt. serial: \r\n"
              "BiSS device ID: \r\nBiSS Serial: \r\nFW version: \r\nProd.param: \r\n");
}

TEST(Clipboard, ReplacesContentsWithUnicodeText) {
    QGuiApplication::clipboard()->setText("old");
    // The earlier "old" contents are replaced, and the non-ASCII letters survive, which the check
    // compares through QString::fromUtf8.
    CopyTextToClipboard("Min: 398 µm\r\nMax: 421 µm\r\nŠum: č\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8("Min: 398 µm\r\nMax: 421 µm\r\nŠum: č\r\n"));
}

} // namespace
