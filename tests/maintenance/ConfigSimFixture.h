#pragma once

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionFrame.h"
#include "biss/PositionSettings.h"
#include "maintenance/ConfigTransfer.h"
#include "sim/Device.h"
#include "sim/Encoder.h"
#include "sim/SimulatedPort.h"
#include "tests/support/CommandLogPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "util/Delay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A connected catalogue encoder on the in-process simulator: identified, its data sheet read, one
// frame taken, and a configuration record shaped by the connect sequence's rules.
struct ConfigSim {
    explicit ConfigSim(const std::string& name, ActivePage page) : device(name), host(s, page) {
        s.link.ComPort = std::make_unique<CommandLogPort>(device, clock, commands);
        s.link.ReadTimeoutMs = 600;
        connected = IdentifyEncoder(s) && ReadEds(s);
        applyMultiturnLength(s, s.MTlen);
        applySingleturnLength(s, s.STlen, 360);
        ReadPosition(s);
        ApplyFieldRules(record, s);
        port->sent.clear();
    }

    void fault(const std::string& faultText) {
        std::string error;
        ASSERT_TRUE(device.setFault(faultText, &error)) << faultText << ": " << error;
    }
    k415sim::Encoder& encoder() { return *device.encoder(); }
    k415sim::Encoder::Bank flash(uint8_t bank) { return encoder().flashBank(bank); }
    k415sim::Encoder::Bank now(uint8_t bank) { return encoder().bankNow(bank, clock.tickMs()); }
    // The commands sent since the last clear that begin with prefix.
    std::vector<std::string> sentStartingWith(const std::string& prefix) const { return port->starting(prefix); }

    FakeClock clock;
    k415sim::Device device;
    Session s{clock};
    SentCommands commands;
    SentCommands* port = &commands;
    SleepingEventPump pump{clock};
    ScriptedDialogs dialogs;
    PlainConfigHost host;
    ConfigRecord record;
    ConfigTools tools{s, clock, pump, dialogs, host, record};
    bool connected = false;
};
