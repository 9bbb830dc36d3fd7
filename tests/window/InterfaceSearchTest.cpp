/*
 * Checks the window's interface search pass: it tries the listed port names in text order, opens
 * each, asks it for its version with "v" and logs every step in lblComSearch. A port whose reply
 * starts with the K415-7C model is kept open, the encoder supply is switched on and the poll cycle
 * takes over, with everything known about the earlier encoder reset. Any other port is closed
 * again and the init timer keeps searching. Simulated ports and devices take the place of the
 * serial hardware.
 */
#include "tests/window/WindowFixture.h"

#include "link/InterfaceSearch.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

using InterfaceSearch = WindowFixture;

// The version the simulated interface answers; the window shows it with its carriage return, the
// search log without.
const std::string Version = "K415-7C BiSS C interface, FW 1.12";

// The position banner's colour tells searching for the interface from searching for the encoder.
QColor bannerColour(const WindowFixture& f) {
    return panelColour(f.find<QWidget>("pnlPositionUnits"));
}

TEST_F(InterfaceSearch, FindsTheInterfaceAndHandsOverToThePollCycle) {
    k415sim::Device& device = plugInterface("/dev/ttyACM0");
    // Values from an earlier encoder, each chosen to differ from what a found interface must reset
    // it to.
    session.EdsBank = 3;
    session.UserBankFirst = session.UserBankLast = session.ProfileBank = 4;
    session.Ch1DataLength = 24;
    session.ScdLength = 30;
    session.Position.Resolution_unit = 0.5;
    form->fields().EncoderConnected = true;
    form->fields().BeriStatus = true;
    form->fields().EncClockMhz = 64.0f;
    form->fields().WAR_DisconnectCounter = 5;
    form->fields().CirvexLatch.Encoder_Status_delay = 0x40;

    search();

    EXPECT_EQ(text("lblComSearch"), "/dev/ttyACM0  >>  Open OK  >>  v: \"" + Version + "\"");
    // A successful search hides its log, while a failing one leaves it shown.
    EXPECT_TRUE(find("lblComSearch")->isHidden());
    EXPECT_EQ(text("lblComPort"), "/dev/ttyACM0");
    EXPECT_EQ(text("lblInterfaceVer"), Version + "\r");
    EXPECT_EQ(text("lblPositionUnits"), "Searching for encoder...");
    EXPECT_EQ(bannerColour(*this), QColor(192, 220, 192));
    EXPECT_TRUE(session.link.portOpen());
    EXPECT_TRUE(opener.isOpen("/dev/ttyACM0"));

    // Supply switched on after the drain, System Config alone, the poll cycle running.
    EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOn")->isChecked());
    EXPECT_TRUE(device.supplyOn());
    EXPECT_EQ(text("lblEncoderPowerResult"), "Encoder power ON\r");
    EXPECT_FALSE(page()->isHidden());
    EXPECT_EQ(visibleTabs(), std::vector<std::string>{"TabSystemConfig"});
    EXPECT_EQ(activePage(), "TabSystemConfig");
    EXPECT_FALSE(timer("initTimer")->isActive());
    EXPECT_TRUE(pollStarted);
    EXPECT_TRUE(dialogs.shown.empty());

    // Everything known about the previous encoder is forgotten.
    EXPECT_EQ(session.EdsBank, 0xFFFF);
    EXPECT_EQ(session.ProfileBank, 0xFFFF);
    EXPECT_EQ(session.UserBankFirst, 0xFFFF);
    EXPECT_EQ(session.UserBankLast, 0xFFFF);
    EXPECT_EQ(session.Ch1DataLength, 0u);
    EXPECT_EQ(session.ScdLength, 0u);
    EXPECT_EQ(session.Position.Resolution_unit, 1.0);
    EXPECT_EQ(session.CodeLength, 7);
    EXPECT_EQ(session.CodeStep, 1);
    const MainFormFields& fields = form->fields();
    EXPECT_FALSE(fields.EncoderConnected);
    EXPECT_FALSE(fields.BeriStatus);
    EXPECT_EQ(fields.SelfCalCounterStart, 255);
    EXPECT_EQ(fields.EncClockMhz, 72.0f);
    EXPECT_EQ(fields.WAR_DisconnectCounter, 0);
    EXPECT_EQ(fields.CirvexLatch.Encoder_Status_delay, 0);
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(fields.EncCycSample[static_cast<std::size_t>(k)], 0xFFFF) << k;
}

// Ten passes with no ports: the dots run from one to eight, the ninth pass drops them all, and the
// tenth starts again at one.
TEST_F(InterfaceSearch, WithoutPortsTheBannerGrowsOneDotPerSearchUpToEight) {
    const std::string base = "Searching for interface";
    const std::string expected[] = {base + ".",     base + "..",     base + "...",     base + "....",
                                    base + ".....", base + "......", base + ".......", base + "........",
                                    base,           base + "."};
    for (const std::string& banner : expected) {
        search();
        EXPECT_EQ(text("lblPositionUnits"), banner);
    }
    EXPECT_EQ(text("lblComSearch"), "");
    EXPECT_FALSE(find("lblComSearch")->isHidden());
    EXPECT_EQ(text("lblComPort"), "");
    EXPECT_EQ(bannerColour(*this), QColor(166, 202, 240));
    EXPECT_TRUE(page()->isHidden());
    // With nothing found the init timer keeps searching every 750 ms and the poll cycle never
    // starts.
    EXPECT_TRUE(timer("initTimer")->isActive());
    EXPECT_EQ(timer("initTimer")->interval(), 750);
    EXPECT_FALSE(pollStarted);
    // The very first search switched the supply off with no port open.
    EXPECT_TRUE(find<QRadioButton>("rbEncoderPowerOff")->isChecked());
    EXPECT_EQ(text("lblEncoderPowerResult"), "Error -3");
}

TEST_F(InterfaceSearch, OldVersionIsUsedAfterTheWarning) {
    k415sim::Device& device = plugInterface("/dev/ttyACM0");
    // The fault makes the device report FW 0.02; the search warns once and still keeps the port.
    device.setFault("oldversion");
    search();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "message");
    EXPECT_EQ(dialogs.shown[0].text,
              "Old interface version with faulty behaviour! Please return to Dravik for reprogramming.");
    EXPECT_EQ(text("lblInterfaceVer"), "K415-7C BiSS C interface, FW 0.02\r");
    EXPECT_TRUE(session.link.portOpen());
    EXPECT_TRUE(pollStarted);
}

// Ports that are not a usable K415-7C: each leaves its line in the search log and is closed again.
TEST_F(InterfaceSearch, PortsThatAreNoInterfaceAreLoggedAndSkipped) {
    // In the garbage case the logged text drops the reply's leading control byte as well as its
    // carriage return.
    const struct {
        const char* name;
        std::string reply; // empty: the port never answers
        std::string logLine;
    } cases[] = {
        {"model name not at the start", "Clone of K415-7C 1.0\r",
         "/dev/ttyACM0  >>  Open OK  >>  v: \"Clone of K415-7C 1.0\"\n"},
        {"silent port", "", "/dev/ttyACM0  >>  Open OK  >>  \"v\" command failed\n"},
        {"version cut off before its carriage return", "K415-7C BiSS C interface",
         "/dev/ttyACM0  >>  Open OK  >>  \"v\" command failed\n"},
        {"garbage", "\x01\xfe?\r", "/dev/ttyACM0  >>  Open OK  >>  v: \"\xfe?\"\n"},
    };
    // Each case builds its own opener, port list, session and window, so no open port or timer
    // carries over from the fixture or an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPortOpener fresh(clock);
        if (c.reply.empty())
            fresh.addSilentPort("/dev/ttyACM0");
        else
            fresh.addAnsweringPort("/dev/ttyACM0", c.reply);
        TestPorts onePort;
        onePort.names = {"/dev/ttyACM0"};
        Session s(clock);
        TMainForm window(s, {clock, pump, fresh, onePort, dialogs, "0.1.0.0"});
        // Calls the init timer's handler once, which is one search pass.
        window.initTimerTimer();
        // A reply that does not begin with the model name is logged with its text; a silent port
        // and a reply with no carriage return both log a failed command.
        EXPECT_EQ(window.findChild<QLabel*>("lblComSearch")->text(), displayText(c.logLine));
        EXPECT_FALSE(s.link.portOpen());
        EXPECT_FALSE(fresh.isOpen("/dev/ttyACM0"));
        EXPECT_TRUE(window.findChild<QTimer*>("initTimer")->isActive());
    }
}

TEST_F(InterfaceSearch, HeldPortIsLoggedAndTheNextPortIsTried) {
    plugInterface("/dev/ttyACM0");
    // A held port fails to open; the search logs that and moves on to the next name.
    opener.setHeld("/dev/ttyACM0", true);
    plugInterface("/dev/ttyACM1");
    search();
    EXPECT_EQ(text("lblComSearch"),
              "/dev/ttyACM0  >>  port open failed\n/dev/ttyACM1  >>  Open OK  >>  v: \"" + Version + "\"");
    EXPECT_EQ(text("lblComPort"), "/dev/ttyACM1");
    EXPECT_TRUE(opener.isOpen("/dev/ttyACM1"));
}

TEST_F(InterfaceSearch, OfTwoInterfacesTheFirstInTextOrderIsUsed) {
    // Names are compared as text, so /dev/ttyACM10 comes before /dev/ttyACM2 because '1' sorts
    // before '2'; once ttyACM10 answers, ttyACM2 is never opened or logged.
    plugInterface("/dev/ttyACM2");
    plugInterface("/dev/ttyACM10");
    search();
    EXPECT_EQ(text("lblComPort"), "/dev/ttyACM10");
    EXPECT_TRUE(opener.isOpen("/dev/ttyACM10"));
    EXPECT_FALSE(opener.isOpen("/dev/ttyACM2"));
    EXPECT_EQ(text("lblComSearch").find("ttyACM2"), std::string::npos);
}

TEST_F(InterfaceSearch, NextSearchSwitchesTheEncoderOffBeforeClosingItsPort) {
    k415sim::Device& device = plugInterface("/dev/ttyACM0");
    search();
    ASSERT_TRUE(device.supplyOn());
    opener.setHeld("/dev/ttyACM0", true); // the port cannot be had again once closed
    search();
    // The next search first switches the supply off over the still-open port, then closes it; the
    // held port then fails to reopen.
    EXPECT_FALSE(device.supplyOn());
    EXPECT_EQ(text("lblEncoderPowerResult"), "Encoder power OFF\r");
    EXPECT_FALSE(opener.isOpen("/dev/ttyACM0"));
    EXPECT_FALSE(session.link.portOpen());
    EXPECT_EQ(text("lblComSearch"), "/dev/ttyACM0  >>  port open failed\n");
    // The banner of a lost interface starts the dots again.
    EXPECT_EQ(text("lblPositionUnits"), "Searching for encoder....");
}

TEST_F(InterfaceSearch, VanishedPortRestartsTheSearchUntilItIsBack) {
    plugInterface("/dev/ttyACM0");
    search();
    opener.unplug("/dev/ttyACM0");
    form->LoopTimerTimer(); // System Config is shown: the tick asks the interface for its readings
    // A failed read stops the poll timer, restarts the init timer and logs the lost connection.
    EXPECT_TRUE(timer("initTimer")->isActive());
    EXPECT_FALSE(timer("LoopTimer")->isActive());
    EXPECT_EQ(log(), "No connection to the encoder. ()");

    // While the port is gone each pass logs the failed open and keeps searching.
    search();
    EXPECT_EQ(text("lblComSearch"), "/dev/ttyACM0  >>  port open failed\n");
    EXPECT_TRUE(timer("initTimer")->isActive());

    opener.plugIn("/dev/ttyACM0");
    search();
    EXPECT_TRUE(session.link.portOpen());
    // Plugged back, the next pass connects and the init timer stops.
    EXPECT_FALSE(timer("initTimer")->isActive());
}

// The communication lamp turns between dark and bright green on every pass, even with no port
// found.
TEST_F(InterfaceSearch, EveryPassFlipsTheCommunicationLamp) {
    QWidget* lamp = find("pnlComm");
    EXPECT_EQ(panelColour(lamp), QColor(0, 68, 0));
    search();
    EXPECT_EQ(panelColour(lamp), QColor(0, 187, 0));
    search();
    EXPECT_EQ(panelColour(lamp), QColor(0, 68, 0));
}

TEST_F(InterfaceSearch, PollTickShowsTheInterfaceReadings) {
    plugInterface("/dev/ttyACM0");
    search();
    form->LoopTimerTimer();
    EXPECT_EQ(text("lblInterfaceVer"), Version + "\r");
    // The serial label begins with K7C- and the voltage reading ends in " V" and a carriage
    // return; the log stays empty on a good tick.
    EXPECT_EQ(text("lblInterfaceSerialNumber").rfind("K7C-", 0), 0u);
    EXPECT_TRUE(text("lblRXe").ends_with(" V\r")) << text("lblRXe");
    EXPECT_TRUE(timer("LoopTimer")->isActive());
    EXPECT_EQ(log(), "");
}

} // namespace
