/*
 * Applies the status tables to a StatusDisplay. Rows run in table order, and each set replaces the
 * panel's earlier value, so a later row for the same panel wins. withFrameFlags packs the frame's
 * error and warning flags above the low 16 status bits.
 */
#include "biss/StatusDisplay.h"

namespace {

bool allSet(uint32_t flags, uint32_t mask) {
    // A zero mask never matches, so a 0 in a SeverityRule turns that colour off rather than always
    // matching.
    return mask != 0 && (flags & mask) == mask;
}

} // namespace

uint32_t withFrameFlags(uint32_t status16, bool errorBit, bool warningBit) {
    // Bits above 15 are dropped first so they cannot land on the flag bits. Example: 0x12340040
    // with the error flag set gives 0x00010040.
    return (status16 & 0xFFFFu) | (errorBit ? 1u << FrameErrorBit : 0u) |
           (warningBit ? 1u << FrameWarningBit : 0u);
}

void applyBitRules(std::span<const BitRule> rules, uint32_t flags, bool logging, StatusDisplay& out) {
    for (const BitRule& rule : rules) {
        // rule.bit must be below 32 for the shift to be defined.
        const bool set = (flags >> rule.bit) & 1u;
        if (rule.panel != nullptr) {
            if (set)
                out.colours.set(rule.panel, rule.colour);
            else if (rule.whenClear == WhenClear::Gray)
                out.colours.set(rule.panel, Colours::Gray);
        }
        // Logging does not depend on the panel, so a row with no panel can still log.
        if (set && logging && rule.logLine != nullptr) out.logLines.emplace_back(rule.logLine);
    }
}

void applySeverityRules(std::span<const SeverityRule> rules, uint32_t flags, StatusDisplay& out) {
    for (const SeverityRule& rule : rules) {
        Rgb colour = Colours::Gray;
        // Red is tested first, so flags that match both the red and the orange mask show red.
        if (allSet(flags, rule.red))
            colour = Colours::Red;
        else if (allSet(flags, rule.orange))
            colour = Colours::Orange;
        else if (allSet(flags, rule.yellow))
            colour = Colours::Yellow;
        out.colours.set(rule.panel, colour);
    }
}

void setGray(std::initializer_list<const char*> panels, StatusDisplay& out) {
    for (const char* panel : panels)
        out.colours.set(panel, Colours::Gray);
}
