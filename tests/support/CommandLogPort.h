#pragma once

// The in-process simulator's port with every command the program sent kept, terminators removed.

#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "util/Clock.h"

#include <string>
#include <string_view>
#include <vector>

// The commands the program sent, kept by the test so that they outlive a port the link closed.
struct SentCommands {
    std::vector<std::string> sent;

    // The commands that begin with prefix.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& command : sent)
            if (command.rfind(prefix, 0) == 0) found.push_back(command);
        return found;
    }
};

class CommandLogPort final : public SerialPort {
public:
    CommandLogPort(k415sim::Device& device, Clock& clock, SentCommands& log) : log_(log), inner_(device, clock) {}
    int write(std::string_view bytes) override {
        std::string command(bytes);
        while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
            command.pop_back();
        log_.sent.push_back(command);
        return inner_.write(bytes);
    }
    long bytesWaiting() override { return inner_.bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return inner_.read(maxBytes); }
    void waitForInput(uint32_t maxMs) override { inner_.waitForInput(maxMs); }
    bool purgeInput() override { return inner_.purgeInput(); }

private:
    SentCommands& log_;
    SimulatedPort inner_;
};
