#pragma once

#include "model/Session.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Dialogs;

// What the BiSS Registers page shows while its tools run.
class RegisterPageView {
public:
    virtual ~RegisterPageView() = default;
    // Appends one whole line to the diagnostic log.
    virtual void log(std::string_view line) = 0;
    // The progress label of "Save all banks", shown at once.
    virtual void progress(std::string_view text) { (void)text; }
    virtual void setBusy(bool busy) { (void)busy; }
};

// The byte typed into the key or command edit: blanks around it removed, case ignored, decimal or
// hexadecimal after "0x"; 0 to 255. Empty when it is none, with the message to show in error.
std::optional<uint8_t> RegisterByteFromText(std::string_view text, std::string& error);

// "Write" next to the key (0x48) or command (0x49) edit: a text that is no byte value is refused with
// its message and nothing is written; the write logs "Write OK" and an empty line, or "Error (...)".
bool WriteRegisterFromText(Session& s, Dialogs& dialogs, RegisterPageView& view, uint8_t address,
                           std::string_view text);

// One bank as the grid shows it: per register "0xAA", "0xVV", decimal value.
using BankRows = std::array<std::array<std::string, 3>, 64>;
// Selects the bank, reads the bank select back (not compared) and reads the 64 registers. A failure
// is logged as "Error (...)" and gives nothing.
std::optional<BankRows> ReadBankForGrid(Session& s, RegisterPageView& view, uint8_t bank);

// The identification as the window shows it, for the all-banks file's name and header.
struct AllBanksLabels {
    std::string partNumber; // as the identification page shows it
    std::string serialNumber;
    std::string deviceId;       // the device-identification panel of the direct registers
    std::string manufacturerId; // the manufacturer panel
};

// A file name with its extension replaced by (or given) ".csv".
std::string WithCsvExtension(const std::string& path);

// "Save all banks": identifies the encoder again, asks for a file name and writes the direct
// registers and banks 0 to 127 ("N/A" for a bank that does not read back its number). A failed bank
// select ends the loop with the lines so far and a message. A file that cannot be created or written
// is reported with the reason the system gave at the failing write, no further bank is read, and the
// file is never left behind half-written. True when a complete or select-terminated file was written.
bool SaveAllBanks(Session& s, Dialogs& dialogs, RegisterPageView& view, const AllBanksLabels& labels);
