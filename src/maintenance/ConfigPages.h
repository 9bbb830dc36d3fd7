#pragma once

#include "maintenance/ConfigRecord.h"
#include "model/Session.h"

#include <span>

// The controls of a family's configuration page that a program without a window sets besides the
// page's fields: the power-cycle box of the write, the multiturn preset's field and the zero
// preset's status label.
struct ConfigPageControls {
    ConfigFamily family;
    const char* name;           // "Vorkan", as the page's title names it
    const char* powerCycleBox;
    const char* multiturnField; // empty: the page has no multiturn preset
    const char* zeroStatus;
};

// The three pages, Vorkan, Cirvex and Strendo.
std::span<const ConfigPageControls> ConfigPages();
// The page that serves the connected encoder; null for an encoder without a configuration page.
const ConfigPageControls* ConfigPageOf(const Session& s);
