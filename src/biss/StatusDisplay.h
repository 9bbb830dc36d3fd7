#pragma once

#include "util/Colour.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What one run of a status section shows, by the objectNames of the window's controls, so that the
// window only has to bind it: panel colours, texts and captions, hints, widths, groups to show, and
// the lines of the encoder error log. A control a run does not mention keeps its look.

// Settings keyed by control name, in the order first set; setting a control again replaces its
// value, so each control appears once with the look it ends the run with.
template <typename T> class ControlSettings {
public:
    void set(std::string_view control, T value) {
        for (auto& [name, v] : entries_)
            if (name == control) {
                v = std::move(value);
                return;
            }
        entries_.emplace_back(std::string(control), std::move(value));
    }
    std::optional<T> find(std::string_view control) const {
        for (const auto& [name, v] : entries_)
            if (name == control) return v;
        return std::nullopt;
    }
    const std::vector<std::pair<std::string, T>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, T>> entries_;
};

struct StatusDisplay {
    ControlSettings<Rgb> colours; // panel background colours
    ControlSettings<std::string> texts;   // panel and label texts, captions
    ControlSettings<std::string> hints;   // tooltips
    ControlSettings<int> widths;          // group widths in pixels
    std::vector<std::string> shown;       // groups made visible
    std::vector<std::string> logLines;    // appended to Memo1 in this order
};

// Bits 0-15 of a status word, and two more for the position frame's own flags, which some panels
// follow next to the status bits.
constexpr unsigned FrameErrorBit = 16;
constexpr unsigned FrameWarningBit = 17;
uint32_t withFrameFlags(uint32_t status16, bool errorBit, bool warningBit);

// One row of a status table: when the bit is 1 the panel takes the colour and the log line is
// written (when logging); when it is 0 the panel turns gray or keeps what an earlier row of the
// same table gave it. A row without panel only logs, one without line only colours.
enum class WhenClear { Gray, Unchanged };
struct BitRule {
    unsigned bit;
    const char* panel;
    Rgb colour;
    WhenClear whenClear;
    const char* logLine;
};
void applyBitRules(std::span<const BitRule> rules, uint32_t flags, bool logging, StatusDisplay& out);

// A panel that shows a condition in the first colour whose bits are all set (red, then orange,
// then yellow), else gray. A mask of 0 never matches.
struct SeverityRule {
    const char* panel;
    uint32_t red;
    uint32_t orange;
    uint32_t yellow;
};
void applySeverityRules(std::span<const SeverityRule> rules, uint32_t flags, StatusDisplay& out);

// Rows whose panel is drawn gray before a table runs.
void setGray(std::initializer_list<const char*> panels, StatusDisplay& out);

// A status panel's colour in words: the word scripts read ("off", "warning", "error", or "on" for any
// other colour) and the word a screen reader says ("inactive", "warning", "error"; empty for a
// colour that carries no state).
std::string_view panelStateName(Rgb colour);
std::string_view panelStateSpoken(Rgb colour);

// The caption a status page draws on a panel.
struct PanelCaption {
    std::string_view panel;
    std::string_view caption;
};
std::span<const PanelCaption> panelCaptions();
// What the panel shows after a run: the text the run gave it, else its caption, else (a panel
// without a caption) its name.
std::string panelCaption(const StatusDisplay& display, std::string_view panel);
