// k415-sim as a program: its options, the pseudo-terminal it serves, its control lines, the
// transcript and a clean exit.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The program running with pipes on its standard streams.
class Daemon {
public:
    // The child maps the pipe ends onto its standard streams and then closes all six original
    // descriptors, so that each stream reaches end of file once the program exits; if execv fails
    // the child exits with 127.
    explicit Daemon(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        // When any pipe cannot be made, pid_ and all three descriptors stay at -1.
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            std::vector<char*> argv{const_cast<char*>(K415_SIM_PROGRAM)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(K415_SIM_PROGRAM, argv.data());
            _exit(127);
        }
        // The parent closes the ends it does not use; while the write end of out stayed open here,
        // reads from stdout_ could never see end of file.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~Daemon() {
        // A child that wait has not yet reaped is killed and then reaped here.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) close(fd);
    }

    // One line of standard output ("" after timeoutMs).
    std::string line(int timeoutMs = 5000) {
        // A complete line already in buffer_ is returned without polling, and any partial line
        // stays buffered for the next call.
        for (;;) {
            if (auto eol = buffer_.find('\n'); eol != std::string::npos) {
                std::string l = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return l;
            }
            pollfd p{stdout_, POLLIN, 0};
            // The timeout applies to each poll, and both a timeout and end of file give "", which
            // the tests also use to detect the end of --list output.
            if (poll(&p, 1, timeoutMs) <= 0) return "";
            char b[512];
            const ssize_t n = read(stdout_, b, sizeof b);
            if (n <= 0) return "";
            buffer_.append(b, static_cast<std::size_t>(n));
        }
    }
    // Each control line is expected to produce exactly one line of reply on standard output.
    std::string control(const std::string& l) {
        const std::string text = l + "\n";
        EXPECT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return line();
    }
    void closeInput() {
        close(stdin_);
        stdin_ = -1;
    }
    std::string allStderr() {
        std::string s;
        char b[512];
        ssize_t n;
        // The reads block until end of file, so this is only called after wait has seen the
        // program end.
        while ((n = read(stderr_, b, sizeof b)) > 0)
            s.append(b, static_cast<std::size_t>(n));
        return s;
    }
    // The exit status, or -1 when it did not end within timeoutMs.
    int wait(int timeoutMs = 5000) {
        // Polls in 10 ms steps; a program ended by a signal reports 128 plus its number, so
        // SIGKILL gives 137.
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Recording the exit keeps the destructor from killing and reaping the process a
                // second time.
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    void signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string buffer_;
};

int openTerminal(const std::string& path) {
    // O_NOCTTY stops the terminal from becoming the test's controlling terminal, and raw mode
    // passes carriage returns through unchanged and turns off echo.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Writes a command and reads up to its carriage return.
// Sends command and reads until `replies` carriage returns have arrived (or 3 s of silence).
std::string exchange(int fd, const std::string& command, std::size_t replies = 1) {
    if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return "write failed";
    std::string reply;
    // Stops once `replies` carriage returns have arrived, after 3 s of silence, or at end of file,
    // and returns whatever has been read by then.
    while (static_cast<std::size_t>(std::count(reply.begin(), reply.end(), '\r')) < replies) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) break;
        char b[256];
        const ssize_t n = read(fd, b, sizeof b);
        if (n <= 0) break;
        reply.append(b, static_cast<std::size_t>(n));
    }
    return reply;
}

std::string tempPath(const char* name) {
    // The process id in the name keeps test programs running at the same time from sharing files.
    return ::testing::TempDir() + "k415sim-" + std::to_string(getpid()) + "-" + name;
}

std::string linkTarget(const std::string& link) {
    char t[256];
    // readlink does not add a terminating NUL, so only the n bytes it reports are used; an error
    // gives "".
    const ssize_t n = readlink(link.c_str(), t, sizeof t - 1);
    return n > 0 ? std::string(t, static_cast<std::size_t>(n)) : "";
}

TEST(Daemon, ListPrintsTheCatalogue) {
    Daemon d({"--list"});
    // Starting with a newline lets each name be matched at the start of a line, and the trailing
    // space in each name stops "vorkan-2" from matching the "vorkan-2-old" line.
    std::string all = "\n", l;
    while (!(l = d.line()).empty())
        all += l + "\n";
    EXPECT_EQ(d.wait(), 0);
    for (const char* name :
         {"vorkan-2 ", "vorkan-2-old ", "vorkan-4 ", "vorkan-ha ", "cirvex-30 ", "cirvex-bbm4 ",
          "strendo-linear ", "telvo ", "quendo ", "generic-fw1 ", "foreign ", "none "})
        EXPECT_NE(all.find("\n" + std::string(name)), std::string::npos) << name;
}

TEST(Daemon, WrongOptionsGetAClearMessage) {
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"--encoder", "no-such"},
        {"--encoder"},
        {"--encoder", "vorkan-4", "--rpm", "fast"},
        {"--encoder", "vorkan-4", "--noise", "-3"},
        {"--encoder", "vorkan-4", "--fault", "sometimes"},
        {"--encoder", "vorkan-4", "--bogus"},
        {"--encoder", "vorkan-4", "--supply", "maybe"},
        {"--encoder", "vorkan-4", "--transcript", "/nonexistent-dir/t.txt"},
    };
    for (const auto& args : wrong) {
        Daemon d(args);
        // The status must be nonzero and not -1, so each bad command line has to make the program
        // end within 5 s.
        const int status = d.wait();
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -1);
        EXPECT_NE(d.allStderr().find("k415-sim: "), std::string::npos) << (args.empty() ? "" : args.back());
    }
}

TEST(Daemon, ServesAPseudoTerminalWithControlLinesUntilSigterm) {
    const std::string link = tempPath("link"), transcript = tempPath("transcript.txt");
    Daemon d({"--encoder", "vorkan-4", "--rpm", "30", "--link", link, "--transcript", transcript});
    // The first line of standard output is the path of the pseudo-terminal, and the --link symlink
    // must point to it.
    const std::string path = d.line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(linkTarget(link), path);

    int fd = openTerminal(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "v").rfind("K415-7C", 0), 0u);
    EXPECT_EQ(exchange(fd, "R01:066"), "0:00:62\r");
    EXPECT_EQ(exchange(fd, "4").size(), 17u);
    EXPECT_EQ(d.control("fault timeout@4*1"), "ok");
    // The "timeout@4*1" fault is set on the control channel, so the very next "4" must be answered
    // with TIMEOUT.
    EXPECT_EQ(exchange(fd, "4"), "TIMEOUT\r");
    EXPECT_EQ(d.control("attach none"), "ok none");
    EXPECT_EQ(exchange(fd, "R01:066"), "3\r");
    EXPECT_EQ(d.control("attach cirvex-22"), "ok cirvex-22");
    EXPECT_EQ(exchange(fd, "R01:066"), "0:00:62\r");
    EXPECT_EQ(d.control("status").rfind("ok encoder cirvex-22 rpm 30 supply on port " + path, 0), 0u);
    EXPECT_EQ(d.control("fault whenever").rfind("error: ", 0), 0u);
    EXPECT_EQ(d.control("dance").rfind("error: unknown control line", 0), 0u);

    // Unplugged: the open port hangs up (reads see the end, writes fail with EIO) and the link goes.
    EXPECT_EQ(d.control("unplug"), "ok");
    char b[16];
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_LE(read(fd, b, sizeof b), 0);
    EXPECT_EQ(write(fd, "v", 1), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);
    // lstat failing shows that unplug removed the symlink itself.
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0);

    const std::string plugged = d.control("plug");
    ASSERT_EQ(plugged.rfind("ok /dev/pts/", 0), 0u) << plugged;
    // substr(3) strips the "ok " so that the new path can be compared with the link target.
    EXPECT_EQ(linkTarget(link), plugged.substr(3));
    fd = openTerminal(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "R01:066"), "0:00:62\r");
    close(fd);

    d.signal(SIGTERM);
    EXPECT_EQ(d.wait(), 0);
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    std::ifstream t(transcript);
    std::stringstream all;
    all << t.rdbuf();
    // The transcript marks host commands with " > " and replies with " < ", writing each carriage
    // return as a backslash followed by r.
    EXPECT_NE(all.str().find(" > R01:066\n"), std::string::npos);
    EXPECT_NE(all.str().find(" < 0:00:62\\r\n"), std::string::npos);
    EXPECT_NE(all.str().find(" < TIMEOUT\\r\n"), std::string::npos);
    std::remove(transcript.c_str());
}

TEST(Daemon, KeepsServingWithoutControlInputAndStopsOnSigint) {
    Daemon d({"--encoder", "strendo-linear", "--fault", "oldversion"});
    const std::string path = d.line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u);
    // With its control input at end of file the program must keep serving the terminal until it
    // receives SIGINT.
    d.closeInput();
    const int fd = openTerminal(path);
    ASSERT_GE(fd, 0);
    EXPECT_NE(exchange(fd, "v").find("0.02"), std::string::npos);
    // Two commands in one write are answered one after the other.
    EXPECT_EQ(exchange(fd, "R01:066R01:066", 2), "0:00:62\r0:00:62\r");
    close(fd);
    d.signal(SIGINT);
    EXPECT_EQ(d.wait(), 0);
}

TEST(Daemon, ServesEveryCatalogueEncoder) {
    Daemon d({"--encoder", "none"});
    const std::string path = d.line();
    const int fd = openTerminal(path);
    ASSERT_GE(fd, 0);
    std::string l;
    Daemon list({"--list"});
    while (!(l = list.line()).empty()) {
        // The encoder name is the first word of each --list line; "none" is attached but not
        // spoken to, because there is no encoder to answer.
        const std::string name = l.substr(0, l.find(' '));
        EXPECT_EQ(d.control("attach " + name), "ok " + name);
        if (name == "none") continue;
        EXPECT_EQ(exchange(fd, "R01:066"), "0:00:62\r") << name;
        EXPECT_EQ(exchange(fd, "4").size(), 17u) << name;
    }
    close(fd);
    EXPECT_EQ(d.control("quit"), "ok");
    EXPECT_EQ(d.wait(), 0);
}

TEST(Daemon, QuitOnTheControlChannel) {
    Daemon d({"--encoder", "none"});
    ASSERT_EQ(d.line().rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(d.control("quit"), "ok");
    EXPECT_EQ(d.wait(), 0);
}

} // namespace
