// k415-sim: the K415-7C interface with a simulated encoder, served on a pseudo-terminal.
#include "sim/Device.h"
#include "sim/PtyServer.h"
#include "sim/Transcript.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

// The first output line is the pseudo-terminal's path, which is why main prints it with a flush
// before anything else.
constexpr const char* usage =
    "usage: k415-sim --encoder NAME [--rpm R] [--noise COUNTS] [--fault FAULT]... [--transcript FILE]\n"
    "                [--link PATH] [--seed N] [--supply on|off]\n"
    "       k415-sim --list\n"
    "Creates a pseudo-terminal, prints its path on the first line and serves the interface on it until\n"
    "SIGINT or SIGTERM. Control lines on standard input: attach NAME, detach, rpm R, noise N, gap G,\n"
    "fault FAULT, clear, unplug, plug, status, quit (see sim/README.md).\n";

struct Options {
    std::string encoder;
    double rpm = 0;
    uint32_t noise = 0;
    std::vector<std::string> faults;
    std::string transcript;
    std::string link;
    uint64_t seed = 1;
    bool supplyOn = true;
    bool list = false;
};

// Exit code 2 marks a usage error; failures at run time return 1.
int fail(const std::string& message) {
    std::cerr << "k415-sim: " << message << "\n" << usage;
    return 2;
}

bool number(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod accepts forms such as 1e3, and the whole text must be consumed.
    return !text.empty() && *end == '\0';
}

bool whole(const std::string& text, uint64_t& value, uint64_t max) {
    // A limit of 19 digits keeps stoull below 10^19, which fits in uint64_t, so it never throws.
    // value must then also be at most max.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        return false;
    value = std::stoull(text);
    return value <= max;
}

// Parses the arguments; an error message when they are wrong.
std::optional<std::string> parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at "=": "--rpm=300" becomes "--rpm" with
        // "300".
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // take uses the next argument as it stands, even when it looks like an option: "--link
        // --rpm" sets link to "--rpm".
        auto take = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // "--list=x" matches none of the branches and is rejected as an unknown option.
        if (arg == "--list" && !hasValue) {
            o.list = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            // Help ends the program at once with exit code 0, whatever follows it.
            std::exit(0);
        } else if (arg == "--encoder" || arg == "--rpm" || arg == "--noise" || arg == "--fault" ||
                   arg == "--transcript" || arg == "--link" || arg == "--seed" || arg == "--supply") {
            if (!take()) return arg + " needs a value";
            if (arg == "--encoder")
                o.encoder = value;
            else if (arg == "--fault")
                o.faults.push_back(value);
            else if (arg == "--transcript")
                o.transcript = value;
            else if (arg == "--link")
                o.link = value;
            else if (arg == "--supply") {
                if (value != "on" && value != "off") return "--supply takes on or off (not \"" + value + "\")";
                o.supplyOn = value == "on";
            }
            else if (arg == "--rpm") {
                // For example, 300 and -1e4 are accepted, while 200000 and "fast" are rejected.
                if (!number(value, o.rpm) || o.rpm < -100000 || o.rpm > 100000)
                    return "--rpm takes a number of revolutions per minute, -100000 to 100000 (not \"" +
                           value + "\")";
            } else if (arg == "--noise") {
                uint64_t n;
                // The limit of 1000000 also keeps the value within uint32_t for the cast below.
                if (!whole(value, n, 1000000))
                    return "--noise takes a whole number of counts (not \"" + value + "\")";
                o.noise = static_cast<uint32_t>(n);
            } else if (!whole(value, o.seed, UINT64_MAX)) {
                return "--seed takes a whole number (not \"" + value + "\")";
            }
        } else {
            return "unknown option \"" + std::string(argv[i]) + "\"";
        }
    }
    // With --list, the encoder name is neither required nor checked.
    if (o.list) return std::nullopt;
    if (o.encoder.empty()) return std::string("--encoder NAME is required (k415-sim --list shows the names)");
    if (!k415sim::Device::knows(o.encoder))
        return "unknown encoder \"" + o.encoder + "\" (k415-sim --list shows the names)";
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (auto error = parse(argc, argv, o)) return fail(*error);
    if (o.list) {
        // Names are padded to 20 columns with at least one space: an 8-character name gets 12
        // spaces and a 25-character name gets 1.
        for (const auto& entry : k415sim::Device::catalogue())
            std::cout << entry.name << std::string(entry.name.size() < 20 ? 20 - entry.name.size() : 1, ' ')
                      << entry.description << "\n";
        return 0;
    }

    k415sim::Device device(o.encoder, o.seed);
    // The same monotonic start is given to the device and to the transcript, so transcript times
    // count from it.
    const uint64_t start = k415sim::PtyServer::monotonicMs();
    device.setNow(start);
    device.setStartingSupply(o.supplyOn);
    device.plugPower(start);
    device.setRpm(o.rpm);
    device.setNoise(o.noise);
    // Faults are applied in command-line order, and the first one the device rejects ends the
    // program with its message and exit code 2.
    for (const std::string& faultText : o.faults) {
        std::string error;
        if (!device.setFault(faultText, &error)) return fail(error);
    }

    std::ofstream transcriptFile;
    std::unique_ptr<k415sim::Transcript> transcript;
    if (!o.transcript.empty()) {
        transcriptFile.open(o.transcript, std::ios::out | std::ios::trunc);
        if (!transcriptFile) {
            std::cerr << "k415-sim: cannot write the transcript " << o.transcript << "\n";
            return 1;
        }
        transcript = std::make_unique<k415sim::Transcript>(transcriptFile, start);
    }

    // The signals that end the program arrive on a descriptor, so the one poll loop sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking the signals first makes them wait on stopFd instead of ending the process. Ignoring
    // SIGPIPE turns a write to a closed peer into an error instead of death.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::cerr << "k415-sim: signalfd failed\n";
        return 1;
    }

    // The transcript pointer is null when no --transcript was given.
    k415sim::PtyServer server(device, {o.link, transcript.get()});
    std::string error;
    if (!server.plug(error)) {
        std::cerr << "k415-sim: " << error << "\n";
        return 1;
    }
    // endl flushes, so a program reading the first line gets the path at once.
    std::cout << server.path() << std::endl;
    // Serves until a stop signal arrives on stopFd or a control line on standard input ends it.
    server.run(STDIN_FILENO, stopFd, std::cout);
    server.unplug();
    close(stopFd);
    return 0;
}
