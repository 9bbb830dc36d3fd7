/*
 * Runs the command-line tool: RunCli parses the arguments, answers --version and --help itself,
 * then looks the command up in the Runners table and calls its function with a CliContext that
 * takes over the parsed line. CommandTable holds every command's name, synopsis, summary,
 * description and options, whereas Runners lists only the commands this build can run. The station
 * commands therefore appear in the table even when their runners are compiled out. A usage error
 * ends with exit code Usage and a hint to the matching help, and any other exception ends with
 * Failed.
 */
#include "cli/Commands.h"

#include <cstdio>
#include <exception>
#include <functional>

namespace {

// The version the build carries, as the window shows it.
#ifndef QUOREL_VERSION
#define QUOREL_VERSION "0.0.0.0"
#endif

// Writes the bytes unchanged and adds no newline, so each caller supplies its own line ends. The
// length comes from the string's size, not from a terminating zero.
void printOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void printErr(const std::string& text) {
    // Standard output is flushed first so that text already printed appears before the error when
    // both streams go to the same terminal or file. Without this, buffered output could show up
    // after the message that explains it.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

using Runner = int (*)(CliContext&);

// Binds a command's name to the function that runs it. The name views a string literal, so it
// stays valid for the whole program.
struct CommandRunner {
    std::string_view name;
    Runner run;
};

// RunCli searches this array front to back and runs the first entry whose name equals the command,
// so a later duplicate would never be reached. The last three entries exist only when
// QUOREL_CLI_STATION is defined at build time. Without it, a request for check, results or report
// finds no runner here.
const CommandRunner Runners[] = {
    {"ports", RunPorts},
    {"info", RunInfo},
    {"position", RunPosition},
    {"status", RunStatus},
    {"record", RunRecording},
    {"noise", RunNoise},
    {"config", RunConfig},
    {"zero", RunZero},
    {"multiturn", RunMultiturn},
    {"factory-reset", RunFactoryReset},
    {"usermem", RunUserMemory},
    {"errormap", RunErrorMap},
#ifdef QUOREL_CLI_STATION
    {"check", RunCheck},
    {"results", RunResults},
    {"report", RunServiceReport},
#endif
};

} // namespace

// Each entry gives the name, the operand synopsis, a one-line summary, the long description and
// the options. Each option has a name, a placeholder for its value (empty for a flag) and its
// text. The two trailing numbers match the fewest and most operands each synopsis allows: record
// [FILE] has 0 and 1, errormap save FILE has 2 and 2, and config set NAME=VALUE... has 1 and 64.
const std::vector<CommandEntry>& CommandTable() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialization thread-safe. The returned reference stays valid until the program ends. The
    // table is not conditioned on QUOREL_CLI_STATION, so every build carries the help entries of
    // check, results and report.
    static const std::vector<CommandEntry> table = {
        {"ports", "", "the candidate ports and the one that answers as a K415-7C",
         "Lists the candidate ports (the USB serial ports and QUOREL_EXTRA_PORTS, or --port alone),\n"
         "tries each with \"v\" as the window's search does and names the first that answers as a\n"
         "K415-7C with its version. Exit code 3 when none answers.",
         {}, 0, 0},
        {"info", "", "interface, encoder identification and data sheet",
         "Connects the encoder and prints the interface (port, version, serial number, supply), the\n"
         "encoder's identification (type, part and serial number, firmware, installation\n"
         "coefficients), its direct registers and the data sheet's common part and profile with\n"
         "their checksums.",
         {}, 0, 0},
        {"position", "", "position frames, decoded",
         "Reads position frames (\"4\") one after the other and prints each decoded: multiturn,\n"
         "singleturn, the position in the data sheet's unit, and the error, warning, CRC and time-out\n"
         "flags. Without --count or --seconds it runs until Ctrl+C. Exit code 1 when a frame failed or\n"
         "timed out (each reported on standard error) or the interface was lost.",
         {{"count", "N", "stop after N frames (1 to 1000000000)"},
          {"seconds", "S", "stop after S seconds"},
          {"interval", "MS", "a frame every MS milliseconds, start to start, 0 to 10000 (default 50; 0: back to back)"},
          {"csv", "FILE", "also write the good frames to FILE in the window's position-recording format"}},
         0, 0},
        {"status", "", "the family's status decoded, with the window's texts",
         "Reads one position frame and the status registers of the encoder's family and prints the\n"
         "status page as the window shows it: each panel's caption and state (inactive, warning,\n"
         "error; with --json its control name, state and colour), the texts of the\n"
         "labels, the encoder error log lines, and the signal level, temperature, velocity and air gap.",
         {{"persistent", "", "show the persistent (latched) status where the family has one"}},
         0, 0},
        {"record", "[FILE]", "record to a CSV file in the window's formats",
         "Records as the window's Test page does: --mode fast is the super-fast blocking loop (one row\n"
         "per frame, back to back), position one row per frame every --interval, detail adds the\n"
         "family's status and air gap. Each row is the row the window's poll tick writes, and the\n"
         "encoder error log's lines go to standard error as the window's log gets them with \"Log\n"
         "Encoder Errors\" checked (for a Vorkan that reads its status every tick). FILE defaults to the window's name (POSITION_..., POSITION_D_...)\n"
         "in the current folder. Ctrl+C ends a recording early with its file closed. Prints the file,\n"
         "the rows written and whether the recording completed.",
         {{"mode", "MODE", "fast, position or detail"},
          {"seconds", "S", "duration in whole seconds (fast: 1 to 86400, required; else 0, the default, runs until Ctrl+C)"},
          {"interval", "MS", "position and detail: a frame every MS milliseconds, start to start, 1 to 10000 (default 50)"},
          {"no-error-log", "", "position and detail: without the encoder error log (and a Vorkan's status reads in position mode)"}},
         0, 1},
        {"noise", "", "position noise of the shaft at rest",
         "Takes consecutive position readings and prints the window's noise report (minimum, maximum,\n"
         "spread, mean and six-sigma width; with 500 samples also the mean signal level and the\n"
         "velocity noise).",
         {{"samples", "N", "5000 (default), or 500 with the signal level and velocity"}},
         0, 0},
        {"config", "get | set NAME=VALUE...", "the configuration page of the encoder's family",
         "get reads the configuration as the family's Config page \"Read\" does and prints every field\n"
         "by its name on the page (edAC_ZeroOffset, edOC_PosFiltVal, edStrendoVelFilt, ...), the\n"
         "disabled ones and the page's labels. set reads it, changes the named fields and writes it as\n"
         "the page's \"Write\" does: every field checked before the first register is written, the\n"
         "write-protect refusal, store command 99, the power cycle (unless --no-power-cycle) and the\n"
         "reading back. A write-protect value that would lock the encoder needs --allow-lock. Check\n"
         "boxes take 1 or 0, choices their index.",
         {{"no-power-cycle", "", "set: leave the encoder's supply on after the write"},
          {"allow-lock", "", "set: answer Yes when the write would lock the encoder"}},
         1, 64},
        {"zero", "", "set zero here",
         "Runs \"Set zero here\" of the family's Config page: checks the data sheet and a frame, sets\n"
         "the multiturn counter to 0, writes the zero offset that puts the present position at zero,\n"
         "and prints the page's zero status.",
         {{"allow-lock", "", "answer Yes when the write would lock the encoder"}},
         0, 0},
        {"multiturn", "VALUE", "set the multiturn counter",
         "Writes VALUE (decimal or 0x hexadecimal; negative counts from the top of the range) as the\n"
         "new multiturn counter with command 109, as \"Apply\" on the Vorkan and Cirvex Config pages.",
         {},
         1, 1},
        {"factory-reset", "", "reset the encoder to factory settings",
         "Sends command 114, power-cycles the encoder and reads its configuration back, as \"Reset to\n"
         "factory settings\": filters, zero position, error map and calibration are reset. Needs --yes.",
         {{"yes", "", "answer Yes to the reset's question"}},
         0, 0},
        {"usermem", "save FILE | load FILE | test --yes", "user memory: save, load, test",
         "save reads every user bank the data sheet names into FILE (the window's USERMEM_ format),\n"
         "load writes every bank;address;value line of FILE and stores it, test writes a random\n"
         "pattern and zeros to every user bank with a power cycle between and verifies them: it\n"
         "overwrites the user memory and needs --yes. Per-line problems of a load are listed at the end.",
         {{"yes", "", "answer Yes to the test's question"}},
         1, 2},
        {"errormap", "save FILE | load FILE", "Vorkan error map: save, load",
         "save reads the whole error map and writes FILE (the window's ERRORMAP_ format) when every\n"
         "page checksum is correct; load checks the whole file before it writes any page, then\n"
         "writes and stores the map. Vorkan-2 and Vorkan-4 (load: Vorkan-2) only.",
         {},
         2, 2},
        {"check", "PLAN", "run a test plan on the encoder, store the run",
         "Reads the test plan PLAN (a TOML file) and refuses a plan it cannot read with the file,\n"
         "line and column of the fault, before the interface is opened. Then connects the encoder,\n"
         "runs the plan's steps in order (each step's line on standard error as it finishes) and\n"
         "prints the step table: each step's verdict, values with their limits and unit, message and\n"
         "duration; --json prints the whole run. The run is stored in the results database (--db);\n"
         "when a central database cannot be reached it goes to the local spool, which the output\n"
         "says, and 'quorel-cli results sync' uploads it later. Exit code 0 when every step passed,\n"
         "4 when the encoder failed a step, 1 when a step could not be measured, the plan could not\n"
         "be read, or the certificate could not be written or the run stored.",
         {{"station", "NAME", "the station's name in the record (default: this computer's name)"},
          {"operator", "NAME", "the operator's name in the record (default: the login name)"},
          {"db", "URL", "results database: sqlite:PATH, PATH or postgresql://... (default: the user's results.sqlite)"},
          {"certificate", "DIR", "write the run's certificate (PDF) into the folder DIR"}},
         1, 1},
        {"results", "[sync]", "stored runs of test plans: query, export, sync",
         "Lists the runs stored in the results database, oldest first, that match every filter given\n"
         "(--json: each whole run). --csv writes their measurements to FILE instead: one row per\n"
         "measurement with its step's and its run's columns, comma-separated with quotes where a\n"
         "field needs them. 'results sync --db postgresql://...' uploads the runs of the local spool\n"
         "that the central database lacks and prints how many were uploaded, were already there and\n"
         "remain; running it again stores nothing twice.",
         {{"serial", "S", "the runs of the encoder with serial number S"},
          {"since", "DATE", "the runs started at or after DATE (2026-12-13, UTC midnight, or 2026-12-13T08:00:00Z)"},
          {"plan", "NAME", "the runs of the plan named NAME"},
          {"csv", "FILE", "write the runs' measurements to FILE as CSV"},
          {"db", "URL", "the results database, as for check"}},
         0, 1},
        {"report", "FILE.pdf", "the service report of the encoder (PDF)",
         "Connects the encoder and writes its service report to FILE.pdf, a one-page PDF without a\n"
         "test plan: identification, data sheet, status in words, configuration, signal level and air\n"
         "gap, and a 500-sample noise measurement with its histogram. Prints the file and the report's\n"
         "sections. A part that cannot be read says why in its row; the rest is still reported.",
         {{"station", "NAME", "the station's name on the report (default: this computer's name)"},
          {"operator", "NAME", "the operator's name on the report (default: the login name)"}},
         1, 1},
    };
    return table;
}

// Returns the process exit code. The order is parse, version, help, a missing command, then
// dispatch, so each later step can rely on the earlier ones having passed.
int RunCli(const std::vector<std::string>& args) {
    // Declared outside the try so that the parsed line outlives the parse and can be moved into
    // the command's context later.
    CommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const UsageError& error) {
        // When the parse error names a command, the hint points to that command's help: a command
        // of "results" gives a hint ending in "results --help". An empty command gives the
        // program's general help instead.
        const std::string hint = error.command().empty() ? "quorel-cli --help" : "quorel-cli " + error.command() + " --help";
        printErr("quorel-cli: " + std::string(error.what()) + "\nTry '" + hint + "'.\n");
        return ExitCode::Usage;
    }
    // --version is checked before --help, so a line with both prints only the version and exits
    // with Done.
    if (line.version) {
        printOut("quorel-cli " QUOREL_VERSION "\n");
        return ExitCode::Done;
    }
    if (line.help) {
        // A command with an entry gets its own help; without one, the program's help is printed.
        // Both cases exit with Done, and no runner is called.
        const CommandEntry* entry = FindCommand(line.command);
        printOut(entry != nullptr ? CommandHelp(*entry) : ProgramHelp());
        return ExitCode::Done;
    }
    // Arriving here with neither --version, --help nor a command is a usage error with the general
    // hint.
    if (line.command.empty()) {
        printErr("quorel-cli: no command given\nTry 'quorel-cli --help'.\n");
        return ExitCode::Usage;
    }
    // The dispatch loop returns from inside its body when a name matches, so the lines after the
    // loop run only when no runner matched.
    for (const CommandRunner& runner : Runners) {
        if (runner.name != line.command) continue;
        // The name is copied before line is moved into the context, because line is left
        // moved-from and the catch handlers below still need the name.
        const std::string command = line.command;
        try {
            // The context is built inside the try, so an exception thrown while constructing it is
            // reported the same way as one thrown by the command itself.
            CliContext context(std::move(line));
            // The runner's return value becomes the process exit code unchanged.
            return runner.run(context);
        } catch (const UsageError& error) {
            printErr("quorel-cli: " + std::string(error.what()) + "\nTry 'quorel-cli " + command + " --help'.\n");
            return ExitCode::Usage;
        } catch (const std::exception& error) {
            // Whatever a procedure could not handle ends the command with its reason, not a crash.
            printErr("quorel-cli: " + command + " failed: " + error.what() + "\n");
            // Any other standard exception is printed with the command's name and its what() text,
            // and ends with Failed rather than Usage.
            return ExitCode::Failed;
        }
    }
    // Reached only when no runner matched, which also means line was never moved, so line.command
    // still holds the name given. This case counts as a usage error.
    printErr("quorel-cli: command \"" + line.command + "\" is not available in this build\n");
    return ExitCode::Usage;
}
