/*
 * Turns the argument list into a CommandLine and builds the help texts from the command table.
 * ParseCommandLine walks the arguments once: it takes program options anywhere, and the first word
 * that is not an option must name a command from CommandTable. After that, dashed words are looked
 * up among that command's options and other words become operands; once the walk ends, the power
 * flags and the operand count are checked. ProgramHelp and CommandHelp format the same table, and
 * ParseInteger and ParseDecimal check option and operand texts, reporting every problem as a
 * UsageError.
 */
#include "cli/Arguments.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

// Returns a copy of the stored text, which is empty for a flag, so an absent option (nullopt) and
// a given flag stay distinguishable.
std::optional<std::string> CommandLine::value(std::string_view option) const {
    const auto it = options.find(option);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

// Linear search by exact name; null when no command matches.
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& entry : CommandTable())
        if (entry.name == name) return &entry;
    return nullptr;
}

namespace {

const OptionEntry* findOption(const CommandEntry& entry, std::string_view name) {
    for (const OptionEntry& option : entry.options)
        if (option.name == name) return &option;
    return nullptr;
}

// The program's own options, accepted before and after the command. True when arg was one.
bool takeProgramOption(const std::vector<std::string>& args, std::size_t& k, CommandLine& line) {
    const std::string& arg = args[k];
    // Each flag returns the result of its own assignment, which is true, so setting the field and
    // reporting the argument as taken happen in one step.
    if (arg == "--log-comms") return line.logComms = true;
    if (arg == "--json") return line.json = true;
    if (arg == "--power-on") return line.powerOn = true;
    if (arg == "--keep-power") return line.keepPower = true;
    if (arg == "--help" || arg == "-h") return line.help = true;
    if (arg == "--version") return line.version = true;
    if (arg.starts_with("--port=")) {
        line.port = arg.substr(7);
    } else if (arg == "--port") {
        // The separate form consumes the next argument by advancing k, so the caller's loop skips
        // it.
        if (k + 1 >= args.size()) throw UsageError("option --port needs a value (PATH)", line.command);
        line.port = args[++k];
    } else {
        return false;
    }
    // Covers both "--port=" and "--port" followed by an empty argument.
    if (line.port.empty()) throw UsageError("option --port needs a value (PATH)", line.command);
    return true;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const CommandEntry* entry = nullptr;
    bool operandsOnly = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // Only the first "--" is special: it turns every later word into an operand, and a second
        // "--" is then kept as an operand.
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
            continue;
        }
        // A dash followed by a digit is not an option, so "-5" is an operand while "-x" is an
        // option; a lone "-" is an operand too.
        const bool option = !operandsOnly && arg.size() > 1 && arg[0] == '-' &&
                            !(arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) != 0));
        // Program options are tried first, before and after the command, so "--json" works in
        // either place.
        if (option && takeProgramOption(args, k, line)) continue;
        if (option) {
            // A dashed word before any command that is not a program option has no table to be
            // looked up in.
            if (entry == nullptr) throw UsageError("unknown option " + arg);
            const std::size_t equals = arg.find('=');
            // The name lies between the dashes and any "=": for "--limit=3", equals is 7 and the
            // start is 2, so 5 characters give "limit"; without "=" the rest of the word is taken.
            const std::string name = arg.substr(arg.starts_with("--") ? 2 : 1, equals == std::string::npos
                                                                                   ? std::string::npos
                                                                                   : equals - (arg.starts_with("--") ? 2 : 1));
            // Command options are looked up by their long name only; a single-dash word other than
            // -h reaches the unknown-option error.
            const OptionEntry* known = arg.starts_with("--") ? findOption(*entry, name) : nullptr;
            if (known == nullptr)
                throw UsageError("unknown option " + arg.substr(0, equals) + " for " + line.command, line.command);
            std::string value;
            // An empty value name in the table marks a flag, which must not carry "=VALUE" and is
            // stored with an empty value.
            if (known->value.empty()) {
                if (equals != std::string::npos)
                    throw UsageError("option --" + name + " takes no value", line.command);
            } else if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (k + 1 < args.size()) {
                // The value may be the next argument even if it starts with a dash, as in
                // "--offset -3".
                value = args[++k];
            } else {
                throw UsageError("option --" + name + " needs a value (" + std::string(known->value) + ")",
                                 line.command);
            }
            // Rejects an empty value, whether it came as "--name=" or as an empty next argument.
            if (!known->value.empty() && value.empty())
                throw UsageError("option --" + name + " needs a value (" + std::string(known->value) + ")",
                                 line.command);
            // Each command option may appear once; the first value is never overwritten.
            if (line.has(name)) throw UsageError("option --" + name + " given twice", line.command);
            line.options.emplace(name, value);
            continue;
        }
        // The first word that is not an option selects the command, and every later one is an
        // operand.
        if (entry == nullptr) {
            entry = FindCommand(arg);
            if (entry == nullptr) throw UsageError("unknown command \"" + arg + "\"");
            line.command = arg;
            continue;
        }
        line.operands.push_back(arg);
    }
    if (line.powerOn && line.keepPower) throw UsageError("give --power-on or --keep-power, not both", line.command);
    // With --help the operand counts are not checked, so "info --help" prints help even without
    // required operands.
    if (entry != nullptr && !line.help) {
        if (line.operands.size() < entry->minOperands)
            throw UsageError(line.command + " needs " + std::string(entry->operands), line.command);
        if (line.operands.size() > entry->maxOperands)
            throw UsageError("unexpected argument \"" + line.operands[entry->maxOperands] + "\" for " + line.command,
                             line.command);
    }
    return line;
}

std::string ProgramHelp() {
    std::string text =
        "Usage: quorel-cli [--port PATH] [--log-comms] [--json] [--power-on | --keep-power] COMMAND\n"
        "                  [OPTIONS] ...\n"
        "\n"
        "Finds the K415-7C interface (or uses --port), connects the encoder behind it and runs one\n"
        "command with the same procedures as the Quorel window.\n"
        "\n"
        "Commands:\n";
    for (const CommandEntry& entry : CommandTable()) {
        std::string name(entry.name);
        // Pads the command name to at least 16 columns, with at least two spaces: "info" becomes
        // 16 characters and a 15-character name becomes 17.
        name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
        text += "  " + name + std::string(entry.summary) + "\n";
    }
    text += "\n"
            "Program options:\n"
            "  --port PATH     use this serial port alone instead of searching the USB ports and\n"
            "                  QUOREL_EXTRA_PORTS\n"
            "  --log-comms     write every command and reply to standard error\n"
            "  --json          print one JSON document (streams: one JSON object per line)\n"
            "  --power-on      switch the encoder's supply on first\n"
            "  --keep-power    leave the encoder's supply as it is; without it, an encoder that does\n"
            "                  not answer while the interface reads its supply as off (the window's\n"
            "                  search leaves it so) gets its supply switched on\n"
            "  --help          this text; after a command, the command's help\n"
            "  --version       the program's version\n"
            "\n"
            "Exit codes: 0 done, 1 the interface or the encoder refused or failed (the reason on\n"
            "standard error), 2 usage error, 3 no interface found, 4 check: the encoder failed the\n"
            "test plan.\n";
    return text;
}

std::string CommandHelp(const CommandEntry& entry) {
    std::string text = "Usage: quorel-cli [PROGRAM OPTIONS] " + std::string(entry.name);
    if (!entry.options.empty()) text += " [OPTIONS]";
    if (!entry.operands.empty()) text += " " + std::string(entry.operands);
    text += "\n\n" + std::string(entry.details) + "\n";
    if (!entry.options.empty()) {
        text += "\nOptions:\n";
        for (const OptionEntry& option : entry.options) {
            std::string name = "--" + std::string(option.name);
            if (!option.value.empty()) name += " " + std::string(option.value);
            // Same alignment for options, at 20 columns: "--yes" is padded to 20.
            name.resize(std::max<std::size_t>(name.size() + 2, 20), ' ');
            text += "  " + name + std::string(option.help) + "\n";
        }
    }
    return text;
}

int64_t ParseInteger(std::string_view text, int64_t min, int64_t max, std::string_view what) {
    int64_t value = 0;
    // from_chars accepts an optional "-" but neither "+" nor spaces, and it reports out_of_range
    // for values that do not fit int64_t.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: "12abc" parses 12 but stops at "a", so it fails.
    if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + std::string(text) + "\"");
    return value;
}

double ParseDecimal(std::string_view text, double min, double max, std::string_view what) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", so isfinite is what keeps them out before the range
    // test.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < min ||
        value > max) {
        throw UsageError(std::string(what) + " must be a number from " + generalText(min, 6) + " to " +
                         generalText(max, 6) + ", not \"" + std::string(text) + "\"");
    }
    return value;
}
