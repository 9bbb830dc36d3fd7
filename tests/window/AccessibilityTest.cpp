/*
 * Tests what a screen reader and the keyboard get from the window. This covers the page control as
 * a tab list, pressing and selecting tabs through the reader, page switching with Ctrl keys and
 * arrows, the names and descriptions of controls, and the word for each status colour.
 * WindowAccess builds on ConnectFixture: it plugs an interface in at /dev/ttyACM0 and searches, so
 * the page control is shown. Its helpers query Qt's accessible interfaces and compare the reader's
 * tabs with the captions of the visible pages. Tests that address pages by fixed index first show
 * all of them with Ctrl+Shift+A.
 */
#include "tests/window/ConnectFixture.h"
#include "ui/Accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The window with an interface found, so that the page control is on display.
struct WindowAccess : ConnectFixture {
    // The base SetUp must run first, since it builds the form that plugInterface and search work
    // on. The device pointer is kept so that later tests can clear faults or detach the encoder.
    void SetUp() override {
        ConnectFixture::SetUp();
        device = &plugInterface("/dev/ttyACM0");
        search();
    }
    QAccessibleInterface* access(QWidget* widget) const {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // ASSERT_* cannot be used in a function that returns a value, so a missing interface is
        // recorded as a failure and null is returned.
        EXPECT_NE(face, nullptr) << fromQt(widget->objectName());
        return face;
    }
    QAccessibleInterface* access(const char* name) const { return access(find<QWidget>(name)); }
    std::string name(const char* widget) const { return fromQt(access(widget)->text(QAccessible::Name)); }
    std::string description(const char* widget) const {
        return fromQt(access(widget)->text(QAccessible::Description));
    }

    // The page tabs a screen reader finds under the page control, by name, and the selected one.
    std::vector<std::string> readerTabs(std::string* selected = nullptr) const {
        // Only children with the PageTab role are collected, which skips the page stack that
        // follows the tabs. Each tab's index and parent are checked against the list, so the
        // reader can move both down and up the tree.
        QAccessibleInterface* list = access(page());
        std::vector<std::string> tabs;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* tab = list->child(i);
            if (tab == nullptr || tab->role() != QAccessible::PageTab) continue;
            EXPECT_EQ(list->indexOfChild(tab), i);
            EXPECT_EQ(tab->parent(), list);
            tabs.push_back(fromQt(tab->text(QAccessible::Name)));
            // selected is left unchanged when no tab reports the selected state.
            if (tab->state().selected && selected != nullptr) *selected = tabs.back();
        }
        return tabs;
    }
    std::vector<std::string> shownCaptions() const {
        std::vector<std::string> captions;
        // Captions of the tabs that isTabVisible reports, in index order, which is the list the
        // reader's tabs must equal.
        for (int i = 0; i < page()->count(); ++i)
            if (page()->isTabVisible(i)) captions.push_back(fromQt(page()->caption(i)));
        return captions;
    }
    std::string activeCaption() const { return fromQt(page()->caption(page()->currentIndex())); }
    // Ctrl+Shift+A on the form makes every page visible.
    void showAllPages() { QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier); }
};

TEST_F(WindowAccess, ThePageControlIsATabListOfItsVisibleTabs) {
    QAccessibleInterface* list = access(page());
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());

    std::string selected;
    // ElementsAreArray also checks the order, so the reader sees the tabs in the same order the
    // window shows them.
    EXPECT_THAT(readerTabs(&selected), ElementsAreArray(shownCaptions()));
    EXPECT_EQ(selected, activeCaption());
    // The shown page is reachable too: the last child is the page stack holding it.
    QAccessibleInterface* stack = list->child(list->childCount() - 1);
    ASSERT_NE(stack, nullptr);
    // The page stack is the parent widget of the current page, so the reader can reach the shown
    // page's controls from the tab list.
    EXPECT_EQ(stack->object(), page()->currentPage()->parentWidget());

    showAllPages();
    EXPECT_EQ(readerTabs().size(), static_cast<std::size_t>(page()->count()));
    // Hiding tab 3 must drop it from the reader's list entirely, not just mark it, which the zero
    // count of its caption checks.
    page()->setTabVisible(3, false);
    const std::vector<std::string> tabs = readerTabs();
    EXPECT_THAT(tabs, ElementsAreArray(shownCaptions()));
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), fromQt(page()->caption(3))), 0);
}

TEST_F(WindowAccess, PressingATabThroughTheReaderShowsItsPageAsAClickWould) {
    showAllPages();
    QSignalSpy changes(page(), &PageControl::pageChange);
    QAccessibleInterface* list = access(page());
    // With every page shown, child 4 is the tab of page 4.
    QAccessibleInterface* tab = list->child(4);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->actionInterface(), nullptr);
    EXPECT_TRUE(tab->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(tab->state().selected);
    EXPECT_TRUE(tab->state().selectable);

    // Pressing through the reader must act like a click: the page becomes current, the tab reads
    // as selected, and pageChange fires once.
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(page()->currentIndex(), 4);
    EXPECT_TRUE(tab->state().selected);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(tab->rect().isEmpty());

    // A hidden page cannot be chosen.
    page()->setTabVisible(6, false);
    // selectTab returns false for a hidden tab and leaves the current page where it was.
    EXPECT_FALSE(page()->selectTab(6));
    EXPECT_EQ(page()->currentIndex(), 4);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the tab list offers a selection interface, and selecting child 0 through it
    // switches to page 0.
    QAccessibleSelectionInterface* selection = list->selectionInterface();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->selectedItemCount(), 1);
    EXPECT_TRUE(selection->select(list->child(0)));
    EXPECT_EQ(page()->currentIndex(), 0);
    EXPECT_TRUE(selection->isSelected(list->child(0)));
#endif
}

TEST_F(WindowAccess, CtrlTabAndCtrlPageKeysMoveBetweenVisiblePagesFromAnyControl) {
    showAllPages();
    // Pages 1, 2 and the last but one hidden: the keys skip them and wrap round at both ends.
    const int last = page()->count() - 1;
    // With pages 1, 2 and last-1 hidden, Ctrl+Tab goes from 0 to 3, from last it wraps to 0, and
    // Ctrl+PageUp goes from last to last-2.
    for (int hidden : {1, 2, last - 1})
        page()->setTabVisible(hidden, false);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 0, 3},
        {Qt::Key_PageDown, Qt::ControlModifier, 0, 3},
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::KeypadModifier, 0, 3},
        {Qt::Key_Tab, Qt::ControlModifier, 3, 4},
        {Qt::Key_Tab, Qt::ControlModifier, last, 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 3, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3, 0},
        {Qt::Key_Backtab, Qt::ControlModifier, 0, last},
        {Qt::Key_PageUp, Qt::ControlModifier, 0, last},
        {Qt::Key_PageUp, Qt::ControlModifier, last, last - 2},
        // Other modifiers leave the page alone.
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 0, 0},
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
        {Qt::Key_PageDown, Qt::AltModifier, 0, 0},
    };
    // The keys are sent to the form, the log, a spin box and a line edit in turn, so the switch
    // must work whichever control has focus and no editor may consume it.
    QWidget* focusHolders[] = {form.get(), find("Memo1"), find("seFrekvencaBranja"), find("edAC_ZeroOffset")};
    for (const auto& c : cases) {
        for (QWidget* target : focusHolders) {
            SCOPED_TRACE(::testing::Message() << QKeySequence(c.key | c.modifiers).toString().toStdString()
                                              << " from " << c.from << " at " << fromQt(target->objectName()));
            // The spy is made after the start page is set, so only the key's own change is
            // counted: one when the page moves and none when it stays.
            page()->setCurrentIndex(c.from);
            QSignalSpy changes(page(), &PageControl::pageChange);
            QTest::keyClick(target, c.key, c.modifiers);
            EXPECT_EQ(page()->currentIndex(), c.to);
            EXPECT_EQ(changes.count(), c.from == c.to ? 0 : 1);
        }
    }
}

TEST_F(WindowAccess, TheKeysTurnTheWindowsPageChangeAsAClickDoes) {
    // Clearing the log after connecting leaves only the traffic caused by the page change.
    connectEncoder("vorkan-4");
    // The page change reads the configuration of the page it arrives at.
    session.link.LogComms = true;
    session.link.CommsLog.clear();
    int config = 0;
    // The configuration page is found by object name, because its index depends on which pages the
    // encoder brings.
    while (config < page()->count() && fromQt(page()->page(config)->objectName()) != "TabVorkanConfig")
        ++config;
    ASSERT_TRUE(page()->isTabVisible(config));
    // From the visible page before it.
    int before = config - 1;
    // Walks back to the nearest visible page before it and stops at page 0, so a single
    // Ctrl+PageDown has to land on the configuration page.
    while (before > 0 && !page()->isTabVisible(before))
        --before;
    page()->setCurrentIndex(before);
    QTest::keyClick(form.get(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(activePage(), "TabVorkanConfig");
    // Arriving at the page sends at least one frame, which the log records as "TX:".
    EXPECT_NE(session.link.CommsLog.find("TX:"), std::string::npos) << session.link.CommsLog;
    // The loop timer is stopped so that it fires no more ticks for the rest of the fixture's life.
    timer("LoopTimer")->stop();
}

TEST_F(WindowAccess, ArrowsHomeAndEndMoveBetweenTheFocusedTabs) {
    showAllPages();
    page()->setTabVisible(1, false);
    // The page control takes Tab focus, so keyboard users can reach it and use the arrows on it.
    EXPECT_EQ(page()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    const int last = page()->count() - 1;
    const struct {
        Qt::Key key;
        int from;
        int to;
    } cases[] = {
        {Qt::Key_Right, 0, 2}, {Qt::Key_Down, 0, 2},    {Qt::Key_Left, 2, 0},    {Qt::Key_Up, 2, 0},
        {Qt::Key_End, 0, last}, {Qt::Key_Home, last, 0}, {Qt::Key_Right, last, last}, {Qt::Key_Left, 0, 0},
    };
    // Right from 0 skips hidden page 1 and goes to 2. Right at the last page and Left at page 0
    // stay put, so the arrows do not wrap as Ctrl+Tab does.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " from " << c.from);
        page()->setCurrentIndex(c.from);
        QTest::keyClick(page(), c.key);
        EXPECT_EQ(page()->currentIndex(), c.to);
    }
}

// Every control that shows or takes a value without a caption of its own has a name a reader says.
TEST_F(WindowAccess, EveryControlWithoutACaptionHasANameAndTheLogsAndBannerTheirs) {
    std::vector<std::string> unnamed;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        // A value control is an editor, spin box, combo box, progress bar, item view, plain text
        // editor or chart. The chart is recognised by class name through inherits, so its class is
        // not needed here.
        const bool valueControl = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                                  qobject_cast<QComboBox*>(widget) || qobject_cast<QProgressBar*>(widget) ||
                                  qobject_cast<QAbstractItemView*>(widget) ||
                                  qobject_cast<QPlainTextEdit*>(widget) || widget->inherits("QCustomPlot");
        // A shape is exactly a QFrame, compared by meta object so subclasses such as QLabel do not
        // count, whose object name starts with "sh".
        const bool shape = widget->metaObject() == &QFrame::staticMetaObject &&
                           fromQt(widget->objectName()).rfind("sh", 0) == 0;
        // Editors inside spin boxes and item views are their parts, not controls of their own.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        // Only controls whose accessible Name is empty are collected, so the failure message lists
        // each unnamed one by object name.
        if ((valueControl || shape) && access(widget)->text(QAccessible::Name).isEmpty())
            unnamed.push_back(fromQt(widget->objectName()));
    }
    EXPECT_THAT(unnamed, ::testing::IsEmpty());

    const struct {
        const char* widget;
        const char* name;
        const char* description;
    } cases[] = {
        {"Memo1", "Diagnostic log", "Status and error lines"},
        {"mmShranjujIme", "Recording files", "files"},
        {"pnlPositionUnits", "Position banner", "interface found"},
        {"lblPositionUnits", "Searching for encoder", "Position banner"},
        {"pnlComm", "Communication lamp", "exchange"},
        {"edAC_ZeroOffset", "Position Offset", ""},
        {"seUserMemBankSel", "Bank", ""},
        {"ed0x48", "0x48 Key", ""},
        {"seDenominator", "Encoder resolution denominator", ""},
        {"chartAinstall", "Installation chart", "picture"},
        {"shCirvexAcual", "Air gap marker", ""},
        {"progBarCal", "Calibration progress", ""},
        // A reading takes its caption label as description.
        {"pnlVorkantemp", "", "Temperature [°C]"},
        {"pnl0x42", "", "0x42 Profile ID"},
    };
    // The interface is found: the banner says so until an encoder answers.
    for (const auto& c : cases) {
        // An empty name in the table means only the description is checked. HasSubstr with an
        // empty description matches anything, so those rows check only the name.
        SCOPED_TRACE(c.widget);
        if (*c.name != '\0') {
            EXPECT_THAT(name(c.widget), HasSubstr(c.name));
        }
        EXPECT_THAT(description(c.widget), HasSubstr(c.description));
    }
}

TEST_F(WindowAccess, StatusPanelsAndTheBannerTellTheirStateInWords) {
    // Right after connecting, with no fault, the error panel's description reads inactive.
    connectEncoder("vorkan-2");
    EXPECT_THAT(description("pnlAError"), HasSubstr("inactive"));

    // The fault shows only after the clock moves 50 and one poll tick reads the device. The
    // panel's description is then exactly "error", and both banner parts mention it.
    fault("error");
    clock.advance(50);
    pollTick();
    EXPECT_EQ(description("pnlAError"), "error");
    EXPECT_THAT(description("pnlPositionUnits"), HasSubstr("error"));
    EXPECT_THAT(description("lblPositionUnits"), HasSubstr("error"));
    // The reader's name of the banner text is the position itself.
    EXPECT_EQ(name("lblPositionUnits"), fromQt(find<QLabel>("lblPositionUnits")->text()));

    // Away from its status page (where a Vorkan-2 rides out a run of time-outs), the first
    // time-out shows the encoder gone.
    selectPage("TabEncoderIdentification");
    // Faults are cleared first so that the banner's words come from the lost encoder and not from
    // the earlier error.
    device->clearFaults();
    device->detachEncoder();
    clock.advance(50);
    pollTick();
    EXPECT_THAT(description("lblPositionUnits"), HasSubstr("encoder disconnected"));
    EXPECT_EQ(name("lblPositionUnits"), "ENCODER DISCONNECTED");
}

TEST(PanelStates, EachStatusColourHasItsWord) {
    const struct {
        Rgb colour;
        const char* word;
    } cases[] = {
        {Colours::Gray, "inactive"}, {Colours::Orange, "warning"}, {Colours::Yellow, "warning"},
        {Colours::Red, "error"},     {Colours::LightRed, "error"}, {Colours::DisconnectedPink, "encoder disconnected"},
        {{1, 2, 3}, ""},
    };
    // Orange and yellow both read warning, red and light red both read error, and an unknown
    // colour such as {1, 2, 3} gives an empty string. The red channel printed on failure tells the
    // cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(fromQt(colourStateText(toQColor(c.colour))), c.word) << int(c.colour.r);
}

} // namespace
