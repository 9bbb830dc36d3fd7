#pragma once

#include "maintenance/EncoderFiles.h"
#include "model/Session.h"
#include "util/Delay.h"
#include "util/Dialogs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The encoder's user memory: the banks UserBankFirst to UserBankLast that the data sheet names.
// Single bytes are read and written, all banks saved to and loaded from the "USERMEM_" file, and a
// destructive test writes, stores, power-cycles and verifies every bank. Everything written is
// stored with command 117.

// What the User memory page shows while the operations run. Every function has a default that
// shows nothing, so a program without a window overrides only what it wants to see.
class UserMemoryView {
public:
    virtual ~UserMemoryView() = default;
    virtual void showVerifyStatus(const std::string& /*text*/) {} // lblUserMemVerifyStatus
    virtual void enableWrite(bool /*enabled*/) {}                 // the Write button
    virtual void showBulkStatus(const std::string& /*text*/) {}   // lblUserMemBulkStatus, painted at once
    // The file line a load reads, in the same label: lines go by faster than a screen follows.
    virtual void showBulkLine(const std::string& text) { showBulkStatus(text); }
    virtual void showTestResult(const std::string& /*text*/) {}   // lblUserMemTestResult, painted at once
    virtual void enableTest(bool /*enabled*/) {}                  // the test button
    virtual void showTestProgress(int /*position*/, int /*maximum*/) {}
    virtual void setBusy(bool /*busy*/) {}                 // the busy cursor
    virtual void appendLog(const std::string& /*line*/) {} // Memo1
    // Switches the encoder supply as the "On" and "Off" buttons of the System Config page do. The
    // default sends the command straight to the interface (SwitchEncoderPower).
    virtual void switchEncoderPower(Session& session, bool on);
};

// What the operations work with. The waits the test makes between banks go through the pump (the
// window stays responsive, poll ticks may run); the other waits block on the session's clock.
struct UserMemoryTools {
    Session& session;
    EventPump& pump;
    Dialogs& dialogs;
    UserMemoryView& view;
};

inline constexpr const char* NoUserMemoryText = "Encoder does not support user memory!";

// The data sheet names user memory: neither bound is 0xFFFF and the last is not below the first.
bool UserMemorySupported(const Session& s);
// The same, showing NoUserMemoryText as an error when there is none.
bool CheckUserMemorySupport(const Session& s, Dialogs& dialogs);
bool IsUserBank(const Session& s, int bank);

// One byte. The caller makes the support check (the page makes it only while it is shown); a bank
// outside the user banks does nothing. A failure shows "Error (" + LastError + ")" in the log and
// a message box. Empty unless the byte was read.
std::optional<uint8_t> ReadUserMemoryByte(UserMemoryTools& t, int bank, int address);

enum class UserMemoryWrite { NotSupported, OutsideUserBanks, Failed, Written, VerifyOk, VerifyFailed };
// Writes one byte, stores it with command 117, waits 500 ms and, with verify, reads it back.
UserMemoryWrite WriteUserMemoryByte(UserMemoryTools& t, int bank, int address, uint8_t value, bool verify);

// Writes bytes from a user-memory byte address (0 is register 0 of the first user bank) bank by
// bank, each bank's part in one buffered write, then stores them all with one command 117 and its
// 500 ms wait: a text costs one flash store, not one a byte. Nothing is stored when a write failed
// (LastError says why); the caller has checked that the bytes fit the user banks.
bool WriteUserMemoryBytes(UserMemoryTools& t, int address, std::string_view bytes);

struct UserMemorySaveResult {
    bool written = false; // a file was written (it may end early: see errors)
    std::string fileName; // the file written, with the extension ".csv"
    std::string errors;   // the bank errors shown at the end, empty when every bank was read
};
// "Bulk Read && Save File": every user bank into a "USERMEM_" file. With fileName the save dialog
// is not shown (a program without a window names its file itself); the extension becomes ".csv".
UserMemorySaveResult SaveUserMemory(UserMemoryTools& t, const EncoderFileIdentity& identity,
                                    std::optional<std::string> fileName = std::nullopt);

// How a load ended; the messages tell the user.
enum class UserMemoryLoadOutcome {
    Written,        // every data line of the file written and stored
    Problems,       // lines not taken, banks not written or the file unreadable: see errors
    NothingWritten, // no file chosen, or one without data lines
};

struct UserMemoryLoadResult {
    UserMemoryLoadOutcome outcome = UserMemoryLoadOutcome::NothingWritten;
    bool opened = false;           // a file was chosen and read
    std::vector<int> writtenBanks; // in the order written
    std::string errors;            // the text shown after "Errors were encountered ..."
};
// "Load File && Bulk Write": every line of the file that holds bank;address;value is written, bank by
// bank, then stored with command 117. With fileName the open dialog is not shown.
UserMemoryLoadResult LoadUserMemory(UserMemoryTools& t, std::optional<std::string> fileName = std::nullopt);

struct UserMemoryTestOptions {
    bool ask = true;              // ask the Yes/No question first
    std::optional<uint32_t> seed; // the random pattern's seed; from the clock when empty
};
// "Test all user banks": writes a random pattern, stores it, power-cycles the encoder and verifies
// every bank, then the same with zeros. True on "Verify OK.".
bool TestUserMemory(UserMemoryTools& t, const UserMemoryTestOptions& options = {});
