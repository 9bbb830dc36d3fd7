/*
 * Checks the encoder status pages through poll ticks. It covers live values with gray panels for
 * each family, panels lit and log lines written for injected air gaps and faults, captions shared
 * with the core's table, the persistent status and its clear buttons, failed reads and writes, and
 * the diagnostic counters. Three tests are parameterised over case tables whose runs are named by
 * caseName. litPanels, grayPanels and logLines turn the active page and the log into values the
 * expectations compare directly.
 */
#include "biss/RegisterAccess.h"
#include "biss/StatusDisplay.h"
#include "tests/window/StatusPagesFixture.h"

#include <QGroupBox>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <map>
#include <set>

namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Panel colours as the fixture reports them.
const std::string Gray = "#808080";
// Orange is the warning colour and Red the error colour, as in the tables below.
const std::string Orange = "#ffaa00";
const std::string Red = "#ff0000";
const std::string DesignSilver = "#c0c0c0";

using StatusPages = StatusPagesFixture;
using Lit = std::map<std::string, std::string>;

// The panels of the active page that show a condition: neither gray nor the design colour.
Lit litPanels(const StatusPagesFixture& f) {
    // Only the active page is searched, so panels on hidden pages never count.
    Lit lit;
    for (const QLabel* panel : f.page()->currentPage()->findChildren<QLabel*>()) {
        // Only labels whose name starts with pnl and whose background is auto-filled count as
        // panels.
        if (!panel->objectName().startsWith("pnl") || !panel->autoFillBackground()) continue;
        const std::string colour = fromQt(panelColour(panel).name());
        // Gray and DesignSilver both count as unlit. A panel is reported, keyed by name, only in
        // another colour.
        if (colour != Gray && colour != DesignSilver) lit[fromQt(panel->objectName())] = colour;
    }
    return lit;
}

int grayPanels(const StatusPagesFixture& f) {
    // Counts every auto-filled gray label on the page, whether or not its name starts with pnl.
    // Each bool adds 0 or 1.
    int gray = 0;
    for (const QLabel* panel : f.page()->currentPage()->findChildren<QLabel*>())
        gray += panel->autoFillBackground() && fromQt(panelColour(panel).name()) == Gray;
    return gray;
}

std::vector<std::string> logLines(const StatusPagesFixture& f) {
    std::vector<std::string> lines;
    // Empty lines are skipped, so an empty log gives no entries and a trailing newline adds none.
    for (const QString& line : toQt(f.log()).split('\n', Qt::SkipEmptyParts))
        lines.push_back(fromQt(line));
    return lines;
}

struct LiveCase {
    const char* encoder;
    double rpm; // mm/s for the linear encoder
    // A lower bound, so panels added later do not break the case.
    int grayAtLeast;
    std::vector<std::pair<const char*, const char*>> texts; // control, pattern of its text
};

struct LiveValues : StatusPagesFixture, ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveValues, ShowTheEncodersValuesWithItsPanelsGray) {
    const LiveCase& c = GetParam();
    connectEncoder(c.encoder);
    device->setRpm(c.rpm);
    // Each tick must finish without the error exit. The log is printed when it does not.
    ASSERT_TRUE(tick()) << log();
    ASSERT_TRUE(tick()) << log();
    for (const auto& [control, pattern] : c.texts)
        EXPECT_THAT(text(control), MatchesRegex(pattern)) << control;
    EXPECT_THAT(litPanels(*this), IsEmpty());
    EXPECT_GE(grayPanels(*this), c.grayAtLeast);
    EXPECT_EQ(log(), "");
}

// The velocity text follows the rpm: cirvex-12 at 120 rpm shows 2.0 Hz (120 / 60), cirvex-bbm4
// shows 60.0 rpm, and vorkan-4 keeps the sign of -30.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, LiveValues,
    ::testing::Values(
        LiveCase{"vorkan-2",
                 60,
                 14,
                 {{"pnlVorkanstatus", "0x0000"},
                  {"pnlVorkantemp", "[0-9]+"},
                  {"pnlVorkansignalLvl", "[0-9]+"},
                  {"pnlVorkanvelocity", "60\\.0"},
                  {"lblVorkanairGap", "Air gap: [23][0-9][0-9] µm \\(±20 µm\\)"}}},
        LiveCase{"vorkan-4",
                 -30,
                 13,
                 {{"pnlVorkanstatus", "0x00000000"},
                  {"pnlVorkanvelocity", "-30\\.0"},
                  {"lblVorkanairGap", "Air gap: .*"}}},
        LiveCase{"vorkan-ha",
                 0,
                 26,
                 {{"pnlVorkanstatus", "0x0000  0x0000"},
                  {"pnlVorkansignalLvl", "[0-9]+  [0-9]+"},
                  {"pnlVorkanPosDiff", "-?[0-9]+\\.[0-9][0-9]°"},
                  {"lblVorkanairGap", "Air gap: -?[0-9]+  -?[0-9]+ µm \\(±20 µm\\)"}}},
        LiveCase{"cirvex-12",
                 120,
                 9,
                 {{"pnlCirvexStatus", "0x0000"},
                  {"pnlCirvexTemp", "[0-9]+\\.[0-9] °C"},
                  {"pnlCirvexVelocity", "2\\.0 Hz"},
                  {"pnlCirvexSignalLvl", "[0-9]+"},
                  {"pnlCirvexBBMstatus", "0x00"},
                  {"lblCirvexAirGap", "Air gap: [34]\\.[0-9] ±0\\.2 mm with magnet 12 mm"}}},
        LiveCase{"cirvex-bbm4",
                 60,
                 10,
                 {{"pnlCirvexStatus", "0x00000000"},
                  {"pnlCirvexTemp", "[0-9]+ °C"},
                  {"pnlCirvexVelocity", "60\\.0 rpm"},
                  {"pnlCirvexSignalLvl", "[0-9]{1,3}('[0-9]00)('000)+"},
                  {"lblCirvexBattVolt", "Battery: 3412 mV"}}},
        // The velocity follows a unit letter that these part numbers do not carry: the panel stays empty.
        LiveCase{"strendo-rotary",
                 60,
                 8,
                 {{"pnlStrendoStatus", "0x00000000"},
                  {"pnlStrendoTemperature", "[0-9]+ °C"},
                  {"pnlStrendoVelocity", ""}}},
        LiveCase{"strendo-linear", 20, 8, {{"pnlStrendoStatus", "0x00000000"}}}),
    caseName<LiveCase>);

struct ConditionCase {
    const char* encoder;
    // Here 0 means the nominal gap. Other values widen it until warning or error panels light.
    double gap;        // 0: nominal
    const char* fault; // nullptr: none
    Lit lit;
    std::vector<std::string> lines; // one tick's log lines
};

struct InjectedConditions : StatusPagesFixture, ::testing::WithParamInterface<ConditionCase> {};

TEST_P(InjectedConditions, LightTheirPanelsAndLogEveryTick) {
    const ConditionCase& c = GetParam();
    connectEncoder(c.encoder);
    check("cbLogEncoderErrors");
    device->setAirGap(c.gap);
    if (c.fault) fault(c.fault);
    ASSERT_TRUE(tick()) << log();
    ASSERT_TRUE(tick()) << log();
    EXPECT_EQ(litPanels(*this), c.lit);
    // Error logging is on for both ticks, so each tick writes the case's lines once and the log
    // holds them twice, in order. An empty list means nothing is logged at all.
    std::vector<std::string> twice = c.lines;
    twice.insert(twice.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(logLines(*this), twice);
}

// Cases with a fault keep the nominal gap, so only the fault lights a panel. The other cases set a
// gap alone.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, InjectedConditions,
    ::testing::Values(
        ConditionCase{
            "vorkan-2", 900, nullptr, {{"pnlAmplitudaErr", Red}, {"pnlAError", Red}}, {"E: Signal lost"}},
        ConditionCase{"vorkan-4",
                      440,
                      nullptr,
                      {{"pnlAmplitudaWarn", Orange}, {"pnlAWarning", Orange}},
                      {"W: Signal Low"}},
        // Vorkan-4's Error panel follows the frame's error bit.
        ConditionCase{"vorkan-4", 0, "error", {{"pnlAError", Red}}, {}},
        ConditionCase{"vorkan-ha",
                      2000,
                      nullptr,
                      {{"pnlAmplitudaErr", Red}, {"pnlAError", Red}, {"pnlAmplitudaErr2", Red}},
                      {"E1: Signal Lost", "E2: Signal Lost"}},
        // BBM 1 writes no log lines.
        ConditionCase{"cirvex-12", 0, "error", {{"pnlOError", Red}}, {}},
        ConditionCase{
            "cirvex-bbm4", 9, nullptr, {{"pnlOSignalLow", Red}, {"pnlOError", Red}}, {"E: Signal Lost"}},
        ConditionCase{
            "strendo-rotary", 4, nullptr, {{"pnlStrendoAbsSignalLowE", Red}}, {"E: Abs Signal Low"}}),
    caseName<ConditionCase>);

TEST_F(StatusPages, WithoutErrorLoggingTheLogStaysEmpty) {
    connectEncoder("vorkan-2");
    device->setAirGap(900);
    // Without cbLogEncoderErrors checked, the panel lights but nothing is logged.
    ASSERT_TRUE(tick());
    EXPECT_EQ(colour("pnlAmplitudaErr"), Red);
    EXPECT_EQ(log(), "");
}

TEST_F(StatusPages, TwoChannelEncodersWidenTheGroupAndRenameThreePanels) {
    connectEncoder("vorkan-ha");
    EXPECT_EQ(find("gbEncoderStatus")->width(), 280);
    EXPECT_EQ(text("pnlNoOffsetTable"), "Pos Diff");
    EXPECT_EQ(text("pnlSyncErr"), "Accuracy");
    EXPECT_EQ(text("pnlAsicReset"), "System Err");
}

// quorel-cli names the panels by the core's captions: the pages draw the same ones, and every
// captioned status panel of the pages is in the core's table.
TEST_F(StatusPages, PanelsShowTheCaptionsTheCommandLinePrints) {
    // Collects the table's panel names while checking each caption, for the reverse check below.
    std::set<std::string> inTable;
    for (const PanelCaption& entry : panelCaptions()) {
        inTable.insert(std::string(entry.panel));
        EXPECT_EQ(text(std::string(entry.panel).c_str()), entry.caption) << entry.panel;
    }
    for (const char* status : {"TabVorkanStatus", "TabCirvexStatus", "TabStrendoStatus"}) {
        for (const QLabel* panel : find(status)->findChildren<QLabel*>()) {
            const std::string name = fromQt(panel->objectName());
            // A panel counts as captioned when its name starts with pnl, it is auto-filled and it
            // shows text. Each such panel must appear in the core's table.
            const bool captioned = name.starts_with("pnl") && panel->autoFillBackground() && !panel->text().isEmpty();
            EXPECT_TRUE(!captioned || inTable.contains(name)) << name << " \"" << fromQt(panel->text()) << "\"";
        }
    }
}

TEST_F(StatusPages, CirvexBbm1KeepsAnErrorOfOneTickLitUntilTheLatchClears) {
    connectEncoder("cirvex-12");
    // Value-initialising the latch starts its hold time from this point.
    form->fields().CirvexLatch = {}; // the latch was cleared just now
    fault("error*2");
    int litTicks = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(tick()) << log();
        litTicks += colour("pnlOError") == Red;
    }
    // Of 30 ticks 50 ms apart, 21 show the error in red and the last shows gray: the latch
    // outlasts the fault and then clears.
    EXPECT_EQ(litTicks, 21);
    EXPECT_EQ(colour("pnlOError"), Gray);
}

TEST_F(StatusPages, CirvexPvlGroupShowsItsBytesWithNamedBits) {
    connectEncoder("cirvex-bbm1-pvl");
    ASSERT_FALSE(find("grpCirvex1BBM_PVL")->isHidden());
    EXPECT_THAT(text("lblCirvex1BBM_PVL_status"), MatchesRegex("sta: 0x[0-9A-F]{2}  0b[01]{8}"));
    EXPECT_THAT(text("lblCirvex1BBM_PVL_status_ext"), MatchesRegex("ext: 0x[0-9A-F]{2}  0b[01]{8}"));
    EXPECT_THAT(fromQt(find("lblCirvex1BBM_PVL_status_ext")->toolTip()), MatchesRegex("([A-Za-z /]+, )*"));
}

struct PersistentCase {
    const char* encoder;
    const char* box;
    std::vector<std::pair<const char*, bool>> enabled; // buttons after checking the box
};

struct ShowPersistentStatus : StatusPagesFixture, ::testing::WithParamInterface<PersistentCase> {};

TEST_P(ShowPersistentStatus, EnablesItsClearButton) {
    const PersistentCase& c = GetParam();
    connectEncoder(c.encoder);
    // After unchecking, the Vorkan and Cirvex clear buttons turn off in every case, while the
    // Strendo button stays enabled.
    check(c.box);
    for (const auto& [button, on] : c.enabled)
        EXPECT_EQ(enabled(button), on) << button;
    check(c.box, false);
    EXPECT_FALSE(enabled("btnVorkanClearPersistentStatus"));
    EXPECT_FALSE(enabled("btnCirvex4ClearPersistent"));
    EXPECT_TRUE(enabled("btnStrendoSlearStatus"));
    EXPECT_EQ(log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, ShowPersistentStatus,
    ::testing::Values(
        PersistentCase{
            "vorkan-2", "cbVorkanShowPersistentStatus", {{"btnVorkanClearPersistentStatus", true}}},
        // The High Accuracy encoder's button stays off.
        PersistentCase{
            "vorkan-ha", "cbVorkanShowPersistentStatus", {{"btnVorkanClearPersistentStatus", false}}},
        PersistentCase{"cirvex-bbm4",
                       "cbCirvex4ShowPersistentStatus",
                       {{"btnCirvex4ClearPersistent", true}, {"btnVorkanClearPersistentStatus", false}}},
        PersistentCase{"strendo-rotary", "cbStrendoPersistentStatus", {{"btnStrendoSlearStatus", true}}}),
    caseName<PersistentCase>);

TEST_F(StatusPages, PersistentStatusHoldsABitUntilClearStatus) {
    connectEncoder("vorkan-2");
    device->setAirGap(900);
    ASSERT_TRUE(tick());
    device->setAirGap(0);
    ASSERT_TRUE(tick());
    EXPECT_EQ(colour("pnlAmplitudaErr"), Gray) << "the live status is clear again";

    // Vorkan-2 keeps the persistent copy in bank 0; the box selects it.
    WriteRegister(session, Registers::BankSelect, 3);
    check("cbVorkanShowPersistentStatus");
    ASSERT_TRUE(tick()) << log();
    EXPECT_EQ(colour("pnlAmplitudaErr"), Red);

    click("btnVorkanClearPersistentStatus");
    ASSERT_TRUE(tick()) << log();
    EXPECT_EQ(colour("pnlAmplitudaErr"), Gray);
    EXPECT_EQ(log(), "");
}

TEST_F(StatusPages, AFailedClearStatusIsLogged) {
    connectEncoder("strendo-rotary");
    // The injected timeout makes the clear fail, and the failure must be logged as "Error (…)".
    fault("timeout@W");
    click("btnStrendoSlearStatus");
    EXPECT_THAT(log(), MatchesRegex("Error \\(.+\\)"));
}

TEST_F(StatusPages, AFailedReadEndsTheTickAndKeepsWhatWasShown) {
    connectEncoder("vorkan-2");
    device->setAirGap(900);
    ASSERT_TRUE(tick());
    // The failed read takes the error exit and drops the connection. The value texts are already
    // emptied, but the panel colours from the tick before stay.
    fault("timeout@R");
    EXPECT_FALSE(tick());
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_EQ(text("pnlVorkanstatus"), "") << "the value texts are emptied before the reads";
    EXPECT_EQ(colour("pnlAmplitudaErr"), Red);
}

TEST_F(StatusPages, CheckingLogEncoderErrorsClearsTheLogAndTakesThePosition) {
    connectEncoder("vorkan-2");
    device->setRpm(30);
    ASSERT_TRUE(tick());
    // TestStOld is zeroed first, so a nonzero value after checking the box shows that the current
    // ST position was taken. Checking also empties the log.
    form->appendLog("earlier");
    form->fields().TestStOld = 0;
    check("cbLogEncoderErrors");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(form->fields().TestStOld, static_cast<int32_t>(session.Position.ST_value));
    EXPECT_NE(form->fields().TestStOld, 0);

    // Unchecking the box leaves the log as it is.
    form->appendLog("kept");
    check("cbLogEncoderErrors", false);
    EXPECT_EQ(log(), "kept");
}

TEST_F(StatusPages, DiagnosticCountersShowOnTheUserMemoryPage) {
    connectEncoder("generic-fw1");
    // The diagnostic group stays hidden until the user memory page is shown and a tick has run.
    EXPECT_TRUE(find("grpDiagnosticData")->isHidden());
    form->SetPageVisible("TabUserMem", true, true);
    ASSERT_TRUE(tick()) << log();
    EXPECT_FALSE(find("grpDiagnosticData")->isHidden());
    EXPECT_THAT(text("lblNumPwrCycl"), MatchesRegex("Number power cycles: [0-9]+"));
    EXPECT_THAT(text("lblRuntimeMin"), MatchesRegex("Runtime minutes: [0-9]+"));
    EXPECT_THAT(text("lblSensorTemp"),
                MatchesRegex("Min sensor temp: -?[0-9]+ °C\nMax sensor temp: -?[0-9]+ °C"));
}

} // namespace
