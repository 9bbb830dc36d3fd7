#pragma once

#include "biss/StatusSections.h"
#include "tests/biss/IdentificationFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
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
constexpr Rgb Untouched{192, 192, 192};

using LitPanels = std::map<std::string, Rgb>;

// One row of a status table test: the words read, the frame's flags, the panels that must light
// (every other panel the run touches must be gray) and the log lines in order.
struct StatusBitsCase {
    uint32_t status = 0;
    LitPanels lit;
    std::vector<std::string> lines;
    uint32_t status2 = 0;
    bool frameError = false;
    bool frameWarning = false;
};

struct StatusFixture : ::testing::Test, ScriptedRegisters {
    StatusOptions options;
    StatusDisplay out;
    InstallationChart chart;

    void replyFields(std::initializer_list<RegisterField> fields) { replyRead(registerBytes(fields)); }

    Rgb colour(const std::string& panel) const { return out.colours.find(panel).value_or(Untouched); }
    std::string text(const std::string& control) const { return out.texts.find(control).value_or("<unset>"); }
    void freshDisplay() { out = StatusDisplay{}; }

    // The colour of every panel the run touched that is not gray.
    LitPanels lit() const {
        LitPanels m;
        for (const auto& [panel, c] : out.colours.entries())
            if (c != Colours::Gray) m[panel] = c;
        return m;
    }
    // Runs each case with the frame flags set and logging on, and checks panels and lines.
    template <typename Run> void expectBitCases(const std::vector<StatusBitsCase>& cases, Run run) {
        options.logEncoderErrors = true;
        for (const StatusBitsCase& c : cases) {
            freshDisplay();
            s.Position.ErrBit = c.frameError;
            s.Position.WarnBit = c.frameWarning;
            ASSERT_TRUE(run(c)) << s.LastError;
            EXPECT_EQ(lit(), c.lit) << std::hex << c.status << " " << c.status2;
            EXPECT_EQ(out.logLines, c.lines) << std::hex << c.status << " " << c.status2;
        }
    }
    std::vector<std::string> writtenSince(std::size_t first) const {
        const auto& all = port->written();
        return {all.begin() + static_cast<long>(first), all.end()};
    }
};
