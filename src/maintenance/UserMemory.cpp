/*
 * Carries out the user-memory operations on the encoder's banked registers: each access first
 * writes the bank number to the bank-select register, then reads registers into the session's
 * RxBank or writes them from its TxBank, and whatever is written is stored with the SaveUserMemory
 * command followed by a blocking 500 ms wait. Single-byte read and write, a chunked multi-byte
 * write, a CSV save of every user bank, a CSV load and a destructive test share these helpers. A
 * load goes through UserMemoryLoader, which collects one bank in TxBank and writes it whenever the
 * bank number changes. Progress and failures go to the UserMemoryView and the Dialogs passed in
 * UserMemoryTools.
 */
#include "maintenance/UserMemory.h"

#include "biss/Identification.h"
#include "biss/RegisterAccess.h"
#include "link/PowerAndClock.h"
#include "util/FileNames.h"
#include "util/SplitFields.h"
#include "util/TextFile.h"

#include <algorithm>
#include <charconv>
#include <random>

namespace {

// Waited after every store command before the next step goes on.
constexpr uint32_t StoreWaitMs = 500;
// Used only by the test, as the off time and then the on time of its power cycle.
constexpr uint32_t SupplyOffMs = 1200;
constexpr uint32_t SupplyOnMs = 200;
// Registers per bank: addresses run from 0 to 63, and a user-memory byte address maps to bank
// UserBankFirst + at / 64, register at % 64.
constexpr int BankSize = 64;
constexpr const char* FileTitle = "Vorkan user memory";
constexpr const char* ColumnsLine = "Bank;Address;Value";

// Blocks on the session's clock; the window's events are not pumped during this wait.
void sleep(UserMemoryTools& t, uint32_t ms) {
    t.session.link.clock.sleepMs(ms);
}

std::string errorText(const Session& s) {
    return "Error (" + s.LastError + ")";
}

// A failed register operation: the log line and the same text in a message box.
void reportFailure(UserMemoryTools& t) {
    const std::string text = errorText(t.session);
    t.view.appendLog(text);
    t.dialogs.error(text);
}

// Every register read or write that follows goes to this bank until another bank is selected.
bool selectBank(Session& s, int bank) {
    return WriteRegister(s, Registers::BankSelect, static_cast<uint8_t>(bank));
}

// Twelve chars hold any int (a sign and ten digits), so to_chars cannot run out of room; the
// digits are appended without a temporary string.
void appendNumber(std::string& text, int number) {
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

// Every bank is followed by ", ", the last one too: {3, 4} gives "3, 4, ", and an empty list gives
// "".
std::string joinedBanks(const std::vector<int>& banks) {
    std::string text;
    for (int bank : banks)
        text += std::to_string(bank) + ", ";
    return text;
}

} // namespace

void UserMemoryView::switchEncoderPower(Session& session, bool on) {
    SwitchEncoderPower(session.link, on);
}

// 0xFFFF in either bound marks an encoder without user memory; with first 2 and last 5 the check
// passes, with first 5 and last 2 it fails.
bool UserMemorySupported(const Session& s) {
    return s.UserBankFirst != 0xFFFF && s.UserBankLast != 0xFFFF && s.UserBankLast >= s.UserBankFirst;
}

bool CheckUserMemorySupport(const Session& s, Dialogs& dialogs) {
    if (UserMemorySupported(s)) return true;
    dialogs.error(NoUserMemoryText);
    return false;
}

// Both bounds are inclusive.
bool IsUserBank(const Session& s, int bank) {
    return bank >= s.UserBankFirst && bank <= s.UserBankLast;
}

// ---- Single byte ----------------------------------------------------------------------------

std::optional<uint8_t> ReadUserMemoryByte(UserMemoryTools& t, int bank, int address) {
    Session& s = t.session;
    // An out-of-range bank or address returns empty with no message; only transport failures are
    // reported.
    if (!IsUserBank(s, bank) || address < 0 || address >= BankSize) return std::nullopt;
    if (!selectBank(s, bank) || !ReadRegisters(s, static_cast<uint8_t>(address), 1)) {
        reportFailure(t);
        return std::nullopt;
    }
    // The single register read lands at index 0 of RxBank whatever its address.
    return s.RxBank[0];
}

UserMemoryWrite WriteUserMemoryByte(UserMemoryTools& t, int bank, int address, uint8_t value, bool verify) {
    Session& s = t.session;
    // Reset before any check, so even an early return leaves the old verify result cleared.
    t.view.showVerifyStatus("Verify ???");
    if (!CheckUserMemorySupport(s, t.dialogs)) return UserMemoryWrite::NotSupported;
    if (!IsUserBank(s, bank) || address < 0 || address >= BankSize) return UserMemoryWrite::OutsideUserBanks;
    // The two early returns above come before this, so only the fail lambda and the normal end
    // have to enable the button again.
    t.view.enableWrite(false);
    const auto fail = [&] {
        t.view.appendLog(errorText(s));
        t.view.enableWrite(true);
        t.dialogs.error(errorText(s));
        return UserMemoryWrite::Failed;
    };
    // Short-circuit order: the store command is sent only when the bank select and the byte write
    // both succeeded.
    if (!selectBank(s, bank) || !WriteRegister(s, static_cast<uint8_t>(address), value) ||
        !SendEncoderCommand(s, EncoderCommands::SaveUserMemory))
        return fail();
    sleep(t, StoreWaitMs);
    UserMemoryWrite result = UserMemoryWrite::Written;
    if (verify) {
        // The bank stays selected.
        if (!ReadRegisters(s, static_cast<uint8_t>(address), 1)) return fail();
        const bool same = s.RxBank[0] == value;
        t.view.showVerifyStatus(same ? "Verify OK" : "Verify FAIL");
        result = same ? UserMemoryWrite::VerifyOk : UserMemoryWrite::VerifyFailed;
    }
    t.view.enableWrite(true);
    return result;
}

bool WriteUserMemoryBytes(UserMemoryTools& t, int address, std::string_view bytes) {
    Session& s = t.session;
    for (std::size_t done = 0; done < bytes.size();) {
        // Example: address 60 with 10 bytes writes 4 bytes to registers 60..63 of the first user
        // bank, then at = 64 gives the next bank, offset 0, count 6.
        const int at = address + static_cast<int>(done);
        const int bank = s.UserBankFirst + at / BankSize;
        const int offset = at % BankSize;
        const std::size_t count = std::min(bytes.size() - done, static_cast<std::size_t>(BankSize - offset));
        // The chunk goes to the start of TxBank and is written to the registers from offset on.
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), count, s.TxBank.begin());
        if (!selectBank(s, bank) ||
            !WriteRegisters(s, static_cast<uint8_t>(offset), static_cast<uint8_t>(count)))
            return false;
        done += count;
    }
    // A single store covers every bank written; any failed write returns before this, so nothing
    // is stored.
    if (!SendEncoderCommand(s, EncoderCommands::SaveUserMemory)) return false;
    sleep(t, StoreWaitMs);
    return true;
}

// ---- Bulk save ------------------------------------------------------------------------------

UserMemorySaveResult SaveUserMemory(UserMemoryTools& t, const EncoderFileIdentity& identity,
                                    std::optional<std::string> fileName) {
    Session& s = t.session;
    UserMemorySaveResult result;
    if (!CheckUserMemorySupport(s, t.dialogs)) return result;
    // The encoder is identified before the file dialog, so a failed read ends the save without
    // asking for a name.
    if (!IdentifyEncoder(s)) {
        t.dialogs.error("Error reading encoder signature!");
        return result;
    }
    if (!fileName) {
        t.dialogs.beep();
        const auto choice = t.dialogs.saveFile(
            {"Save user memmory data", CsvFilter, ProposedCsvName("USERMEM_", identity), 1});
        // Cancelling leaves written false and the file name empty.
        if (!choice) {
            t.view.showBulkStatus("Reading finished.");
            return result;
        }
        fileName = choice->path;
    }
    t.view.setBusy(true);
    // The extension becomes ".csv" whatever name was chosen or given.
    result.fileName = ReplaceExtension(*fileName, ".csv");
    TextFileWriter file;
    if (!file.create(result.fileName)) {
        t.view.setBusy(false);
        t.dialogs.error(file.error());
        return result;
    }
    file.writeLine(EncoderFileHeader(FileTitle, s, identity));
    file.writeLine(ColumnsLine);
    std::string errors;
    // The loop also stops once the file reports an error; a bank select or read failure is
    // recorded in errors and ends it too.
    for (int bank = s.UserBankFirst; bank <= s.UserBankLast && file.error().empty(); ++bank) {
        t.view.showBulkStatus("Reading Bank " + std::to_string(bank));
        if (!selectBank(s, bank)) {
            errors += "Bank select error! Process terminated.\r\n";
            break;
        }
        if (!ReadRegisters(s, 0, BankSize)) {
            errors += "Bank " + std::to_string(bank) + " read error! Process terminated.\r\n";
            break;
        }
        // The bank's 64 "bank;address;value" lines laid out here and handed to the file in one piece.
        char lines[BankSize * 40]; // a line: three ints, two separators and CR LF at most
        char* end = lines;
        for (int address = 0; address < BankSize; ++address) {
            end = std::to_chars(end, end + 11, bank).ptr;
            *end++ = ';';
            end = std::to_chars(end, end + 11, address).ptr;
            *end++ = ';';
            // int{} makes to_chars print the byte as a number.
            end = std::to_chars(end, end + 11, int{s.RxBank[static_cast<std::size_t>(address)]}).ptr;
            *end++ = '\r';
            *end++ = '\n';
        }
        file.writeLines(std::string_view(lines, static_cast<std::size_t>(end - lines)));
    }
    // Whatever was already written stays in the file when a bank failed; written reports only
    // whether the file itself was closed without an error.
    result.written = file.close();
    t.view.showBulkStatus("Reading finished.");
    result.errors = errors;
    if (!errors.empty()) t.dialogs.error("Errors were encountered during reading user memory:\r\n" + errors);
    t.view.setBusy(false);
    // Shown after the bank errors, so a failed file gets its own message box.
    if (!result.written) t.dialogs.error(file.error());
    return result;
}

// ---- Bulk load ------------------------------------------------------------------------------

namespace {

// One load: the bank collected in TxBank and what has been written.
class UserMemoryLoader {
public:
    // Holds the tools for the view and the session for register access and TxBank.
    explicit UserMemoryLoader(UserMemoryTools& t) : t_(t), s_(t.session) {}

    // Takes one line; false when a transport failure stops the reading of further lines.
    bool takeLine(int n, std::string line) {
        // Takes line number n and the line text; every rejected line is recorded in problems_ and
        // returns true so reading goes on, and only a bank select or write failure returns false.
        t_.view.showBulkLine("Reading Line " + std::to_string(n));
        // Every comma becomes a dot before splitting, so only ';' separates the fields.
        std::replace(line.begin(), line.end(), ',', '.');
        SplitFields(line, ';', fields_);
        const std::string at = std::to_string(n) + ": " + FileProblems::quote(line);
        if (fields_.size() != 3) {
            problems_.add("Ignoring data at line " + at + "\r\n");
            return true;
        }
        int32_t numbers[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const auto number = ParseIntegerField(fields_[i], true);
            if (!number) {
                problems_.add("Convert Error at line " + at + "\r\n");
                return true;
            }
            numbers[i] = *number;
        }
        // Only the low 8 bits are used: bank 257 becomes 1, value 300 becomes 44, and address -1
        // becomes 255, which the address check then rejects.
        const int bank = numbers[0] & 0xFF;
        const int address = numbers[1] & 0xFF;
        const uint8_t value = static_cast<uint8_t>(numbers[2] & 0xFF);
        if (!IsUserBank(s_, bank)) {
            problems_.add("Bank number out of allowed range at line " + std::to_string(n) +
                          "): " + FileProblems::quote(line));
            return true;
        }
        // A bank holds 64 registers: a higher address has no place in it.
        if (address >= BankSize) {
            problems_.add("Address out of allowed range at line " + std::to_string(n) +
                          "): " + FileProblems::quote(line) + "\r\n");
            return true;
        }
        // A change of bank writes all 64 registers of the collected bank and clears TxBank, so
        // addresses the file does not name are written as 0. Lines for bank 3, then 4, then 3
        // again write bank 3 twice, the second time with only the addresses of its last run.
        if (pending_ && *pending_ != bank) {
            t_.view.showBulkStatus("Writing Bank  " + std::to_string(*pending_));
            if (!selectBank(s_, *pending_)) {
                problems_.add("Bank select error! Process terminated.\r\n");
                return false;
            }
            if (!WriteRegisters(s_, 0, BankSize)) {
                problems_.add("Bank " + std::to_string(*pending_) + " write error! Process terminated.\r\n");
                return false;
            }
            written_.push_back(*pending_);
            s_.TxBank.fill(0);
        }
        pending_ = bank;
        // A repeated address in the same run overwrites the earlier value.
        s_.TxBank[address] = value;
        return true;
    }

    // The pending bank once more, then command 117 and its wait.
    void finish() {
        // Failures here are recorded but do not stop the store command or the wait.
        if (pending_) {
            t_.view.showBulkStatus("Writing Bank  " + std::to_string(*pending_));
            if (!selectBank(s_, *pending_))
                problems_.add("Bank select error!\r\n");
            else if (!WriteRegisters(s_, 0, BankSize))
                problems_.add("Bank " + std::to_string(*pending_) + " write error!\r\n");
            else
                written_.push_back(*pending_);
        }
        // The key register is written before the command register, and the command is sent only
        // when the key write succeeded.
        if (!WriteRegister(s_, Registers::Key, EncoderCommands::CommandKey))
            problems_.add("Save to flash: Error writing to KEY register\r\n");
        else if (!WriteRegister(s_, Registers::Command, EncoderCommands::SaveUserMemory))
            problems_.add("Save to flash: Error writing to CMD register\r\n");
        sleep(t_, StoreWaitMs);
    }

    FileProblems& problems() { return problems_; }
    const std::vector<int>& written() const { return written_; }

private:
    UserMemoryTools& t_;
    Session& s_;
    // Reused from line to line by SplitFields.
    std::vector<std::string> fields_;
    // Empty until the first accepted line; then the bank being collected in TxBank.
    std::optional<int> pending_;
    std::vector<int> written_;
    FileProblems problems_;
};

} // namespace

UserMemoryLoadResult LoadUserMemory(UserMemoryTools& t, std::optional<std::string> fileName) {
    Session& s = t.session;
    UserMemoryLoadResult result;
    if (!CheckUserMemorySupport(s, t.dialogs)) return result;
    if (!fileName) {
        t.dialogs.beep();
        const auto choice = t.dialogs.openFile({"Load user memmory data", CsvFilter, "", 1});
        // A cancelled dialog leaves fileName empty: nothing is read, but the closing message is
        // still shown with an empty bank list.
        if (choice) fileName = choice->path;
    }
    if (fileName) {
        t.view.setBusy(true);
        TextLineReader file;
        UserMemoryLoader loader(t);
        if (file.open(*fileName)) {
            result.opened = true;
            // Cleared so that the first bank collected starts from zeros.
            s.TxBank.fill(0);
            std::string line;
            int n = 0;
            bool savedHere = false; // the first line is the header a save writes
            while (file.readLine(line)) {
                ++n;
                // The two lines a save writes before the data are no data, and no problem either.
                if (n == 1 && IsEncoderFileHeader(line, FileTitle)) {
                    savedHere = true;
                    continue;
                }
                if (n == 2 && savedHere && line == ColumnsLine) continue;
                // After a transport failure, finish still runs: it tries the pending bank once
                // more and sends the store command.
                if (!loader.takeLine(n, line)) break;
            }
            if (!file.error().empty()) loader.problems().add(file.error() + "\r\n");
            file.close();
            loader.finish();
            t.view.showBulkStatus("Write finished.");
        } else {
            // The file could not be opened: nothing is written or stored, and the reader's error
            // becomes the only problem.
            loader.problems().add(file.error() + "\r\n");
        }
        result.errors = loader.problems().text();
        result.writtenBanks = loader.written();
        // Any problem outweighs written banks; with no problems and no banks written, the outcome
        // stays NothingWritten.
        if (!loader.problems().empty())
            result.outcome = UserMemoryLoadOutcome::Problems;
        else if (!result.writtenBanks.empty())
            result.outcome = UserMemoryLoadOutcome::Written;
    }
    if (!result.errors.empty())
        t.dialogs.error("Errors were encountered during loading / writting user memory data:\r\n" +
                        result.errors);
    // Shown after every load, also after a cancel or a failure.
    t.dialogs.message("Sucessfully written banks: " + joinedBanks(result.writtenBanks));
    t.view.setBusy(false);
    return result;
}

// ---- Test -----------------------------------------------------------------------------------

bool TestUserMemory(UserMemoryTools& t, const UserMemoryTestOptions& options) {
    Session& s = t.session;
    if (!CheckUserMemorySupport(s, t.dialogs)) return false;
    // Answering No returns false before anything is written.
    if (options.ask && !t.dialogs.question("User memory test will erase all user data!\r\nContinue?"))
        return false;
    t.view.enableTest(false);
    const int first = s.UserBankFirst;
    const int count = s.UserBankLast - s.UserBankFirst + 1;
    // Four steps per bank: a write pass and a read pass in each of two runs. With 2 banks, run 0
    // writes at 1 and 2 and reads at 3 and 4, run 1 at 5, 6 and 7, 8.
    t.view.showTestProgress(0, 4 * count);
    t.view.showTestResult("Test in progress...");
    t.view.setBusy(true);
    // A fixed seed gives the same pattern on every test; without one, the tick count seeds it.
    std::mt19937 random(options.seed.value_or(static_cast<uint32_t>(s.link.clock.tickMs())));
    // Pattern bytes lie between 0 and 254.
    std::uniform_int_distribution<int> byte(0, 254);
    // The whole pattern is kept so the read pass can compare every bank after the power cycle.
    std::vector<uint8_t> pattern(static_cast<std::size_t>(count) * BankSize);

    const auto end = [&] {
        t.view.enableTest(true);
        t.view.setBusy(false);
    };
    // Shows LastError in the log, the result label and a message box, then re-enables the test.
    const auto fail = [&] {
        const std::string text = errorText(s);
        t.view.appendLog(text);
        t.view.showTestResult("Error\r\n" + s.LastError);
        t.dialogs.error(text);
        end();
        return false;
    };

    // The progress text of a bank, laid out in one string that keeps its room from bank to bank.
    std::string progress;
    // Returns a reference to progress, valid until the next call; the run is shown from 1.
    const auto bankProgress = [&](int run, const char* step, int bank) -> const std::string& {
        progress.assign("Test in progress...\r\nRun: ");
        appendNumber(progress, run + 1);
        progress.append("\r\n").append(step);
        appendNumber(progress, bank);
        return progress;
    };

    for (int run = 0; run < 2; ++run) {
        // Run 0 writes the random pattern, run 1 writes zeros.
        for (auto& value : pattern)
            value = run == 0 ? static_cast<uint8_t>(byte(random)) : uint8_t{0};
        for (int i = 0; i < count; ++i) {
            const int bank = first + i;
            std::copy_n(pattern.begin() + i * BankSize, BankSize, s.TxBank.begin());
            if (!selectBank(s, bank) || !WriteRegisters(s, 0, BankSize)) return fail();
            t.view.showTestProgress(2 * run * count + i + 1, 4 * count);
            t.view.showTestResult(bankProgress(run, "Write Bank: ", bank));
            // Lets the window handle its events between banks; when it is shutting down, the test
            // returns false at once.
            t.pump.processEventsFor(0);
            if (t.pump.shuttingDown()) return false;
        }
        t.view.showTestResult("Test in progress...\r\nSave to FLASH...");
        if (!SendEncoderCommand(s, EncoderCommands::SaveUserMemory)) return fail();
        sleep(t, StoreWaitMs);

        t.view.showTestResult("Test in progress...\r\nPower cycle...");
        // The read pass follows this power cycle, so it checks what the encoder holds after its
        // supply was off for 1200 ms.
        t.view.switchEncoderPower(s, false);
        sleep(t, SupplyOffMs);
        t.view.switchEncoderPower(s, true);
        sleep(t, SupplyOnMs);

        for (int i = 0; i < count; ++i) {
            const int bank = first + i;
            if (!selectBank(s, bank) || !ReadRegisters(s, 0, BankSize)) return fail();
            for (int address = 0; address < BankSize; ++address) {
                const uint8_t expected = pattern[static_cast<std::size_t>(i * BankSize + address)];
                const uint8_t read = s.RxBank[static_cast<std::size_t>(address)];
                if (read != expected) {
                    // Sets LastError so that fail shows the bank, the address and both values of
                    // the first mismatch.
                    s.LastError = "Verify failed\r\nBank: " + std::to_string(bank) +
                                  "\r\nAddress: " + std::to_string(address) + "\r\nExpected " +
                                  std::to_string(expected) + ", Read " + std::to_string(read);
                    return fail();
                }
            }
            t.view.showTestProgress((2 * run + 1) * count + i + 1, 4 * count);
            t.view.showTestResult(bankProgress(run, "Read Bank: ", bank));
            t.pump.processEventsFor(0);
            if (t.pump.shuttingDown()) return false;
        }
    }
    t.view.showTestResult("Verify OK.");
    end();
    return true;
}
