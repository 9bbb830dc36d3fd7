/*
 * Turns panel colours into words for scripts and screen readers, and gives each status panel the
 * caption its page draws. wordsOf scans the PanelStates table for a colour equal to the one given,
 * and panelStateName and panelStateSpoken both go through it, each with its own fallback for a
 * colour that has no row. panelCaption picks the panel's text in three steps: a non-empty text the
 * run set for it, then its row in Captions, then the panel's own name.
 */
#include "biss/StatusDisplay.h"

#include <array>

namespace {

// One row of the colour table. Several colours share the same words: Orange and Yellow both read
// as warning, and Red and LightRed both read as error.
struct StateWords {
    Rgb colour;
    const char* name;   // for scripts
    const char* spoken; // what a screen reader says
};

// The colours of the status panels, in words.
constexpr std::array PanelStates{
    StateWords{Colours::Gray, "off", "inactive"},
    StateWords{Colours::Orange, "warning", "warning"},
    StateWords{Colours::Yellow, "warning", "warning"},
    StateWords{Colours::Red, "error", "error"},
    StateWords{Colours::LightRed, "error", "error"},
};

// The captions the status pages draw on their panels (the spelling is the pages' own).
constexpr std::array Captions{
    PanelCaption{"pnlAError", "Error"},
    PanelCaption{"pnlAWarning", "Warning"},
    PanelCaption{"pnlAsicReset", "Sensor Init"},
    PanelCaption{"pnlSyncErr", "Sensor Err"},
    PanelCaption{"pnlClipADC", "Ext Magn Field"},
    PanelCaption{"pnlAmplitudaHi", "Signal High"},
    PanelCaption{"pnlAmplitudaWarn", "Signal Low"},
    PanelCaption{"pnlAmplitudaErr", "Signal Lost"},
    PanelCaption{"pnlInvalidPNcode", "Wrong Reading"},
    PanelCaption{"pnlSkokPozicije", "Acc err/ Speed"},
    PanelCaption{"pnlMultiturnErr", "Multiturn Err"},
    PanelCaption{"pnlTemperaturaAsic", "Temerature"},
    PanelCaption{"pnlVref_out_of_range", "Supply Err"},
    PanelCaption{"pnlNoOffsetTable", "No Calibration"},
    PanelCaption{"pnlSystemE2", "System Err"},
    PanelCaption{"pnlAccuracyW2", "Accuracy"},
    PanelCaption{"pnlClipADC2", "Ext Magn Field"},
    PanelCaption{"pnlAmplitudaHi2", "Signal High"},
    PanelCaption{"pnlAmplitudaWarn2", "Signal Low"},
    PanelCaption{"pnlAmplitudaErr2", "Signal Lost"},
    PanelCaption{"pnlInvalidPNcode2", "Wrong Reading"},
    PanelCaption{"pnlSkokPozicije2", "Acc err/ Speed"},
    PanelCaption{"pnlMultiturnErr2", "Multiturn Err"},
    PanelCaption{"pnlTemperaturaAsic2", "Temerature"},
    PanelCaption{"pnlVref_out_of_range2", "Supply Err"},
    PanelCaption{"pnlPosDiffWE2", "Pos Diff"},
    PanelCaption{"pnlOError", "Error"},
    PanelCaption{"pnlOWarning", "Warning"},
    PanelCaption{"pnlOAcceleration", "Acceleration"},
    PanelCaption{"pnlOSafety", "Safety compare"},
    PanelCaption{"pnlOSignalHigh", "Signal High"},
    PanelCaption{"pnlOSignalLow", "Signal Low"},
    PanelCaption{"pnlOSpeed", "Speed"},
    PanelCaption{"pnlOSystem", "System"},
    PanelCaption{"pnlOTemperature", "Temerature"},
    PanelCaption{"pnlOinternalComm", "Internal comm."},
    PanelCaption{"pnlOmultiturn", "Multiturn"},
    PanelCaption{"pnlOBBM4battErr", "No battery"},
    PanelCaption{"pnlOBBM4battLow", "Battery low"},
    PanelCaption{"pnlOBBM4mtInvalid", "MT invalid"},
    PanelCaption{"pnlOBBM4overspeed", "Overspeed"},
    PanelCaption{"pnlOBBM4systemMTerr", "MT system err"},
    PanelCaption{"pnlObbmBAT_ERR", "Battery error"},
    PanelCaption{"pnlObbmBAT_WNG", "Battery warning"},
    PanelCaption{"pnlObbmCOMM_ERR", "Comm error"},
    PanelCaption{"pnlObbmCOMM_WNG", "Comm warning"},
    PanelCaption{"pnlObbmPOS_ERR", "Position error"},
    PanelCaption{"pnlObbmPOS_WNG", "Position warning"},
    PanelCaption{"pnlObbmSPEED_ERR", "Speed error"},
    PanelCaption{"pnlStrendoAbsSignalLowE", "Abs Signal Low E"},
    PanelCaption{"pnlStrendoAbsSignalLowW", "Abs Signal Low W"},
    PanelCaption{"pnlStrendoNonInit", "Position Not Init."},
    PanelCaption{"pnlStrendoSignalE", "Signal Distorted E"},
    PanelCaption{"pnlStrendoSignalW", "Signal Distorted W"},
    PanelCaption{"pnlStrendoSignalsMismatch", "Safety Mismatch"},
    PanelCaption{"pnlStrendoSysErr", "System Error"},
    PanelCaption{"pnlStrendoTemp", "Temperature"},
};

// Returns the first row whose colour equals the argument, or nullptr. The pointer refers into the
// constant table, so callers can keep it.
const StateWords* wordsOf(Rgb colour) {
    for (const StateWords& words : PanelStates)
        if (words.colour == colour) return &words;
    return nullptr;
}

} // namespace

std::string_view panelStateName(Rgb colour) {
    const StateWords* words = wordsOf(colour);
    // Any colour with no row reads as "on", so a script always gets a non-empty word.
    return words != nullptr ? words->name : "on";
}

std::string_view panelStateSpoken(Rgb colour) {
    const StateWords* words = wordsOf(colour);
    // Unlike the script word, an unlisted colour gives an empty string here.
    return words != nullptr ? words->spoken : "";
}

// The span views the constant Captions array directly, in table order, so it stays valid for the
// life of the program.
std::span<const PanelCaption> panelCaptions() {
    return Captions;
}

std::string panelCaption(const StatusDisplay& display, std::string_view panel) {
    // find returns a copy of the stored text, and an empty text counts as unset so the caption
    // shows instead. Example: after showTwoChannels sets pnlSyncErr to "Accuracy", this returns
    // "Accuracy" rather than the table's "Sensor Err".
    if (auto text = display.texts.find(panel); text && !text->empty()) return *text;
    // The first matching row gives the caption; for example, pnlOBBM4battErr gives "No battery".
    for (const PanelCaption& entry : Captions)
        if (entry.panel == panel) return std::string(entry.caption);
    // A panel with no text and no row, such as pnlCirvexStatus when the run has not set it, shows
    // its own name.
    return std::string(panel);
}
