#pragma once

#include "biss/StatusSections.h"
#include "tests/biss/IdentificationFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A status section on a scripted interface: replies are given as big-endian register fields, the
// display is read back by control name.

struct RegisterField {
    int64_t value;
    unsigned bytes;
};

inline std::vector<uint8_t> registerBytes(std::initializer_list<RegisterField> fields) {
    std::vector<uint8_t> bytes;
    for (const RegisterField& f : fields)
        for (unsigned i = f.bytes; i-- > 0;)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(f.value) >> (8 * i)));
    return bytes;
}

// Panels a run did not touch keep their design-time silver.
constexpr PanelColour Untouched{192, 192, 192};

struct StatusFixture : ::testing::Test, ScriptedRegisters {
    StatusOptions options;
    StatusDisplay out;
    InstallationChart chart;

    void replyFields(std::initializer_list<RegisterField> fields) { replyRead(registerBytes(fields)); }

    PanelColour colour(const std::string& panel) const { return out.colours.find(panel).value_or(Untouched); }
    std::string text(const std::string& control) const { return out.texts.find(control).value_or("<unset>"); }
    void freshDisplay() { out = StatusDisplay{}; }
    std::vector<std::string> writtenSince(std::size_t first) const {
        const auto& all = port->written();
        return {all.begin() + static_cast<long>(first), all.end()};
    }
};
