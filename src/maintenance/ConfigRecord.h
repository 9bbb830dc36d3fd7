#pragma once

#include "util/Colour.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The configuration pages as plain data: every control the configuration reads and writes, the
// zero presets and the calibration parameters use, by the objectName of its control on the window.
// The window copies its controls into a ConfigRecord before a procedure and back after it (and
// whenever the procedure asks to show a change at once); a program without a window keeps one
// record for its whole run.

enum class ConfigFamily { Vorkan, Cirvex, Strendo };

enum class ConfigControlKind {
    Edit,    // an edit field: text and enabled state
    Label,   // a label whose text the procedures set (write-protect, arc, checksum, zero status)
    Caption, // a field's caption or button: only its enabled state follows the field
    Choice,  // a drop-down list: text is the selected index in decimal, empty for no selection
    Check,   // a check box: text "1" ticked, "0" not
};

// The background of the checksum labels.
enum class LabelTone { Plain, Good, Bad };
inline constexpr Rgb ChecksumGood{174, 255, 215};
inline constexpr Rgb ChecksumBad{255, 91, 91};

struct ConfigControl {
    ConfigControlKind kind = ConfigControlKind::Edit;
    std::string caption; // what the page calls it ("Position Offset"); empty for labels
    std::string text;
    bool enabled = true;
    LabelTone tone = LabelTone::Plain;
};

class ConfigRecord {
public:
    // Every control with its kind and caption; texts empty, check boxes as the window opens (the
    // power-cycle and save-to-flash boxes ticked).
    ConfigRecord();

    // The control named name; throws std::out_of_range for a name that is not one of them.
    ConfigControl& at(std::string_view name);
    const ConfigControl& at(std::string_view name) const;
    bool has(std::string_view name) const;

    std::string& text(std::string_view name) { return at(name).text; }
    const std::string& text(std::string_view name) const { return at(name).text; }
    bool enabled(std::string_view name) const { return at(name).enabled; }
    void setEnabled(std::string_view name, bool on) { at(name).enabled = on; }
    bool checked(std::string_view name) const { return at(name).text == "1"; }
    void setChecked(std::string_view name, bool on) { at(name).text = on ? "1" : "0"; }

    const std::map<std::string, ConfigControl, std::less<>>& controls() const { return controls_; }

    // Whether the family's last read failed: the fields it cleared then hold nothing of the encoder's.
    bool lastReadFailed(ConfigFamily family) const { return readFailed_[static_cast<std::size_t>(family)]; }
    void setLastReadFailed(ConfigFamily family, bool failed) { readFailed_[static_cast<std::size_t>(family)] = failed; }

private:
    std::map<std::string, ConfigControl, std::less<>> controls_;
    std::array<bool, 3> readFailed_{};
};

// The names a user may read and set on one family's page, in page order: its edit fields, choice
// and check boxes (also the calibration parameters its read fills), not its labels.
std::vector<std::string> ConfigFieldNames(ConfigFamily family);
// The labels a family's read and write fill (write protect, multiturn arc, checksum).
std::vector<std::string> ConfigLabelNames(ConfigFamily family);

// The family whose configuration page serves an encoder type: Vorkan 1 to 3, Cirvex 4 and 5,
// Strendo 6 and 7; false for the other types.
bool ConfigFamilyOf(unsigned encoderType, ConfigFamily& family);
