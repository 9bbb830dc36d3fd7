// Prints the CPU time the simulator spends per command, for each kind of command and encoder
// family, so that it is known never to limit a benchmark of the program.
#include "sim/Device.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main() {
    const std::vector<std::string> encoders = {"vorkan-2", "vorkan-4", "vorkan-ha", "cirvex-bbm4",
                                               "strendo-rotary"};
    const std::vector<std::string> commands = {"4",         "R01:066",   "R64:064", "R64:000",
                                               "Ws003:064", "Wbf00:001", "v",       "e"};
    const int rounds = 200000;
    double worst = 0;
    std::printf("%-16s %-10s %s\n", "encoder", "command", "CPU per command");
    for (const std::string& name : encoders) {
        k415sim::Device device(name, 1);
        device.setRpm(300);
        device.setNoise(2);
        uint64_t now = 1000;
        for (const std::string& command : commands) {
            std::size_t bytes = 0;
            const double start = cpuSeconds();
            for (int i = 0; i < rounds; ++i)
                bytes += device.handle(command, now += (i & 1)).pieces.size();
            const double us = (cpuSeconds() - start) / rounds * 1e6;
            worst = us > worst ? us : worst;
            std::printf("%-16s %-10s %.3f µs%s\n", name.c_str(), command.c_str(), us,
                        bytes ? "" : " (no reply)");
        }
    }
    // The debug bank is built afresh on every read: the heaviest bank there is.
    k415sim::Device vorkan("vorkan-4", 1);
    for (const char* c : {"Ws167:072", "Ws071:073", "Ws223:064"})
        vorkan.handle(c, 1);
    const double start = cpuSeconds();
    for (int i = 0; i < rounds; ++i)
        vorkan.handle("R64:000", 2 + i);
    const double us = (cpuSeconds() - start) / rounds * 1e6;
    worst = us > worst ? us : worst;
    std::printf("%-16s %-10s %.3f µs (debug bank 223)\n", "vorkan-4", "R64:000", us);
    std::printf("slowest: %.3f µs per command\n", worst);
    return 0;
}
