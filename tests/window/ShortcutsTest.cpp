/*
 * Drives the window's keyboard shortcuts and the Show Advanced button through QTest key and mouse
 * clicks. SetUp plugs in one simulated interface and searches it. Each test then checks which
 * pages and controls are visible, whether LoopTimer runs, the state of the supply radio buttons
 * and of the simulated device's supply, and which commands reached the link. The comms log is
 * switched on and emptied after the search, so sent only finds commands caused by the test itself.
 */
#include "tests/window/WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

struct Shortcuts : WindowFixture {
    // Points into the interface that plugInterface returns. It is read to check whether the
    // device's supply is on.
    k415sim::Device* device = nullptr;

    void SetUp() override {
        WindowFixture::SetUp();
        device = &plugInterface("/dev/ttyACM0");
        // The search runs before logging is switched on, so its traffic never reaches CommsLog.
        search();
        session.link.LogComms = true; // every command sent shows up here
        session.link.CommsLog.clear();
    }

    // With no target the key goes to the form. Passing a child widget checks that the shortcut
    // still reaches the window while that child has focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* target = nullptr) {
        QTest::keyClick(target != nullptr ? target : form.get(), key, modifiers);
    }
    bool sent(const std::string& command) const {
        // A command matches only as a whole transmitted line: "TX:", then the command, then CR LF.
        // So sent("F") finds "TX:F\r\n" and does not match a longer command that merely starts
        // with F.
        return session.link.CommsLog.find("TX:" + command + "\r\n") != std::string::npos;
    }
    // Dereferences the widget, so the name must exist on the form.
    bool editable(const char* name) const { return !find<QLineEdit>(name)->isReadOnly(); }
};

TEST_F(Shortcuts, CtrlAShowsTheAdvancedPagesOfTheEncoderType) {
    const struct {
        EncoderType type;
        std::vector<std::string> tabs;
    } cases[] = {
        {4, {"TabSystemConfig", "TabBissRegisters", "TabUserMem", "TabTest"}},
        {2, {"TabSystemConfig", "TabVorkanErrorMap", "TabBissRegisters", "TabUserMem", "TabTest"}},
        {3, {"TabSystemConfig", "TabVorkanErrorMap", "TabBissRegisters", "TabUserMem", "TabTest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Every tab except the first is hidden before each case. The visible set therefore comes
        // from this case's Ctrl+A alone and not from the case before it.
        for (int i = 1; i < page()->count(); ++i)
            page()->setTabVisible(i, false);
        // The encoder type alone decides the pages Ctrl+A adds: type 4 gets no error-map page,
        // while types 2 and 3 also get TabVorkanErrorMap.
        session.encoderType = c.type;
        // Key preview: the focused log memo does not keep the shortcut from the window.
        press(Qt::Key_A, Qt::ControlModifier, find("Memo1"));
        EXPECT_EQ(visibleTabs(), c.tabs);
    }
    // After Ctrl+A the log checkbox and the pages are shown and both write-protect edits become
    // editable, while the Strendo edit stays read-only and System Config becomes the active page.
    EXPECT_FALSE(find("cbLogComms")->isHidden());
    EXPECT_FALSE(page()->isHidden());
    EXPECT_TRUE(editable("edAC_WriteProtect"));
    EXPECT_TRUE(editable("edOC_WriteProtect"));
    EXPECT_FALSE(editable("edStrendoWriteProt"));
    EXPECT_EQ(activePage(), "TabSystemConfig");
}

TEST_F(Shortcuts, ShowAdvancedButtonDoesWhatCtrlADoes) {
    QTest::mouseClick(find<QPushButton>("btnShowAdvanced"), Qt::LeftButton);
    EXPECT_EQ(visibleTabs(),
              (std::vector<std::string>{"TabSystemConfig", "TabBissRegisters", "TabUserMem", "TabTest"}));
}

TEST_F(Shortcuts, CtrlShiftAShowsEverything) {
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+A shows 15 pages, well beyond the four or five of Ctrl+A, and also reveals the
    // power-cycle, test-signal and install controls listed below.
    EXPECT_EQ(visibleTabs().size(), 15u);
    for (const char* name :
         {"cbLogComms", "gReadoutData", "GroupBoxPowerCycle", "btnPositionNoise", "cbTestSignalLevel",
          "cbCiklirajIzklope", "lblNumOnOffCycles", "seSteviloIzklopov", "lblIzklopDelay", "seIzklopDelayMin",
          "seIzklopDelayMax", "grpInstallCoeff", "cbWriteSaveFlashVorkan"})
        EXPECT_FALSE(find(name)->isHidden()) << name;
    EXPECT_TRUE(editable("edAC_WriteProtect"));
    EXPECT_TRUE(editable("edOC_WriteProtect"));
}

TEST_F(Shortcuts, ShiftAltDShowsDebugUnlockOnlyOnTheDebugPage) {
    // Until the debug page is shown and active, Shift+Alt+D leaves the unlock button hidden.
    press(Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(find("btnVorkanDebugUnlock")->isHidden());
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    page()->setCurrentIndex(page()->indexOf(find("TabVorkanDebug")));
    // With Ctrl added, the combination is ignored even on the debug page. Only plain Shift+Alt+D
    // shows the button.
    press(Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(find("btnVorkanDebugUnlock")->isHidden());
    press(Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(find("btnVorkanDebugUnlock")->isHidden());
}

TEST_F(Shortcuts, CtrlZeroAndCtrlTwoStopPollingAndSwitchTheSupplyOff) {
    for (Qt::Key key : {Qt::Key_0, Qt::Key_2}) {
        // Power is switched on before each key, so each key has a state to switch off and a
        // command to send.
        find<QRadioButton>("rbEncoderPowerOn")->setChecked(true);
        session.link.CommsLog.clear();
        // The timer is started here so that the key can be seen to stop it.
        timer("LoopTimer")->start();
        press(key, Qt::ControlModifier);
        EXPECT_FALSE(timer("LoopTimer")->isActive());
        EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOff")->isChecked());
        // Each key must send the command F and leave the simulated device's supply off.
        EXPECT_TRUE(sent("F"));
        EXPECT_FALSE(device->supplyOn());
    }
    // Off is already selected: nothing is sent, but polling still stops.
    session.link.CommsLog.clear();
    timer("LoopTimer")->start();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_FALSE(timer("LoopTimer")->isActive());
    EXPECT_EQ(session.link.CommsLog, "");
}

TEST_F(Shortcuts, CtrlOneSwitchesTheSupplyOnWaitsAndResumesPolling) {
    // Ctrl+2 first switches the supply off and stops polling, so Ctrl+1 starts from the off state.
    press(Qt::Key_2, Qt::ControlModifier);
    session.link.CommsLog.clear();
    // The simulated clock must move on by at least 150 ms during Ctrl+1, which is the wait between
    // switching the supply on and polling again.
    const uint64_t before = clock.tickMs();
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
    EXPECT_TRUE(sent("N"));
    EXPECT_TRUE(device->supplyOn());
    EXPECT_GE(clock.tickMs() - before, 150u);
    EXPECT_TRUE(timer("LoopTimer")->isActive());
}

TEST_F(Shortcuts, OtherModifiersAndTheKeypadDoNothing) {
    // The supply is switched off and polling stopped first. Each case must then leave the off
    // radio button, the stopped timer, the single visible tab and the hidden log checkbox as they
    // were.
    press(Qt::Key_2, Qt::ControlModifier);
    session.link.CommsLog.clear();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Ctrl+Shift+1", Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier},
        {"Alt+1", Qt::Key_1, Qt::AltModifier},
        {"Ctrl+Alt+1", Qt::Key_1, Qt::ControlModifier | Qt::AltModifier},
        {"1", Qt::Key_1, Qt::NoModifier},
        {"Ctrl+keypad 1", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier},
        {"Ctrl+Alt+A", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier},
        {"A", Qt::Key_A, Qt::NoModifier},
        {"Ctrl+D", Qt::Key_D, Qt::ControlModifier},
    };
    for (const auto& c : cases) {
        press(c.key, c.modifiers);
        EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOff")->isChecked()) << c.name;
        EXPECT_FALSE(timer("LoopTimer")->isActive()) << c.name;
        // A single visible tab shows that neither Ctrl+A nor Ctrl+Shift+A was taken.
        EXPECT_EQ(visibleTabs().size(), 1u) << c.name;
        EXPECT_TRUE(find("cbLogComms")->isHidden()) << c.name;
    }
    // Checked once after all cases: none of the eight key presses sent anything to the link.
    EXPECT_EQ(session.link.CommsLog, "");
}

} // namespace
