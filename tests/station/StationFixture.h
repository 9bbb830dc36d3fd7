#pragma once

#include "biss/EncoderConnect.h"
#include "sim/Device.h"
#include "station/PlanRunner.h"
#include "tests/support/CommandLogPort.h"
#include "tests/support/FakeClock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A station on the in-process simulator: one catalogue encoder connected as quorel-cli connects it,
// every command sent kept, on a fake clock.
struct Station {
    using Bench = std::function<void(k415sim::Device&)>;

    // bench sets the simulator up (faults, noise, gap) before the encoder is connected.
    explicit Station(const std::string& encoder, const Bench& bench = {}) : device(encoder) {
        s.link.ComPort = std::make_unique<CommandLogPort>(device, clock, commands);
        s.link.ReadTimeoutMs = ConnectTimeouts::ProbeMs;
        device.setNow(clock.tickMs());
        if (bench) bench(device);
        connected = ConnectEncoder(s, connection);
        commands.sent.clear();
    }

    // Records what the front end would show, and asks for a stop once stopAfter steps finished or
    // once stopAfterAsks asks were answered (a stop in the middle of a step).
    struct Observer final : RunObserver {
        void stepStarted(std::size_t index, const PlanStep&) override { started.push_back(index); }
        void stepFinished(std::size_t, const StepResult& result) override { finished.push_back(result.name); }
        void log(const std::string& line) override { lines.push_back(line); }
        bool stopRequested() const override {
            ++asks;
            return finished.size() >= stopAfter || asks > stopAfterAsks;
        }
        std::vector<std::size_t> started;
        std::vector<std::string> finished;
        std::vector<std::string> lines;
        std::size_t stopAfter = SIZE_MAX;
        std::size_t stopAfterAsks = SIZE_MAX;
        mutable std::size_t asks = 0;
    };

    RunRecord run(const TestPlan& plan) {
        StationTools tools{s, clock, pump, connection};
        return RunTestPlan(tools, plan, {"bench 1", "Ana"}, observer);
    }

    FakeClock clock;
    k415sim::Device device;
    Session s{clock};
    SentCommands commands;
    SleepingEventPump pump{clock};
    EncoderConnection connection;
    Observer observer;
    bool connected = false;
};
