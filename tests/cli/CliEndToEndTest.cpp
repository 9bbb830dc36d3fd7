// quorel-cli against k415-sim on a pseudo-terminal: every command with its exit code and output,
// bad command lines, a missing interface or encoder, Ctrl+C and an interface unplugged mid-stream.
#include "tests/e2e/E2eSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The test process's own environment, copied by environment() into each spawned CLI.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::transcriptCommands;

// Builds the null-terminated pointer array that posix_spawn takes for argv and envp. The pointers
// point into strings, so strings must outlive the spawn and must not be changed in between.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Builds the environment for one CLI run: the given entries first, then the test's own variables,
// then leak detection switched off.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = extra; // the extra entries come first and win
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string(*e).starts_with("QUOREL_EXTRA_PORTS=")) env.emplace_back(*e);
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

// A folder of the test's own, removed at the end.
struct WorkFolder {
    fs::path path;
    // The name joins the process id and a steady-clock tick. Parallel test processes, and
    // successive fixtures within one process, therefore get different folders.
    WorkFolder() {
        path = fs::temp_directory_path() / ("quorel-cli-e2e-" + std::to_string(getpid()) + "-" +
                                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(path);
    }
    // remove_all takes every file the CLI wrote here, including recordings, databases and
    // certificates.
    ~WorkFolder() { fs::remove_all(path); }
};

// k415-sim serving one encoder; control lines go to its standard input, answers come back on
// its standard output.
class Simulator {
public:
    // Starts the simulator with --encoder first and waits up to 5 s for its first line, which is
    // taken as its pseudo-terminal path. If it never comes, pty_ holds whatever firstLine
    // returned, and the tests check that it starts with /dev/.
    explicit Simulator(const std::string& encoder, std::vector<std::string> extra = {})
        : child_(K415_SIM_PROGRAM, arguments(encoder, std::move(extra)), sanitizerEnvironment()),
          pty_(child_.firstLine(5s)) {}
    const std::string& pty() const { return pty_; }

    // A control line and its answer.
    std::string control(const std::string& text) { return child_.writeLine(text) ? child_.nextLine(5s) : std::string(); }

private:
    // Puts --encoder NAME ahead of the caller's extra arguments.
    static std::vector<std::string> arguments(const std::string& encoder, std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--encoder", encoder});
        return extra;
    }
    // Leaks are not the simulator's test; a setting of the caller's own wins.
    static std::vector<std::string> sanitizerEnvironment() {
        if (std::getenv("ASAN_OPTIONS") != nullptr) return {};
        return {"ASAN_OPTIONS=detect_leaks=0"};
    }

    // Declared before pty_, so it is constructed, and has given its first line, before pty_ is
    // initialised from it.
    e2e::Child child_;
    std::string pty_;
};

// The outcome of one run. exitCode stays -1 until finish() sets it; after death by a signal it is
// 128 plus the signal number.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// quorel-cli started in the background, its output in files.
class Cli {
public:
    // Spawns the CLI with standard output and standard error truncated into files in folder, and
    // standard input on /dev/null. A command that waits for an answer on standard input then reads
    // end of file at once instead of hanging.
    Cli(const fs::path& folder, std::vector<std::string> args, const std::vector<std::string>& extraEnv = {})
        : outPath_(folder / "stdout.txt"), errPath_(folder / "stderr.txt") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Files the program names itself go to the test's folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        // argv[0] is the program path itself.
        args.insert(args.begin(), QUOREL_CLI_PROGRAM);
        // args and env live until the end of the constructor, which is past the posix_spawn call
        // that reads their pointers.
        auto argv = pointers(args);
        std::vector<std::string> env = environment(extraEnv);
        auto envp = pointers(env);
        // A failed spawn leaves pid_ at -1, so the destructor sends no signal.
        if (posix_spawn(&pid_, QUOREL_CLI_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A run that was never finished is killed and reaped. A test that returns early on a failed
    // ASSERT therefore leaves no process holding the pseudo-terminal.
    ~Cli() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Tests send SIGINT through this to stand in for Ctrl+C.
    void signal(int number) { kill(pid_, number); }
    // Reads what the running process has written so far; tests poll this to wait for rows.
    std::string out() const { return FileBytes(outPath_); }

    // Waits for the end (killing it after the time-out) and collects what it wrote.
    CliRun finish(std::chrono::seconds timeout = 30s) {
        // Polls every 10 ms instead of blocking, so the time-out can be applied. Past the time-out
        // the process is killed and reaped, and the exit code becomes 128 + 9 = 137.
        CliRun run;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Cleared so the destructor does not signal a pid that has already been reaped and may be
        // reused.
        pid_ = -1;
        // Example: exit(3) gives 3, and death by SIGINT gives 128 + 2 = 130.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = FileBytes(outPath_);
        run.err = FileBytes(errPath_);
        return run;
    }

private:
    fs::path outPath_, errPath_;
    pid_t pid_ = -1;
};

// One complete run: start, wait up to 30 s, collect the output. The temporary Cli is destroyed
// after finish() has cleared its pid, so nothing is killed twice.
CliRun runCli(const fs::path& folder, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return Cli(folder, args, env).finish();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Splits on \n only. Files with CRLF line ends keep a trailing \r on each line, which is why CSV
// rows below are compared with \r at the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Each test gets a fresh folder, removed after it. The folder is also the CLI's working directory.
struct CliEndToEnd : ::testing::Test {
    WorkFolder folder;
};

// One command, the exit code it must give, and the parts its standard output must contain.
struct CommandCase {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> inOut; // texts standard output holds
};

// Each command once against a Vorkan-2: exit code and the output's telling parts, in text and JSON.
TEST_F(CliEndToEnd, EveryCommandOnceWithItsExitCodeAndOutput) {
    Simulator sim("vorkan-2");
    // A simulator that failed to start gives no /dev path. The test stops here rather than run
    // every case against nothing.
    ASSERT_TRUE(sim.pty().starts_with("/dev/")) << sim.pty();
    const std::string port = sim.pty();
    const CommandCase cases[] = {
        {{"ports"}, 0, {"candidates:", "  " + port, "v: \"K415-7C BiSS C interface, FW 1.12\"", "version: K415-7C"}},
        {{"info"},
         0,
         {"type_name: Vorkan-2", "part_number: QH049AC10BM17S25", "firmware: 2.9.8.9870", "serial_number: K7C-",
          "supply: 4.9", "0x7E: 0x4E56 = \"VN\"", "Multiturn data length: 16 bits", "checksum_ok: true", "K = -83.56"}},
        {{"position", "--count", "3", "--interval", "0"}, 0, {" deg\n"}},
        {{"status"}, 0, {"    panels:\n      Multiturn Err: inactive\n      Ext Magn Field: inactive\n",
                         "pnlVorkanstatus: 0x0000", "lblVorkanairGap: Air gap: "}},
        {{"--json", "info"}, 0, {"{\"interface\":{\"port\":\"" + port + "\"", "\"type_name\":\"Vorkan-2\""}},
        {{"--json", "position", "--count", "2"}, 0, {"\"unit\":\"deg\"", "\"crc_error\":false"}},
        {{"--json", "status"}, 0, {"\"panels\":{\"pnlMultiturnErr\":\"off\"", "\"colours\":{\"pnlMultiturnErr\":\"#808080\""}},
        {{"--help"}, 0, {"Usage: quorel-cli", "--keep-power", "Exit codes:"}},
        {{"position", "--help"}, 0, {"--count N", "--interval MS"}},
        {{"--version"}, 0, {"quorel-cli 0.1.0.0"}},
    };
    // Each case gets --port first, so the CLI never searches for an interface and every case talks
    // to this simulator.
    for (const CommandCase& c : cases) {
        std::vector<std::string> args = {"--port", port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(folder.path, args);
        // shown joins the case's arguments so that failure messages name the case.
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        for (const std::string& part : c.inOut)
            EXPECT_TRUE(contains(run.out, part)) << shown << ": no \"" << part << "\" in\n" << run.out;
    }
}

TEST_F(CliEndToEnd, PositionRowsAreOnePerFrameAndJsonRowsOnePerLine) {
    Simulator sim("cirvex-bbm4", {"--rpm", "60"});
    // Five rows at a 1 ms interval: the output must be exactly five lines, each ending in the
    // unit.
    const CliRun text = runCli(folder.path, {"--port", sim.pty(), "position", "--count", "5", "--interval", "1"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto rows = lines(text.out);
    ASSERT_EQ(rows.size(), 5u) << text.out;
    for (const std::string& row : rows)
        EXPECT_TRUE(row.ends_with(" deg")) << row;

    // JSON output is one object per line. With no fault set on the simulator, every flag in each
    // row is false.
    const CliRun json = runCli(folder.path, {"--port", sim.pty(), "--json", "position", "--count", "4", "--interval", "0"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto objects = lines(json.out);
    ASSERT_EQ(objects.size(), 4u);
    for (const std::string& object : objects) {
        EXPECT_TRUE(object.starts_with("{\"time_ms\":") && object.ends_with("}")) << object;
        EXPECT_TRUE(contains(object, "\"error\":false,\"warning\":false,\"crc_error\":false,\"timeout\":false"));
    }

    // Every exchange on standard error, the rows alone on standard output.
    const CliRun logged = runCli(folder.path, {"--port", sim.pty(), "--log-comms", "position", "--count", "1"});
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    // The comms log on standard error must show these exchanges as sent and received.
    EXPECT_TRUE(contains(logged.err, "TX:v\nRX:K415-7C BiSS C interface, FW 1.12\n")) << logged.err;
    EXPECT_TRUE(contains(logged.err, "TX:R64:064\n")) << logged.err;
    EXPECT_TRUE(contains(logged.err, "TX:4\nRX:")) << logged.err;
    // Logging adds nothing to standard output: still one row for --count 1.
    EXPECT_EQ(lines(logged.out).size(), 1u) << logged.out;

    // The persistent status is read from its own registers.
    const CliRun latched = runCli(folder.path, {"--port", sim.pty(), "--log-comms", "status", "--persistent"});
    EXPECT_EQ(latched.exitCode, 0) << latched.err;
    EXPECT_TRUE(contains(latched.out, "pnlCirvex")) << latched.out;

    // Frames with the encoder's error bit and a wrong CRC carry the window's texts.
    sim.control("fault error");
    sim.control("fault crc");
    const CliRun flagged = runCli(folder.path, {"--port", sim.pty(), "position", "--count", "1"});
    EXPECT_EQ(flagged.exitCode, 0) << flagged.err;
    EXPECT_TRUE(contains(flagged.out, "  Error bit CRC error\n")) << flagged.out;
}

TEST_F(CliEndToEnd, BadArgumentsExit2WithAClearMessageAndTouchNoPort) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "quorel-cli: no command given"},
        {{"bogus"}, "quorel-cli: unknown command \"bogus\""},
        {{"position", "--count", "0"}, "--count must be a whole number from 1 to 1000000000, not \"0\""},
        {{"position", "--count", "5", "--seconds", "1"}, "give --count or --seconds, not both"},
        {{"position", "--interval", "20000"}, "--interval must be a whole number from 0 to 10000"},
        {{"position", "--seconds", "soon"}, "--seconds must be a number"},
        {{"status", "--count", "2"}, "unknown option --count for status"},
        {{"info", "more"}, "unexpected argument \"more\" for info"},
    };
    for (const auto& [args, message] : cases) {
        // A port that is no interface: a usage error must come before any attempt to open it.
        std::vector<std::string> all = {"--port", "/nonexistent/port"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = runCli(folder.path, all);
        EXPECT_EQ(run.exitCode, 2) << message << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, message)) << run.err;
        EXPECT_TRUE(contains(run.err, "Try 'quorel-cli")) << run.err;
        // The message must not mention the interface, which shows the bad port was never tried.
        EXPECT_FALSE(contains(run.err, "interface")) << run.err;
        // Usage errors write nothing to standard output.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST_F(CliEndToEnd, NoInterfaceExits3AndNoEncoderExits1) {
    // The search tries every extra port; neither of these answers.
    const CliRun none = runCli(folder.path, {"info"}, {"QUOREL_EXTRA_PORTS=/nonexistent/a:/dev/null"});
    EXPECT_EQ(none.exitCode, 3) << none.err;
    EXPECT_TRUE(contains(none.err, "no K415-7C interface found, tried:")) << none.err;
    EXPECT_TRUE(contains(none.err, "/nonexistent/a  port open failed")) << none.err;

    // The search finds the simulator among the extra ports, after a port that fails.
    Simulator sim("none");
    // The candidates are checked in the order the CLI reports them, which differs from the order
    // in the variable. The interface found is the simulator's port.
    const CliRun ports = runCli(folder.path, {"--json", "ports"}, {"QUOREL_EXTRA_PORTS=/nonexistent/a:" + sim.pty()});
    EXPECT_EQ(ports.exitCode, 0) << ports.err;
    EXPECT_TRUE(contains(ports.out, "\"candidates\":[\"" + sim.pty() + "\",\"/nonexistent/a\"]")) << ports.out;
    EXPECT_TRUE(contains(ports.out, "\"interface\":{\"port\":\"" + sim.pty() + "\"")) << ports.out;

    // The simulator serves no encoder, so the interface answers but the encoder does not: exit
    // code 1 rather than 3.
    const CliRun noEncoder = runCli(folder.path, {"--port", sim.pty(), "position", "--count", "1"});
    EXPECT_EQ(noEncoder.exitCode, 1);
    // The probe of register 0x42 times out on the bus: the window's log line, with the reason.
    EXPECT_TRUE(noEncoder.err.starts_with("No connection to the encoder. (Read BiSS register failed.")) << noEncoder.err;
}

// A technician's first command on an interface whose encoder supply is off (the window's search left it
// so, or the interface powers up so): the command switches it on and goes on, unless --keep-power
// says to leave it, and then the failure says what to do. A freshly plugged interface needs the same.
TEST_F(CliEndToEnd, FirstCommandSwitchesAnUnpoweredEncoderOnUnlessKeptOff) {
    // The simulator starts with its encoder supply off, and its status line on the control channel
    // confirms it.
    Simulator sim("vorkan-2", {"--supply", "off"});
    ASSERT_TRUE(contains(sim.control("status"), "supply off"));

    // With --keep-power the CLI must not switch the supply. The read fails, the message gives the
    // supply reading and the two ways out, and the supply is still off afterwards.
    const CliRun kept = runCli(folder.path, {"--port", sim.pty(), "--keep-power", "info"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_TRUE(kept.err.starts_with("No connection to the encoder. (Read BiSS register failed.")) << kept.err;
    EXPECT_TRUE(contains(kept.err, "supply as off (0.0")) << kept.err;
    EXPECT_TRUE(contains(kept.err, "run again without --keep-power, or with --power-on")) << kept.err;
    EXPECT_TRUE(contains(sim.control("status"), "supply off"));

    // Without the flag, the same command notes the off supply on standard error, switches it on
    // and succeeds with the supply reading shown.
    const CliRun first = runCli(folder.path, {"--port", sim.pty(), "info"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(contains(first.err, "read the encoder's supply as off (0.0")) << first.err;
    EXPECT_TRUE(contains(first.out, "supply: 4.9")) << first.out;
    EXPECT_TRUE(contains(sim.control("status"), "supply on"));

    // Unplug and then plug gives a new pseudo-terminal path after "ok ", and the supply is off
    // again, as on a freshly plugged interface.
    ASSERT_EQ(sim.control("unplug"), "ok");
    const std::string replugged = sim.control("plug");
    ASSERT_TRUE(replugged.starts_with("ok /dev/")) << replugged;
    // substr(3) drops the "ok " prefix, so "ok /dev/pts/5" gives "/dev/pts/5".
    const std::string port = replugged.substr(3);
    EXPECT_TRUE(contains(sim.control("status"), "supply off"));
    const CliRun fresh = runCli(folder.path, {"--port", port, "position", "--count", "1"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_TRUE(fresh.out.ends_with(" deg\n")) << fresh.out;

    // The two flags contradict each other, which is a usage error with exit code 2.
    const CliRun both = runCli(folder.path, {"--port", port, "--power-on", "--keep-power", "info"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(contains(both.err, "give --power-on or --keep-power, not both")) << both.err;
}

// A port another program holds (here a second quorel-cli streaming from it) is said to be in use.
TEST_F(CliEndToEnd, APortInUseByAnotherProgramIsSaidSo) {
    Simulator sim("vorkan-4");
    WorkFolder holderFolder;
    // With no --count the holder streams until it is signalled, keeping the port open. The loop
    // waits up to 10 s for its first row, so the port is held before the second run starts.
    Cli holder(holderFolder.path, {"--port", sim.pty(), "position", "--interval", "20"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines(holder.out()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(lines(holder.out()).empty());

    const CliRun refused = runCli(folder.path, {"--port", sim.pty(), "info"});
    EXPECT_EQ(refused.exitCode, 3);
    // Exit code 3: an interface in use counts as one that failed to open, and the message gives
    // the reason after the port.
    EXPECT_TRUE(contains(refused.err, sim.pty() + "  port open failed: " + sim.pty() + " is in use by another program"))
        << refused.err;
    // SIGINT ends the holder with exit code 0. Without it, the Cli destructor would kill it at the
    // end of the test.
    holder.signal(SIGINT);
    EXPECT_EQ(holder.finish().exitCode, 0);
}

// Ctrl+C ends an endless stream after a whole row, with exit code 0.
TEST_F(CliEndToEnd, CtrlCStopsAStreamCleanly) {
    Simulator sim("vorkan-4", {"--rpm", "30"});
    // With no --count the stream is endless; only the signal below ends it.
    Cli cli(folder.path, {"--port", sim.pty(), "position", "--interval", "5"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for at least three rows, for up to 10 s, before sending Ctrl+C.
    while (lines(cli.out()).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    cli.signal(SIGINT);
    const CliRun run = cli.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(lines(run.out).size(), 3u);
    // The output ends with a complete row, never a partial one.
    EXPECT_TRUE(run.out.ends_with(" deg\n")) << run.out;
    // The supply is as it was.
    EXPECT_TRUE(contains(sim.control("status"), "supply on"));

    // A recording without an end: Ctrl+C closes its file after whole rows.
    const fs::path csv = folder.path / "endless.csv";
    // The CSV goes to the test folder, and --json makes the summary one JSON document. This wait
    // runs until the first deadline plus 10 s, giving it up to another 10 s.
    Cli recording(folder.path, {"--port", sim.pty(), "--json", "record", "--mode", "detail", "--interval", "5", csv.string()});
    while (lines(FileBytes(csv)).size() < 2 && std::chrono::steady_clock::now() < deadline + 10s)
        std::this_thread::sleep_for(20ms);
    recording.signal(SIGINT);
    const CliRun stopped = recording.finish();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(contains(stopped.out, "\"completed\":true")) << stopped.out;
    const std::string file = FileBytes(csv);
    // The header, and each row after it, end in ;\r\n.
    EXPECT_TRUE(file.starts_with("Time(ms);RX;MT;ST;Error;DetailedStatus;SignalLevel;\r\n")) << file.substr(0, 80);
    EXPECT_TRUE(file.ends_with(";\r\n"));
    // The reported rows count the data lines only, which is the file's lines minus the header.
    // Example: a header plus 7 rows must report "rows":7.
    EXPECT_TRUE(contains(stopped.out, "\"rows\":" + std::to_string(lines(file).size() - 1))) << stopped.out;
}

// The interface unplugged in the middle of a stream: exit code 1 with the window's words.
TEST_F(CliEndToEnd, UnpluggedInterfaceMidStreamExits1) {
    Simulator sim("strendo-linear", {"--rpm", "10"});
    const fs::path csv = folder.path / "rows.csv";
    // --csv copies each row into the file while the JSON rows go to standard output.
    Cli cli(folder.path, {"--port", sim.pty(), "--json", "position", "--interval", "2", "--csv", csv.string()});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines(cli.out()).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Unplugging after at least three rows makes the next position request fail.
    EXPECT_TRUE(sim.control("unplug").starts_with("ok"));
    const CliRun run = cli.finish();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "No connection to the encoder. (; Error ")) << run.err;
    EXPECT_TRUE(contains(run.err, "requesting position data!")) << run.err;
    // Every printed row is a whole JSON object, including the last one before the failure.
    for (const std::string& row : lines(run.out))
        EXPECT_TRUE(row.ends_with("}")) << row;

    // The recording file was closed with every row the stream printed, each whole.
    const std::string file = FileBytes(csv);
    const auto rows = lines(file);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Time(ms);RX;MT;ST;Error;\r");
    // The file holds exactly the printed rows plus its header.
    EXPECT_EQ(rows.size() - 1, lines(run.out).size());
    EXPECT_TRUE(file.ends_with(";\r\n"));
}

// The recordings and the noise measurement write the window's formats and report what they did.
TEST_F(CliEndToEnd, RecordingsAndNoise) {
    Simulator sim("vorkan-4", {"--rpm", "3"});
    const std::string port = sim.pty();
    const fs::path fast = folder.path / "fast.csv";
    // Fast mode runs for 1 s and must produce more than 100 rows.
    const CliRun superFast = runCli(folder.path, {"--port", port, "--json", "record", "--mode", "fast", "--seconds", "1", fast.string()});
    EXPECT_EQ(superFast.exitCode, 0) << superFast.err;
    EXPECT_TRUE(contains(superFast.out, "\"completed\":true")) << superFast.out;
    EXPECT_TRUE(contains(superFast.out, "FINISHED. Number of samples: ")) << superFast.out;
    const auto fastRows = lines(FileBytes(fast));
    ASSERT_GT(fastRows.size(), 100u);
    EXPECT_EQ(fastRows[0], "Time(ms);RX;MT;ST;Error;\r");
    // The first data row holds a field written in hex, so ;0x appears in it.
    EXPECT_TRUE(fastRows[1].find(";0x") != std::string::npos) << fastRows[1];

    const fs::path detail = folder.path / "detail.csv";
    const CliRun detailRun = runCli(folder.path, {"--port", port, "record", "--mode", "detail", "--seconds", "1", "--interval", "100", detail.string()});
    EXPECT_EQ(detailRun.exitCode, 0) << detailRun.err;
    const auto detailRows = lines(FileBytes(detail));
    // At a 100 ms interval over 1 s, at least four rows are expected after the header.
    ASSERT_GE(detailRows.size(), 5u);
    EXPECT_EQ(detailRows[0], "Time(ms);RX;MT;ST;Error;DetailedStatus;SignalLevel;\r");

    // Without a file name the window's name is made in the current folder.
    const CliRun named = runCli(folder.path, {"--port", port, "record", "--mode", "position", "--seconds", "1"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(contains(named.out, "file: POSITION_QL")) << named.out;
    // Only the start, POSITION_QL, and the .csv extension of the generated name are checked.
    bool madeHere = false;
    for (const auto& entry : fs::directory_iterator(folder.path))
        madeHere = madeHere || (entry.path().filename().string().starts_with("POSITION_QL") &&
                                entry.path().extension() == ".csv");
    EXPECT_TRUE(madeHere);

    const CliRun noise = runCli(folder.path, {"--port", port, "noise", "--samples", "500"});
    EXPECT_EQ(noise.exitCode, 0) << noise.err;
    // The noise report keys are checked exactly as written, tab-separated, with the sample count
    // of 500 echoed back.
    for (const char* key : {"vzorcev:\t500\n", "raztros:\t", "6 sigma:\t", "Sig Lvl:\t", "Vel 6 sigma:\t"})
        EXPECT_TRUE(contains(noise.out, key)) << key << " in\n" << noise.out;

    // Fast mode without --seconds is a usage error with exit code 2.
    const CliRun bad = runCli(folder.path, {"--port", port, "record", "--mode", "fast"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "record --mode fast needs --seconds")) << bad.err;
}

// The error map is offered for the encoders whose window shows its page, and only those: the first
// Vorkan-2 firmware (type 1) is refused before anything is read or written.
TEST_F(CliEndToEnd, ErrorMapOnlyForTheEncodersWithItsPage) {
    const fs::path file = folder.path / "map.csv";
    // Encoder and expected exit code: the two encoders without the page must exit 1, and the one
    // with it must exit 0.
    const std::pair<const char*, int> cases[] = {{"vorkan-2-old", 1}, {"cirvex-12", 1}, {"vorkan-2", 0}};
    for (const auto& [encoder, exitCode] : cases) {
        Simulator sim(encoder);
        const CliRun save = runCli(folder.path, {"--port", sim.pty(), "errormap", "save", file.string()});
        EXPECT_EQ(save.exitCode, exitCode) << encoder << ": " << save.err;
        // The "has no error map" message appears exactly when the exit code is nonzero.
        EXPECT_EQ(contains(save.err, "has no error map"), exitCode != 0) << encoder << ": " << save.err;
    }
}

// User memory and error map: saved, loaded back, the test run; the files in the window's format.
TEST_F(CliEndToEnd, UserMemoryAndErrorMapRoundTrips) {
    Simulator sim("vorkan-2");
    const std::string port = sim.pty();
    const fs::path saved = folder.path / "usermem.csv";
    const CliRun save = runCli(folder.path, {"--port", port, "usermem", "save", saved.string()});
    EXPECT_EQ(save.exitCode, 0) << save.err;
    const auto rows = lines(FileBytes(saved));
    // Two header lines plus three banks of 64 addresses each: 2 + 192 = 194 lines.
    ASSERT_EQ(rows.size(), 2u + 3 * 64);
    EXPECT_TRUE(rows[0].starts_with("Vorkan user memory;Serial: 21A04417;Part: QH049AC10BM17S25;Serial#: 0x")) << rows[0];
    EXPECT_EQ(rows[1], "Bank;Address;Value\r");
    // The first data row is bank 32, address 0, value 0.
    EXPECT_EQ(rows[2], "32;0;0\r");

    // A byte changed in the file reaches the encoder: saved again, the file says so.
    std::string text = FileBytes(saved);
    // Changes bank 33, address 5, from 0 to 1. The CRLFs around the row keep the match to one
    // whole line, and 10 is the length of the matched text: 2 + 6 + 2.
    text.replace(text.find("\r\n33;5;0\r\n"), 10, "\r\n33;5;1\r\n");
    // Binary mode writes the \r\n bytes unchanged.
    std::ofstream(saved, std::ios::binary) << text;
    const CliRun load = runCli(folder.path, {"--port", port, "--json", "usermem", "load", saved.string()});
    EXPECT_EQ(load.exitCode, 0) << load.err;
    EXPECT_TRUE(contains(load.out, "\"written_banks\":[32,33,34]")) << load.out;
    // The window's messages: the save's own header lines pass without one, every bank written.
    EXPECT_FALSE(contains(load.err, "Errors were encountered")) << load.err;
    EXPECT_TRUE(contains(load.err, "Sucessfully written banks: 32, 33, 34")) << load.err;
    const fs::path again = folder.path / "again.csv";
    EXPECT_EQ(runCli(folder.path, {"--port", port, "usermem", "save", again.string()}).exitCode, 0);
    // A second save matches the edited file byte for byte, so the change reached the encoder.
    EXPECT_EQ(FileBytes(again), text);

    // A line the encoder cannot take is a failure.
    std::ofstream(folder.path / "bad.csv", std::ios::binary) << "h\r\nBank;Address;Value\r\n32;0;7\r\n99;0;1\r\n";
    const CliRun bad = runCli(folder.path, {"--port", port, "usermem", "load", (folder.path / "bad.csv").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(contains(bad.err, "Bank number out of allowed range at line 4")) << bad.err;

    // A data line lost at the top of a file is a failure too, though its message reads as the one a
    // header line once had: the exit code follows the load's outcome, not its messages.
    const std::pair<std::string, std::string> topLineLost[] = {
        {"32;0\r\n32;1;7\r\n", "Ignoring data at line 1: "},
        {rows[0] + "\n32;x;7\r\n32;1;7\r\n", "Convert Error at line 2: "},
    };
    // Each file loses a data line near the top. The load still writes bank 32 from the remaining
    // line, yet it must exit 1 with done false.
    for (const auto& [content, message] : topLineLost) {
        std::ofstream(folder.path / "top.csv", std::ios::binary) << content;
        const CliRun top = runCli(folder.path, {"--port", port, "--json", "usermem", "load", (folder.path / "top.csv").string()});
        EXPECT_EQ(top.exitCode, 1) << content;
        EXPECT_TRUE(contains(top.out, "\"written_banks\":[32]")) << top.out;
        EXPECT_TRUE(contains(top.out, "\"done\":false")) << top.out;
        EXPECT_TRUE(contains(top.err, message)) << top.err;
    }

    // --yes answers the erase question. The question and its answer are echoed on standard error.
    const CliRun test = runCli(folder.path, {"--port", port, "usermem", "test", "--yes"});
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_TRUE(contains(test.out, "result: Verify OK.")) << test.out;
    EXPECT_TRUE(contains(test.err, "User memory test will erase all user data!\nContinue? Yes")) << test.err;
    // Without --yes the destructive test is refused as a usage error with exit code 2.
    EXPECT_EQ(runCli(folder.path, {"--port", port, "usermem", "test"}).exitCode, 2);

    const fs::path map = folder.path / "errormap.csv";
    const CliRun mapSave = runCli(folder.path, {"--port", port, "errormap", "save", map.string()});
    EXPECT_EQ(mapSave.exitCode, 0) << mapSave.err;
    EXPECT_TRUE(contains(mapSave.out, "Page 15: ")) << mapSave.out;
    const auto mapRows = lines(FileBytes(map));
    // Two header lines plus 512 points.
    ASSERT_EQ(mapRows.size(), 2u + 512);
    EXPECT_TRUE(mapRows[0].starts_with("Vorkan Error Map;Serial: 21A04417")) << mapRows[0];
    const CliRun mapLoad = runCli(folder.path, {"--port", port, "errormap", "load", map.string()});
    EXPECT_EQ(mapLoad.exitCode, 0) << mapLoad.err;
    EXPECT_TRUE(contains(mapLoad.err, "Sucessfully written banks: 8, 9, 10, 11, 12, 13, 14, 15")) << mapLoad.err;
    const fs::path mapAgain = folder.path / "errormap2.csv";
    EXPECT_EQ(runCli(folder.path, {"--port", port, "errormap", "save", mapAgain.string()}).exitCode, 0);
    // Round trip: saving after a load gives the same bytes as the file that was loaded.
    EXPECT_EQ(FileBytes(mapAgain), FileBytes(map));

    // A file cut short is refused whole: nothing is written.
    std::ofstream(folder.path / "short.csv", std::ios::binary) << mapRows[0] << "\nPoint;Value\r\n0;1\r\n";
    // A file with a single point is refused whole for its line count, before any bank is written.
    const CliRun cut = runCli(folder.path, {"--port", port, "errormap", "load", (folder.path / "short.csv").string()});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(contains(cut.err, "Number of lines in the file is not correct (512+2)")) << cut.err;

    Simulator cirvex("cirvex-12");
    const CliRun none = runCli(folder.path, {"--port", cirvex.pty(), "errormap", "save", map.string()});
    EXPECT_EQ(none.exitCode, 1);
    // The whole of standard error must be this one line and nothing else.
    EXPECT_EQ(none.err, "The Cirvex has no error map\n") << none.out;
}

// A configuration set, then read back after the power cycle the write ends with; the same without
// the power cycle; the field checks before anything is opened.
TEST_F(CliEndToEnd, ConfigurationSetAndGetAcrossAPowerCycle) {
    const fs::path transcript = folder.path / "transcript.txt";
    // --transcript makes the simulator write a transcript that transcriptCommands reads back, so
    // the test can check which commands reached the interface and in what order.
    Simulator sim("vorkan-2", {"--transcript", transcript.string()});
    const std::string port = sim.pty();
    const CliRun before = runCli(folder.path, {"--port", port, "config", "get"});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    // The values as first read, so the change made below can be seen.
    EXPECT_TRUE(contains(before.out, "family: Vorkan\nfields:\n  edAC_ZeroOffset: 0\n  edAC_PosFiltVal: 8\n")) << before.out;
    EXPECT_TRUE(contains(before.out, "disabled:\n  edAC_WriteProtect\n")) << before.out;
    EXPECT_TRUE(contains(before.out, "lblAC_WriteProtect: Write allowed")) << before.out;

    const CliRun set = runCli(folder.path, {"--port", port, "config", "set", "edAC_PosFiltVal=5", "edAC_VelFiltVal=12"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto commands = transcriptCommands(transcript);
    // The store command must appear, then F after it, then N after F. Each search starts where the
    // previous match was found, so the order is enforced.
    const auto store = std::find(commands.begin(), commands.end(), "Ws099:073");
    ASSERT_NE(store, commands.end()) << "no store command";
    const auto off = std::find(store, commands.end(), "F");
    ASSERT_NE(off, commands.end()) << "no power cycle after the store";
    EXPECT_NE(std::find(off, commands.end(), "N"), commands.end());
    // After the write the supply is on again.
    EXPECT_TRUE(contains(sim.control("status"), "supply on"));

    const CliRun after = runCli(folder.path, {"--port", port, "--json", "config", "get"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    // After the power cycle both new values read back, and the untouched field between them keeps
    // its value.
    EXPECT_TRUE(contains(after.out, "\"edAC_PosFiltVal\":\"5\",\"edAC_PosFiltSpeed\":\"1000\",\"edAC_VelFiltVal\":\"12\"")) << after.out;

    // The transcript length so far, so the next search looks only at the commands of this run.
    const std::size_t seen = transcriptCommands(transcript).size();
    const CliRun quiet = runCli(folder.path, {"--port", port, "config", "set", "edAC_PosFiltVal=6", "--no-power-cycle"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    commands = transcriptCommands(transcript);
    // No F among this run's commands: --no-power-cycle skips the cycle, yet the new value still
    // reads back.
    EXPECT_EQ(std::find(commands.begin() + static_cast<long>(seen), commands.end(), "F"), commands.end());
    EXPECT_TRUE(contains(quiet.out, "edAC_PosFiltVal: 6\n")) << quiet.out;

    // Field-name, syntax and flag errors are found without an encoder. They exit 2 before
    // /nonexistent/port is opened.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"config", "set", "edAC_Bogus=1"}, "no configuration field \"edAC_Bogus\""},
        {{"config", "set", "edAC_PosFiltVal"}, "\"edAC_PosFiltVal\" is no NAME=VALUE"},
        {{"config", "set"}, "config set needs NAME=VALUE"},
        {{"config", "set", "cbWritePowerCycleVorkan=2"}, "cbWritePowerCycleVorkan is a check box: 1 or 0, not \"2\""},
        {{"config", "get", "--allow-lock"}, "--no-power-cycle and --allow-lock are for config set"},
        {{"config", "put"}, "config takes get or set, not \"put\""},
        {{"multiturn", "12x"}, "VALUE: "},
        {{"factory-reset"}, "add --yes"},
    };
    for (const auto& [args, message] : bad) {
        std::vector<std::string> all = {"--port", "/nonexistent/port"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = runCli(folder.path, all);
        EXPECT_EQ(run.exitCode, 2) << message << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, message)) << run.err;
    }
    // Known only once the encoder is: another family's field, a field the firmware disables.
    const CliRun other = runCli(folder.path, {"--port", port, "config", "set", "edOC_PosFiltVal=3"});
    // A field of another family is known to be wrong only after the encoder has been read, and it
    // is still a usage error with exit code 2.
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_TRUE(contains(other.err, "edOC_PosFiltVal is not a field of the Vorkan configuration page")) << other.err;
    const CliRun disabled = runCli(folder.path, {"--port", port, "config", "set", "edAC_WriteProtect=0x00"});
    // A field the firmware disables is refused with exit code 1 and exactly one line.
    EXPECT_EQ(disabled.exitCode, 1);
    EXPECT_EQ(disabled.err, "edAC_WriteProtect (Write protect) is not available on this encoder\n");
    // A field that is no integer is refused before any register is written.
    const std::size_t beforeInvalid = transcriptCommands(transcript).size();
    const CliRun invalid = runCli(folder.path, {"--port", port, "config", "set", "edAC_PosFiltVal=abc"});
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_TRUE(contains(invalid.err, "Pos Filter Value: ")) << invalid.err;
    commands = transcriptCommands(transcript);
    // The read selects its banks (register 64); nothing else is written.
    EXPECT_EQ(std::count_if(commands.begin() + static_cast<long>(beforeInvalid), commands.end(),
                            [](const std::string& c) {
                                return c.starts_with("Wbf") || c.starts_with("Wcn") ||
                                       (c.starts_with("Ws") && !c.ends_with(":064"));
                            }),
              0);
}

// The window logs a failed write and shows it in a message box; a terminal gets the line once.
TEST_F(CliEndToEnd, AFailedConfigurationWriteSaysItsErrorOnce) {
    Simulator sim("vorkan-2");
    // The timeout fault is armed for the command starting Ws099, so only that write fails.
    sim.control("fault timeout@Ws099"); // the store command
    const CliRun set = runCli(folder.path, {"--port", sim.pty(), "config", "set", "edAC_PosFiltVal=5"});
    EXPECT_EQ(set.exitCode, 1) << set.err;
    std::size_t said = 0;
    // Counts each occurrence of "Error (" by searching again from one past the previous match;
    // exactly one is expected.
    for (std::size_t at = set.err.find("Error ("); at != std::string::npos; at = set.err.find("Error (", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << set.err;
}

// The field rules the window shows are the ones the command line keeps: the Cirvex BBM 1 has no
// maximum acceleration, so setting it is refused and nothing is written or stored.
TEST_F(CliEndToEnd, AFieldThePageDisablesIsRefusedAndNothingIsWritten) {
    const fs::path transcript = folder.path / "transcript.txt";
    Simulator sim("cirvex-12", {"--transcript", transcript.string()});
    const CliRun refused = runCli(folder.path, {"--port", sim.pty(), "config", "set", "ddBBM4maxAcceleration=2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ddBBM4maxAcceleration (Max Acceleration) is not available on this encoder\n");
    const auto commands = transcriptCommands(transcript);
    // The read selects its banks (register 64); nothing else is written, stored or switched.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) {
                                // The same count as in the invalid-value test, with F added so
                                // that no power cycle may start either.
                                return c == "F" || c.starts_with("Wbf") || c.starts_with("Wcn") ||
                                       (c.starts_with("Ws") && !c.ends_with(":064"));
                            }),
              0);
    const CliRun get = runCli(folder.path, {"--port", sim.pty(), "config", "get"});
    // The refused field is listed as disabled, after the three other fields the page disables for
    // this encoder.
    EXPECT_TRUE(contains(get.out, "disabled:\n  edOC_PosFiltVal\n  edOC_PosFiltSpeed\n  edOC_VelFiltVal\n  ddBBM4maxAcceleration\n"))
        << get.out;
}

// A write-protect value that locks the encoder needs --allow-lock; a locked encoder refuses writes.
TEST_F(CliEndToEnd, LockNeedsAllowLockAndALockedEncoderRefuses) {
    Simulator sim("vorkan-4");
    const std::string port = sim.pty();
    // Writing 0x00 to write protect without --allow-lock is refused with nothing written, and the
    // register still reads back 0x5A.
    const CliRun declined = runCli(folder.path, {"--port", port, "config", "set", "edAC_WriteProtect=0x00"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(contains(declined.err, "Nothing written: \"Encoder Write Protect register contents is not 0x5A.")) << declined.err;
    EXPECT_TRUE(contains(runCli(folder.path, {"--port", port, "config", "get"}).out, "edAC_WriteProtect: 0x5A\n"));

    // With --allow-lock the same write goes through and the page reports the encoder as read only.
    const CliRun locked = runCli(folder.path, {"--port", port, "config", "set", "edAC_WriteProtect=0x00", "--allow-lock"});
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_TRUE(contains(locked.out, "lblAC_WriteProtect: Read Only")) << locked.out;

    // Once the encoder is locked, any further configuration write fails with exit code 1.
    const CliRun refused = runCli(folder.path, {"--port", port, "config", "set", "edAC_PosFiltVal=3"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_TRUE(contains(refused.err, "Encoder is write protected.")) << refused.err;
}

// Zero here, the multiturn counter, the factory reset; the families without a configuration page.
TEST_F(CliEndToEnd, PresetsAndFactoryReset) {
    Simulator sim("vorkan-2");
    const std::string port = sim.pty();
    // A configuration value is changed first, so the factory reset later has something to restore;
    // it must read back 8 afterwards.
    EXPECT_EQ(runCli(folder.path, {"--port", port, "config", "set", "edAC_PosFiltVal=4"}).exitCode, 0);

    const CliRun zero = runCli(folder.path, {"--port", port, "zero"});
    EXPECT_EQ(zero.exitCode, 0) << zero.err;
    EXPECT_TRUE(contains(zero.out, "Multiturn preset: 0")) << zero.out;
    const auto rows = lines(runCli(folder.path, {"--port", port, "position", "--count", "1"}).out);
    ASSERT_EQ(rows.size(), 1u);
    // The row's first field follows the multiturn preset: 0 here, and 5 after the multiturn 5
    // command below.
    EXPECT_TRUE(rows[0].starts_with("0 2 ")) << rows[0];

    // A zero preset refused before writing, or whose store failed, exits 1 with done false, though the
    // second still shows its "New zero pos:" status as the window does.
    const std::pair<std::string, std::string> failedZero[] = {
        {"fault error@4", "Unable to set zero position. Errors encountered: Error bit, "},
        {"fault timeout@Ws099*1", "Error writing new zero position. Errors encountered: "},
    };
    // Each fault is set before its run and cleared right after it, before the checks, so a failed
    // check cannot leave the fault armed for the next case.
    for (const auto& [fault, message] : failedZero) {
        ASSERT_EQ(sim.control(fault), "ok");
        const CliRun failed = runCli(folder.path, {"--port", port, "--json", "zero"});
        EXPECT_EQ(sim.control("clear"), "ok");
        EXPECT_EQ(failed.exitCode, 1) << fault << "\n" << failed.err;
        EXPECT_TRUE(contains(failed.out, "\"done\":false")) << failed.out;
        EXPECT_TRUE(contains(failed.err, message)) << failed.err;
    }

    const CliRun turns = runCli(folder.path, {"--port", port, "multiturn", "5"});
    EXPECT_EQ(turns.exitCode, 0) << turns.err;
    const auto moved = lines(runCli(folder.path, {"--port", port, "position", "--count", "1"}).out);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(moved[0].starts_with("5 2 ")) << moved[0];

    const CliRun reset = runCli(folder.path, {"--port", port, "factory-reset", "--yes"});
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_TRUE(contains(reset.err, "Reset the complete encoder to factory settings?")) << reset.err;
    EXPECT_TRUE(contains(reset.err, "Reset to factory settings is complete.")) << reset.err;
    EXPECT_TRUE(contains(reset.out, "edAC_PosFiltVal: 8\n")) << reset.out;

    Simulator strendo("strendo-rotary");
    // This family's page has a zero command but no multiturn preset. The zero succeeds, and the
    // preset fails with one exact line.
    const CliRun strendoZero = runCli(folder.path, {"--port", strendo.pty(), "zero"});
    EXPECT_EQ(strendoZero.exitCode, 0) << strendoZero.err;
    EXPECT_TRUE(contains(strendoZero.out, "New zero pos: ")) << strendoZero.out;
    const CliRun strendoTurns = runCli(folder.path, {"--port", strendo.pty(), "multiturn", "1"});
    EXPECT_EQ(strendoTurns.exitCode, 1);
    EXPECT_EQ(strendoTurns.err, "The Strendo page has no multiturn preset\n");

    Simulator telvo("telvo");
    // A family with no configuration page makes config get exit 1 with one line.
    const CliRun none = runCli(folder.path, {"--port", telvo.pty(), "config", "get"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "The Telvo has no configuration page\n");
}

#ifdef QUOREL_CLI_STATION
// The production station's commands: a plan run with its exit code, step table, certificate and
// stored run; plans refused before the interface is touched; the stored runs queried and exported.
struct CliStation : CliEndToEnd {
    // The default database and the spool go to the test's folder, never the user's.
    std::vector<std::string> env{"XDG_DATA_HOME=" + (folder.path / "data").string()};

    // Plans are written into the test folder, which is the CLI's working directory, so commands
    // can name them by relative path.
    void writePlan(const std::string& name, const std::string& text) { std::ofstream(folder.path / name) << text; }
    // Every station run passes env, so XDG_DATA_HOME points into the test folder.
    CliRun run(std::vector<std::string> args) { return runCli(folder.path, args, env); }
};

// Extracts the PDF's text with pdftotext into a string, with the path single-quoted for the shell.
// The result is empty when the command cannot be started or prints nothing.
std::string pdfText(const fs::path& pdf) {
    const std::string command = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// A text search, not a JSON parser. It finds the first "name":" and returns the text up to the
// next quote: for {"run_id":"abc"} and run_id it gives abc. A missing key gives an empty string.
std::string jsonField(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = json.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    // If no closing quote follows, find returns npos and substr takes the rest of the text.
    return json.substr(start, json.find('"', start) - start);
}

TEST_F(CliStation, CheckExitsByVerdictAndRefusesABadPlanBeforeTouchingThePort) {
    writePlan("pass.toml", "name = \"pass plan\"\nversion = 2\n"
                           "[[step]]\nkind = \"identify\"\ntypes = [\"Vorkan-2\"]\npart-number = \"QH049*\"\n"
                           "[[step]]\nkind = \"datasheet\"\n");
    writePlan("fail.toml", "name = \"fail plan\"\nversion = \"1.0\"\n"
                           "[[step]]\nkind = \"identify\"\ntypes = [\"Vorkan-4\"]\n"
                           "[[step]]\nkind = \"zero\"\n");
    writePlan("bad.toml", "name = \"bad\"\nversion = 1\n[[step]]\nkind = \"noise\"\nsprad = { max = 4 }\n");

    // A plan that cannot be read: its place on standard error, exit code 1, no port opened.
    const std::pair<std::string, std::string> refused[] = {
        {"bad.toml", "bad.toml:5:1: unknown key \"sprad\" in a noise step (it takes samples, spread, six-sigma)\n"},
        {"missing.toml", "missing.toml: cannot read the plan: No such file or directory\n"},
    };
    // Unreadable plans exit 1, not 2, with the file and position on standard error and nothing on
    // standard output.
    for (const auto& [plan, message] : refused) {
        const CliRun bad = run({"--port", "/nonexistent/port", "check", plan});
        EXPECT_EQ(bad.exitCode, 1) << bad.err;
        EXPECT_EQ(bad.err, message);
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
    // A certificate folder that does not exist is refused in the same way, also before the port is
    // opened.
    const CliRun noFolder = run({"--port", "/nonexistent/port", "check", "--certificate", "nowhere", "pass.toml"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.err, "The certificate folder nowhere does not exist.\n");
    // An unopenable database does not touch the port either, so the message never mentions the
    // interface.
    const CliRun noDatabase = run({"--port", "/nonexistent/port", "check", "--db", "/nonexistent/runs.sqlite", "pass.toml"});
    EXPECT_EQ(noDatabase.exitCode, 1);
    EXPECT_TRUE(noDatabase.err.starts_with("The results database cannot be opened: ")) << noDatabase.err;
    EXPECT_FALSE(contains(noDatabase.err, "interface")) << noDatabase.err;

    Simulator sim("vorkan-2");
    const std::string port = sim.pty();
    // --db accepts a plain path or one prefixed with sqlite:, and both forms are used below.
    const std::string db = (folder.path / "runs.sqlite").string();
    fs::create_directories(folder.path / "certificates");
    const CliRun pass = run({"--port", port, "check", "--station", "bay 4", "--operator", "Ana", "--db", "sqlite:" + db,
                             "--certificate", "certificates", "pass.toml"});
    EXPECT_EQ(pass.exitCode, 0) << pass.err;
    EXPECT_TRUE(contains(pass.err, "step 1 of 2:   1 identify")) << pass.err;
    for (const std::string& part : std::vector<std::string>{"Plan: pass plan, version 2 (SHA-256 ", "Encoder: Vorkan-2, part number QH049AC10BM17S25",
                                   "  1 identify                 pass", "      type: Vorkan-2  (expected Vorkan-2)  pass\n",
                                   "      part number: QH049AC10BM17S25  (expected QH049*)  pass\n", "  2 datasheet",
                                   "Verdict: pass\n", "Station: bay 4, operator: Ana\n", "Certificate: certificates/QUOREL_",
                                   "Stored in SQLite " + db + "\n"})
        EXPECT_TRUE(contains(pass.out, part)) << "no \"" << part << "\" in\n" << pass.out;
    // The certificate folder must hold exactly one file after the run, the certificate itself.
    std::vector<fs::path> pdfs;
    for (const auto& entry : fs::directory_iterator(folder.path / "certificates"))
        pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string certificate = pdfText(pdfs[0]);
    EXPECT_TRUE(contains(certificate, "pass plan")) << certificate;
    EXPECT_TRUE(contains(certificate, "QH049AC10BM17S25")) << certificate;

    // A failed check: exit code 4, and the plan ends there.
    const CliRun fail = run({"--port", port, "check", "--db", "sqlite:" + db, "fail.toml"});
    EXPECT_EQ(fail.exitCode, 4) << fail.err;
    EXPECT_TRUE(contains(fail.out, "      type: Vorkan-2  (expected Vorkan-4)  fail\n")) << fail.out;
    EXPECT_FALSE(contains(fail.out, "zero")) << fail.out;
    EXPECT_TRUE(contains(fail.out, "Verdict: fail\n")) << fail.out;

    // --json: the whole run in one document, where it was stored; the default database is the user's.
    const CliRun json = run({"--port", port, "--json", "check", "pass.toml"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    ASSERT_EQ(lines(json.out).size(), 1u) << json.out;
    EXPECT_TRUE(json.out.starts_with("{\"run_id\":\"")) << json.out;
    // The run id must be exactly 36 characters.
    EXPECT_EQ(jsonField(json.out, "run_id").size(), 36u);
    EXPECT_TRUE(contains(json.out, "\"plan\":{\"name\":\"pass plan\",\"version\":\"2\",\"hash\":\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"steps\":[{\"name\":\"identify\",\"kind\":\"identify\",\"verdict\":\"pass\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"database\":{\"stored\":true,\"spooled\":false,\"where\":\"SQLite " +
                                       (folder.path / "data" / "quorel" / "results.sqlite").string()))
        << json.out;

    // The stored runs: listed, filtered, exported.
    const CliRun all = run({"results", "--db", db});
    // db holds the pass run and the fail run, which gives three lines, the last one being the
    // count.
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(lines(all.out).size(), 3u) << all.out;
    EXPECT_TRUE(contains(all.out, "  pass   ")) << all.out;
    EXPECT_TRUE(all.out.ends_with("2 runs in SQLite " + db + "\n")) << all.out;
    // Filtering by plan name leaves only the fail run.
    const CliRun failed = run({"--json", "results", "--db", "sqlite:" + db, "--plan", "fail plan"});
    EXPECT_EQ(failed.exitCode, 0) << failed.err;
    EXPECT_TRUE(failed.out.starts_with("[{\"run_id\":\"")) << failed.out;
    EXPECT_TRUE(contains(failed.out, "\"verdict\":\"fail\"")) << failed.out;
    EXPECT_FALSE(contains(failed.out, "pass plan")) << failed.out;
    const std::string serial = jsonField(json.out, "serial_number");
    ASSERT_FALSE(serial.empty());
    // The JSON run went to the default database, so db still holds two runs with this serial. An
    // unknown serial, and a start date after every run, both give zero.
    EXPECT_TRUE(run({"results", "--db", db, "--serial", serial}).out.ends_with("2 runs in SQLite " + db + "\n"));
    EXPECT_TRUE(run({"results", "--db", db, "--serial", "nobody"}).out.ends_with("0 runs in SQLite " + db + "\n"));
    EXPECT_TRUE(run({"results", "--db", db, "--since", "2200-01-01"}).out.starts_with("0 runs"));

    const CliRun csv = run({"results", "--db", db, "--csv", "runs.csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    const auto rows = lines(FileBytes(folder.path / "runs.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with("run_id,started,ended,station,operator,plan,")) << rows[0];
    // The export reports rows and runs separately: rows must equal the file's lines minus the
    // header, and runs must be 2.
    EXPECT_TRUE(contains(csv.out, "rows: " + std::to_string(rows.size() - 1))) << csv.out;
    EXPECT_TRUE(contains(csv.out, "runs: 2")) << csv.out;
    // Finds the fail run's type row by its plan version, 1.0, and the type read from the encoder.
    // The row must end with the expected type and the verdict.
    const auto typeRow = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
        return contains(row, ",fail plan,1.0,") && contains(row, ",type,,Vorkan-2,");
    });
    ASSERT_NE(typeRow, rows.end()) << FileBytes(folder.path / "runs.csv");
    // The \r remains because lines() splits on \n only.
    EXPECT_TRUE(typeRow->ends_with(",Vorkan-4,,fail\r")) << *typeRow;
}

TEST_F(CliStation, AnUnreachableCentralDatabaseSpoolsTheRunAndSyncSaysWhatRemains) {
    writePlan("plan.toml", "name = \"p\"\nversion = 1\n[[step]]\nkind = \"identify\"\n");
    Simulator sim("cirvex-bbm4");
    // Nothing listens on port 1 of this machine.
    const std::string central = "postgresql://quorel@127.0.0.1:1/quorel?connect_timeout=5";
    // The run still exits 0: the central database cannot be reached, so the run is spooled into a
    // SQLite file under the data folder, and the reason goes to standard error.
    const CliRun spooled = run({"--port", sim.pty(), "check", "--db", central, "plan.toml"});
    EXPECT_EQ(spooled.exitCode, 0) << spooled.err;
    const std::string spool = (folder.path / "data" / "quorel" / "spool.sqlite").string();
    EXPECT_TRUE(contains(spooled.out, "Spooled in SQLite " + spool + " (")) << spooled.out;
    EXPECT_TRUE(contains(spooled.out, "quorel-cli results sync uploads it")) << spooled.out;
    EXPECT_TRUE(contains(spooled.err, "The central database did not take the run (")) << spooled.err;
    // The spool is a SQLite database that results can read directly, and it holds the one run.
    EXPECT_TRUE(run({"results", "--db", spool}).out.ends_with("1 run in SQLite " + spool + "\n"));

    // sync cannot reach the server either: nothing is uploaded, one run remains, and the exit code
    // is 1.
    const CliRun sync = run({"results", "sync", "--db", central});
    EXPECT_EQ(sync.exitCode, 1) << sync.err;
    EXPECT_TRUE(contains(sync.out, "uploaded: 0\n")) << sync.out;
    EXPECT_TRUE(contains(sync.out, "remaining: 1\n")) << sync.out;
    EXPECT_TRUE(contains(sync.err, "The spool was not uploaded whole")) << sync.err;

    // Each malformed results or check line is a usage error with exit code 2.
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"results", "sync"}, "results sync needs the central database: --db postgresql://..."},
        {{"results", "sync", "--db", "runs.sqlite"}, "results sync needs the central database"},
        {{"results", "sync", "--db", central, "--serial", "1"}, "results sync takes --db alone, not --serial"},
        {{"results", "upload"}, "unexpected argument \"upload\" for results (only sync)"},
        {{"results", "--since", "yesterday"}, "--since must be a date such as 2026-12-13"},
        {{"check"}, "check needs PLAN"},
    };
    for (const auto& [args, message] : usage) {
        const CliRun bad = run(args);
        EXPECT_EQ(bad.exitCode, 2) << message << "\n" << bad.err;
        EXPECT_TRUE(contains(bad.err, message)) << bad.err;
    }
}

// The service report of the connected encoder, read back from the PDF.
TEST_F(CliStation, ReportWritesTheServiceReportOfTheEncoder) {
    Simulator sim("vorkan-2");
    // The report's file name is relative, so it lands in the test folder, the CLI's working
    // directory.
    const CliRun report = run({"--port", sim.pty(), "report", "--station", "bay 4", "--operator", "Ana", "service.pdf"});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(contains(report.out, "file: service.pdf\n")) << report.out;
    EXPECT_TRUE(contains(report.out, "QH049AC10BM17S25")) << report.out;
    const std::string text = pdfText(folder.path / "service.pdf");
    for (const std::string part : {"QH049AC10BM17S25", "Vorkan-2", "bay 4", "Ana"})
        EXPECT_TRUE(contains(text, part)) << "no \"" << part << "\" in\n" << text;

    // A folder that is not there is refused before the port is opened; a file that cannot be made
    // (here: a folder of that name) after the report was gathered.
    const CliRun nowhere = run({"--port", "/nonexistent/port", "report", "nowhere/service.pdf"});
    // The missing folder is refused before the port is opened, with one exact line.
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_EQ(nowhere.err, "The folder nowhere does not exist.\n");
    // A folder named taken.pdf makes the file impossible to create. The report is gathered first,
    // so the error starts on a line of its own, and the folder is left in place.
    fs::create_directories(folder.path / "taken.pdf");
    const CliRun unwritable = run({"--port", sim.pty(), "report", "taken.pdf"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(contains(unwritable.err, "\nCannot write the service report ")) << unwritable.err;
    EXPECT_TRUE(fs::is_directory(folder.path / "taken.pdf"));
}

#endif // QUOREL_CLI_STATION

} // namespace
