/*
 * Holds the pieces the status sections share: the BBM 1 latch's tick counter, the diagnostic
 * counters of the user memory page, the persistent-status buttons and bank select, and the text of
 * a failed register operation. The register calls report failure by returning false, and the
 * caller takes the error exit.
 */
#include "biss/StatusRegisters.h"
#include "biss/StatusSections.h"

using namespace StatusRegisters;

void CirvexStatusLatch::goodTick() {
    // The counter is pre-incremented, so it reaches 21 on the 21st call and both values clear. A
    // latched bit therefore lasts at most 21 good ticks.
    if (++CycleCounter > 20) {
        CycleCounter = 0;
        Encoder_Status_delay = 0;
    }
}

bool DiagnosticCountersSection(Session& s, StatusDisplay& out) {
    // The group is listed before the read, so it is shown even when the read fails.
    out.shown.emplace_back("grpDiagnosticData");
    if (!ReadRegisters(s, 0x68, 12)) return false;
    out.texts.set("lblNumPwrCycl", "Number power cycles: " + std::to_string(u32(s, 0)));
    out.texts.set("lblRuntimeMin", "Runtime minutes: " + std::to_string(u32(s, 4)));
    // The minimum is one signed byte at 8; byte 9 carries nothing.
    const int minimum = static_cast<int8_t>(s.RxBank[8]);
    out.texts.set("lblSensorTemp", "Min sensor temp: " + std::to_string(minimum) +
                                       " °C\r\nMax sensor temp: " + std::to_string(s16(s, 10)) + " °C");
    return true;
}

PersistentStatusButtons persistentStatusButtons(EncoderType type, const PersistentStatusBoxes& boxes) {
    PersistentStatusButtons buttons;
    // The High Accuracy encoder's button stays off whatever its box says.
    buttons.vorkanClearEnabled = boxes.vorkan && type != EncoderTypes::VorkanHighAccuracy;
    buttons.cirvex4ClearEnabled = boxes.cirvex4;
    return buttons;
}

bool SelectPersistentStatusBank(Session& s, const PersistentStatusBoxes& boxes, bool encoderConnected) {
    // Nothing needs writing when no encoder is connected or neither box applies; the Strendo box
    // is not checked here. Returning true lets the caller carry on.
    if (!encoderConnected || !(boxes.vorkan || boxes.cirvex4)) return true;
    return WriteRegister(s, Registers::BankSelect, 0);
}

bool ClearPersistentStatus(Session& s) {
    return SendEncoderCommand(s, EncoderCommands::ClearPersistentStatus);
}

std::string registerErrorLine(const Session& s) {
    return "Error (" + s.LastError + ")";
}
