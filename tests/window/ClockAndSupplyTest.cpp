/*
 * Checks how the clock divider command is built and how the window's divider spin box and
 * encoder-supply radio buttons behave against a simulated interface. This covers the shown
 * replies, error codes, repeated selections and late replies.
 */
#include "tests/window/WindowFixture.h"

#include "link/PowerAndClock.h"

#include <QRadioButton>
#include <QSpinBox>

namespace {

// A single character is padded to two digits ("4" becomes "M04"), while longer text is sent
// unchanged ("123" becomes "M123").
TEST(ClockDividerCommand, TwoOrMoreCharactersGoAsTheyAre) {
    const std::pair<const char*, const char*> cases[] = {
        {"4", "M04"}, {"7", "M07"}, {"12", "M12"}, {"07", "M07"}, {"123", "M123"}};
    for (const auto& [text, command] : cases)
        EXPECT_EQ(ClockDividerCommandFor(text), command) << text;
}

struct ClockAndSupply : WindowFixture {
    k415sim::Device* device = nullptr;

    void connect() {
        device = &plugInterface("/dev/ttyACM0");
        search();
    }
};

TEST_F(ClockAndSupply, DividerShowsTheReplyAndTheFrequency) {
    connect();
    const struct {
        int value;
        std::string result;
    } cases[] = {
        {7, "MCLK DIV 07 OK  (1.25 MHz)"},   {16, "MCLK DIV 16 OK  (N/A MHz)"},
        {12, "MCLK DIV 12 OK  (0.77 MHz)"},  {0, "MCLK DIV 00 OK  (10.00 MHz)"},
        {30, "MCLK DIV 30 OK  (0.067 MHz)"},
    };
    for (const auto& c : cases) {
        find<QSpinBox>("seFrequency")->setValue(c.value);
        EXPECT_EQ(text("lblFrequencyResult"), c.result);
        // Every value, including 0, reaches the simulated interface as the new divider.
        EXPECT_EQ(device->clockDivider(), c.value);
    }
}

TEST_F(ClockAndSupply, DividerWithoutAPortShowsErrorMinusThree) {
    find<QSpinBox>("seFrequency")->setValue(5);
    // With no port open, the label shows code −3 and nothing is sent.
    EXPECT_EQ(text("lblFrequencyResult"), "Error -3");
}

TEST_F(ClockAndSupply, UnansweredCommandsShowErrorMinusOne) {
    connect();
    device->setFault("noreply@M");
    device->setFault("noreply@F");
    find<QSpinBox>("seFrequency")->setValue(9);
    // A command that gets no answer shows −1, both for the divider and for the supply switch.
    EXPECT_EQ(text("lblFrequencyResult"), "Error -1");
    find<QRadioButton>("rbEncoderPowerOff")->setChecked(true);
    EXPECT_EQ(text("lblEncoderPowerResult"), "Error -1");
}

TEST_F(ClockAndSupply, CheckingOnTwiceSendsOnlyOneCommand) {
    connect();
    find<QRadioButton>("rbEncoderPowerOff")->setChecked(true);
    EXPECT_FALSE(device->supplyOn());
    session.link.LogComms = true;
    session.link.CommsLog.clear();
    auto* on = find<QRadioButton>("rbEncoderPowerOn");
    on->setChecked(true);
    on->setChecked(true);
    on->click();
    // The log shows one drain read followed by a single N. The second setChecked and the click on
    // an already checked button send nothing.
    EXPECT_EQ(session.link.CommsLog, "RX:\r\nTX:N\r\nRX:Encoder power ON\r\r\n"); // the drain, then N once
    EXPECT_TRUE(device->supplyOn());
    // Switching the supply on resets the self-calibration counter to 0.
    EXPECT_EQ(form->fields().SelfCalCounterStart, 0);
}

TEST_F(ClockAndSupply, SupplySwitchSwallowsALateReplyFirst) {
    connect();
    device->setFault("late=1500@M*1");
    // The late reply arrives after the divider has timed out. The supply switch drains it first,
    // so the supply label shows the supply's own reply, trailing CR included.
    find<QSpinBox>("seFrequency")->setValue(3); // times out; its reply arrives later
    EXPECT_EQ(text("lblFrequencyResult"), "Error -1");
    find<QRadioButton>("rbEncoderPowerOff")->setChecked(true);
    EXPECT_EQ(text("lblEncoderPowerResult"), "Encoder power OFF\r");
}

} // namespace
