// Small mends of the window: the communication log's lines, the logo's web address, the page
// control's frame beside the active tab, and the faces the window draws with.
#include "tests/window/ConnectFixture.h"
#include "ui/Configuration.h"
#include "ui/LogoImage.h"
#include "ui/WindowFonts.h"
#include "update/SoftwareUpdateCheck.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct HardeningMends : ConnectFixture {
    std::vector<std::string> logLines() const {
        std::istringstream text(log());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
};

// With "Log comms" on, each exchange shows as its TX line and its RX line, one after the other: the
// interface's carriage return at the end of a reply adds no empty line.
TEST_F(HardeningMends, CommsLogShowsEachExchangeOnTwoLines) {
    connectEncoder("vorkan-4");
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    selectPage("TabSystemConfig");
    find<QCheckBox>("cbLogComms")->click();
    ASSERT_TRUE(session.link.LogComms);
    pollTick();
    pollTick();
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 16u) << log(); // v, r, e, 4 on each tick
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k].substr(0, 3), k % 2 == 0 ? "TX:" : "RX:");
        EXPECT_GT(lines[k].size(), 3u); // every command and every reply has text
    }
    EXPECT_EQ(lines[6], "TX:4");
    EXPECT_EQ(lines[8], "TX:v");
}

// A double click on the logo asks the window's one web opener for the maker's site, and for
// nothing else.
TEST_F(HardeningMends, LogoDoubleClickOpensTheMakersSiteThroughTheOpener) {
    std::vector<std::string> opened;
    form->updateCheck().setUrlOpener([&opened](const QUrl& address) {
        opened.push_back(address.toString().toStdString());
        return true;
    });
    QTest::mouseDClick(find<LogoImage>("Image1"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{Configuration::MakerWebAddress});
}

// Whichever page is shown and however many rows the tabs take, the frame round the pages keeps
// both its sides from the tabs down: the current tab's base is painted inside its own place.
TEST_F(HardeningMends, PageFrameKeepsItsSidesBesideEveryTab) {
    const struct {
        int tabs; // the first tabs shown, the others hidden
        int width;
        int rows;
    } cases[] = {{4, 1002, 1}, {8, 1002, 2}, {15, 1002, 3}, {15, 600, 4}, {6, 400, 3}};
    for (const auto& c : cases) {
        ASSERT_EQ(page()->count(), 15);
        page()->resize(c.width, page()->height());
        for (int i = 0; i < page()->count(); ++i)
            page()->setTabVisible(i, i < c.tabs);
        for (int i : page()->visibleTabs()) {
            page()->setCurrentIndex(i);
            int tabsBottom = 0;
            std::set<int> rows;
            for (int t : page()->visibleTabs()) {
                tabsBottom = std::max(tabsBottom, page()->tabRect(t).bottom());
                rows.insert(page()->tabRect(t).top());
            }
            const QImage image = page()->grab().toImage();
            const std::string where = std::to_string(c.width) + " wide, " + activePage() + " shown";
            ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << where;
            for (int x : {0, image.width() - 1}) {
                const QRgb side = image.pixel(x, image.height() / 2);
                EXPECT_NE(side, image.pixel(image.width() / 2, image.height() / 2)) << where;
                int gaps = 0;
                for (int y = tabsBottom + 3; y < image.height() - 3; ++y)
                    gaps += image.pixel(x, y) != side ? 1 : 0;
                EXPECT_EQ(gaps, 0) << where << ", side at x " << x;
            }
        }
    }
}

// The window draws with the faces it loads from their files, whatever the machine's font set-up makes
// of the names: a machine whose sans-serif is another family still gets the tab rows and captions the
// window is laid out for.
TEST_F(HardeningMends, WindowDrawsWithTheFacesItLoadsItself) {
    ASSERT_TRUE(UseWindowFonts()) << "the window's fonts are missing: install fonts-dejavu-core and fonts-dejavu-extra";
    const struct {
        const char* what;
        QFont font;
        const char* family;
    } cases[] = {
        {"text", form->font(), "DejaVu Sans"},
        {"dialogs and charts", QApplication::font(), "DejaVu Sans"},
        {"title (Arial)", find<QLabel>("lbl4")->font(), "DejaVu Sans"},
        {"banner (Tahoma)", find<QLabel>("lblPositionUnits")->font(), "DejaVu Sans"},
        {"memo (Courier New)", find<QLabel>("lblPosRX")->font(), "DejaVu Sans Mono"},
        {"tabs (Arial Narrow)", WindowTabFont(), "DejaVu Sans Condensed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QFontInfo(c.font).family().toStdString(), c.family) << c.what;
}

} // namespace
