#include "maintenance/ConfigPages.h"

namespace {

// The zero preset of the Vorkan and Cirvex pages reports its progress on the Vorkan page's label.
constexpr ConfigPageControls Pages[] = {
    {ConfigFamily::Vorkan, "Vorkan", "cbWritePowerCycleVorkan", "edAC_NewMultiturnPreset", "lblVorkanZeroStatus"},
    {ConfigFamily::Cirvex, "Cirvex", "cbWritePowerCycleCirvex", "edOC_multiturn", "lblVorkanZeroStatus"},
    {ConfigFamily::Strendo, "Strendo", "cbWritePowerCycleStrendo", "", "lblStrendoZeroStatus"},
};

} // namespace

std::span<const ConfigPageControls> ConfigPages() {
    return Pages;
}

const ConfigPageControls* ConfigPageOf(const Session& s) {
    ConfigFamily family;
    if (!ConfigFamilyOf(s.encoderType, family)) return nullptr;
    for (const ConfigPageControls& page : Pages)
        if (page.family == family) return &page;
    return nullptr;
}
