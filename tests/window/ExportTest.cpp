/*
 * Exercises chart export and identification copying through the window fixture: a queued file
 * answer stands in for the user, a double click on a chart opens its save dialog, and the saved
 * file's leading bytes tell the picture format. The dialog fake records each offered name and
 * filter for checking.
 */
#include "tests/window/WindowFixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ChartExport : WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        // The panel texts set here feed the default proposed name, for example
        // AirGap_QL415P036_V42.csv.
        find<QLabel>("pnlDravikIdent")->setText("QL415P036");
        find<QLabel>("pnlDravikSerial")->setText("V42");
    }
    std::string path(const char* name) const { return fromQt(dir.filePath(name)); }
    // Queues one answer for the next file dialog; the filter index counts from 1 in the PNG, BMP,
    // WMF, EMF list, so 3 is WMF.
    void choose(const std::string& file, int filterIndex) {
        dialogs.fileAnswers.push_back({{file, filterIndex}});
    }
    void doubleClick(const char* chart) { QTest::mouseDClick(find<QWidget>(chart), Qt::LeftButton); }
    // The kind of picture by the file's leading bytes.
    std::string kind(const char* name) const {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return "none";
        const QByteArray head = file.read(44);
        if (head.startsWith("\x89PNG")) return "PNG";
        if (head.startsWith("BM")) return "BMP";
        if (head.startsWith("\xd7\xcd\xc6\x9a")) return "WMF";
        // The EMF mark sits at bytes 40 to 43, so only a full 44-byte head can match it.
        if (head.size() == 44 && head.mid(40, 4) == " EMF") return "EMF";
        return "other";
    }

    QTemporaryDir dir;
};

TEST_F(ChartExport, EachChartSavesItselfOnADoubleClick) {
    struct Case {
        const char* chart;
        const char* chosen;
        int filterIndex;
        const char* proposed; // the name the dialog offered
        const char* written;
        const char* kind;
    };
    // Cases run in order and share the dialog's memory: each proposal is the name chosen in the
    // case before, even on another chart (map.jpg, not the written map.wmf), and the extension
    // written comes from the chosen name when it is a picture type, else from the filter.
    const Case cases[] = {
        {"chartAinstall", "gap", 1, "AirGap_QL415P036_V42.csv", "gap.png", "PNG"},
        {"ChartDebug", "debug.emf", 1, "gap", "debug.emf", "EMF"},
        {"ChartErrMap", "map.jpg", 3, "debug.emf", "map.wmf", "WMF"},
        {"chartAinstall", "again", 2, "map.jpg", "again.bmp", "BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        choose(path(c.chosen), c.filterIndex);
        doubleClick(c.chart);
        ASSERT_FALSE(dialogs.fileDialogs.empty());
        EXPECT_EQ(dialogs.fileDialogs.back().fileName, c.proposed);
        EXPECT_EQ(dialogs.fileDialogs.back().filter, "PNG|*.png|BMP|*.bmp|WMF|*.wmf|EMF|*.emf");
        EXPECT_EQ(kind(c.written), c.kind);
    }
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
}

TEST_F(ChartExport, FindingTheInterfaceForgetsTheLastName) {
    choose(path("first"), 1);
    doubleClick("chartAinstall");
    plugInterface("/dev/ttyACM0");
    search();
    ASSERT_TRUE(pollStarted);
    // After a successful search the remembered name is gone, so the default proposal returns.
    doubleClick("chartAinstall");
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[1].fileName, "AirGap_QL415P036_V42.csv");
}

TEST_F(ChartExport, CancelSavesNothingAndAFailedSaveSaysSo) {
    // No answer is queued, so this dialog is cancelled and nothing is written or reported.
    doubleClick("chartAinstall");
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The missing folder makes the save fail, giving the PNG error and then the general one.
    choose(path("missing/folder/gap"), 1);
    doubleClick("chartAinstall");
    EXPECT_THAT(dialogs.texts("error"), ElementsAre("Shranjevanje PNG slike ni bilo uspešno!",
                                                    "Shranjevanje slike ni bilo uspešno!"));
}

TEST_F(ChartExport, CopyIdentificationPutsEightLinesOnTheClipboard) {
    find<QLabel>("pnlEncoderType")->setText("Vorkan-4");
    find<QLabel>("pnl0x78")->setText("44 56 4B 13 01 00");
    find<QLabel>("pnlEncoderProdParam")->setText("0x00000007");
    session.Signature.PartNumber = "QL415P036";
    session.Signature.SerialNumber = "V42";
    session.Signature.FWverStr = "3.1.0.9900";
    find<QAbstractButton>("btnCopyIdentification")->click();
    // Lines end in CR LF; the two serial fields nobody set stay empty.
    EXPECT_EQ(fromQt(QGuiApplication::clipboard()->text()),
              "Encoder type: Vorkan-4\r\nPart number: QL415P036\r\nSerial number: V42\r\nExt. serial: \r\n"
              "BiSS device ID: 44 56 4B 13 01 00\r\nBiSS Serial: \r\nFW version: 3.1.0.9900\r\n"
              "Prod.param: 0x00000007\r\n");
}

} // namespace
