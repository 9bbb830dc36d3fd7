/*
 * Window tests of the connect sequence: each plugs a simulated interface with a named encoder into
 * a fresh window, lets the first poll tick identify it, and checks what the user then sees. A
 * parameterised suite runs every catalogue encoder through the same checks of type text, visible
 * pages, frame lengths, unit, resolution and the first position in the banner. The remaining tests
 * cover the data sheet and its checksum, the two error paths (the search stops or restarts),
 * family settings and Vorkan controls by firmware, a foreign encoder replacing a known one, the
 * manual "Read" button and the Position page's settings.
 */
#include "tests/window/ConnectFixture.h"

#include "biss/ConnectRules.h"
#include "biss/ElectronicDataSheet.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionSettings.h"
#include "biss/RegisterAccess.h"
#include "model/AirGap.h"
#include "util/NumberFormat.h"

#include <QComboBox>
#include <QGroupBox>

#include <cctype>

namespace {

using Tabs = std::vector<std::string>;
// Visible tab object names in display order, compared whole against visibleTabs(), so an extra or
// missing page fails.
const Tabs VorkanTabs = {"TabSystemConfig", "TabEncoderIdentification", "TabPosition",
                         "TabVorkanStatus", "TabVorkanConfig",          "TabCalibration"};
const Tabs CirvexTabs = {"TabSystemConfig", "TabEncoderIdentification", "TabPosition",
                         "TabCirvexStatus", "TabCirvexConfig",          "TabCalibration"};
// Encoders identified only through their direct registers get no family status or configuration
// page.
const Tabs DirectTabs = {"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabBissRegisters"};

// One catalogue encoder and what its connection must show; incompatibleFirmware defaults to false,
// so only the older firmwares set it.
struct CatalogueCase {
    std::string encoder;
    std::string typeText;
    Tabs tabs;
    std::string activePage;
    unsigned mtLen, stLen;
    std::string unit;
    double resolution;
    bool incompatibleFirmware = false;
};

// Google Test prints a parameter through this overload, so a failure names the encoder instead of
// dumping the struct's bytes.
void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << c.encoder;
}

// Test names may hold only letters, digits and underscores, so "vorkan-2-svn1400" becomes
// "vorkan_2_svn1400". The cast to unsigned char keeps std::isalnum defined for characters above
// 127.
std::string caseName(const ::testing::TestParamInfo<CatalogueCase>& info) {
    std::string name = info.param.encoder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The fixture's connectEncoder and widget helpers, with one CatalogueCase per test instance.
struct ConnectCatalogue : ConnectFixture, ::testing::WithParamInterface<CatalogueCase> {};

// Each catalogue encoder is connected by the first poll tick as its type, with its family's pages,
// its frame layout, unit and resolution, and the position of the same tick in the banner.
TEST_P(ConnectCatalogue, ConnectsAsItsTypeWithItsPagesUnitAndResolution) {
    const CatalogueCase& c = GetParam();
    connectEncoder(c.encoder);

    EXPECT_EQ(text("pnlEncoderType"), c.typeText);
    EXPECT_EQ(visibleTabs(), c.tabs);
    EXPECT_EQ(activePage(), c.activePage);
    EXPECT_EQ(session.MTlen, c.mtLen);
    EXPECT_EQ(session.STlen, c.stLen);
    EXPECT_EQ(spin("sePosMTlen"), static_cast<int>(c.mtLen));
    EXPECT_EQ(spin("sePosSTlen"), static_cast<int>(c.stLen));
    EXPECT_EQ(edit("edUnit"), c.unit);
    EXPECT_DOUBLE_EQ(session.Position.Resolution_unit, c.resolution);

    // Every catalogue encoder except "foreign" reports Dravik's manufacturer ID, and only those
    // get part number, serial and firmware panels.
    const bool maker = c.encoder != "foreign";
    EXPECT_EQ(text("pnl0x7E"), maker ? "0x4E56 = \"VN\"" : "0x434D = \"MC\"");
    EXPECT_EQ(text("lblManufIDTxt"), maker ? "Dravik" : "unknown");
    EXPECT_EQ(text("lbl0x42"), "Profile BP3");
    EXPECT_EQ(text("pnl0x42"), "0x62");
    // Multiturn plus singleturn length, e.g. 16 + 17 = 33 for vorkan-2.
    EXPECT_EQ(text("lbl0x43"), "SCD Length = " + std::to_string(c.mtLen + c.stLen));
    if (maker) {
        const TEncoderSignature& sig = session.Signature;
        EXPECT_EQ(text("pnlDravikIdent"), sig.PartNumber);
        EXPECT_EQ(text("pnlDravikSerial"), sig.SerialNumber);
        EXPECT_EQ(text("pnlEncoderFWrev"), sig.FWverStr);
        EXPECT_EQ(text("lblVorkanSerial"), "Part number: " + sig.PartNumber + "\nSerial number: " +
                                               sig.SerialNumber + "\nFirmware: " + sig.FWverStr);
    }

    // Only the older firmwares produce a dialog, with the version read from the signature; every
    // other case must show none.
    std::vector<std::string> expectedMessages;
    if (c.incompatibleFirmware)
        expectedMessages.push_back("FW version of the encoder (" + session.Signature.FWverStr +
                                   ") is not compatible with this software version.");
    EXPECT_EQ(messages(), expectedMessages);
    // A clean connect writes nothing to the communication log.
    EXPECT_EQ(log(), "");

    // The same tick read the first frame.
    const TEncoderPosition& p = session.Position;
    EXPECT_EQ(p.ErrComm, 0);
    // The banner shows the raw count times the case's resolution in its unit, so a wrong
    // resolution or unit changes this text.
    EXPECT_EQ(text("lblPositionUnits"),
              PositionBannerText(static_cast<double>(PositionCount(session.encoderType, p)) * c.resolution,
                                 c.unit));
    EXPECT_EQ(colour("pnlPositionUnits"), buttonFace());
    EXPECT_EQ(colour("pnlCRCerror"), colour(Colours::Gray));
    EXPECT_EQ(text("lblPosST"), std::to_string(p.ST_value));
    // Single-turn encoders (mtLen 0) leave the multiturn label blank rather than showing 0.
    EXPECT_EQ(text("lblPosMT"), c.mtLen > 0 ? std::to_string(p.MT_value) : "");
    // Only the length of the binary view is checked, since the bits depend on the simulated
    // position.
    EXPECT_EQ(text("lblRxBin").size(), 64u);
    EXPECT_EQ(text("lblPosRX"), p.RxData);
    EXPECT_TRUE(pollStarted);
}

// Degrees per count for a 17-bit singleturn: 360 / 131072.
const double Degrees17 = 360.0 / (1 << 17);
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ConnectCatalogue,
    ::testing::Values(
        CatalogueCase{"vorkan-2", "Vorkan-2", VorkanTabs, "TabVorkanStatus", 16, 17, "deg", Degrees17},
        CatalogueCase{"vorkan-2-svn1400", "Vorkan-2", VorkanTabs, "TabVorkanStatus", 16, 17, "deg", Degrees17,
                      true},
        CatalogueCase{"vorkan-2-svn2500", "Vorkan-2", VorkanTabs, "TabVorkanStatus", 0, 17, "deg", Degrees17},
        CatalogueCase{"vorkan-2-old", "Vorkan-2 OLD", VorkanTabs, "TabVorkanStatus", 16, 17, "deg", Degrees17,
                      true},
        CatalogueCase{"vorkan-4", "Vorkan-4", VorkanTabs, "TabVorkanStatus", 12, 17, "deg", Degrees17},
        CatalogueCase{"vorkan-4-deze", "Vorkan-4 (extended air gap)", VorkanTabs, "TabVorkanStatus", 12, 17,
                      "deg", Degrees17},
        CatalogueCase{"vorkan-ha", "Vorkan High Accuracy (extended air gap)",
                      Tabs{"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabVorkanStatus"},
                      "TabVorkanStatus", 0, 26, "deg", 360.0 / (1 << 26)},
        CatalogueCase{"cirvex-12", "Cirvex", CirvexTabs, "TabCirvexStatus", 16, 18, "deg", 360.0 / (1 << 18)},
        CatalogueCase{"cirvex-bbm4", "Cirvex BBM 4", CirvexTabs, "TabCirvexStatus", 24, 20, "deg",
                      360.0 / (1 << 20)},
        CatalogueCase{"strendo-rotary", "Strendo Rotary",
                      Tabs{"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabStrendoStatus",
                           "TabStrendoConfig", "TabCalibration"},
                      "TabStrendoStatus", 12, 20, "deg", 360.0 / (1 << 20)},
        CatalogueCase{"strendo-rotary-zwg", "Strendo Rotary",
                      Tabs{"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabStrendoStatus",
                           "TabStrendoConfig"},
                      "TabStrendoStatus", 12, 20, "deg", 360.0 / (1 << 20)},
        CatalogueCase{"strendo-linear", "Strendo Linear",
                      Tabs{"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabStrendoStatus",
                           "TabStrendoConfig"},
                      "TabStrendoStatus", 0, 32, "mm", 1.0 / 10000},
        CatalogueCase{"telvo", "Telvo",
                      Tabs{"TabSystemConfig", "TabEncoderIdentification", "TabPosition", "TabVorkanStatus",
                           "TabVorkanConfig", "TabBissRegisters"},
                      "TabVorkanStatus", 0, 16, "mm", 50.0 / 10000},
        CatalogueCase{"quendo", "Quendo", DirectTabs, "TabEncoderIdentification", 12, 13, "deg",
                      360.0 / (1 << 13)},
        CatalogueCase{"generic-fw4", "Generic Dravik FW4", DirectTabs, "TabEncoderIdentification", 16, 16,
                      "deg", 360.0 / (1 << 16)},
        CatalogueCase{"generic-fw1", "Generic Dravik FW1", DirectTabs, "TabEncoderIdentification", 0, 23,
                      "deg", 360.0 / (1 << 23)},
        CatalogueCase{"foreign", "UNKNOWN", DirectTabs, "TabEncoderIdentification", 12, 24, "deg",
                      360.0 / (1 << 24)}),
    caseName);

using Connect = ConnectFixture;

// The data sheet's texts, checksum labels and the user-memory bank range on the identification page.
TEST_F(Connect, DataSheetShownOnTheIdentificationPage) {
    connectEncoder("vorkan-4");
    // Bank 5 holds the data sheet's common part; reading it again here gives the expected text
    // independently of the window. RxBank is overwritten by each read, so each is copied before
    // the next.
    ASSERT_TRUE(ReadBankRegisters(session, 5, 0, 64));
    const TBiSS_bank common = session.RxBank;
    ASSERT_TRUE(ReadBankRegisters(session, session.ProfileBank, 0, 64));
    const TBiSS_bank profile = session.RxBank;
    EXPECT_EQ(text("lblEDS1"), fromQt(displayText(EdsCommonText(common))));
    EXPECT_EQ(text("lblEDS2"), fromQt(displayText(EdsProfileText(profile))));
    // The checksum is the last of the 64 bytes, index 63.
    EXPECT_EQ(text("lblEDS1checksum"), "Checksum: " + std::to_string(common[63]));
    EXPECT_EQ(colour("lblEDS1checksum"), "#aeffd7");
    EXPECT_EQ(colour("lblEDS2checksum"), "#aeffd7");
    const auto* bank = find<QSpinBox>("seUserMemBankSel");
    // The user-memory bank selector is limited to banks 40 to 47 and starts at 40.
    EXPECT_EQ(bank->minimum(), 40);
    EXPECT_EQ(bank->maximum(), 47);
    EXPECT_EQ(bank->value(), 40);

    // The "Read" button reads it again; a common part with a wrong checksum is shown in red and its
    // profile is still read.
    find<QLabel>("lblEDS2")->clear();
    // The fault spoils the checksum of bank 5, the bank the common part is read from.
    fault("badsum=5");
    find<QAbstractButton>("btnReadEDS")->click();
    EXPECT_EQ(colour("lblEDS1checksum"), "#ff5b5b");
    EXPECT_EQ(text("lblEDS2"), fromQt(displayText(EdsProfileText(profile))));
    EXPECT_FALSE(session.EdsCommonValid);
    EXPECT_TRUE(session.EdsProfileValid);
}

// The identification fails on the data sheet's checksum: the error is logged and shown, the direct
// registers and the position still are, and the search does not restart.
TEST_F(Connect, DataSheetChecksumFailureTakesTheErrorPathButKeepsPolling) {
    // The fault has to be in place before the first tick, so the interface is plugged in by hand:
    // connectEncoder would already run that tick and require a successful connection.
    device = &plugInterface("/dev/ttyACM0", "cirvex-bbm4");
    fault("badsum=5");
    search();
    pollTick();
    // The reason starts with "; " because it is appended inside the parenthesised error entry.
    const std::string reason = "; EDS common Checksum failed";
    ASSERT_NE(log().find("Encoder identification error ("), std::string::npos) << log();
    EXPECT_NE(log().find(reason + ")"), std::string::npos) << log();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // rfind from position 0 checks that the dialog text starts with "Error: ".
    EXPECT_EQ(dialogs.shown[0].text.rfind("Error: ", 0), 0u);
    EXPECT_NE(dialogs.shown[0].text.find(reason), std::string::npos);
    // Only the direct-register pages appear, since the family pages need a successful
    // identification.
    EXPECT_EQ(visibleTabs(), DirectTabs);
    EXPECT_TRUE(form->fields().EncoderConnected);
    // The search timer is stopped, so this error path keeps the connection instead of searching
    // again.
    EXPECT_FALSE(timer("initTimer")->isActive());
    EXPECT_TRUE(pollStarted);
    EXPECT_EQ(colour("lblEDS1checksum"), "#ff5b5b");
    EXPECT_TRUE(text("lblPositionUnits").ends_with(" deg")) << text("lblPositionUnits");
}

// The interface drops off the bus in the middle of the connect sequence: the search starts again.
TEST_F(Connect, LinkLostDuringIdentificationRestartsTheSearch) {
    device = &plugInterface("/dev/ttyACM0", "vorkan-2");
    search();
    // Set after the search has found the interface, so the fault hits the connect sequence on the
    // next tick instead of the search.
    fault("vanish@R64*1");
    pollTick();
    EXPECT_NE(log().find("Encoder identification error ("), std::string::npos) << log();
    EXPECT_EQ(messages().size(), 1u);
    // The running search timer and the stopped poll show that this error path goes back to
    // searching.
    EXPECT_TRUE(timer("initTimer")->isActive());
    EXPECT_FALSE(pollStarted);
    EXPECT_FALSE(form->fields().EncoderConnected);
    // The error entry is the last thing in the log, so nothing ran after the failed step.
    EXPECT_TRUE(log().ends_with(")")) << log();
}

// What the connect sequence sets for one encoder beyond its pages.
TEST_F(Connect, FamilySettings) {
    // Each case calls connectEncoder again, which opens a fresh window and interface, so one
    // encoder's settings cannot carry over to the next.
    struct Case {
        const char* encoder;
        float clockMhz;
        bool bbm1, bbm4, pvl;
    } cases[] = {
        {"vorkan-2", 72.0f, false, false, false},      {"vorkan-2-svn9000", 64.0f, false, false, false},
        {"cirvex-16", 64.0f, false, false, false},     {"cirvex-bbm1-y", 72.0f, true, false, false},
        {"cirvex-bbm1-pvl", 72.0f, true, false, true}, {"cirvex-bbm4", 72.0f, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        connectEncoder(c.encoder);
        EXPECT_EQ(form->fields().EncClockMhz, c.clockMhz);
        const bool cirvex =
            session.encoderType == EncoderTypes::Cirvex || session.encoderType == EncoderTypes::CirvexBbm4;
        // The debug-measurement checkbox is disabled for both Cirvex types and enabled for every
        // other encoder.
        EXPECT_EQ(enabled("cbShranjujMeritveDebug"), !cirvex);
        if (cirvex) {
            EXPECT_EQ(shown("grpCirvex1BBM"), c.bbm1);
            EXPECT_EQ(shown("grpCirvex4BBM"), c.bbm4);
            EXPECT_EQ(shown("grpCirvex1BBM_PVL"), c.pvl);
            const bool bbm4 = session.encoderType == EncoderTypes::CirvexBbm4;
            for (const char* control : {"cbCirvex4ShowPersistentStatus", "btnCirvex4ClearPersistent",
                                        "lblBBM4maxAccel", "ddBBM4maxAcceleration"})
                EXPECT_EQ(enabled(control), bbm4) << control;
            // The expected bands are computed from the background's actual top and the session's
            // thresholds, so the test follows the form's layout rather than fixed pixels.
            const CirvexGapBar bar = CirvexGapBarFor(find("shCirvexBG")->y(), session);
            EXPECT_EQ(find("shCirvexBG")->height(), CirvexBarHeight);
            const std::pair<const char*, BarBand> bands[] = {{"shCirvexErrHi", bar.errHi},
                                                             {"shCirvexWrnHi", bar.warnHi},
                                                             {"shCirvexOk", bar.ok},
                                                             {"shCirvexWrnLo", bar.warnLo},
                                                             {"shCirvexErrLo", bar.errLo}};
            for (const auto& [shape, band] : bands) {
                EXPECT_EQ(find(shape)->y(), band.top) << shape;
                EXPECT_EQ(find(shape)->height(), band.height) << shape;
            }
            // With the session's thresholds the OK band must keep some height; a zero height would
            // hide it.
            EXPECT_GT(bar.ok.height, 0);
        } else {
            // Non-Cirvex encoders show their installation coefficients instead of the gap bar.
            EXPECT_EQ(text("lblInstallCoeff"),
                      fromQt(displayText(installCoefficientsText(session.InstallK, session.InstallN))));
        }
    }
}

// Which Vorkan configuration controls each firmware gets, and the production parameters of the
// newest signature.
TEST_F(Connect, VorkanControlsFollowTheFirmware) {
    // The same firmware steps as the VorkanControlsFor unit test, checked here on the controls and
    // labels the window enables or shows.
    const struct {
        const char* encoder;
        bool writeProtect, multiturnArc, multiturnPreset, posFilterSpeed, persistentStatus, extendedSerial;
    } cases[] = {
        {"vorkan-2", false, true, true, true, true, true},
        {"vorkan-2-svn1400", false, false, true, true, false, false},
        {"vorkan-2-svn2100", true, false, true, true, false, false},
        {"vorkan-2-svn2500", true, false, false, true, false, true}, // single turn
        {"vorkan-4-deze", true, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        connectEncoder(c.encoder);
        EXPECT_EQ(enabled("edAC_WriteProtect"), c.writeProtect);
        EXPECT_EQ(enabled("lbl_edAC_WriteProtect"), c.writeProtect);
        EXPECT_EQ(shown("lblAC_WriteProtect"), c.writeProtect);
        EXPECT_EQ(enabled("edAC_MTarc"), c.multiturnArc);
        EXPECT_EQ(enabled("lblAC_MTarc"), c.multiturnArc);
        EXPECT_EQ(enabled("btnAC_NewMultiturnPreset"), c.multiturnPreset);
        EXPECT_EQ(enabled("edAC_PosFiltSpeed"), c.posFilterSpeed);
        EXPECT_EQ(enabled("cbVorkanShowPersistentStatus"), c.persistentStatus);
        EXPECT_EQ(enabled("pnlDravikExtSerial"), c.extendedSerial);
        EXPECT_EQ(enabled("lblEncoderExtSerial"), c.extendedSerial);
        // Every one of these firmwares keeps the non-FS configuration panel and leaves the
        // production parameters disabled; vorkan-ha below is the reverse.
        EXPECT_TRUE(shown("pnlVorkanConfigNonFS"));
        EXPECT_FALSE(enabled("pnlEncoderProdParam"));
    }

    connectEncoder("vorkan-ha");
    EXPECT_FALSE(shown("pnlVorkanConfigNonFS"));
    EXPECT_TRUE(enabled("pnlEncoderProdParam"));
    EXPECT_TRUE(enabled("lblEncoderProdParam"));
    // The production-parameter version is shown as eight hex digits after "0x".
    EXPECT_EQ(text("pnlEncoderProdParam"), "0x" + hexText(session.Signature.ProdParamVer, 8));
}

// A foreign encoder after one of ours: nothing of the previous identification stays behind.
TEST_F(Connect, ForeignEncoderAfterOneOfOursGetsItsDirectRegistersOnly) {
    // vorkan-2-old raises the incompatible-firmware dialog, so the dialogs are cleared to test
    // only what the foreign encoder adds.
    connectEncoder("vorkan-2-old");
    dialogs.shown.clear();
    device->detachEncoder();
    pollTick(); // the frame times out
    device->attachEncoder("foreign");
    // No new search is needed: the next tick finds the foreign encoder on the same interface and
    // runs the connect sequence again.
    pollTick();
    ASSERT_TRUE(form->fields().EncoderConnected) << log();
    EXPECT_EQ(session.encoderType, EncoderTypes::Unknown);
    EXPECT_EQ(text("pnlEncoderType"), "UNKNOWN");
    EXPECT_EQ(visibleTabs(), DirectTabs);
    EXPECT_TRUE(messages().empty());
    // Panels filled for the previous Dravik encoder must be emptied, not left with its values.
    for (const char* panel : {"pnlDravikIdent", "pnlDravikSerial", "pnlEncoderFWrev", "lblInstallCoeff"})
        EXPECT_EQ(text(panel), "") << panel;
    // The foreign encoder's own frame lengths, 12 and 24, replace vorkan-2-old's 16 and 17.
    EXPECT_EQ(session.MTlen, 12);
    EXPECT_EQ(session.STlen, 24);
}

// The "Read" button of the BiSS Registers page runs the connect sequence by hand.
TEST_F(Connect, ReadButtonRunsTheSequence) {
    connectEncoder("telvo");
    // The label is cleared and the unit set to a different value, so both being rewritten proves
    // the click ran the sequence.
    find<QLabel>("pnl0x44")->clear();
    find<QLineEdit>("edUnit")->setText("inch");
    find<QAbstractButton>("btnReadDirect")->click();
    EXPECT_EQ(text("pnl0x44").size(), 10u);
    EXPECT_EQ(edit("edUnit"), "mm");
    // 50 over 10000 is the resolution the catalogue expects for telvo, restored along with the
    // unit.
    EXPECT_EQ(spin("seNominator"), 50);
    EXPECT_EQ(spin("seDenominator"), 10000);
}

// The Encoder Position page's settings: the frame lengths and the resolution feed the decoding
// and the banner; a new singleturn length takes the data sheet's denominator again.
TEST_F(Connect, PositionPageSettings) {
    connectEncoder("vorkan-4");
    selectPage("TabPosition");
    // vorkan-4 has 12 multiturn plus 17 singleturn bits, so both the data sheet and register 0x43
    // report 29.
    EXPECT_EQ(text("lblEDSreportDataLen"), "Total data length\nwritten in EDS:  29\nwritten in 0x43: 29\n"
                                           "Multiturn:       12\nSingleturn:      17");

    // Resolution is nominator over denominator; the denominator from the data sheet is 2^17, so a
    // nominator of 1 gives 1 / 131072.
    find<QSpinBox>("seNominator")->setValue(1);
    EXPECT_DOUBLE_EQ(session.Position.Resolution_unit, 1.0 / (1 << 17));
    find<QSpinBox>("seDenominator")->setValue(4);
    EXPECT_DOUBLE_EQ(session.Position.Resolution_unit, 0.25);
    // A new singleturn length sets the maximum count to 2^16 but resets the denominator to the
    // data sheet's 2^17, not 2^16.
    find<QSpinBox>("sePosSTlen")->setValue(16);
    EXPECT_EQ(session.STlen, 16);
    EXPECT_EQ(session.Position.STmaxCount, 1u << 16);
    EXPECT_EQ(spin("seDenominator"), 1 << 17);
    // With no multiturn bits the multiturn count range collapses to 1.
    find<QSpinBox>("sePosMTlen")->setValue(0);
    EXPECT_EQ(session.Position.MTmaxCount, 1u);
    find<QLineEdit>("edUnit")->setText("counts");

    // selectPage stopped the loop timer, so this explicit tick decodes the next frame with the new
    // lengths and unit.
    pollTick();
    EXPECT_EQ(text("lblPosMT"), "");
    EXPECT_TRUE(text("lblPositionUnits").ends_with(" counts")) << text("lblPositionUnits");
    // Leaving the page and selecting it again rebuilds the length report from the new settings.
    selectPage("TabSystemConfig");
    selectPage("TabPosition");
    EXPECT_TRUE(text("lblEDSreportDataLen").ends_with("Multiturn:       0\nSingleturn:      16"));
}

} // namespace
