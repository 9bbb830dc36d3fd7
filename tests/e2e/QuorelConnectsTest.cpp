// The quorel program, offscreen, finds k415-sim on its pseudo-terminal, connects the encoder and
// polls its position; the simulator's transcript shows the traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process; stopped with SIGTERM and reaped when it goes out of scope.
class Child {
public:
    // Starts program with args and the extra environment; its standard output can be read through
    // a pipe, its standard input is a pipe left open.
    Child(const std::string& program, std::vector<std::string> args,
          const std::vector<std::string>& extraEnv) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);

        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e); // the extra entries come first and win
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() {
        terminate();
        for (int fd : {stdin_, stdout_})
            if (fd >= 0) close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The first line of standard output, waiting up to the time-out.
    std::string firstLine(std::chrono::milliseconds timeout) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    // True while the process runs.
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        return !exited_;
    }

    // SIGTERM, then the exit status as waitpid reports it.
    int terminate() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status_, 0);
            exited_ = true;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

std::vector<std::string> transcriptCommands(const fs::path& transcript) {
    std::vector<std::string> commands;
    std::ifstream in(transcript);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find(" > "); at != std::string::npos)
            commands.push_back(line.substr(at + 3));
    return commands;
}

// A folder of the test's own, removed at the end.
struct WorkFolder {
    fs::path path = fs::temp_directory_path() / ("quorel-e2e-" + std::to_string(getpid()));
    WorkFolder() {
        fs::create_directories(path / "runtime");
        fs::permissions(path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~WorkFolder() { fs::remove_all(path); }
};

TEST(EndToEnd, QuorelFindsTheSimulatorConnectsAndPolls) {
    const WorkFolder folder;
    const fs::path& work = folder.path;
    const fs::path transcript = work / "transcript.txt";

    Child simulator(K415_SIM_PROGRAM, {"--encoder", "cirvex-bbm4", "--transcript", transcript.string()}, {});
    ASSERT_TRUE(simulator.started());
    const std::string pty = simulator.firstLine(5s);
    ASSERT_TRUE(pty.starts_with("/dev/")) << "k415-sim printed \"" << pty << "\"";

    // Settings go to the test's own folder; the update check reaches loopback only.
    Child quorel(QUOREL_PROGRAM, {},
                 {"QT_QPA_PLATFORM=offscreen", "QUOREL_EXTRA_PORTS=" + pty,
                  "QUOREL_MANIFEST_URL=http://127.0.0.1:9/m.csv", "QUOREL_PROBE_HOSTS=127.0.0.1:9",
                  "HOME=" + work.string(), "XDG_CONFIG_HOME=" + (work / "config").string(),
                  "XDG_RUNTIME_DIR=" + (work / "runtime").string()});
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

} // namespace
