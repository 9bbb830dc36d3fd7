// The connect as quorel-cli runs it (ConnectEncoder with an EncoderConnection) against the window's
// own connect, encoder by encoder: both must send the same exchanges and arrive at the same
// identification, frame layout, unit, resolution, formulas and messages, so that the command line
// and the window never disagree.
#include "tests/window/ConnectFixture.h"

#include "biss/EncoderConnect.h"
#include "cli/CliContext.h"
#include "maintenance/ErrorMap.h"
#include "maintenance/UserMemory.h"
#include "tests/support/ScriptedDialogs.h"
#include "link/InterfaceSearch.h"
#include "sim/Catalogue.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "util/LineEnds.h"

#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const auto& model : k415sim::encoderCatalogue())
        names.push_back(model.name);
    return names;
}

struct CoreConnect {
    FakeClock clock;
    SimulatedPortOpener opener{clock};
    std::unique_ptr<k415sim::Device> device;
    Session session{clock};
    EncoderConnection connection;

    bool connect(const std::string& encoder, const std::string& fault = {}) {
        device = std::make_unique<k415sim::Device>(encoder);
        if (!fault.empty()) device->setFault(fault);
        opener.addDevice("/dev/ttyACM9", *device);
        std::string error;
        session.link.ComPort = opener.open("/dev/ttyACM9", error);
        // What the interface search leaves behind when it finds the interface.
        ForgetEncoder(session);
        return session.link.ComPort && ConnectEncoder(session, connection);
    }
};

struct CoreConnectMatchesWindow : ConnectFixture, ::testing::WithParamInterface<std::string> {};

TEST_P(CoreConnectMatchesWindow, SameIdentificationLayoutUnitsFormulasAndMessages) {
    const std::string& encoder = GetParam();
    connectEncoder(encoder);
    CoreConnect core;
    ASSERT_TRUE(core.connect(encoder)) << core.session.LastError;
    const Session& s = core.session;
    const EncoderConnection& c = core.connection;

    EXPECT_EQ(s.encoderType, session.encoderType);
    EXPECT_EQ(s.Signature.PartNumber, session.Signature.PartNumber);
    EXPECT_EQ(s.Signature.SerialNumber, session.Signature.SerialNumber);
    EXPECT_EQ(s.Signature.FWverStr, session.Signature.FWverStr);
    EXPECT_EQ(s.Signature.RingMagnetSize, session.Signature.RingMagnetSize);
    EXPECT_EQ(s.MTlen, session.MTlen);
    EXPECT_EQ(s.STlen, session.STlen);
    EXPECT_EQ(s.Position.MTmaxCount, session.Position.MTmaxCount);
    EXPECT_EQ(s.Position.STmaxCount, session.Position.STmaxCount);
    EXPECT_DOUBLE_EQ(s.Position.Resolution_unit, session.Position.Resolution_unit);
    EXPECT_EQ(c.units.unit, edit("edUnit"));
    EXPECT_EQ(s.CodeLength, session.CodeLength);
    EXPECT_EQ(s.CodeStep, session.CodeStep);
    EXPECT_FLOAT_EQ(s.CodeScale, session.CodeScale);
    EXPECT_FLOAT_EQ(s.InstallK, session.InstallK);
    EXPECT_FLOAT_EQ(s.InstallN, session.InstallN);
    EXPECT_EQ(s.EdsBank, session.EdsBank);
    EXPECT_EQ(s.ProfileBank, session.ProfileBank);
    EXPECT_EQ(s.UserBankFirst, session.UserBankFirst);
    EXPECT_EQ(s.UserBankLast, session.UserBankLast);
    EXPECT_EQ(s.EdsCommonValid, session.EdsCommonValid);
    EXPECT_EQ(s.EdsProfileValid, session.EdsProfileValid);
    EXPECT_EQ(c.messages, messages());
    // The Cirvex status page's air-gap bands and the installation distance.
    EXPECT_FLOAT_EQ(s.Signature.NominalInstallationDistance, session.Signature.NominalInstallationDistance);
    EXPECT_FLOAT_EQ(s.Signature.InstallationTolerance, session.Signature.InstallationTolerance);
    for (const auto band : {&Session::GapErrLoMax, &Session::GapWarnLoMax, &Session::GapOkMin, &Session::GapOkMax,
                            &Session::GapWarnHiMin, &Session::GapErrHiMin})
        EXPECT_DOUBLE_EQ(s.*band, session.*band);

    EXPECT_EQ(c.direct.manufacturer, text("pnl0x7E"));
    EXPECT_EQ(c.direct.makerName, text("lblManufIDTxt"));
    EXPECT_EQ(c.direct.profileName, text("lbl0x42"));
    EXPECT_EQ(c.direct.scdLengthText, text("lbl0x43"));
    EXPECT_EQ(c.direct.serial, text("pnl0x44"));
    EXPECT_EQ(c.direct.deviceId, text("pnl0x78"));
    if (c.dataSheet.commonText) {
        EXPECT_EQ(fromQt(displayText(*c.dataSheet.commonText)), text("lblEDS1"));
    }
}

std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CoreConnectMatchesWindow, ::testing::ValuesIn(catalogueNames()), caseName);

// The window's first tick after the search with the communication log on: its connect, between the
// interface readout of the System Config page and the position request, against the core's.
struct ConnectTraffic : ConnectFixture {
    void expectSameCommands(const std::string& encoder, const std::string& faultText = {}) {
        SCOPED_TRACE(encoder + " " + faultText);
        if (!devices.empty()) {
            openWindow();
            ports.names.clear();
            dialogs.shown.clear();
        }
        device = &plugInterface("/dev/ttyACM" + std::to_string(devices.size()), encoder);
        search();
        session.link.LogComms = true;
        session.link.CommsLog.clear();
        if (!faultText.empty()) fault(faultText);
        pollTick();
        const std::vector<std::string> window = sentCommands(log());

        CoreConnect core;
        core.session.link.LogComms = true;
        const bool connected = core.connect(encoder, faultText);
        const std::vector<std::string> connect = sentCommands(core.session.link.CommsLog);
        ASSERT_FALSE(connect.empty());
        const auto start = std::find(window.begin(), window.end(), connect.front());
        ASSERT_EQ(start - window.begin(), 3) << "the readout: v, r and e";
        const auto position = std::find(start, window.end(), "TX:" + std::string(K415::Commands::Position));
        EXPECT_EQ(std::vector<std::string>(start, position), connect);
        EXPECT_NE(position, window.end()) << "the position request follows the connect";

        // A failed identification is told with its own reason, not with what the reads after it left.
        if (!connected && core.connection.failure == EncoderConnection::Failure::Identification) {
            EXPECT_NE(log().find(IdentificationErrorText(core.connection.reason)), std::string::npos) << log();
        }
    }
};

TEST_F(ConnectTraffic, WindowAndCommandLineSendTheSameCommands) {
    for (const std::string& encoder : catalogueNames())
        expectSameCommands(encoder);
    // A failed identification: a data-sheet checksum, a signature read that times out; the data sheet
    // is then read for display as for another maker's encoder, which may fail its checksum too.
    expectSameCommands("cirvex-bbm4", "badsum=5");
    expectSameCommands("vorkan-2", "timeout@R64:000*1");
    expectSameCommands("foreign", "badsum=5");
}

// Without an encoder the probe times out on the bus and the sequence stops before the direct
// registers; an interface that drops off the bus fails the probe itself.
TEST(CoreConnect, NoEncoderAndLostInterfaceAreTold) {
    CoreConnect none;
    EXPECT_FALSE(none.connect("none"));
    EXPECT_EQ(none.connection.failure, EncoderConnection::Failure::Probe);
    EXPECT_NE(none.session.LastError.find("BiSS Timeout"), std::string::npos) << none.session.LastError;

    CoreConnect lost;
    lost.device = std::make_unique<k415sim::Device>("vorkan-4");
    lost.opener.addDevice("/dev/ttyACM9", *lost.device);
    std::string error;
    lost.session.link.ComPort = lost.opener.open("/dev/ttyACM9", error);
    lost.opener.unplug("/dev/ttyACM9");
    EXPECT_FALSE(ConnectEncoder(lost.session, lost.connection));
    EXPECT_EQ(lost.connection.failure, EncoderConnection::Failure::Probe);
    EXPECT_EQ(NoConnectionText(lost.session.LastError).rfind("No connection to the encoder. (", 0), 0u);
}

// An interface whose supply is off (the window's search left it so, or it powered up so): the probe
// times out, the interface reads its supply as off, and the connect switches it on and goes on, unless
// it may not. A supply that reads on is left alone whatever the probe found.
TEST(CoreConnect, AnUnpoweredEncoderIsSwitchedOnWhenAllowed) {
    struct Case {
        const char* encoder;
        bool supplyOn;
        bool mayPowerOn;
        bool connects;
        K415::SupplyState read;
        bool switchedOn;
    };
    using K415::SupplyState;
    const Case cases[] = {
        {"vorkan-4", true, true, true, SupplyState::Unknown, false}, // connected: the supply is not read
        {"vorkan-4", false, true, true, SupplyState::Off, true},
        {"cirvex-bbm4", false, true, true, SupplyState::Off, true},
        {"vorkan-4", false, false, false, SupplyState::Off, false},
        {"none", true, true, false, SupplyState::On, false},
    };
    std::map<std::string, uint64_t> poweredConnectMs; // per encoder, the connect of one already on
    for (const Case& c : cases) {
        CoreConnect core;
        core.device = std::make_unique<k415sim::Device>(c.encoder);
        core.device->setStartingSupply(c.supplyOn);
        core.opener.addDevice("/dev/ttyACM9", *core.device);
        std::string error;
        core.session.link.ComPort = core.opener.open("/dev/ttyACM9", error);
        ForgetEncoder(core.session);
        SupplyAtConnect supply;
        const uint64_t before = core.clock.tickMs();
        const bool connected = ConnectEncoderPoweringUp(core.session, core.connection, c.mayPowerOn, supply);
        const uint64_t tookMs = core.clock.tickMs() - before;
        const std::string label = std::string(c.encoder) + (c.supplyOn ? " on" : " off") + (c.mayPowerOn ? " may" : "");
        EXPECT_EQ(connected, c.connects) << label << ": " << core.session.LastError;
        EXPECT_EQ(supply.state, c.read) << label << " " << supply.reading;
        EXPECT_EQ(supply.switchedOn, c.switchedOn) << label;
        EXPECT_EQ(core.device->supplyOn(), c.supplyOn || c.switchedOn) << label;
        if (!connected) {
            EXPECT_NE(core.session.LastError.find("BiSS Timeout"), std::string::npos) << label;
        }
        if (c.supplyOn && connected) poweredConnectMs[c.encoder] = tookMs;
        // Nothing is drained before "N" (a drain waits a whole reply time-out): the extra time is
        // the unanswered probe, two exchanges and the encoder's start-up.
        if (c.switchedOn && poweredConnectMs.contains(c.encoder)) {
            EXPECT_LT(tookMs - poweredConnectMs[c.encoder], ConnectTimeouts::EncoderStartUpMs + 100) << label;
        }
    }
}

// The files quorel-cli writes are the window's, byte for byte, and the window loads them: the same
// save runs on the identity the command line takes from the connect sequence and on the window's labels.
struct CliFilesMatchWindow : ConnectFixture {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("quorel-cli-files-" + std::to_string(QCoreApplication::applicationPid()));
    void SetUp() override {
        ConnectFixture::SetUp();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string bytes(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    void choose(const std::filesystem::path& path) { dialogs.fileAnswers.push_back(Dialogs::FileChoice{path.string(), 1}); }
};

TEST_F(CliFilesMatchWindow, UserMemoryAndErrorMapFiles) {
    connectEncoder("vorkan-2");
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier); // the advanced pages
    CoreConnect cli;
    ASSERT_TRUE(cli.connect("vorkan-2"));
    const EncoderFileIdentity identity = CliFileIdentity(cli.connection, cli.session);
    ScriptedDialogs cliDialogs;

    selectPage("TabUserMem");
    choose(folder / "window-usermem");
    click("btnUserMemSaveFile");
    UserMemoryView userView;
    SleepingEventPump cliPump(cli.clock);
    UserMemoryTools userTools{cli.session, cliPump, cliDialogs, userView};
    ASSERT_TRUE(SaveUserMemory(userTools, identity, (folder / "cli-usermem.csv").string()).written);
    EXPECT_EQ(bytes(folder / "cli-usermem.csv"), bytes(folder / "window-usermem.csv"));

    dialogs.shown.clear();
    choose(folder / "cli-usermem.csv");
    click("btnUserMemLoadFile");
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().text, "Sucessfully written banks: 32, 33, 34, ");

    selectPage("TabVorkanErrorMap");
    choose(folder / "window-errormap");
    click("btnErrorMapSaveFile");
    ErrorMapView mapView;
    ErrorMapTools mapTools{cli.session, cliDialogs, mapView};
    ASSERT_TRUE(SaveErrorMap(mapTools, identity, (folder / "cli-errormap.csv").string()).written);
    EXPECT_EQ(bytes(folder / "cli-errormap.csv"), bytes(folder / "window-errormap.csv"));
}

} // namespace
