#pragma once

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionSettings.h"
#include "model/Session.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A session on the in-process simulator with one catalogue encoder behind it, and a fake clock.
struct SimulatedEncoder {
    explicit SimulatedEncoder(const std::string& name) : device(name) {
        s.link.ComPort = std::make_unique<SimulatedPort>(device, clock);
        s.link.ReadTimeoutMs = 600;
    }

    // Identifies the encoder and sets it up as the connect sequence leaves it: data sheet read,
    // frame lengths and degrees per count. False when the identification or the data sheet failed.
    bool connectAsTheWindowDoes() {
        const bool answered = IdentifyEncoder(s) && ReadEds(s);
        applyMultiturnLength(s, s.MTlen);
        applySingleturnLength(s, s.STlen, 360);
        return answered;
    }

    void fault(const std::string& faultText) {
        std::string error;
        ASSERT_TRUE(device.setFault(faultText, &error)) << faultText << ": " << error;
    }

    FakeClock clock;
    k415sim::Device device;
    Session s{clock};
};
