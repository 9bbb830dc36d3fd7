// The fault matrix: the real quorel (offscreen) against k415-sim on a pseudo-terminal, with each
// fault the simulator injects, during each activity. Every cell: quorel keeps running, the encoder
// is polled again within 2 s of the fault ending, no register is written but the ones the activity
// writes, no file is left behind, and SIGTERM still ends quorel with status 0.
//
// Cells named Fast_* run in ./run test; ./run faults runs them all. Each cell prints one line of
// the results table ("cell | recovery ms | ...").
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>

namespace {

using namespace e2e;

struct Activity {
    const char* name;
    // Control lines that start the activity (none: idle polling of the first page).
    std::vector<std::string> start;
    // Register writes the activity may make: "Ws DDD:AAA" commands to these addresses.
    std::vector<int> writableRegisters;
};

struct Fault {
    const char* name;
    std::vector<std::string> inject;
    std::vector<std::string> end;
};

// The simulator's faults: the encoder pulled off and put back by hand or by the pulled fault, the
// cable pulled and replugged or the interface vanishing by itself, the encoder's supply failing.
const Fault Faults[] = {
    {"noreply", {"fault noreply"}, {"clear"}},
    {"late", {"fault late=1200"}, {"clear"}},
    {"split", {"fault split=3:20"}, {"clear"}},
    {"extra", {"fault extra"}, {"clear"}},
    {"garbage", {"fault garbage"}, {"clear"}},
    {"crc", {"fault crc"}, {"clear"}},
    {"bisstimeout", {"fault timeout"}, {"clear"}},
    {"encoderpulled", {"detach"}, {"attach vorkan-4"}},
    {"unplugged", {"unplug"}, {"plug"}},
    {"vanish", {"fault vanish"}, {"clear", "plug"}},
    {"pulled", {"fault pulled"}, {"clear"}},
    {"supplylost", {"fault nosupply"}, {"clear"}},
};

const Activity Activities[] = {
    // Idle polling writes the bank select (0x40) at most.
    {"idle", {}, {0x40}},
};

struct Cell {
    const Activity* activity;
    const Fault* fault;
    bool fast;
};

std::vector<Cell> cells() {
    std::vector<Cell> all;
    for (const Activity& a : Activities)
        for (const Fault& f : Faults) {
            const std::string name = f.name;
            all.push_back({&a, &f, name == "garbage" || name == "unplugged" || name == "encoderpulled"});
        }
    return all;
}

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.activity->name << " x " << cell.fault->name;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(info.param.fast ? "Fast_" : "") + info.param.activity->name + "_" + info.param.fault->name;
}

struct FaultMatrix : ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, QuorelRecoversWithinTwoSecondsAndWritesNothingItShouldNot) {
    const Cell& cell = GetParam();
    const WorkFolder folder("faults");
    const fs::path& work = folder.path;
    const fs::path transcript = work / "transcript.txt";
    const fs::path link = work / "ttyK415";

    Child simulator(K415_SIM_PROGRAM,
                    {"--encoder", "vorkan-4", "--rpm", "30", "--transcript", transcript.string(), "--link", link.string()},
                    {});
    ASSERT_TRUE(simulator.started());
    ASSERT_TRUE(simulator.firstLine(5s).starts_with("/dev/"));
    const fs::path home = work / "home";
    fs::create_directories(home);
    Child quorel(QUOREL_PROGRAM, {}, QuorelEnvironment(work, home, link.string()));
    ASSERT_TRUE(quorel.started());

    // Connected and polling.
    auto waitFor = [&](std::streamoff from, std::chrono::milliseconds limit) -> std::optional<std::chrono::milliseconds> {
        const auto begin = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - begin < limit && quorel.running()) {
            if (polledTwice(exchanges(transcript, from)))
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor(0, 15s)) << "quorel never polled the encoder";
    for (const std::string& line : cell.activity->start)
        simulator.writeLine(line);

    // The fault for a second and a half: several ticks, and more than one reply time-out.
    for (const std::string& line : cell.fault->inject)
        ASSERT_TRUE(simulator.writeLine(line));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(quorel.running()) << "quorel ended during the fault";
    const std::streamoff faultEnd = sizeOf(transcript);
    for (const std::string& line : cell.fault->end)
        ASSERT_TRUE(simulator.writeLine(line));

    // Recovery: polled again within 2 s (checked up to 6 s to report how long it took).
    const auto recovery = waitFor(faultEnd, 6s);
    const bool running = quorel.running();

    // Writes: only the activity's registers.
    std::vector<std::string> foreignWrites;
    for (const Exchange& e : exchanges(transcript)) {
        if (e.command.rfind("W", 0) != 0) continue;
        const bool single = e.command.rfind("Ws", 0) == 0;
        int address = -1;
        if (single && e.command.size() >= 9) address = std::atoi(e.command.substr(e.command.size() - 3).c_str());
        const auto& allowed = cell.activity->writableRegisters;
        if (!single || std::find(allowed.begin(), allowed.end(), address) == allowed.end())
            foreignWrites.push_back(e.command);
    }
    // Files: idle polling writes none into the user's folders.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) files.push_back(entry.path().string());

    const int status = quorel.terminate();
    const bool cleanExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("| %s | %s | %s | %s | %s | %s |\n", cell.activity->name, cell.fault->name,
                running ? "running" : "CRASHED",
                recovery ? (std::to_string(recovery->count()) + " ms").c_str() : "none in 6 s",
                foreignWrites.empty() ? "none" : "FOREIGN", cleanExit ? "0" : "FAILED");

    EXPECT_TRUE(running) << "quorel ended after the fault";
    ASSERT_TRUE(recovery.has_value()) << "no position polled after the fault ended";
    EXPECT_LE(recovery->count(), 2000) << "polled again only after " << recovery->count() << " ms";
    EXPECT_TRUE(foreignWrites.empty()) << foreignWrites.front();
    EXPECT_TRUE(files.empty()) << files.front();
    EXPECT_TRUE(cleanExit) << "exit status " << status;
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(cells()), cellName);

// ---- quorel-cli: the maintenance files under faults -------------------------------------------------

#ifdef QUOREL_CLI_PROGRAM
namespace cli {

// A fault that lands in the middle of the activity: limited to the commands of its file phase, for
// one command (it ends by itself), or the interface vanishing, the encoder pulled off or its supply
// failing at that command (until cleared).
struct CliFault {
    const char* name;
    const char* form; // "" for the broken-file cell
    bool vanishes;
};

const CliFault CliFaults[] = {
    {"noreply", "noreply", false}, {"late", "late=1200", false}, {"split", "split=3:20", false},
    {"extra", "extra", false},     {"garbage", "garbage", false}, {"bisstimeout", "timeout", false},
    {"vanish", "vanish", true},    {"pulled", "pulled", false},   {"supplylost", "nosupply", false},
    {"crc", "crc", false},         {"brokenfile", "", false},
};

struct CliActivity {
    const char* name;
    const char* encoder;
    const char* tool;  // usermem or errormap
    bool load;         // load a file the tool saved first, else save
    const char* scope; // the commands of the file phase the fault is limited to
    int fileLines;     // lines of a whole saved file
    // A failed write ends the writing. (A user-memory load tries its pending bank once more and
    // stores what it wrote, as the page's bulk load is meant to.)
    bool stopsAtFailure = false;
};

// Vorkan-4: user banks 40 to 47; Vorkan-2: an error map of 8 pages in banks 8 to 15.
const CliActivity CliActivities[] = {
    {"usermem_save", "vorkan-4", "usermem", false, "@Ws043:064*1", 2 + 8 * 64},
    {"usermem_load", "vorkan-4", "usermem", true, "@Wcn*1", 0},
    {"errormap_save", "vorkan-2", "errormap", false, "@Ws012:064*1", 2 + 8 * 64},
    {"errormap_load", "vorkan-2", "errormap", true, "@Ws009:064*1", 0, true},
    // A super-fast recording of one second; its file has a row per frame (-1: any length).
    {"fast_recording", "vorkan-4", "record", false, "@4*1", -1},
};

struct CliCell {
    const CliActivity* activity;
    const CliFault* fault;
    bool fast;
};

void PrintTo(const CliCell& cell, std::ostream* out) {
    *out << cell.activity->name << " x " << cell.fault->name;
}

std::vector<CliCell> cliCells() {
    std::vector<CliCell> all;
    for (const CliActivity& a : CliActivities)
        for (const CliFault& f : CliFaults) {
            if (!a.load && std::string(f.name) == "brokenfile") continue;
            // A CRC error changes position frames only.
            if (std::string(a.tool) != "record" && std::string(f.name) == "crc") continue;
            const std::string cell = std::string(a.name) + "_" + f.name;
            all.push_back({&a, &f, cell == "usermem_load_noreply" || cell == "errormap_load_brokenfile"});
        }
    return all;
}

std::string cliCellName(const ::testing::TestParamInfo<CliCell>& info) {
    return std::string(info.param.fast ? "Fast_" : "") + info.param.activity->name + "_" + info.param.fault->name;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int lineCount(const fs::path& file) {
    const std::string text = readAll(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct CliFaultMatrix : ::testing::TestWithParam<CliCell> {
    const WorkFolder folder{"cli-faults"};
    const fs::path& work = folder.path;
    const fs::path link = work / "ttyK415";
    const fs::path errors = work / "stderr.txt";

    // quorel-cli on the simulator's link; its exit status, or nothing when it hung (then killed).
    std::optional<int> runCli(std::vector<std::string> args, std::chrono::milliseconds limit = 30s) {
        args.insert(args.begin(), {"--port", link.string(), "--power-on"});
        Child cli(QUOREL_CLI_PROGRAM, args, {"HOME=" + work.string()}, errors.string());
        if (!cli.started()) return std::nullopt;
        auto status = cli.waitExit(limit);
        if (!status) cli.terminate();
        return status;
    }
};

TEST_P(CliFaultMatrix, QuorelCliEndsCleanlyAndLeavesNoHalfFile) {
    const CliCell& cell = GetParam();
    const CliActivity& activity = *cell.activity;
    const fs::path transcript = work / "transcript.txt";
    Child simulator(K415_SIM_PROGRAM,
                    {"--encoder", activity.encoder, "--transcript", transcript.string(), "--link", link.string()}, {});
    ASSERT_TRUE(simulator.started());
    ASSERT_TRUE(simulator.firstLine(5s).starts_with("/dev/"));

    const fs::path file = work / "file.csv";
    if (activity.load) {
        // A file the tool saved itself; the broken-file cell spoils one value of its last line.
        const auto saved = runCli({activity.tool, "save", file.string()});
        ASSERT_TRUE(saved && WIFEXITED(*saved) && WEXITSTATUS(*saved) == 0) << readAll(errors);
        if (std::string(cell.fault->name) == "brokenfile") {
            std::string text = readAll(file);
            const auto last = text.find_last_of(';');
            text.replace(last + 1, std::string::npos, "x9\r\n");
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        }
    }
    const std::streamoff before = sizeOf(transcript);
    if (*cell.fault->form != '\0') {
        ASSERT_TRUE(simulator.writeLine(std::string("fault ") + cell.fault->form + activity.scope));
        ASSERT_EQ(simulator.nextLine(2s).rfind("ok", 0), 0u);
    }

    const bool recording = std::string(activity.tool) == "record";
    const auto status = runCli(recording ? std::vector<std::string>{"record", "--mode", "fast", "--seconds", "1",
                                                                   file.string()}
                                         : std::vector<std::string>{activity.tool, activity.load ? "load" : "save",
                                                                    file.string()});
    const std::string said = readAll(errors);
    ASSERT_TRUE(status.has_value()) << "quorel-cli hung";
    const bool exited = WIFEXITED(*status);
    const int code = exited ? WEXITSTATUS(*status) : -1;

    // The interface back and the faults gone; then the encoder answers again within 2 s.
    simulator.writeLine("clear");
    if (cell.fault->vanishes) simulator.writeLine("plug");
    std::this_thread::sleep_for(100ms);
    const auto begin = std::chrono::steady_clock::now();
    std::optional<int> info;
    while (std::chrono::steady_clock::now() - begin < 6s) {
        info = runCli({"info"}, 6s);
        if (info && WIFEXITED(*info) && WEXITSTATUS(*info) == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    const auto recovery =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    const bool recovered = info && WIFEXITED(*info) && WEXITSTATUS(*info) == 0;

    // After a broken file nothing but bank selects may be written.
    std::vector<std::string> writes;
    for (const Exchange& e : exchanges(transcript, before))
        if (e.command.rfind("W", 0) == 0 && !bankSelect(e)) writes.push_back(e.command);
    // Writes after the faulted command (bank selects apart), when the activity stops at a failure.
    std::vector<std::string> writesAfterFailure;
    if (activity.stopsAtFailure && code != 0 && *cell.fault->form != '\0') {
        std::string faulted = activity.scope + 1;
        faulted = faulted.substr(0, faulted.find('*'));
        bool after = false;
        for (const Exchange& e : exchanges(transcript, before)) {
            if (after && e.command.rfind("W", 0) == 0 && !bankSelect(e)) writesAfterFailure.push_back(e.command);
            after = after || e.command.rfind(faulted, 0) == 0;
        }
    }
    const bool brokenFile = std::string(cell.fault->name) == "brokenfile";
    // A save that succeeded wrote every line; one that failed said so (and may have left a part).
    const bool wholeFile = activity.load || code != 0 ||
                           (activity.fileLines < 0 ? lineCount(file) > 2 : lineCount(file) == activity.fileLines);
    const std::string fileState = activity.load ? "file read"
                                  : code == 0   ? (wholeFile ? "file whole" : "HALF FILE")
                                  : fs::exists(file) ? "part left, failure reported"
                                                     : "no file";
    // The error map is checked whole before anything is written; user-memory lines each on their own.
    const bool checkedWhole = std::string(activity.tool) == "errormap";

    std::printf("| %s | %s | %s | %s | %s | %s |\n", activity.name, cell.fault->name,
                exited ? ("exit " + std::to_string(code)).c_str() : "CRASHED",
                code == 0 ? "-" : (said.empty() ? "SILENT" : said.substr(0, std::min(said.find('\n'), std::size_t{70})).c_str()),
                recovered ? (std::to_string(recovery.count()) + " ms").c_str() : "NOT RECOVERED",
                brokenFile && checkedWhole      ? (writes.empty() ? "no writes" : "WROTE")
                : !writesAfterFailure.empty()   ? "WROTE AFTER FAILURE"
                : activity.stopsAtFailure && code != 0 ? "stopped at the failure"
                                                : fileState.c_str());

    EXPECT_TRUE(exited && (code == 0 || code == 1)) << "status " << *status << "\n" << said;
    if (code != 0) {
        EXPECT_FALSE(said.empty()) << "a failure without a reason";
    }
    EXPECT_TRUE(wholeFile) << lineCount(file) << " lines reported as saved";
    if (brokenFile) {
        EXPECT_NE(code, 0);
    }
    EXPECT_TRUE(writesAfterFailure.empty()) << writesAfterFailure.front();
    if (brokenFile && checkedWhole) {
        EXPECT_TRUE(writes.empty()) << writes.front();
    }
    EXPECT_TRUE(recovered) << readAll(errors);
    EXPECT_LE(recovery.count(), 2000);
}

INSTANTIATE_TEST_SUITE_P(Cells, CliFaultMatrix, ::testing::ValuesIn(cliCells()), cliCellName);

} // namespace cli
#endif

} // namespace
