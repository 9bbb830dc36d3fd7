/*
 * Builds one map of every configuration control from four constant tables (one per family page
 * plus the calibration parameters), and derives each family's field and label name lists from the
 * same tables. The constructor turns each table entry into a ConfigControl keyed by its name, so
 * at, has and the text helpers all search one map. The name lists walk a table and keep entries by
 * kind, dropping captions and zero-status labels. ConfigFamilyOf maps encoder type numbers onto
 * the three families.
 */
#include "maintenance/ConfigRecord.h"

#include <stdexcept>

namespace {

using Kind = ConfigControlKind;

// One control as a table gives it: its objectName, its kind and the caption that error messages
// quote, which is empty for labels and captions.
struct Entry {
    const char* name;
    Kind kind;
    const char* caption;
};

// In page order, so the field lists of a family read like the page.
constexpr Entry Vorkan[] = {
    {"edAC_ZeroOffset", Kind::Edit, "Position Offset"},
    {"edAC_PosFiltVal", Kind::Edit, "Pos Filter Value"},
    {"edAC_PosFiltSpeed", Kind::Edit, "Pos Filter Speed"},
    {"lblAC_PosFiltSpeed", Kind::Caption, ""},
    {"edAC_VelFiltVal", Kind::Edit, "Velocity Filter Value"},
    {"edAC_VelFiltSpeed", Kind::Edit, "Velocity Filter Speed"},
    {"lblAC_VelFiltSpeed", Kind::Caption, ""},
    {"edAC_MTarc", Kind::Edit, "Multiturn Error Arc"},
    {"lblAC_MtErrArc", Kind::Caption, ""},
    {"lblAC_MTarc", Kind::Label, ""},
    {"edAC_WriteProtect", Kind::Edit, "Write protect"},
    {"lbl_edAC_WriteProtect", Kind::Caption, ""},
    {"lblAC_WriteProtect", Kind::Label, ""},
    {"cbWritePowerCycleVorkan", Kind::Check, "Power cycle"},
    {"cbWriteSaveFlashVorkan", Kind::Check, "Save to Flash"},
    {"lblCkecksumConfigVorkan", Kind::Label, ""},
    {"edAC_NewMultiturnPreset", Kind::Edit, "New Multiturn counter value"},
    {"lblAC_NewMultiturnPreset", Kind::Caption, ""},
    {"btnAC_NewMultiturnPreset", Kind::Caption, ""},
    {"lblVorkanZeroStatus", Kind::Label, ""},
};
constexpr Entry Cirvex[] = {
    {"edOC_ZeroOffset", Kind::Edit, "Position Offset"},
    {"edOC_PosFiltVal", Kind::Edit, "Pos Filter Value"},
    {"lblOPosFilVal", Kind::Caption, ""},
    {"edOC_PosFiltSpeed", Kind::Edit, "Pos Filter Speed"},
    {"lblOPosFilSpd", Kind::Caption, ""},
    {"edOC_VelFiltVal", Kind::Edit, "Velocity Filter Value"},
    {"lblOVelFilt", Kind::Caption, ""},
    {"ddBBM4maxAcceleration", Kind::Choice, "Max Acceleration"},
    {"lblBBM4maxAccel", Kind::Caption, ""},
    {"edOC_WriteProtect", Kind::Edit, "Write protect"},
    {"lblOC_WriteProtect", Kind::Label, ""},
    {"cbWritePowerCycleCirvex", Kind::Check, "Power cycle"},
    {"lblCkecksumConfigCirvex", Kind::Label, ""},
    {"edOC_multiturn", Kind::Edit, "New Multiturn counter"},
    {"lblCirvexZeroStatus", Kind::Label, ""},
};
constexpr Entry Strendo[] = {
    {"edStrendoZero", Kind::Edit, "Position Offset"},
    {"edStrendoVelFilt", Kind::Edit, "Velocity Filter Value"},
    {"cbStrendoCountDir", Kind::Check, "Invert direction"},
    {"edStrendoLedOffTemp", Kind::Edit, "LED off temperature"},
    {"edStrendoLedOnTemp", Kind::Edit, "LED on temperature"},
    {"edStrendoWriteProt", Kind::Edit, "Write protect"},
    {"lblStrendoWriteProt", Kind::Label, ""},
    {"cbWritePowerCycleStrendo", Kind::Check, "Power cycle"},
    {"lblStrendoChecksum", Kind::Label, ""},
    {"lblStrendoZeroStatus", Kind::Label, ""},
};
// These parameters sit on no single family's table: ConfigFieldNames appends both to the Vorkan
// list and only the time-out to the other two, and namesOf never walks this table.
constexpr Entry Calibration[] = {
    {"edCAL_arc", Kind::Edit, "Calibration arc length (deg)"},
    {"edCAL_timeout", Kind::Edit, "Calibration Timeout (sec)"},
};

// Check boxes start as "0" so checked() compares a real value rather than an empty text. emplace
// keeps the first entry when a name repeats, so a later table cannot overwrite an earlier control.
template <std::size_t N> void addAll(std::map<std::string, ConfigControl, std::less<>>& into, const Entry (&entries)[N]) {
    for (const Entry& e : entries) {
        ConfigControl c;
        c.kind = e.kind;
        c.caption = e.caption;
        if (e.kind == Kind::Check) c.text = "0";
        into.emplace(e.name, std::move(c));
    }
}

// Keeps names in table order and skips every Caption and every name containing "ZeroStatus";
// labels true keeps only Label entries, false keeps Edit, Choice and Check. For the Cirvex table
// with labels false this gives edOC_ZeroOffset, edOC_PosFiltVal, edOC_PosFiltSpeed,
// edOC_VelFiltVal, ddBBM4maxAcceleration, edOC_WriteProtect, cbWritePowerCycleCirvex,
// edOC_multiturn.
template <std::size_t N> void namesOf(std::vector<std::string>& into, const Entry (&entries)[N], bool labels) {
    for (const Entry& e : entries) {
        const bool isLabel = e.kind == Kind::Label;
        if (e.kind != Kind::Caption && isLabel == labels && std::string_view(e.name).find("ZeroStatus") == std::string_view::npos)
            into.emplace_back(e.name);
    }
}

} // namespace

ConfigRecord::ConfigRecord() {
    addAll(controls_, Vorkan);
    addAll(controls_, Cirvex);
    addAll(controls_, Strendo);
    addAll(controls_, Calibration);
    // Ticked only after all tables are added, because setChecked goes through at, which throws for
    // a name not yet in the map.
    for (const char* box : {"cbWritePowerCycleVorkan", "cbWriteSaveFlashVorkan", "cbWritePowerCycleCirvex",
                            "cbWritePowerCycleStrendo"})
        setChecked(box, true);
}

// The transparent std::less<> comparator lets a string_view be searched without building a
// std::string; only the error message builds one.
ConfigControl& ConfigRecord::at(std::string_view name) {
    const auto found = controls_.find(name);
    if (found == controls_.end()) throw std::out_of_range("No configuration control " + std::string(name));
    return found->second;
}

const ConfigControl& ConfigRecord::at(std::string_view name) const {
    // Reuses the non-const lookup, which only finds and returns a control and changes nothing in
    // the map.
    return const_cast<ConfigRecord*>(this)->at(name);
}

bool ConfigRecord::has(std::string_view name) const {
    return controls_.find(name) != controls_.end();
}

// The calibration names follow the family's own fields. A family value outside the three cases
// returns an empty list.
std::vector<std::string> ConfigFieldNames(ConfigFamily family) {
    std::vector<std::string> names;
    switch (family) {
    case ConfigFamily::Vorkan:
        namesOf(names, Vorkan, false);
        names.insert(names.end(), {"edCAL_arc", "edCAL_timeout"});
        break;
    case ConfigFamily::Cirvex:
        namesOf(names, Cirvex, false);
        names.emplace_back("edCAL_timeout");
        break;
    case ConfigFamily::Strendo:
        namesOf(names, Strendo, false);
        names.emplace_back("edCAL_timeout");
        break;
    }
    return names;
}

// Zero-status labels stay excluded here too, so Strendo gives lblStrendoWriteProt and
// lblStrendoChecksum.
std::vector<std::string> ConfigLabelNames(ConfigFamily family) {
    std::vector<std::string> names;
    switch (family) {
    case ConfigFamily::Vorkan: namesOf(names, Vorkan, true); break;
    case ConfigFamily::Cirvex: namesOf(names, Cirvex, true); break;
    case ConfigFamily::Strendo: namesOf(names, Strendo, true); break;
    }
    return names;
}

// family is written only when the result is true; for a type such as 0 or 8 it keeps whatever the
// caller had.
bool ConfigFamilyOf(unsigned encoderType, ConfigFamily& family) {
    switch (encoderType) {
    case 1:
    case 2:
    case 3: family = ConfigFamily::Vorkan; return true;
    case 4:
    case 5: family = ConfigFamily::Cirvex; return true;
    case 6:
    case 7: family = ConfigFamily::Strendo; return true;
    default: return false;
    }
}
