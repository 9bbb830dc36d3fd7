#pragma once

#include "biss/StatusDisplay.h"
#include "model/AirGap.h"
#include "model/Session.h"

#include <cstdint>
#include <string>

// The status sections of the poll cycle: each family's status registers, read in a fixed order,
// decoded into the session (StatusWord, SignalLevel, Velocity, ...) and turned into what the
// family's status page shows. A section returns false at the first failed register read, with
// LastError set; `out` then holds what the part of the section that ran had already set, which the
// window shows before it takes the tick's error exit.

// The window's check boxes that the sections follow.
struct StatusOptions {
    bool logEncoderErrors = false;     // cbLogEncoderErrors: write the error log lines
    bool showPersistentStatus = false; // the family's "Show Persistent Status" box
    bool pvlGroupVisible = false;      // grpCirvex1BBM_PVL, shown for newer Cirvex BBM 1 firmware
    int32_t TestStOld = 0;             // singleturn of the previous good frame, for the chart
};

// The Cirvex BBM 1 panels show the OR of the status words over at most 21 good ticks, so that a
// bit set for a single tick stays visible.
struct CirvexStatusLatch {
    uint16_t Encoder_Status_delay = 0;
    uint32_t CycleCounter = 0;
    // The end of every good tick: the latch is cleared when the counter passes 20.
    void goodTick();
};

// Vorkan types 1, 2, 3, 12 and 13: status, temperature, signal level, velocity, the air gap and,
// while "Draw " is checked, one point of the installation chart.
bool VorkanStatusSection(Session& s, const StatusOptions& options, InstallationChart& chart,
                         StatusDisplay& out);
// Cirvex with the BBM 1 multiturn (type 4). Writes no error log lines. The Cirvex sections leave the
// gap in AirGap; the window places the bar's marker with cirvexMarkerTop.
bool CirvexStatusSection(Session& s, const StatusOptions& options, CirvexStatusLatch& latch,
                         StatusDisplay& out);
// Cirvex BBM 4 (type 5).
bool CirvexBbm4StatusSection(Session& s, const StatusOptions& options, StatusDisplay& out);
// The BBM 4 level as pnlCirvexSignalLvl shows it, to two or three significant figures: "123'000".
std::string cirvexBbm4LevelText(int64_t signalLevel);
// Strendo rotary and linear (types 6 and 7).
bool StrendoStatusSection(Session& s, const StatusOptions& options, StatusDisplay& out);
// The diagnostic counters of the "User memory" page (types 11, 12 and 13).
bool DiagnosticCountersSection(Session& s, StatusDisplay& out);

// The "Show Persistent Status" boxes and the "Clear status" buttons they enable.
struct PersistentStatusBoxes {
    bool vorkan = false;  // cbVorkanShowPersistentStatus
    bool cirvex4 = false; // cbCirvex4ShowPersistentStatus
    bool strendo = false; // cbStrendoPersistentStatus
};
struct PersistentStatusButtons {
    bool vorkanClearEnabled = false;  // btnVorkanClearPersistentStatus
    bool cirvex4ClearEnabled = false; // btnCirvex4ClearPersistent
    bool strendoClearEnabled = true;  // btnStrendoSlearStatus
};
PersistentStatusButtons persistentStatusButtons(EncoderType type, const PersistentStatusBoxes& boxes);
// Vorkan-2 keeps its persistent status in bank 0 (register 0x2C): selects bank 0 when an encoder
// is connected and the Vorkan or Cirvex BBM 4 box is checked. True when nothing had to be written.
bool SelectPersistentStatusBank(Session& s, const PersistentStatusBoxes& boxes, bool encoderConnected);
// "Clear status": encoder command 98 through the key-and-command sequence.
bool ClearPersistentStatus(Session& s);
// The log line of a failed register operation: "Error (" + LastError + ")".
std::string registerErrorLine(const Session& s);
