/*
 * Checks several window behaviours. MainKeyboardKey maps a typed key to its digit-row position for
 * each platform. The remaining tests run against a simulated encoder and check that a poll tick
 * fills the readout labels while the form is hidden, that the data sheet's lengths are shown, that
 * a failed bank select logs nothing, and how far the installation chart's threshold lines run. All
 * tests except the first use ConnectFixture, which provides connectEncoder, selectPage, pollTick,
 * fault and the text and log readers.
 */
#include "tests/window/ConnectFixture.h"

#include "ui/ShortcutKeys.h"

#include <gmock/gmock.h>

#include <qcustomplot.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(MainKeyboardKey, DigitRowByPositionWhereThePlatformSaysWhereTheKeyIs) {
    struct Case {
        const char* platform;
        int qtKey;
        uint32_t scanCode, virtualKey;
        int expected;
    };
    // These are the symbols a non-QWERTY layout reports for its digit-row keys. The expected value
    // is the digit at the key's position, or the key unchanged when its position is not on the
    // digit row, as with the keypad scan code.
    const int ampersand = 0x26, eacute = 0xC9, quote = 0x22, agrave = 0xC0, a = 0x41;
    const std::vector<Case> cases = {
        {"xcb", 0x31, 10, 0, 0x31},        // QWERTY: the key says it
        {"xcb", ampersand, 10, 0, 0x31},   // AZERTY "1" key
        {"xcb", eacute, 11, 0, 0x32},      // AZERTY "2" key
        {"xcb", agrave, 19, 0, 0x30},      // AZERTY "0" key
        {"wayland", quote, 12, 0, 0x33},   // "3" key
        {"windows", eacute, 3, 0x32, 0x32},
        {"windows", agrave, 11, 0x30, 0x30},
        {"xcb", a, 38, 0, a},              // other keys stay as they are
        {"xcb", ampersand, 87, 0, ampersand}, // keypad 1 is no digit-row key
        {"offscreen", eacute, 11, 0x32, eacute},
        {"windows", ampersand, 2, 0x61, ampersand}, // VK_NUMPAD1
    };
    // Platform and key are printed with each failure so a failing row can be told apart inside the
    // loop.
    for (const Case& c : cases)
        EXPECT_EQ(MainKeyboardKey(c.platform, c.qtKey, c.scanCode, c.virtualKey), c.expected)
            << c.platform << " " << c.qtKey;
}

struct ShellMends : ConnectFixture {};

TEST_F(ShellMends, ReadoutGroupIsReadWhileItsFlagIsSetEvenWithTheWindowOffScreen) {
    connectEncoder("vorkan-2");
    ASSERT_FALSE(form->isVisible());
    // Ctrl+Shift+A reveals every page, so System Config can be selected. The single pollTick must
    // then fill all six readout labels although the form was never shown.
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    selectPage("TabSystemConfig");
    pollTick();
    EXPECT_THAT(text("lblRXi"), HasSubstr("84:20:01"));
    EXPECT_THAT(text("lblRXm"), HasSubstr("MCLK DIV 04"));
    EXPECT_THAT(text("lblRXs"), HasSubstr("SUPPLY ON"));
    EXPECT_THAT(text("lblRXt"), HasSubstr("T "));
    EXPECT_THAT(text("lblRXb"), HasSubstr("WBUF"));
    EXPECT_FALSE(text("lblRX4").empty());
}

TEST_F(ShellMends, DataLengthsAreShownOnceTheDataSheetIsRead) {
    connectEncoder("cirvex-bbm4");
    EXPECT_THAT(text("lblEDSreportDataLen"), HasSubstr("Multiturn:       24"));
    EXPECT_THAT(text("lblEDSreportDataLen"), HasSubstr("Singleturn:      20"));
}

TEST_F(ShellMends, FailedBankSelectOfThePersistentStatusBoxLogsNothing) {
    connectEncoder("vorkan-2");
    selectPage("TabVorkanStatus");
    // The injected timeout makes the bank select behind the checkbox fail. The log must still
    // contain no "Error (" line.
    fault("timeout@Ws000:064");
    find<QCheckBox>("cbVorkanShowPersistentStatus")->click();
    EXPECT_THAT(log(), Not(HasSubstr("Error (")));
}

// A Telvo's position axis is its length in the page's unit, not a turn: its threshold lines run
// across that length, where a rotary encoder's run from 0 to 360 degrees.
TEST_F(ShellMends, ThresholdLinesSpanTheTurnOrTheTelvosLength) {
    for (const char* encoder : {"vorkan-2", "telvo"}) {
        SCOPED_TRACE(encoder);
        connectEncoder(encoder);
        selectPage("TabVorkanStatus");
        check("cbAinstallDraw");
        auto* chart = find<QCustomPlot>("chartAinstall");
        auto* line = chart->findChild<QCPCurve*>("serAmplError");
        ASSERT_NE(line, nullptr);
        ASSERT_GE(line->data()->size(), 2);
        // The first two curve points are the line's two ends. Both must exist, which is why the
        // size is asserted to be at least 2 before they are read.
        const double start = line->data()->at(0)->key;
        const double end = line->data()->at(1)->key;
        EXPECT_EQ(start, 0);
        const bool telvo = std::string(encoder) == "telvo";
        EXPECT_EQ(end, telvo ? chart->xAxis->range().upper : 360.0);
        if (telvo) {
            // This rules out the Telvo's axis upper bound being exactly 360, which would make the
            // previous check unable to tell the two cases apart.
            EXPECT_NE(end, 360.0);
        }
    }
}

} // namespace
