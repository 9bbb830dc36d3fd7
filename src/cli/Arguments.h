#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The command line of quorel-cli: options for the whole program, one command, its options and
// operands. Every option has a long name; a value follows as the next argument or after "=".

// A command line that cannot be run (exit code 2). command names the command whose help applies.
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& message, std::string command = {})
        : std::runtime_error(message), command_(std::move(command)) {}
    const std::string& command() const { return command_; }

private:
    std::string command_;
};

struct OptionEntry {
    std::string_view name;  // without the dashes
    std::string_view value; // the value's name in the help; empty for a flag
    std::string_view help;
};

struct CommandEntry {
    std::string_view name;
    std::string_view operands; // as the synopsis shows them, e.g. "NAME=VALUE..."
    std::string_view summary;  // one line for the program's help
    std::string_view details;  // the command's own help, after the synopsis
    std::vector<OptionEntry> options;
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;
};

// The program's commands in the order of its help.
const std::vector<CommandEntry>& CommandTable();
const CommandEntry* FindCommand(std::string_view name);

struct CommandLine {
    // Program options.
    std::string port;       // --port: this port alone instead of the search
    bool logComms = false;  // --log-comms: every exchange to standard error
    bool json = false;      // --json
    bool powerOn = false;   // --power-on: switch the encoder's supply on before anything else
    bool keepPower = false; // --keep-power: leave a supply that reads off as it is
    bool help = false;      // --help, for the program or, after a command, for the command
    bool version = false;   // --version

    std::string command; // empty: none given
    std::map<std::string, std::string, std::less<>> options; // a flag has an empty value
    std::vector<std::string> operands;

    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    std::optional<std::string> value(std::string_view option) const;
};

// Parses the arguments after the program's name. Throws UsageError for an unknown command or
// option, a missing value, or a wrong number of operands (not when help is asked for).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string ProgramHelp();
std::string CommandHelp(const CommandEntry& command);

// A whole number from min to max; what names the option or operand in the error.
int64_t ParseInteger(std::string_view text, int64_t min, int64_t max, std::string_view what);
// A decimal number from min to max.
double ParseDecimal(std::string_view text, double min, double max, std::string_view what);
