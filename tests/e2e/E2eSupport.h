#pragma once

// Processes of the end-to-end tests: the real quorel and k415-sim as children, the simulator's
// transcript and a work folder of the test's own.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process; stopped with SIGTERM and reaped when it goes out of scope.
class Child {
public:
    // Starts program with args and the extra environment; its standard output can be read through
    // a pipe, its standard input is a pipe left open.
    // With stderrPath, standard error goes to that file.
    Child(const std::string& program, std::vector<std::string> args,
          const std::vector<std::string>& extraEnv, const std::string& stderrPath = {}) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (!stderrPath.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

    // One line to the child's standard input (a simulator control line).
    bool writeLine(const std::string& line) {
        const std::string text = line + "\n";
        return stdin_ >= 0 && ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The first line of standard output, waiting up to the time-out.
    std::string firstLine(std::chrono::milliseconds timeout) { return nextLine(timeout); }

    // The next line of standard output, waiting up to the time-out; empty when none came.
    std::string nextLine(std::chrono::milliseconds timeout) {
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

    // The exit status once the process ends by itself within the time-out; nothing when it still
    // runs then (it is left running).
    std::optional<int> waitExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running()) {
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return status_;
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

// One exchange of a transcript: the command and the reply pieces that followed it.
struct Exchange {
    std::string command;
    std::string reply;
};

// A write of the bank select register (64), which reads and polls make as well.
inline bool bankSelect(const Exchange& e) {
    return e.command.rfind("Ws", 0) == 0 && e.command.ends_with(":064");
}

// The exchanges of a simulator transcript from byte offset from on.
inline std::vector<Exchange> exchanges(const fs::path& transcript, std::streamoff from = 0) {
    std::vector<Exchange> all;
    std::ifstream in(transcript);
    in.seekg(from);
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find(" > "); at != std::string::npos)
            all.push_back({line.substr(at + 3), {}});
        else if (const auto piece = line.find(" < "); piece != std::string::npos && !all.empty())
            all.back().reply += line.substr(piece + 3);
    }
    return all;
}

// The commands of a simulator transcript, in the order received.
inline std::vector<std::string> transcriptCommands(const fs::path& transcript) {
    std::vector<std::string> commands;
    for (Exchange& e : exchanges(transcript))
        commands.push_back(std::move(e.command));
    return commands;
}

inline std::streamoff sizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

// A position request answered by a whole frame: 16 hexadecimal digits and the carriage return.
inline bool goodFrame(const Exchange& e) {
    static const std::regex frame("[0-9A-Fa-f]{16}\\\\r");
    return e.command == "4" && std::regex_match(e.reply, frame);
}

// The encoder is polled again: two whole frames follow each other (other commands between them
// apart, a failed frame starts the count afresh).
inline bool polledTwice(const std::vector<Exchange>& all) {
    int good = 0;
    for (const Exchange& e : all) {
        good = goodFrame(e) ? good + 1 : (e.command == "4" ? 0 : good);
        if (good >= 2) return true;
    }
    return false;
}

// A folder of the test's own, removed at the end.
struct WorkFolder {
    explicit WorkFolder(const std::string& name = "e2e")
        : path(fs::temp_directory_path() / ("quorel-" + name + "-" + std::to_string(getpid()))) {
        fs::create_directories(path / "runtime");
        fs::permissions(path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path path;
    WorkFolder(const WorkFolder&) = delete;
    ~WorkFolder() { fs::remove_all(path); }
};

// The window's environment in a test: offscreen, the simulator's port among the candidates, the
// user's folders inside the test's own, the update check answered "never check" beforehand, so that
// no question waits six seconds in on a screen nobody sees. Its loopback addresses come from the test
// process (IsolateTestProcess).
inline std::vector<std::string> QuorelEnvironment(const fs::path& work, const fs::path& home, const std::string& port) {
    const fs::path config = work / "config";
    fs::create_directories(config);
    std::ofstream(config / "Dravik.conf") << "[General]\nQuorel_for_K415-7C_UpdateAllowed=0\n";
    return {"QT_QPA_PLATFORM=offscreen",
            "QUOREL_EXTRA_PORTS=" + port,
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + config.string(),
            "XDG_RUNTIME_DIR=" + (work / "runtime").string()};
}

} // namespace e2e
