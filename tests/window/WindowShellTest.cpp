/*
 * Exercises the real main window from WindowFixture (fake clock, scripted dialogs, simulated
 * ports): its state right after construction, its pages and widgets, page switching, the position
 * banner and the log. Timers are never fired by the fake pump, so "active" only means armed, and
 * each test calls handlers such as search() or SetPageVisible directly. search() always stops
 * LoopTimer again, so PageSwitch tests start with polling idle and can see whether a tab click
 * re-arms it. The last two tests check the Qt file dialog filter conversion and the real
 * QtEventPump outside any window.
 */
#include "tests/window/WindowFixture.h"

#include "ui/LogoImage.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventPump.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

using WindowShell = WindowFixture;

TEST_F(WindowShell, CreationStartsTheSearchAndTheUpdateTimer) {
    EXPECT_EQ(form->windowTitle(), "Quorel for K415-7C and encoders Vorkan, Cirvex, Strendo (0.1.0.0)");
    EXPECT_EQ(form->size(), QSize(1018, 716));
    EXPECT_FALSE(session.link.portOpen());
    EXPECT_EQ(session.link.ReadTimeoutMs, 1050u);
    // Each row holds a timer's name, its interval in milliseconds and whether construction has
    // already armed it. Only the search timer and the six-second update timer start armed.
    const struct {
        const char* name;
        int interval;
        bool active;
    } timers[] = {{"initTimer", 750, true},
                  {"LoopTimer", 50, false},
                  {"timerOnOff", 100, false},
                  {"tmrStartupTimer", 6000, true}};
    for (const auto& t : timers) {
        EXPECT_EQ(timer(t.name)->interval(), t.interval) << t.name;
        EXPECT_EQ(timer(t.name)->isActive(), t.active) << t.name;
    }
    EXPECT_EQ(text("lblPositionUnits"), "Searching for interface");
    EXPECT_EQ(find("gbEncoderStatus")->width(), 144);
    EXPECT_FALSE(form->fields().VelikPrikazPozicije);
}

TEST_F(WindowShell, MissingFileVersionLeavesEmptyBrackets) {
    // Builds a second form over the one from SetUp, this time with an empty version string, which
    // leaves the brackets empty.
    openWindow("");
    EXPECT_EQ(form->windowTitle(), "Quorel for K415-7C and encoders Vorkan, Cirvex, Strendo ()");
}

TEST_F(WindowShell, PagesInTabOrderWithTheirCaptions) {
    const std::pair<const char*, const char*> pages[] = {
        {"TabSystemConfig", "System Config"},
        {"TabEncoderIdentification", "Encoder identification"},
        {"TabPosition", "Encoder Position"},
        {"TabVorkanStatus", "Vorkan Status"},
        {"TabVorkanConfig", "Vorkan Config"},
        {"TabVorkanErrorMap", "Vorkan Error Map"},
        {"TabVorkanDebug", "Vorkan Debug"},
        {"TabCirvexStatus", "Cirvex Status"},
        {"TabCirvexConfig", "Cirvex Config"},
        {"TabStrendoStatus", "Strendo Status"},
        {"TabStrendoConfig", "Strendo Config"},
        {"TabCalibration", "Calibration"},
        {"TabBissRegisters", "BiSS Registers"},
        {"TabUserMem", "User memory"},
        {"TabTest", "Test"}};
    // All 15 pages exist and have visible tabs, yet the page control itself starts hidden (see
    // below).
    ASSERT_EQ(page()->count(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(page()->page(i)->objectName(), pages[i].first);
        EXPECT_EQ(page()->caption(i), pages[i].second);
        EXPECT_TRUE(page()->isTabVisible(i));
    }
    EXPECT_TRUE(page()->isHidden());
}

TEST_F(WindowShell, StatesAtLoad) {
    // Each list is checked separately, and the widget name is streamed into the failure message.
    // cbWriteSaveFlashVorkan appears both here and among the checked boxes: being hidden does not
    // clear its checked state.
    for (const char* hidden :
         {"lblPRELIMINARY", "cbLogComms", "gReadoutData", "grpInstallCoeff", "cbWriteSaveFlashVorkan",
          "btnErrMapZeroAll", "btnVorkanDebugUnlock", "grpCirvex4BBM", "grpCirvex1BBM_PVL",
          "grpDiagnosticData", "GroupBoxPowerCycle", "cbTestSignalLevel", "btnPositionNoise",
          "cbCiklirajIzklope", "seSteviloIzklopov", "seIzklopDelayMin", "seIzklopDelayMax"})
        EXPECT_TRUE(find(hidden)->isHidden()) << hidden;
    for (const char* disabled : {"btnErroMapLoadFile", "pnlDravikExtSerial", "lblEncoderExtSerial",
                                 "pnlEncoderProdParam", "lblEncoderProdParam", "sePosStatusLen",
                                 "btnVorkanClearPersistentStatus", "btnCirvex4ClearPersistent"})
        EXPECT_FALSE(find(disabled)->isEnabled()) << disabled;
    for (const char* readOnly : {"edAC_WriteProtect", "edOC_WriteProtect", "edStrendoWriteProt"})
        EXPECT_TRUE(find<QLineEdit>(readOnly)->isReadOnly()) << readOnly;
    EXPECT_TRUE(find<QPlainTextEdit>("mmShranjujIme")->isReadOnly());
    for (const char* checked :
         {"cbWritePowerCycleVorkan", "cbWriteSaveFlashVorkan", "cbWritePowerCycleCirvex",
          "cbWritePowerCycleStrendo", "cbUserMemWriteVerify"})
        EXPECT_TRUE(find<QAbstractButton>(checked)->isChecked()) << checked;
    for (const char* unchecked :
         {"rbEncoderPowerOn", "rbEncoderPowerOff", "cbShranjujMeritvePosFAST", "cbShranjujMeritvePos",
          "cbShranjujMeritveDetail", "cbShranjujMeritveDebug"})
        EXPECT_FALSE(find<QAbstractButton>(unchecked)->isChecked()) << unchecked;
}

TEST_F(WindowShell, SpinEditRangesAndDefaults) {
    // Each row holds a spin edit's name, its minimum, its maximum and its initial value.
    const struct {
        const char* name;
        int minimum, maximum, value;
    } spins[] = {{"seFrequency", 0, 30, 4},
                 {"seFrekvencaBranja", 1, 10000, 50},
                 {"sePosMTlen", 0, 24, 1},
                 {"sePosSTlen", 0, 32, 1},
                 {"sePosStatusLen", 0, 6, 2},
                 {"seNominator", -10000000, 10000000, 360},
                 {"seDenominator", 1, 1000000000, 1},
                 {"seDolzinaKode", 3, 10, 3},
                 {"seBankSelect", 0, 255, 0},
                 {"seUserMemBankSel", 0, 255, 0},
                 {"seUserMemAddr", 0, 63, 0},
                 {"seUserMemValue", 0, 255, 0},
                 {"seCasShranjevanja", 0, 10000, 20},
                 {"seSteviloIzklopov", 0, 100000, 5000},
                 {"seIzklopDelayMin", 10, 10000, 150},
                 {"seIzklopDelayMax", 10, 10000, 400}};
    for (const auto& s : spins) {
        auto* spin = find<QSpinBox>(s.name);
        EXPECT_EQ(spin->minimum(), s.minimum) << s.name;
        EXPECT_EQ(spin->maximum(), s.maximum) << s.name;
        EXPECT_EQ(spin->value(), s.value) << s.name;
    }
}

// Every caption fits its control at 100 % scale: nothing is cut off.
TEST_F(WindowShell, NoCaptionIsClipped) {
    // Only four widget types are measured. Every other widget keeps needed at 0 and always passes.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        int needed = 0;
        int available = widget->width();
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->wordWrap()) {
            // Multi-line label text is measured line by line, and the widest line counts. The
            // label frame is taken off both sides of the available width.
            for (const QString& line : label->text().split('\n'))
                needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
            available -= 2 * label->frameWidth();
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            needed = check->sizeHint().width();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The 8 and 16 pixel allowances cover the button and group box margins around the
            // text.
            needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            needed = group->fontMetrics().horizontalAdvance(group->title()) + 16;
        }
        EXPECT_LE(needed, available) << name.toStdString();
    }
}

TEST_F(WindowShell, SetPageVisible) {
    // A true third argument also makes the page active.
    form->SetPageVisible("TabTest", true, true);
    EXPECT_TRUE(page()->isTabVisible(page()->indexOf(find("TabTest"))));
    EXPECT_EQ(activePage(), "TabTest");

    // Hiding a page does not move the selection even when the third argument is true, so TabTest
    // stays active.
    form->SetPageVisible("TabCalibration", false, true);
    EXPECT_FALSE(page()->isTabVisible(page()->indexOf(find("TabCalibration"))));
    EXPECT_EQ(activePage(), "TabTest");

    form->SetPageVisible("TabUserMem", true, false);
    EXPECT_EQ(activePage(), "TabTest");
    EXPECT_EQ(log(), "");

    const std::size_t visible = visibleTabs().size();
    // The log shows that TabSystemConfig is reported as not found, and "tabtest" shows that names
    // are matched case-sensitively. None of these calls changes the number of visible tabs.
    for (const char* unknown : {"TabSystemConfig", "tabtest", "TabNothing"})
        form->SetPageVisible(unknown, false, false);
    EXPECT_EQ(
        log(),
        "Page not found \"TabSystemConfig\"\nPage not found \"tabtest\"\nPage not found \"TabNothing\"");
    EXPECT_EQ(visibleTabs().size(), visible);
    EXPECT_TRUE(page()->isTabVisible(0));
}

TEST_F(WindowShell, DoubleClickTogglesTheLargeBanner) {
    QWidget* banner = find("pnlPositionUnits");
    QLabel* text = find<QLabel>("lblPositionUnits");
    // The defaulted operator== compares the whole state at once, so one EXPECT_EQ reports every
    // field.
    struct Sizes {
        bool large;
        int points, textHeight, bannerHeight, pageTop, windowHeight;
        bool operator==(const Sizes&) const = default;
    };
    const auto sizes = [&] {
        return Sizes{form->fields().VelikPrikazPozicije,
                     text->font().pointSize(),
                     text->height(),
                     banner->height(),
                     page()->y(),
                     form->height()};
    };
    EXPECT_EQ(sizes(), (Sizes{false, 22, 38, 49, 148, 716}));
    // The page control sits 3 pixels under the banner, the window ends 7 pixels under the pages.
    QTest::mouseDClick(text, Qt::LeftButton);
    // The large banner is 84 pixels high: the page control starts at 95 + 84 + 3 = 182 and the
    // window ends at 182 + 561 + 7 = 750.
    EXPECT_EQ(sizes(), (Sizes{true, 38, 63, 84, 95 + 84 + 3, 95 + 84 + 3 + 561 + 7}));
    // The double click lands on the banner panel, not on the label, and it toggles the banner back
    // too. Afterwards page top and height are 147 and 715, one pixel less than the 148 and 716 at
    // load.
    QTest::mouseDClick(banner, Qt::LeftButton, {}, QPoint(990, 40));
    EXPECT_EQ(sizes(), (Sizes{false, 22, 38, 49, 95 + 49 + 3, 95 + 49 + 3 + 561 + 7}));
}

struct PageSwitch : WindowFixture {
    // An interface is plugged in and found by one search. The two pages are made visible without
    // being activated, so the clicks below are what switch the page.
    void SetUp() override {
        WindowFixture::SetUp();
        plugInterface("/dev/ttyACM0");
        search();
        form->SetPageVisible("TabUserMem", true, false);
        form->SetPageVisible("TabPosition", true, false);
    }
    void clickTab(const char* name) {
        const int index = page()->indexOf(find(name));
        // Clicks the centre of the tab, so the switch goes through the user-click path rather than
        // SetPageVisible.
        QTest::mouseClick(page(), Qt::LeftButton, {}, page()->tabRect(index).center());
    }
};

TEST_F(PageSwitch, UserClickUpdatesTheTextsAndResumesPolling) {
    session.Ch1DataLength = 24;
    session.ScdLength = 26;
    session.MTlen = 12;
    session.STlen = 13;
    session.UserBankFirst = 16;
    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    // The poll interval follows the spin edit, here 1 ms.
    EXPECT_EQ(timer("LoopTimer")->interval(), 1);

    clickTab("TabUserMem");
    EXPECT_EQ(activePage(), "TabUserMem");
    // The label is built from the session fields set above. The user bank range runs from
    // UserBankFirst up to 65535.
    EXPECT_EQ(text("lblEDSreportDataLen"), "Total data length\nwritten in EDS:  24\nwritten in 0x43: "
                                           "26\nMultiturn:       12\nSingleturn:      13");
    EXPECT_EQ(text("lblUserMemPageLimits"), "First user bank: 16\nLast user bank:  65535");
    // A user tab click resets the poll rate to 50 and re-arms LoopTimer.
    EXPECT_EQ(find<QSpinBox>("seFrekvencaBranja")->value(), 50);
    EXPECT_EQ(timer("LoopTimer")->interval(), 50);
    EXPECT_TRUE(timer("LoopTimer")->isActive());
}

TEST_F(PageSwitch, NothingChangesWhilePowerCyclingRuns) {
    // Starting the test runs one poll cycle, which may connect the encoder and show its data sheet.
    find<QCheckBox>("cbCiklirajIzklope")->setChecked(true);
    const std::string dataLength = text("lblEDSreportDataLen");
    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    clickTab("TabPosition");
    EXPECT_EQ(activePage(), "TabPosition");
    EXPECT_EQ(text("lblEDSreportDataLen"), dataLength);
    EXPECT_EQ(text("lblUserMemPageLimits"), "");
    EXPECT_EQ(find<QSpinBox>("seFrekvencaBranja")->value(), 1);
    EXPECT_FALSE(timer("LoopTimer")->isActive());
}

TEST_F(PageSwitch, PollingIsNotResumedWhileSearching) {
    // An armed initTimer means a search is running, and then a tab click does not re-arm polling.
    timer("initTimer")->start();
    clickTab("TabPosition");
    EXPECT_FALSE(timer("LoopTimer")->isActive());
}

TEST_F(WindowShell, LogClearAndCommunicationLog) {
    form->appendLog("first");
    form->appendLog("Error (Read BiSS register failed. \r\nCMD: R01:066 RCV: 3)");
    // appendLog stores "\r\n" as a plain line break.
    EXPECT_EQ(log(), "first\nError (Read BiSS register failed. \nCMD: R01:066 RCV: 3)");
    QTest::mouseClick(find<QPushButton>("btnClearLog"), Qt::LeftButton);
    EXPECT_EQ(log(), "");

    form->appendLog("kept until logging starts");
    session.link.CommsLog = "stale";
    // Turning communication logging on clears both the link's CommsLog and the visible log.
    // Turning it off clears neither.
    find<QCheckBox>("cbLogComms")->setChecked(true);
    EXPECT_TRUE(session.link.LogComms);
    EXPECT_EQ(session.link.CommsLog, "");
    EXPECT_EQ(log(), "");
    form->appendLog("line");
    find<QCheckBox>("cbLogComms")->setChecked(false);
    EXPECT_FALSE(session.link.LogComms);
    EXPECT_EQ(log(), "line");
}

TEST_F(WindowShell, LogoClickResumesPolling) {
    // Polling resumes even though no interface was found.
    QTest::mouseClick(find<LogoImage>("Image1"), Qt::LeftButton);
    EXPECT_TRUE(timer("LoopTimer")->isActive());
}

TEST(QtDialogs, FiltersBecomeQtFilters) {
    // A description that already ends in its pattern in brackets is kept as it is. Otherwise the
    // pattern is appended in brackets, one filter per description and pattern pair.
    EXPECT_EQ(QtFileFilters("Comma separated (*.csv)|*.csv"), QStringList{"Comma separated (*.csv)"});
    EXPECT_EQ(QtFileFilters("PNG|*.png|BMP|*.bmp|WMF|*.wmf|EMF|*.emf"),
              (QStringList{"PNG (*.png)", "BMP (*.bmp)", "WMF (*.wmf)", "EMF (*.emf)"}));
}

TEST(QtEventPump, WaitsWithoutSpinningAndRunsTheEventsMeanwhile) {
    QtEventPump pump;
    bool ran = false;
    QTimer::singleShot(5, [&ran] { ran = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    // The real pump runs the 5 ms single shot during the wait but still waits close to the whole
    // 40 ms, with 5 ms allowed for timer slack.
    pump.processEventsFor(40);
    EXPECT_TRUE(ran);
    EXPECT_GE(elapsed.elapsed(), 35);

    pump.setShuttingDown();
    EXPECT_TRUE(pump.shuttingDown());
    elapsed.restart();
    // Once shutting down, the pump returns long before the 1000 ms it was asked to wait.
    pump.processEventsFor(1000);
    EXPECT_LT(elapsed.elapsed(), 500);
}

} // namespace
