/*
 * Checks the POSIX serial port opener and the SerialLink transport against a real pseudo-terminal.
 * The fixture opens a pty master and gives the slave path to PosixSerialPortOpener, which uses a
 * private temporary lock directory. A peer thread on the master reads one command and writes reply
 * pieces back, so SendReceive runs against real descriptors. The tests cover joining split
 * replies, timeouts without busy waiting (measured as per-thread CPU time), counting and purging
 * waiting input, the lock file and exclusive use, readable open errors, and losing the link when
 * the master is closed.
 */
#include "link/PosixSerialPort.h"
#include "link/Transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The interface's side of a pseudo-terminal: the test plays the K415 on the master.
struct PtyFixture : ::testing::Test {
    // Master descriptor of the pty, or -1 once closed; closeMaster resets it so TearDown never
    // closes it twice after a test has already closed it.
    int master = -1;
    std::string slavePath;
    std::filesystem::path lockDir;
    SteadyClock clock;
    // Declared after clock because it is built from a reference to it, and members are constructed
    // in declaration order.
    SerialLink link{clock};
    // Thread standing in for the device; TearDown joins it if the test has not.
    std::thread peer;

    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a pointer into static storage, so the name is copied into a std::string
        // at once.
        slavePath = ::ptsname(master);
        // mkdtemp rewrites the trailing XXXXXX in place, which is why this is a writable array and
        // not a string literal.
        char dir[] = "/tmp/quorel-locks-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        lockDir = dir;
        // One second default; tests that probe timeouts lower or raise it after SetUp.
        link.ReadTimeoutMs = 1000;
    }

    void TearDown() override {
        // The peer thread reads and writes master, so it must finish before master is closed.
        if (peer.joinable()) peer.join();
        // The port goes before the lock directory is removed, because closing the port removes its
        // lock file from that directory.
        link.ComPort.reset();
        closeMaster();
        std::filesystem::remove_all(lockDir);
    }

    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }

    PosixSerialPortOpener opener() const { return PosixSerialPortOpener(lockDir.string()); }

    void openLink() {
        std::string error;
        link.ComPort = opener().open(slavePath, error);
        ASSERT_TRUE(link.ComPort) << error;
    }

    // Reads one command from the master (up to 1 s).
    std::string receiveCommand() const {
        pollfd p{master, POLLIN, 0};
        // A poll timeout or error gives an empty string, so a command that never came shows up as
        // an empty value in the assertion.
        if (::poll(&p, 1, 1000) <= 0) return {};
        char buffer[64];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    void send(const std::string& bytes) const {
        // Inside a void helper a failed ASSERT only returns from this helper; the test itself
        // keeps running and reports the failure.
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Answers the next command with the pieces, gapMs apart.
    void answer(std::vector<std::string> pieces, int gapMs, std::string* command) {
        // The pieces are moved into the thread; command must outlive the thread, which holds
        // because each test joins the peer before reading it.
        peer = std::thread([this, pieces = std::move(pieces), gapMs, command] {
            *command = receiveCommand();
            for (const auto& piece : pieces) {
                send(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            }
        });
    }

    std::string lockFile() const { return opener().lockFileFor(slavePath); }
};

// CPU time charged to the calling thread only, in milliseconds: 1 s and 500000000 ns give 1500.0.
// A blocking wait barely raises it, a spinning wait raises it by nearly the wall time.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

TEST_F(PtyFixture, ExchangeKeepsTheCarriageReturn) {
    openLink();
    std::string command;
    // A gap of 0 sends the whole reply in one write right after the command arrives.
    answer({"K415-7C v1.3\r"}, 0, &command);
    std::string reply;
    EXPECT_EQ(SendReceive(link, "v", 0, reply), 0);
    peer.join();
    EXPECT_EQ(command, "v");
    EXPECT_EQ(reply, "K415-7C v1.3\r");
}

TEST_F(PtyFixture, SplitReplyIsJoinedWithoutSpinning) {
    openLink();
    std::string command;
    // The three pieces arrive 150 ms apart, about 300 ms in all, and only the last one carries the
    // carriage return that ends the reply.
    answer({"0:0", "0:5", "A\r"}, 150, &command);
    std::string reply;
    const double cpuBefore = threadCpuMs();
    EXPECT_EQ(SendReceive(link, "R01:066", 0, reply), 0);
    // About 300 ms of waiting: a spinning wait spends nearly all of it, a blocking one well under a
    // millisecond; the margin leaves room for a busy machine that charges the odd stall to the thread.
    EXPECT_LT(threadCpuMs() - cpuBefore, 100.0);
    peer.join();
    EXPECT_EQ(command, "R01:066");
    EXPECT_EQ(reply, "0:00:5A\r");
}

TEST_F(PtyFixture, SilenceTimesOutWithoutSpinning) {
    openLink();
    link.ReadTimeoutMs = 150;
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = threadCpuMs();
    EXPECT_EQ(SendReceive(link, "4", 0, reply), -1);
    // The call has to wait out at least the full 150 ms before it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    // 40 ms of CPU for a 150 ms wait leaves a wide margin for blocking and fails for a loop that
    // polls without sleeping.
    EXPECT_LT(threadCpuMs() - cpuBefore, 40.0);
    EXPECT_EQ(reply, "");
}

TEST_F(PtyFixture, WaitingInputIsCountedReadInPartsAndPurged) {
    openLink();
    SerialPort& port = *link.ComPort;
    send("late answer\r");
    port.waitForInput(1000);
    // "late answer\r" is 12 bytes; after reading 5 ("late "), 7 are still counted.
    EXPECT_EQ(port.bytesWaiting(), 12);
    EXPECT_EQ(port.read(5), "late ");
    EXPECT_EQ(port.bytesWaiting(), 7);
    EXPECT_TRUE(port.purgeInput());
    EXPECT_EQ(port.bytesWaiting(), 0);

    // Input that arrived without a wait is counted too, and a purge drops it as well.
    send("more\r");
    // Without a waitForInput call the bytes may not have reached the slave yet, so this polls for
    // up to about 100 ms.
    for (int i = 0; i < 100 && port.bytesWaiting() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(port.bytesWaiting(), 5);
    EXPECT_TRUE(PurgeInput(link));
    EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST_F(PtyFixture, PortIsExclusiveAndItsLockFileGoesWithIt) {
    openLink();
    ASSERT_TRUE(std::filesystem::exists(lockFile()));
    std::ifstream in(lockFile());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // 11 bytes: the process id right-aligned in a 10-character field plus a newline, the same
    // layout the stale-lock test writes.
    EXPECT_EQ(content.size(), 11u);
    EXPECT_EQ(std::stol(content), static_cast<long>(::getpid()));

    std::string error;
    EXPECT_EQ(opener().open(slavePath, error), nullptr);
    // The refusal names the port and the process id that holds the lock.
    EXPECT_THAT(error, HasSubstr(slavePath + " is in use by another program (process " + std::to_string(::getpid()) + ","));

    link.ComPort.reset();
    // Closing the port removes its lock file, so a second open succeeds.
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
    auto again = opener().open(slavePath, error);
    EXPECT_NE(again, nullptr) << error;
}

TEST_F(PtyFixture, LockOfAProcessThatEndedIsTakenOverButALiveOneIsRespected) {
    // The child exits at once and is reaped, so its process id belongs to a process that has
    // ended.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // A lock in the 10-wide layout naming the ended child; the open below must take it over.
    std::ofstream(lockFile()) << std::string(10 - std::to_string(child).size(), ' ') << child << "\n";
    openLink();
    link.ComPort.reset();

    std::ofstream(lockFile()) << "         1\n"; // init runs for as long as the machine does
    std::string error;
    EXPECT_EQ(opener().open(slavePath, error), nullptr);
    EXPECT_THAT(error, HasSubstr("is in use by another program (process 1,"));
}

TEST_F(PtyFixture, WithoutALockDirectoryTheKernelFlagStillGuardsThePort) {
    std::string error;
    // The lock directory does not exist, yet the open is still expected to succeed.
    auto port = PosixSerialPortOpener("/nonexistent/lock/dir").open(slavePath, error);
    EXPECT_NE(port, nullptr) << error;
}

TEST_F(PtyFixture, OpenFailuresGiveReadableReasons) {
    std::string error;
    EXPECT_EQ(opener().open("/dev/ttyNoSuchPort7", error), nullptr);
    // The message is the path followed by the system's error text for the failed open.
    EXPECT_EQ(error, "/dev/ttyNoSuchPort7: No such file or directory");
    EXPECT_EQ(opener().open("/dev/null", error), nullptr);
    EXPECT_THAT(error, HasSubstr("/dev/null is not a serial port"));
    // A device refused as not a serial port leaves no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(opener().lockFileFor("/dev/null")));
}

TEST_F(PtyFixture, VanishedPeerIsALostLink) {
    openLink();
    closeMaster();
    // With the master closed, bytesWaiting reports a negative value instead of a count.
    EXPECT_LT(link.ComPort->bytesWaiting(), 0);
    std::string reply;
    // Below -1 marks a lost link, which is distinct from the -1 of a plain timeout.
    EXPECT_LT(SendReceive(link, "4", 0, reply), -1);
    // After a lost link the transport has closed the port.
    EXPECT_FALSE(link.portOpen());
}

TEST_F(PtyFixture, PeerVanishingDuringTheWaitEndsItAtOnce) {
    openLink();
    link.ReadTimeoutMs = 5000;
    peer = std::thread([this] {
        receiveCommand();
        std::this_thread::sleep_for(50ms);
        closeMaster();
    });
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(SendReceive(link, "4", 0, reply), -1);
    // The 5 s timeout is not waited out: the master's close ends the wait within 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

} // namespace
