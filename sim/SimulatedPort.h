#pragma once

#include "link/SerialPort.h"
#include "util/Clock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace k415sim {
class Device;
class CommandFramer;
} // namespace k415sim

// What sits behind one simulated port path, shared by the opener and the port it opened.
struct SimulatedLine;

// The simulator served in-process: commands written to the port go to the Device, and its replies
// become readable on the given clock after a small latency. With a fake clock, waitForInput jumps
// the clock to the next delivery at once, so a late reply or a time-out costs no real time.
class SimulatedPort final : public SerialPort {
public:
    SimulatedPort(k415sim::Device& device, Clock& clock, uint32_t latencyMs = 1);
    SimulatedPort(std::shared_ptr<SimulatedLine> line, Clock& clock, uint32_t latencyMs = 1);
    ~SimulatedPort() override;

    int write(std::string_view bytes) override;
    long bytesWaiting() override;
    std::string read(std::size_t maxBytes) override;
    void waitForInput(uint32_t maxMs) override;
    bool purgeInput() override;

    // The port is gone (cable pulled, or the vanish fault): reads report EIO from now on.
    bool vanished() const;

private:
    struct Chunk {
        uint64_t atMs;
        std::string bytes;
    };
    void answer(const std::string& command, uint64_t atMs);
    void schedule(uint64_t atMs, std::string bytes);
    void expirePartial();
    uint64_t nextEventMs() const; // UINT64_MAX: nothing scheduled

    std::shared_ptr<SimulatedLine> line_;
    uint64_t generation_;
    Clock& clock_;
    uint32_t latencyMs_;
    std::unique_ptr<k415sim::CommandFramer> framer_;
    std::deque<Chunk> input_;
    uint64_t lastDueMs_ = 0; // the interface answers one command after the other
};

// Opens simulated ports by path, exclusively, like the operating system's adapter.
class SimulatedPortOpener final : public SerialPortOpener {
public:
    explicit SimulatedPortOpener(Clock& clock, uint32_t latencyMs = 1);
    ~SimulatedPortOpener() override;

    void addDevice(const std::string& path, k415sim::Device& device);
    // A serial port that is not an interface: it takes commands and never answers.
    void addSilentPort(const std::string& path);
    // A serial port with some other device behind it: every command gets the same reply.
    void addAnsweringPort(const std::string& path, const std::string& reply);
    // Held by another program: open fails with "Device or resource busy".
    void setHeld(const std::string& path, bool held);
    // The device leaves the system: open ports vanish and open fails with "No such file or
    // directory" until it is plugged in again.
    void unplug(const std::string& path);
    void plugIn(const std::string& path);
    bool isOpen(const std::string& path) const;

    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override;

private:
    Clock& clock_;
    uint32_t latencyMs_;
    std::map<std::string, std::shared_ptr<SimulatedLine>> lines_;
};
