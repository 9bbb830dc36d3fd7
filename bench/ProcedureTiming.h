#pragma once

// What a benchmark of the core procedures needs around them: the port that keeps every command sent
// (for the raw loop to send the same ones again) and the clock that adds up the waits the
// procedures sleep (which are not the link's).

#include "bench/LinkLimit.h"
#include "bench/SimOnPty.h"
#include "link/PosixSerialPort.h"
#include "model/Session.h"
#include "util/Clock.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The steady clock in milliseconds.
inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process (user and system), milliseconds: waiting for a reply costs none.
inline double cpuMs() {
    return cpuMicros().total() / 1e3;
}

// The port, keeping every command sent. The raw loop keeps nothing, so the keeping must cost our side
// next to nothing: after the first round each command is copied into a string that already has its
// room, without an allocation.
class RecordingPort final : public SerialPort {
public:
    explicit RecordingPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) { kept_.reserve(4096); }
    int write(std::string_view bytes) override {
        if (count_ < kept_.size())
            kept_[count_].assign(bytes);
        else
            kept_.emplace_back(bytes);
        ++count_;
        return port_->write(bytes);
    }
    long bytesWaiting() override { return port_->bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return port_->read(maxBytes); }
    // Handed through: the default would read into a new string and copy it, on our side only.
    void readAppending(std::string& reply, std::size_t maxBytes) override {
        port_->readAppending(reply, maxBytes);
    }
    void waitForInput(uint32_t maxMs) override { port_->waitForInput(maxMs); }
    bool purgeInput() override { return port_->purgeInput(); }

    // The commands sent since the last clearSent().
    std::span<const std::string> sent() const { return {kept_.data(), count_}; }
    void clearSent() { count_ = 0; }

private:
    std::unique_ptr<SerialPort> port_;
    std::vector<std::string> kept_; // the first count_ are this round's
    std::size_t count_ = 0;
};

// The steady clock, adding up the waits the procedures sleep (milliseconds, wall and processor).
class WaitCountingClock final : public Clock {
public:
    uint64_t tickMs() const override { return clock_.tickMs(); }
    void sleepMs(uint32_t ms) override {
        const double cpu = cpuMs();
        const double start = nowMs();
        clock_.sleepMs(ms);
        sleptMs += nowMs() - start;
        sleptCpuMs += cpuMs() - cpu;
    }
    double sleptMs = 0, sleptCpuMs = 0;

private:
    SteadyClock clock_;
};

// The session's port on the simulator's terminal, keeping every command sent.
inline RecordingPort& OpenRecordingPort(Session& session, const std::string& pty, BenchFail fail) {
    PosixSerialPortOpener opener(std::filesystem::temp_directory_path().string());
    std::string error;
    auto system = opener.open(pty, error);
    if (!system) fail("cannot open " + pty + ": " + error);
    auto recording = std::make_unique<RecordingPort>(std::move(system));
    RecordingPort& port = *recording;
    session.link.ComPort = std::move(recording);
    return port;
}

// The raw loop over commands a procedure sent, on another descriptor of the same terminal: its wall
// and processor time in milliseconds.
struct RawReplay {
    double ms = 0, cpuMs = 0;
};
inline RawReplay ReplayRaw(int fd, const std::vector<std::string>& commands, BenchFail fail) {
    const double cpu = cpuMs();
    const double start = nowMs();
    for (const auto& command : commands)
        if (!rawExchangeAnyReply(fd, command)) fail("raw exchange failed: " + command);
    return {nowMs() - start, cpuMs() - cpu};
}

inline double median(std::vector<double> values) {
    return quantile(std::move(values), 0.5);
}

// A procedure's counted rounds, each against the raw loop of the same exchanges sent just before and
// just after it. Milliseconds; the waits the procedure must make are taken off its time.
struct ProcedureRounds {
    std::vector<double> ratio;    // the raw loop's time over ours
    std::vector<double> cpuRatio; // our CPU time over the raw loop's
    std::vector<double> oursMs, rawMs, waitsMs;
    std::size_t exchanges = 0;
    std::vector<std::string> commands; // the last round's, for the raw loop

    void add(double ours, double oursCpu, double waits, const RawReplay& before, const RawReplay& after) {
        const double raw = (before.ms + after.ms) / 2;
        exchanges = commands.size();
        oursMs.push_back(ours - waits);
        rawMs.push_back(raw);
        waitsMs.push_back(waits);
        ratio.push_back(raw / (ours - waits));
        cpuRatio.push_back(oursCpu / std::max(after.cpuMs, 0.001));
    }
};
