// The in-process port: timing on the caller's clock, and the opener's exclusive, held and
// unplugged ports.
#include "sim/SimulatedPort.h"

#include "sim/Device.h"
#include "tests/support/FakeClock.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Sends a command and waits for its carriage return the way the transport does.
std::string exchange(SerialPort& port, FakeClock& clock, const std::string& command,
                     uint32_t timeoutMs = 1050) {
    // The loop ends on the first carriage return, on passing timeoutMs on the fake clock, or on a
    // failed port.
    EXPECT_EQ(port.write(command), 0);
    std::string reply;
    const uint64_t start = clock.tickMs();
    while (reply.find('\r') == std::string::npos && clock.tickMs() - start <= timeoutMs) {
        const long n = port.bytesWaiting();
        // A negative count is an error code, such as -EIO from an unplugged port.
        if (n < 0) break;
        // The wait is the rest of the timeout plus 1 ms, so a silent port advances the clock past
        // timeoutMs and the loop condition ends it; from a fresh start with 1050 ms, it waits
        // 1051.
        if (n > 0)
            reply += port.read(static_cast<std::size_t>(n));
        else
            port.waitForInput(static_cast<uint32_t>(timeoutMs - (clock.tickMs() - start) + 1));
    }
    return reply;
}

TEST(SimulatedPort, AnswersAfterItsLatencyOnTheFakeClock) {
    FakeClock clock;
    k415sim::Device device("vorkan-4");
    SimulatedPort port(device, clock);
    const uint64_t start = clock.tickMs();
    ASSERT_EQ(port.write("R01:066"), 0);
    // Nothing is there until the clock moves: waitForInput advances the fake clock by the 1 ms
    // latency, and then all 8 bytes of "0:00:62\r" are waiting.
    EXPECT_EQ(port.bytesWaiting(), 0);
    port.waitForInput(1000);
    EXPECT_EQ(clock.tickMs(), start + 1);
    EXPECT_EQ(port.bytesWaiting(), 8);
    // A short read leaves the rest queued for the next read.
    EXPECT_EQ(port.read(3), "0:0");
    EXPECT_EQ(port.read(100), "0:62\r");
    EXPECT_EQ(exchange(port, clock, "v").rfind("K415-7C", 0), 0u);
}

TEST(SimulatedPort, ServesEveryCatalogueEncoder) {
    FakeClock clock;
    k415sim::Device device("none");
    SimulatedPort port(device, clock);
    for (const auto& entry : k415sim::Device::catalogue()) {
        // One device and port serve every entry in turn, by swapping the attached encoder; "none"
        // has no encoder to answer.
        ASSERT_TRUE(device.attachEncoder(entry.name));
        if (entry.name == "none") continue;
        EXPECT_EQ(exchange(port, clock, "R01:066"), "0:00:62\r") << entry.name;
        EXPECT_EQ(exchange(port, clock, "4").size(), 17u) << entry.name;
    }
}

TEST(SimulatedPort, LateAndSplitRepliesArriveInOrder) {
    FakeClock clock;
    k415sim::Device device("vorkan-4");
    SimulatedPort port(device, clock);
    ASSERT_TRUE(device.setFault("late=1200@4*1"));
    const uint64_t start = clock.tickMs();
    // The 1200 ms delay outlasts the 1050 ms timeout, so nothing arrives yet, but the reply is
    // still on its way.
    EXPECT_EQ(exchange(port, clock, "4", 1050), ""); // times out
    // The late reply shows up in front of the next one unless it is drained.
    const std::string next = exchange(port, clock, "R01:066");
    EXPECT_GE(clock.tickMs(), start + 1201);
    // 17 bytes of the stale frame followed by the 8 of this command's reply.
    ASSERT_EQ(next.size(), 17u + 8u);
    EXPECT_EQ(next[16], '\r');
    EXPECT_EQ(next.substr(17), "0:00:62\r"); // the reply to this command queued right behind it
    // Three pieces 30 ms apart: the first arrives after the 1 ms latency, the second at 31 ms.
    ASSERT_TRUE(device.setFault("split=3:30@R*1"));
    const uint64_t before = clock.tickMs();
    port.write("R02:066");
    port.waitForInput(1000);
    EXPECT_EQ(port.read(100), "0:0");
    port.waitForInput(1000);
    EXPECT_EQ(clock.tickMs(), before + 31);
    // The purge drops the second piece, which had already arrived, so the next read yields only
    // the third.
    EXPECT_TRUE(port.purgeInput()); // discards what arrived, not what is still on its way
    port.waitForInput(1000);
    EXPECT_EQ(port.read(100), "21D\r");
}

TEST(SimulatedPort, IncompleteCommandIsAnsweredWithAnError) {
    FakeClock clock;
    k415sim::Device device("vorkan-4");
    SimulatedPort port(device, clock);
    // An unfinished command gets no reply on the first wait; "Error\r" comes only on a later one.
    port.write("R01:");
    port.waitForInput(1000);
    EXPECT_EQ(port.read(100), "");
    port.waitForInput(1000);
    EXPECT_EQ(port.read(100), "Error\r");
}

// An interface on /dev/ttyACM0, open.
struct OpenerBench : ::testing::Test {
    OpenerBench() {
        opener.addDevice(path, device);
        // The port is opened once here and stays open into each test, holding the path.
        port = opener.open(path, error);
    }
    const std::string path = "/dev/ttyACM0";
    FakeClock clock;
    k415sim::Device device{"vorkan-4"};
    SimulatedPortOpener opener{clock};
    std::string error;
    std::unique_ptr<SerialPort> port;
};

TEST_F(OpenerBench, OpensExclusivelyAndReportsHeldPorts) {
    EXPECT_EQ(opener.open("/dev/ttyACM9", error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(opener.isOpen(path));
    // A second open of a path already open fails as busy; releasing the handle frees it, and
    // setHeld makes it busy from outside.
    EXPECT_EQ(opener.open(path, error), nullptr);
    EXPECT_EQ(error, "Device or resource busy");
    port.reset();
    EXPECT_FALSE(opener.isOpen(path));
    opener.setHeld(path, true);
    EXPECT_EQ(opener.open(path, error), nullptr);
    EXPECT_EQ(error, "Device or resource busy");
    opener.setHeld(path, false);
    EXPECT_NE(opener.open(path, error), nullptr);
}

TEST_F(OpenerBench, UnpluggedPortVanishesUntilPluggedIn) {
    // Unplugging kills the open handle, with bytesWaiting giving -EIO and write giving EIO, and
    // switches off the encoder supply; the path then no longer exists.
    opener.unplug(path);
    EXPECT_EQ(port->bytesWaiting(), -EIO);
    EXPECT_EQ(port->write("v"), EIO);
    EXPECT_FALSE(port->purgeInput());
    EXPECT_FALSE(device.supplyOn());
    EXPECT_EQ(opener.open(path, error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
    opener.plugIn(path);
    EXPECT_EQ(port->bytesWaiting(), -EIO); // the old handle stays dead
    // Only a new open after plugIn works, and it brings the supply back.
    auto fresh = opener.open(path, error);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(device.supplyOn());
    EXPECT_EQ(exchange(*fresh, clock, "R01:066"), "0:00:62\r");
}

TEST_F(OpenerBench, VanishFaultTakesThePortAway) {
    ASSERT_TRUE(device.setFault("vanish*1"));
    // The write still succeeds; the port is gone by the time the reply is sought, and stays gone
    // until plugIn.
    EXPECT_EQ(port->write("v"), 0);
    EXPECT_EQ(port->bytesWaiting(), -EIO);
    EXPECT_EQ(opener.open(path, error), nullptr);
    opener.plugIn(path);
    auto again = opener.open(path, error);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(exchange(*again, clock, "v").rfind("K415-7C", 0), 0u);
}

TEST(SimulatedPortOpener, OtherSerialDevicesAnswerNothingOrSomethingElse) {
    FakeClock clock;
    SimulatedPortOpener opener(clock);
    opener.addSilentPort("/dev/ttyACM1");
    opener.addAnsweringPort("/dev/ttyACM2", "OK\r");
    std::string error;
    auto silent = opener.open("/dev/ttyACM1", error);
    ASSERT_NE(silent, nullptr);
    const uint64_t start = clock.tickMs();
    // The silent port never answers, so exchange runs the full 1050 ms; the answering port replies
    // with its fixed text whatever the command.
    EXPECT_EQ(exchange(*silent, clock, "v", 1050), "");
    EXPECT_GE(clock.tickMs() - start, 1050u);
    auto modem = opener.open("/dev/ttyACM2", error);
    EXPECT_EQ(exchange(*modem, clock, "v"), "OK\r");
}

} // namespace
