// The quorel program, offscreen, finds k415-sim on its pseudo-terminal, connects the encoder and
// polls its position; the simulator's transcript shows the traffic.
#include "tests/e2e/E2eSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <net/if.h>

namespace {

using namespace e2e;

TEST(EndToEnd, QuorelFindsTheSimulatorConnectsAndPolls) {
    const WorkFolder folder;
    const fs::path& work = folder.path;
    const fs::path transcript = work / "transcript.txt";

    Child simulator(K415_SIM_PROGRAM, {"--encoder", "cirvex-bbm4", "--transcript", transcript.string()}, {});
    ASSERT_TRUE(simulator.started());
    const std::string pty = simulator.firstLine(5s);
    ASSERT_TRUE(pty.starts_with("/dev/")) << "k415-sim printed \"" << pty << "\"";

    Child quorel(QUOREL_PROGRAM, {}, QuorelEnvironment(work, work, pty));
    ASSERT_TRUE(quorel.started());

    // Connected: the direct registers read, then position frames tick by tick.
    std::vector<std::string> commands;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    auto positions = [&commands] { return std::count(commands.begin(), commands.end(), "4"); };
    while (std::chrono::steady_clock::now() < deadline && quorel.running()) {
        commands = transcriptCommands(transcript);
        if (positions() >= 10) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(quorel.running()) << "quorel ended by itself";
    const auto directRead = std::find(commands.begin(), commands.end(), "R64:064");
    ASSERT_NE(directRead, commands.end()) << "no direct-register read";
    EXPECT_NE(std::find(commands.begin(), directRead, "R01:066"), directRead) << "no presence probe first";
    EXPECT_NE(std::find(commands.begin(), directRead, "v"), directRead) << "no interface search first";
    EXPECT_GE(positions(), 10);

    const int status = quorel.terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "SIGTERM closes the window; status " << status;
    const int simStatus = simulator.terminate();
    EXPECT_TRUE(WIFEXITED(simStatus) && WEXITSTATUS(simStatus) == 0) << "status " << simStatus;
}

// In a test run, a quorel whose update check would use an address off this computer stops as its
// window is built and says why, instead of connecting out when the check starts seconds later.
TEST(EndToEnd, QuorelInATestRunStopsAtAnAddressOffThisComputer) {
    const WorkFolder folder("off-computer");
    const fs::path errors = folder.path / "stderr.txt";
    for (const char* address : {"QUOREL_MANIFEST_URL=https://www.dravik.example/m.csv", "QUOREL_PROBE_HOSTS=8.8.8.8"}) {
        Child quorel(QUOREL_PROGRAM, {}, {"QT_QPA_PLATFORM=offscreen", "QUOREL_TEST_RUN=1", address}, errors.string());
        ASSERT_TRUE(quorel.started());
        const std::optional<int> status = quorel.waitExit(10s);
        ASSERT_TRUE(status) << address << ": quorel kept running";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << address << ": status " << *status;
        std::ifstream in(errors);
        const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_THAT(said, ::testing::HasSubstr("yet the update check would use addresses that are not this "
                                               "computer's own"))
            << address;
    }
}

// As root, the end-to-end tests and the programs they start run in a network of their own that
// holds only loopback: whatever address slips through, nothing beyond this computer answers.
TEST(EndToEnd, TheTestsNetworkHoldsOnlyLoopback) {
    char own[64] = {}, parents[64] = {};
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/ns/net";
    if (readlink("/proc/self/ns/net", own, sizeof own - 1) < 0 ||
        readlink(parent.c_str(), parents, sizeof parents - 1) < 0 || std::string(own) == parents)
        GTEST_SKIP() << "this machine gives the test no network of its own";
    std::vector<std::string> interfaces;
    struct if_nameindex* const list = ::if_nameindex();
    for (const struct if_nameindex* i = list; i != nullptr && i->if_index != 0; ++i)
        interfaces.emplace_back(i->if_name);
    ::if_freenameindex(list);
    EXPECT_THAT(interfaces, ::testing::ElementsAre("lo"));
}

} // namespace
