// Swapping encoders with the window open: after one encoder is pulled off and another plugged in,
// every page must look as it would had the new encoder been connected to a freshly started window.
#include "tests/window/WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>

#include <qcustomplot.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// The bench's encoders: one of each family and kind, multi-turn and single-turn, one and two
// channels, rotary and linear, and one of another maker.
const std::vector<std::string> Encoders = {"vorkan-2",    "vorkan-4",       "vorkan-ha",      "cirvex-bbm1-pvl",
                                           "cirvex-bbm4", "strendo-linear", "strendo-rotary", "telvo",
                                           "quendo",      "foreign"};

// Where a swapped-in encoder may rightly differ from the same encoder in a fresh window: what the
// window keeps across a reconnect on purpose.
struct KeptDifference {
    const char* control;  // objectName
    const char* property; // as the snapshot names it
    const char* reason;
};
const KeptDifference KeptDifferences[] = {
    {"Memo1", "text", "the diagnostic log keeps the lines of every encoder"},
    {"pnlComm", "colour", "the link lamp blinks once per pass and counts no encoder"},
    {"lblRXe", "text", "a live reading: the interface's supply jitters by a few millivolts between readings"},
};

bool kept(const std::string& control, const std::string& property) {
    return std::any_of(std::begin(KeptDifferences), std::end(KeptDifferences), [&](const KeptDifference& k) {
        return control == k.control && property == k.property;
    });
}

// ---- What a person sees: every named control's look, property by property ----------------------

using Snapshot = std::map<std::string, std::string>; // "control.property" -> value

std::string rangeText(const QCPRange& range) {
    std::ostringstream out;
    out << range.lower << ".." << range.upper;
    return out.str();
}

void addChart(const std::string& name, QCustomPlot* chart, Snapshot& shot) {
    for (QCPAxisRect* rect : chart->axisRects())
        for (QCPAxis* axis : rect->axes()) {
            const std::string key = name + ".axis" + std::to_string(static_cast<int>(axis->axisType()));
            shot[key + "Range"] = rangeText(axis->range());
            shot[key + "Title"] = fromQt(axis->label());
            shot[key + "Shown"] = axis->visible() ? "1" : "0";
        }
    for (int i = 0; i < chart->plottableCount(); ++i) {
        QCPAbstractPlottable* series = chart->plottable(i);
        const std::string key =
            name + "." + (series->name().isEmpty() ? "series" + std::to_string(i) : fromQt(series->name()));
        int points = 0;
        if (auto* graph = qobject_cast<QCPGraph*>(series)) points = graph->dataCount();
        if (auto* curve = qobject_cast<QCPCurve*>(series)) points = curve->dataCount();
        shot[key + "Points"] = std::to_string(points);
        shot[key + "Shown"] = series->visible() ? "1" : "0";
        shot[key + "Colour"] = fromQt(series->pen().color().name());
    }
}

void addControl(QWidget* w, Snapshot& shot) {
    const std::string name = fromQt(w->objectName());
    const auto set = [&](const char* property, const std::string& value) { shot[name + "." + property] = value; };
    set("shown", w->isHidden() ? "0" : "1");
    set("enabled", w->isEnabled() ? "1" : "0");
    const QRect g = w->geometry();
    set("geometry", std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                        std::to_string(g.height()));
    set("hint", fromQt(w->toolTip()));
    if (w->autoFillBackground()) set("colour", fromQt(panelColour(w).name()));
    if (auto* label = qobject_cast<QLabel*>(w)) set("text", fromQt(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        set("text", fromQt(button->text()));
        if (button->isCheckable()) set("checked", button->isChecked() ? "1" : "0");
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        set("text", fromQt(edit->text()));
        set("readOnly", edit->isReadOnly() ? "1" : "0");
    }
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        set("value", std::to_string(spin->value()));
        set("range", std::to_string(spin->minimum()) + ".." + std::to_string(spin->maximum()));
    }
    if (auto* combo = qobject_cast<QComboBox*>(w))
        set("value", std::to_string(combo->currentIndex()) + "/" + std::to_string(combo->count()));
    if (auto* group = qobject_cast<QGroupBox*>(w)) set("text", fromQt(group->title()));
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) set("text", fromQt(memo->toPlainText()));
    if (auto* bar = qobject_cast<QProgressBar*>(w))
        set("value", std::to_string(bar->value()) + "/" + std::to_string(bar->maximum()));
    if (auto* grid = qobject_cast<QTableWidget*>(w)) {
        std::string cells;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (const QTableWidgetItem* item = grid->item(r, c)) cells += fromQt(item->text()) + ";";
        set("text", cells);
    }
    if (auto* chart = qobject_cast<QCustomPlot*>(w)) addChart(name, chart, shot);
}

// Every control of the widget's tree that carries a name of the window's own; the parts inside
// Qt's composite controls are left out.
void addTree(QWidget* root, Snapshot& shot, const QWidget* skip = nullptr) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (skip != nullptr && (w == skip || skip->isAncestorOf(w))) continue;
        addControl(w, shot);
    }
}

// The window's controls by page: the pages a person can select, each looked at after a poll
// tick with it on display, and the window's own controls around the page control.
struct WindowLook {
    std::vector<std::string> tabs;
    std::string activeAfterConnect;
    std::map<std::string, Snapshot> pages; // page objectName -> its controls
    std::vector<std::string> messages;     // message boxes of the connect
};

// ---- A bench: one interface on a fake clock, the window, and an encoder plugged in and out -----

constexpr const char* PortPath = "/dev/ttyACM0";

struct Bench {
    FakeClock clock;
    FakeClockPump pump{clock};
    k415sim::Device device{"none"};
    SimulatedPortOpener opener{clock};
    TestPorts ports;
    ScriptedDialogs dialogs;
    Session session{clock};
    std::unique_ptr<TMainForm> form;

    // The interface is found with no encoder behind it, the shaft standing at three and a half
    // turns, so that multi-turn encoders show 3 turns and single-turn ones half a turn.
    Bench() {
        device.setNow(0);
        device.setRpm(60);
        device.setNow(3500);
        device.setRpm(0);
        opener.addDevice(PortPath, device);
        ports.names.push_back(PortPath);
        form = std::make_unique<TMainForm>(session,
                                           TMainForm::Services{clock, pump, opener, ports, dialogs, "0.1.0.0"});
        form->initTimerTimer();
        stopPolling();
        tick();
    }

    void stopPolling() { form->findChild<QTimer*>(QStringLiteral("LoopTimer"))->stop(); }
    void tick() {
        form->LoopTimerTimer();
        stopPolling();
    }
    PageControl* page() const { return form->findChild<PageControl*>(QStringLiteral("Page")); }

    // The encoder comes off; the poll cycle ticks on until it has noticed.
    void pullOff() {
        device.setNow(clock.tickMs());
        device.detachEncoder();
        for (int i = 0; i < 40 && form->fields().EncoderConnected; ++i) {
            clock.advance(50);
            tick();
        }
        ASSERT_FALSE(form->fields().EncoderConnected);
    }

    // The encoder goes on and is connected by the next tick; then a person shows the advanced pages
    // and looks at every page in turn. Times count from the moment the encoder got its supply, so
    // that its temperature and counters read the same in every window.
    WindowLook plugIn(const std::string& encoder) {
        WindowLook look;
        const std::size_t shownBefore = dialogs.shown.size();
        const uint64_t poweredAt = clock.tickMs();
        device.setNow(poweredAt);
        EXPECT_TRUE(device.attachEncoder(encoder));
        clock.advance(50);
        tick();
        EXPECT_TRUE(form->fields().EncoderConnected) << encoder;
        for (std::size_t i = shownBefore; i < dialogs.shown.size(); ++i)
            look.messages.push_back(dialogs.shown[i].text);
        look.activeAfterConnect = fromQt(page()->currentPage()->objectName());

        form->findChild<QAbstractButton*>(QStringLiteral("btnShowAdvanced"))->click();
        PageControl* pages = page();
        for (const int index : pages->visibleTabs()) {
            QWidget* shown = pages->page(index);
            look.tabs.push_back(fromQt(shown->objectName()));
            pages->selectTab(index);
            stopPolling();
            const uint64_t at = poweredAt + 2000 + 300 * static_cast<uint64_t>(index);
            if (clock.tickMs() < at) clock.advance(at - clock.tickMs());
            tick();
            clock.advance(50);
            tick();
            addTree(shown, look.pages[look.tabs.back()]);
        }
        // The banner and the rest of the window around the pages, after the last page's tick.
        addTree(form.get(), look.pages["window"], pages);
        return look;
    }
};

// Every ordered pair of different encoders once, as one chain of swaps: an Euler circuit of the
// complete directed graph.
std::vector<std::size_t> everyOrderedPair(std::size_t n) {
    std::vector<std::vector<std::size_t>> next(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = n; j-- > 0;)
            if (j != i) next[i].push_back(j);
    std::vector<std::size_t> stack{0}, circuit;
    while (!stack.empty()) {
        const std::size_t v = stack.back();
        if (next[v].empty()) {
            circuit.push_back(v);
            stack.pop_back();
        } else {
            stack.push_back(next[v].back());
            next[v].pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    return circuit;
}

std::vector<std::string> differences(const WindowLook& swapped, const WindowLook& fresh) {
    std::vector<std::string> found;
    if (swapped.tabs != fresh.tabs) found.push_back("visible pages differ");
    if (swapped.activeAfterConnect != fresh.activeAfterConnect)
        found.push_back("active page " + swapped.activeAfterConnect + ", fresh " + fresh.activeAfterConnect);
    if (swapped.messages != fresh.messages) found.push_back("the connect's messages differ");
    for (const auto& [pageName, freshShot] : fresh.pages) {
        const auto swappedPage = swapped.pages.find(pageName);
        if (swappedPage == swapped.pages.end()) continue;
        const Snapshot& shot = swappedPage->second;
        std::map<std::string, std::string> keys;
        for (const auto& [key, value] : freshShot)
            keys[key];
        for (const auto& [key, value] : shot)
            keys[key];
        for (const auto& [key, unused] : keys) {
            const auto a = shot.find(key);
            const auto b = freshShot.find(key);
            const std::string got = a == shot.end() ? "(none)" : a->second;
            const std::string want = b == freshShot.end() ? "(none)" : b->second;
            if (got == want) continue;
            const std::size_t dot = key.find('.');
            if (kept(key.substr(0, dot), key.substr(dot + 1))) continue;
            found.push_back(pageName + ": " + key + " = \"" + got + "\", fresh \"" + want + "\"");
        }
    }
    return found;
}

} // namespace

// For every ordered pair (A, B) of the bench's encoders: A connected and every page looked at,
// then A pulled off and B plugged in on the same window; B's pages must match B connected to a
// fresh window at the same shaft position, but for the differences listed above.
TEST(EncoderSwap, EveryPageLooksAsInAFreshWindow) {
    std::map<std::string, WindowLook> freshLooks;
    for (const std::string& encoder : Encoders) {
        Bench fresh;
        freshLooks[encoder] = fresh.plugIn(encoder);
    }

    Bench bench;
    const std::vector<std::size_t> chain = everyOrderedPair(Encoders.size());
    ASSERT_EQ(chain.size(), Encoders.size() * (Encoders.size() - 1) + 1);
    WindowLook look = bench.plugIn(Encoders[chain.front()]);
    EXPECT_EQ(differences(look, freshLooks[Encoders[chain.front()]]), std::vector<std::string>{})
        << "first encoder " << Encoders[chain.front()];
    for (std::size_t step = 1; step < chain.size(); ++step) {
        const std::string& before = Encoders[chain[step - 1]];
        const std::string& encoder = Encoders[chain[step]];
        bench.pullOff();
        look = bench.plugIn(encoder);
        const std::vector<std::string> found = differences(look, freshLooks[encoder]);
        EXPECT_TRUE(found.empty()) << before << " -> " << encoder << ":\n  " << [&] {
            std::string lines;
            for (const std::string& line : found)
                lines += line + "\n  ";
            return lines;
        }();
    }
}

namespace {

// What a person set up for one encoder, and the installation chart drawn while it turned.
struct Prepared {
    int nominator = 0;
    std::string unit;
    int signalPoints = 0;  // serSignal
    int signal2Points = 0; // serSignal2, the second channel
    int warningLines = 0;  // points of serAmplWarning, two per line
    double leftMaximum = 0;
    int errorMapPoints = 0; // the error map read last
    int bankCells = 0;      // the bank read last on the BiSS Registers page
};

Prepared preparedIn(const Bench& bench) {
    auto* chart = bench.form->findChild<QCustomPlot*>(QStringLiteral("chartAinstall"));
    const auto points = [chart](const char* name) {
        for (int i = 0; i < chart->plottableCount(); ++i)
            if (chart->plottable(i)->name() == QLatin1String(name))
                return static_cast<QCPCurve*>(chart->plottable(i))->dataCount();
        ADD_FAILURE() << "no series " << name;
        return 0;
    };
    const auto* grid = bench.form->findChild<QTableWidget*>(QStringLiteral("stgrBank"));
    int cells = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            cells += grid->item(r, c) != nullptr && !grid->item(r, c)->text().isEmpty() ? 1 : 0;
    return {bench.form->findChild<QSpinBox*>(QStringLiteral("seNominator"))->value(),
            fromQt(bench.form->findChild<QLineEdit*>(QStringLiteral("edUnit"))->text()),
            points("serSignal"),
            points("serSignal2"),
            points("serAmplWarning"),
            chart->yAxis->range().upper,
            bench.form->findChild<QCustomPlot*>(QStringLiteral("ChartErrMap"))->graph(0)->dataCount(),
            cells};
}

struct ReconnectCase {
    std::string first;
    std::string second;
    bool positionKept; // the user's resolution and unit stay
    bool chartKept;    // the installation chart's points and threshold lines stay
    bool readsKept;    // the error map and the bank read last stay
};

void PrintTo(const ReconnectCase& c, std::ostream* os) {
    *os << c.first << " -> " << c.second;
}

struct Reconnect : ::testing::TestWithParam<ReconnectCase> {};

// The user's resolution and unit on the Encoder Position page (the connect of these encoders sets
// none of its own) and the installation chart drawn while the shaft turned stay when the same
// encoder comes back, as after a loose cable; another encoder starts from the window's design.
TEST_P(Reconnect, KeepsWhatWasSetUpOnlyForTheSameEncoder) {
    const ReconnectCase& c = GetParam();
    Bench bench;
    bench.plugIn(c.first);
    bench.form->findChild<QSpinBox*>(QStringLiteral("seNominator"))->setValue(1000);
    bench.form->findChild<QLineEdit*>(QStringLiteral("edUnit"))->setText(QStringLiteral("mm"));
    const int statusPage = bench.page()->indexOf(bench.form->findChild<QWidget*>(QStringLiteral("TabVorkanStatus")));
    if (bench.page()->isTabVisible(statusPage)) {
        bench.page()->selectTab(statusPage);
        bench.stopPolling();
        bench.form->findChild<QCheckBox*>(QStringLiteral("cbAinstallDraw"))->setChecked(true);
        bench.device.setNow(bench.clock.tickMs());
        bench.device.setRpm(20);
        for (int i = 0; i < 40; ++i) {
            bench.clock.advance(50);
            bench.tick();
        }
        bench.device.setNow(bench.clock.tickMs());
        bench.device.setRpm(0);
    }
    // The bank and, for the types that have one, the error map read by the user.
    bench.form->findChild<QAbstractButton*>(QStringLiteral("btnBankRead"))->click();
    const int mapPage = bench.page()->indexOf(bench.form->findChild<QWidget*>(QStringLiteral("TabVorkanErrorMap")));
    if (bench.page()->isTabVisible(mapPage)) {
        bench.page()->selectTab(mapPage);
        bench.stopPolling();
        bench.form->findChild<QAbstractButton*>(QStringLiteral("btnVorkanErrMapRead"))->click();
    }
    const Prepared before = preparedIn(bench);
    EXPECT_GT(before.bankCells, 0);
    if (bench.page()->isTabVisible(mapPage)) {
        EXPECT_GT(before.errorMapPoints, 0);
    }

    bench.pullOff();
    bench.device.setNow(bench.clock.tickMs());
    ASSERT_TRUE(bench.device.attachEncoder(c.second));
    bench.clock.advance(50);
    bench.tick();
    ASSERT_TRUE(bench.form->fields().EncoderConnected);
    const Prepared after = preparedIn(bench);

    EXPECT_EQ(after.nominator, c.positionKept ? 1000 : 360);
    EXPECT_EQ(after.unit, c.positionKept ? "mm" : "deg");
    if (c.readsKept) {
        EXPECT_EQ(after.errorMapPoints, before.errorMapPoints);
        EXPECT_EQ(after.bankCells, before.bankCells);
    } else {
        EXPECT_EQ(after.errorMapPoints, 0);
        EXPECT_EQ(after.bankCells, 0);
    }
    if (c.chartKept) {
        EXPECT_GT(before.signalPoints, 0);
        EXPECT_GE(after.signalPoints, before.signalPoints);
        EXPECT_GE(after.signal2Points, before.signal2Points);
        EXPECT_EQ(after.warningLines, before.warningLines);
        EXPECT_EQ(after.leftMaximum, before.leftMaximum);
    } else {
        EXPECT_EQ(after.signal2Points, 0);
        EXPECT_EQ(after.warningLines, 0);
        EXPECT_EQ(after.leftMaximum, 550);
    }
}

INSTANTIATE_TEST_SUITE_P(EncoderSwap, Reconnect,
                         ::testing::Values(ReconnectCase{"foreign", "foreign", true, false, true},
                                           ReconnectCase{"quendo", "quendo", true, false, true},
                                           ReconnectCase{"foreign", "quendo", false, false, false},
                                           ReconnectCase{"quendo", "foreign", false, false, false},
                                           // The connect of a Vorkan sets degrees itself.
                                           ReconnectCase{"vorkan-ha", "vorkan-ha", false, true, true},
                                           ReconnectCase{"vorkan-ha", "vorkan-2", false, false, false},
                                           ReconnectCase{"vorkan-2", "vorkan-2", false, true, true},
                                           ReconnectCase{"vorkan-2", "vorkan-4", false, false, false}));

} // namespace

namespace {

struct PersistentCase {
    std::string first;
    std::string second;
    bool clearEnabled; // "Clear status" with "Show Persistent Status" still checked
};

void PrintTo(const PersistentCase& c, std::ostream* os) {
    *os << c.first << " -> " << c.second;
}

struct PersistentStatusSwap : ::testing::TestWithParam<PersistentCase> {};

// "Show Persistent Status" is the user's and stays checked across a swap; its "Clear status" button
// follows it for the encoder connected now, and the High Accuracy type never clears.
TEST_P(PersistentStatusSwap, ClearStatusFollowsTheBoxForTheNewEncoder) {
    const PersistentCase& c = GetParam();
    Bench bench;
    bench.plugIn(c.first);
    bench.form->findChild<QCheckBox*>(QStringLiteral("cbVorkanShowPersistentStatus"))->setChecked(true);
    bench.pullOff();
    bench.plugIn(c.second);
    EXPECT_TRUE(bench.form->findChild<QCheckBox*>(QStringLiteral("cbVorkanShowPersistentStatus"))->isChecked());
    EXPECT_EQ(bench.form->findChild<QWidget*>(QStringLiteral("btnVorkanClearPersistentStatus"))->isEnabled(),
              c.clearEnabled);
}

INSTANTIATE_TEST_SUITE_P(EncoderSwap, PersistentStatusSwap,
                         ::testing::Values(PersistentCase{"vorkan-2", "vorkan-ha", false},
                                           PersistentCase{"vorkan-ha", "vorkan-4", true}));

} // namespace
