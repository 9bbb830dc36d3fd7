/*
 * Turns typed text into register bytes and carries out the register tools of the BiSS Registers
 * page: a single write to the key or command register, reading one bank for the grid, and dumping
 * every bank to a CSV file. A bank is chosen by writing the bank select register and reading it
 * back; the register reads leave their bytes in the session's RxBank, from which each result is
 * taken. Failures go to the page's log through RegisterPageView or are shown through Dialogs.
 */
#include "maintenance/RegisterBanks.h"

#include "biss/Identification.h"
#include "biss/RegisterAccess.h"
#include "maintenance/EncoderFiles.h"
#include "util/Dialogs.h"
#include "util/FileSystem.h"
#include "util/NumberFormat.h"
#include "util/TextFile.h"

#include <cctype>

namespace {

// Blanks around the text are removed and the rest is lowercased, so "FF" and "ff" parse alike as
// hex digits.
std::string trimmedLower(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Accepts "$" followed by 1 to 8 lowercase hex digits, or an optional sign and 1 to 10 decimal
// digits; a sign alone, any other character or a longer number gives nothing. Example: "$1f" gives
// 31, "-12" gives -12.
std::optional<int64_t> integerOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    if (text[0] == '$') {
        if (text.size() < 2 || text.size() > 9) return std::nullopt;
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        return value;
    }
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') i = 1;
    if (i == text.size() || text.size() - i > 10) return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Two hex digits behind "0x", the form the grid shows for addresses and values.
std::string hex2(unsigned value) {
    return "0x" + hexText(value, 2);
}

} // namespace

// Example: " 0xFF " becomes "0xff", then "$ff", then 255; "256" and "-1" parse but get the
// out-of-range message.
std::optional<uint8_t> RegisterByteFromText(std::string_view text, std::string& error) {
    std::string converted = trimmedLower(text);
    // A leading "0x" marks hexadecimal: the first two characters make way for the marker.
    if (converted.find("0x") != std::string::npos) converted = "$" + converted.substr(2);
    const std::optional<int64_t> value = integerOf(converted);
    if (!value) {
        error = "'" + std::string(text) + "' is not a valid integer value.";
        return std::nullopt;
    }
    if (*value < 0 || *value > 255) {
        error = std::to_string(*value) + " is out of range: a register takes 0 to 255 (0x0 to 0xFF).";
        return std::nullopt;
    }
    return static_cast<uint8_t>(*value);
}

bool WriteRegisterFromText(Session& s, Dialogs& dialogs, RegisterPageView& view, uint8_t address,
                           std::string_view text) {
    std::string error;
    const std::optional<uint8_t> value = RegisterByteFromText(text, error);
    if (!value) {
        dialogs.error(error);
        return false;
    }
    // A text that does not parse has already returned, so nothing is written for it.
    if (!WriteRegister(s, address, *value)) {
        view.log("Error (" + s.LastError + ")");
        return false;
    }
    view.log("Write OK");
    view.log("");
    return true;
}

std::optional<BankRows> ReadBankForGrid(Session& s, RegisterPageView& view, uint8_t bank) {
    // The select, its read-back and the 64-register read run in order and stop at the first
    // failure.
    if (!WriteRegister(s, Registers::BankSelect, bank) || !ReadRegisters(s, Registers::BankSelect, 1) ||
        !ReadRegisters(s, 0, 64)) {
        view.log("Error (" + s.LastError + ")");
        return std::nullopt;
    }
    BankRows rows;
    // Row i holds the address in hex, then the value from RxBank in hex and in decimal.
    for (unsigned i = 0; i < 64; ++i)
        rows[i] = {hex2(i), hex2(s.RxBank[i]), std::to_string(s.RxBank[i])};
    return rows;
}

std::string WithCsvExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash or backslash: "dir.v2/name" gives "dir.v2/name.csv"
    // and "a/b.txt" gives "a/b.csv".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".csv";
}

bool SaveAllBanks(Session& s, Dialogs& dialogs, RegisterPageView& view, const AllBanksLabels& labels) {
    if (!IdentifyEncoder(s)) {
        dialogs.message("Error reading encoder signature!");
        return false;
    }
    Dialogs::FileDialog dialog{"Save data from all banks", "Comma separated (*.csv)|*.csv",
                               "BISSBANKS_" + labels.partNumber + "_" + labels.serialNumber + ".csv", 1};
    dialogs.beep();
    const std::optional<Dialogs::FileChoice> choice = dialogs.saveFile(dialog);
    // Cancelling the dialog resets the progress label and creates no file.
    if (!choice) {
        view.progress("Reading finished.");
        return false;
    }

    view.setBusy(true);
    const std::string path = WithCsvExtension(choice->path);
    TextFileWriter file;
    if (!file.create(path)) {
        view.setBusy(false);
        view.progress("Reading finished.");
        dialogs.error("Cannot create the file " + path + ": " + file.reason() + ". Nothing was saved.");
        return false;
    }
    file.writeLine(EncoderFileHeader("BiSS banks", s,
                                     {labels.deviceId, labels.manufacturerId, labels.partNumber, labels.serialNumber}));
    file.writeLine("Bank;Address;Value");

    std::string errors;
    // Each bank goes to the disk before the next is read: a full disk ends the reading at once.
    for (int b = -1; b <= 127 && file.flush(); ++b) {
        // b = -1 stands for the direct registers: bank 0 is selected and registers 64 to 127 are
        // written with bank -1 in the file; b = 0 to 127 writes registers 0 to 63 of that bank.
        const auto select = static_cast<uint8_t>(b < 0 ? 0 : b);
        const unsigned first = b < 0 ? 64 : 0;
        view.progress("Reading Bank " + std::to_string(select));
        if (!WriteRegister(s, Registers::BankSelect, select)) {
            errors += "Bank select error! Process terminated.\r\n";
            break;
        }
        if (!ReadRegisters(s, Registers::BankSelect, 1)) {
            errors += "Select bank read error! Process terminated.\r\n";
            break;
        }
        // A bank that does not read back its own number gets a single "N/A" line and no registers.
        if (s.RxBank[0] != select) {
            file.writeLine(std::to_string(b) + ";N/A");
            continue;
        }
        // A failed register read writes no lines for that bank and the loop goes on to the next.
        if (!ReadRegisters(s, static_cast<uint8_t>(first), 64)) continue;
        const std::string prefix = std::to_string(b) + ";";
        for (unsigned i = 0; i < 64; ++i)
            file.writeLine(prefix + std::to_string(first + i) + ";" + std::to_string(s.RxBank[i]));
    }
    // The close result decides, so a write that failed earlier, or a flush that ended the loop, is
    // caught here.
    const bool written = file.close();
    view.setBusy(false);
    view.progress("Reading finished.");
    if (!written) {
        // A full disk or a vanished folder: a file that lost lines is not left to pass for a dump.
        RemoveUtf8File(path);
        dialogs.error("Could not write the file " + path + ": " + file.reason() + ". The incomplete file was removed.");
        return false;
    }
    // Select errors are shown only once the file has been written in full.
    if (!errors.empty()) dialogs.message("Errors were encountered during reading banks:\r\n" + errors);
    return true;
}
