#include "tests/window/ConnectFixture.h"

#include "biss/PositionDisplay.h"

#include <QPlainTextEdit>

#include <sstream>

namespace {

using PollCycle = ConnectFixture;

const std::string Disconnected = "ENCODER DISCONNECTED";

// Pulling the encoder off: the frame request times out and the banner says so; the following ticks
// probe for it, and when it is put back the next tick connects it again with its pages.
TEST_F(PollCycle, EncoderPulledOffAndPutBack) {
    connectEncoder("vorkan-4");
    ASSERT_EQ(activePage(), "TabVorkanStatus");
    check("cbLogEncoderErrors");
    device->detachEncoder();

    pollTick();
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_EQ(text("lblPositionUnits"), Disconnected);
    EXPECT_EQ(text("lblPosMT"), Disconnected);
    EXPECT_EQ(text("lblPosST"), Disconnected);
    EXPECT_EQ(colour("pnlPositionUnits"), colour(Colours::DisconnectedPink));
    EXPECT_EQ(log(), "Timeout error");
    EXPECT_TRUE(pollStarted);

    // No encoder answers the probe: the port is drained and the tick ends in the error exit.
    find<QPlainTextEdit>("Memo1")->clear();
    const uint64_t start = clock.tickMs();
    pollTick();
    EXPECT_GE(clock.tickMs() - start, 1050u + 150u);
    EXPECT_EQ(log(), fromQt(displayText("No connection to the encoder. (" + session.LastError + ")")));
    EXPECT_FALSE(session.LastError.empty());
    EXPECT_EQ(text("lblPositionUnits"), Disconnected);
    EXPECT_EQ(colour("pnlPositionUnits"), colour(Colours::DisconnectedPink));
    EXPECT_EQ(session.link.ReadTimeoutMs, 1050u);
    EXPECT_TRUE(pollStarted);

    selectPage("TabPosition");
    device->attachEncoder("vorkan-4");
    pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected);
    EXPECT_EQ(activePage(), "TabVorkanStatus");
    EXPECT_TRUE(text("lblPositionUnits").ends_with(" deg")) << text("lblPositionUnits");
    EXPECT_EQ(colour("pnlPositionUnits"), buttonFace());
    EXPECT_EQ(session.link.ReadTimeoutMs, 600u);
    EXPECT_TRUE(pollStarted);
}

// A Vorkan-2 on its status page rides out 20 time-outs in a row with its last displays; the 21st
// disconnects it. A good frame starts the count again; on another page the first one disconnects.
TEST_F(PollCycle, VorkanTwoToleratesTwentyTimeoutsOnItsStatusPage) {
    connectEncoder("vorkan-2");
    ASSERT_EQ(activePage(), "TabVorkanStatus");
    const std::string banner = text("lblPositionUnits");

    fault("timeout@4*20");
    for (int i = 1; i <= 20; ++i)
        pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected);
    EXPECT_EQ(form->fields().WAR_DisconnectCounter, 20);
    EXPECT_EQ(text("lblPositionUnits"), banner);
    EXPECT_EQ(log(), "");
    pollTick();
    EXPECT_EQ(form->fields().WAR_DisconnectCounter, 0);

    fault("timeout@4*21");
    for (int i = 1; i <= 20; ++i)
        pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected);
    pollTick();
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_EQ(form->fields().WAR_DisconnectCounter, 0);
    EXPECT_EQ(text("lblPositionUnits"), banner);
    EXPECT_TRUE(pollStarted);

    pollTick(); // reconnects
    ASSERT_TRUE(form->fields().EncoderConnected);
    selectPage("TabPosition");
    fault("timeout@4*1");
    pollTick();
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_EQ(text("lblPositionUnits"), Disconnected);
}

// While the power-cycling test drives the ticks, a time-out neither re-arms the timer nor logs.
TEST_F(PollCycle, PowerCyclingTestKeepsTheTimerOffAndTheLogQuiet) {
    connectEncoder("vorkan-4");
    check("cbLogEncoderErrors");
    check("cbCiklirajIzklope");
    EXPECT_EQ(log(), "Power cycling start 5000x");
    find<QPlainTextEdit>("Memo1")->clear();
    fault("timeout@4*1");
    pollTick();
    EXPECT_FALSE(pollStarted);
    EXPECT_EQ(log(), "");
    pollTick(); // probe and reconnect
    pollTick();
    EXPECT_FALSE(pollStarted);
    EXPECT_EQ(text("lblPositionUnits").find(Disconnected), std::string::npos);
}

// Error, warning and CRC bits of the frame: banner and lamp colours, the status text, and whether
// the frame counts as the last good one. The encoder stays connected.
TEST_F(PollCycle, FrameFlagsColourTheBanner) {
    const struct {
        std::vector<std::string> faults;
        Rgb banner; // {0, 0, 0}: the button face
        Rgb crcLamp;
        const char* statusText;
        bool good;
    } cases[] = {
        {{}, {}, Colours::Gray, "", true},
        {{"warning@4*1"}, Colours::Yellow, Colours::Gray, "Warning bit ", true},
        {{"error@4*1"}, Colours::LightRed, Colours::Gray, "Error bit ", false},
        {{"crc@4*1"}, Colours::Red, Colours::LightRed, "CRC error ", false},
        {{"error@4*1", "crc@4*1"}, Colours::Red, Colours::LightRed, "Error bit CRC error ", false},
    };
    connectEncoder("cirvex-bbm4");
    selectPage("TabPosition");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusText);
        for (const std::string& faultText : c.faults)
            fault(faultText);
        session.Position.Position_unit_Old = 1e9;
        form->fields().TestStOld = -1;
        pollTick();
        EXPECT_TRUE(form->fields().EncoderConnected);
        EXPECT_TRUE(pollStarted);
        EXPECT_EQ(colour("pnlPositionUnits"), c.banner == Rgb{} ? buttonFace() : colour(c.banner));
        EXPECT_EQ(colour("pnlCRCerror"), colour(c.crcLamp));
        EXPECT_EQ(form->fields().FrameStatusText, c.statusText);
        EXPECT_EQ(session.Position.Position_unit_Old == session.Position.Position_unit, c.good);
        EXPECT_EQ(form->fields().TestStOld == static_cast<int32_t>(session.Position.ST_value), c.good);
        EXPECT_EQ(log(), "");
    }
}

// Line noise on the frame reply: the error exit names the reason, the next tick reconnects.
TEST_F(PollCycle, GarbledFrameTakesTheErrorExitAndReconnects) {
    connectEncoder("strendo-rotary");
    fault("garbage@4*1");
    pollTick();
    EXPECT_FALSE(form->fields().EncoderConnected);
    EXPECT_TRUE(pollStarted);
    EXPECT_TRUE(log().starts_with("No connection to the encoder. (; Received data ")) << log();
    const int code = session.Position.ErrComm;
    EXPECT_TRUE(code == 97 || code == 98 || code == 99) << code;

    find<QPlainTextEdit>("Memo1")->clear();
    pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected) << log();
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(text("lblPositionUnits").ends_with(" deg"));
}

// The interface unplugged: the tick's failed write restarts the search, which finds it once it is
// back, and the next tick connects the encoder again.
TEST_F(PollCycle, InterfaceUnpluggedRestartsTheSearch) {
    connectEncoder("cirvex-12");
    opener.unplug(port);
    pollTick();
    EXPECT_LT(session.Position.ErrComm, -1);
    EXPECT_TRUE(log().starts_with("No connection to the encoder. (")) << log();
    EXPECT_TRUE(timer("initTimer")->isActive());
    EXPECT_FALSE(pollStarted);
    EXPECT_FALSE(form->fields().EncoderConnected);

    search();
    EXPECT_FALSE(pollStarted);
    opener.plugIn(port);
    search();
    ASSERT_TRUE(pollStarted);
    pollTick();
    EXPECT_TRUE(form->fields().EncoderConnected);
    EXPECT_EQ(activePage(), "TabCirvexStatus");
}

// What one tick says to the interface on each page, seen in the communication log.
TEST_F(PollCycle, EachPageCostsOnlyItsOwnExchanges) {
    connectEncoder("vorkan-4");
    check("cbLogComms");
    const auto commands = [this] {
        std::istringstream lines(log());
        std::vector<std::string> sent;
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("TX:")) sent.push_back(line.substr(3));
        return sent;
    };
    for (const char* quiet : {"TabPosition", "TabEncoderIdentification", "TabVorkanConfig"}) {
        selectPage(quiet);
        // The configuration page reads its registers when it is shown; that is the switch's, not the tick's.
        session.link.CommsLog.clear();
        find<QPlainTextEdit>("Memo1")->clear();
        pollTick();
        EXPECT_EQ(commands(), std::vector<std::string>{"4"}) << quiet;
    }
    selectPage("TabSystemConfig");
    find<QPlainTextEdit>("Memo1")->clear();
    pollTick();
    EXPECT_EQ(commands(), (std::vector<std::string>{"v", "r", "e", "4"}));

    selectPage("TabVorkanStatus");
    find<QPlainTextEdit>("Memo1")->clear();
    pollTick();
    const std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_LE(sent.size(), 7u);
    EXPECT_EQ(sent[0], "4");
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i][0], 'R') << sent[i];
}

// The end of a good tick: the lamp blinks, the Cirvex latch counts, the timer is re-armed; at the
// fastest setting the ticks run back to back.
TEST_F(PollCycle, EndOfTickBookkeeping) {
    connectEncoder("cirvex-bbm1-y");
    const std::string lamp = colour("pnlComm");
    const uint32_t cycles = form->fields().CirvexLatch.CycleCounter;
    pollTick();
    EXPECT_NE(colour("pnlComm"), lamp);
    EXPECT_EQ(form->fields().CirvexLatch.CycleCounter, (cycles + 1) % 21);
    pollTick();
    EXPECT_EQ(colour("pnlComm"), lamp);
    EXPECT_EQ(timer("LoopTimer")->interval(), 50);

    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    pollTick();
    EXPECT_TRUE(pollStarted);
    EXPECT_EQ(timer("LoopTimer")->interval(), 0);
    selectPage("TabPosition"); // a page change returns to 50 ms
    EXPECT_EQ(timer("LoopTimer")->interval(), 50);
}

// Ticks back to back outrun the eye: the newest frame is shown 25 times a second, and a time-out
// at once, without a late frame painting over it.
TEST_F(PollCycle, BackToBackTicksShowTheNewestFrameAtASteadyPace) {
    connectEncoder("vorkan-4");
    selectPage("TabPosition");
    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    device->setNow(clock.tickMs());
    device->setRpm(600);
    find<QLabel>("lblPositionUnits")->setText("stale");
    for (int i = 0; i < 5; ++i)
        pollTick();
    EXPECT_EQ(text("lblPositionUnits"), "stale");
    QTest::qWait(80);
    const TEncoderPosition& p = session.Position;
    EXPECT_EQ(text("lblPositionUnits"), PositionBannerText(p.Position_unit, "deg"));
    EXPECT_EQ(text("lblPosST"), std::to_string(p.ST_value));
    EXPECT_EQ(text("lblPosRX"), p.RxData);

    pollTick();
    fault("timeout@4*1");
    pollTick();
    QTest::qWait(80);
    EXPECT_EQ(text("lblPositionUnits"), Disconnected);
}

// Driven by its timer at the fastest setting, the poll cycle keeps reading while the window's
// event loop runs, and the newest frame reaches the banner.
TEST_F(PollCycle, TimerAtTheFastestSettingKeepsReading) {
    connectEncoder("vorkan-4");
    selectPage("TabPosition");
    check("cbLogComms");
    find<QSpinBox>("seFrekvencaBranja")->setValue(1);
    timer("LoopTimer")->start();
    QTest::qWait(60);
    timer("LoopTimer")->stop();
    const std::string sent = log();
    std::size_t frames = 0;
    for (std::size_t at = sent.find("TX:4"); at != std::string::npos; at = sent.find("TX:4", at + 1))
        ++frames;
    EXPECT_GE(frames, 10u);
    EXPECT_TRUE(form->fields().EncoderConnected);
    QTest::qWait(80);
    EXPECT_EQ(text("lblPositionUnits"), PositionBannerText(session.Position.Position_unit, "deg"));
}

// A Strendo Linear counts both ways from its zero: below it the banner shows negative millimetres.
TEST_F(PollCycle, StrendoLinearBelowItsZero) {
    connectEncoder("strendo-linear");
    device->setNow(clock.tickMs());
    device->setRpm(-600);
    clock.advance(1000);
    pollTick();
    const TEncoderPosition& p = session.Position;
    EXPECT_GT(p.ST_value, 0.8 * 4294967296.0);
    EXPECT_EQ(p.Position_cnt, static_cast<int64_t>(p.ST_value) - (int64_t{1} << 32));
    EXPECT_TRUE(text("lblPositionUnits").starts_with("-")) << text("lblPositionUnits");
    EXPECT_TRUE(text("lblPositionUnits").ends_with(" mm")) << text("lblPositionUnits");
    EXPECT_EQ(text("lblPositionUnits"),
              PositionBannerText(static_cast<double>(p.Position_cnt) / 10000, "mm"));
}

} // namespace
