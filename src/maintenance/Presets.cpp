/*
 * Runs the maintenance presets of the configuration pages: setting the multiturn counter, moving
 * the zero position to the current singleturn reading, and the factory reset. Each preset works on
 * a ConfigTools bundle: the session s holds the last frame and LastError, record holds the page's
 * field texts, host gives the active page, busy state and log, and dialogs shows messages. A zero
 * preset checks the data sheet and one position frame, then reads the page so that its zero offset
 * and write-protect field are current. It then computes the new offset and writes it through that
 * page's configuration write. A multiturn step selects the bank when its target has one, writes
 * the counter bytes and only then sends the set-multiturn command.
 */
#include "maintenance/Presets.h"

#include "biss/PositionFrame.h"
#include "biss/RegisterAccess.h"
#include "maintenance/WriteRegisterField.h"
#include "util/Delay.h"
#include "util/Dialogs.h"

namespace {

// The text a page's write-protect field must hold for no write-protect message to appear; each
// page read below compares its own field against it.
constexpr const char* WriteAllowed = "0x5A";

// The read of the active page and its write-protect message (information only). False when the
// read failed.
bool readActivePage(ConfigTools& t, bool strendoToo) {
    // The Vorkan and Cirvex pages are always read, the Strendo page only when strendoToo is set,
    // and any other page returns true with nothing read.
    const ActivePage page = t.host.activePage();
    if (page == ActivePage::VorkanConfig) {
        if (!ReadVorkanConfig(t)) return false;
        // On the Vorkan page the field is checked only from firmware revision 1523 (FWverSVN) on;
        // below that no message is shown whatever the field holds.
        if (t.s.Signature.FWverSVN >= 1523 && t.record.text("edAC_WriteProtect") != WriteAllowed)
            t.dialogs.message("Vorkan Encoder is write protected.");
    } else if (page == ActivePage::CirvexConfig) {
        if (!ReadCirvexConfig(t)) return false;
        if (t.record.text("edOC_WriteProtect") != WriteAllowed) t.dialogs.message("Cirvex Encoder is write protected.");
    } else if (page == ActivePage::StrendoConfig && strendoToo) {
        if (!ReadStrendoConfig(t)) return false;
        if (t.record.text("edStrendoWriteProt") != WriteAllowed)
            t.dialogs.message("Strendo Encoder is write protected.");
    }
    return true;
}

// A zero preset stopped before anything is written: the frame, the data sheet or a page read.
ZeroPresetOutcome cannotSetZero(ConfigTools& t, const std::string& errors) {
    // Busy is cleared before the message because every caller returns at once with the Refused
    // this gives.
    t.host.setBusy(false);
    t.dialogs.message("Unable to set zero position. Errors encountered: " + errors);
    return ZeroPresetOutcome::Refused;
}

// Steps shared by both zero presets: the data sheet, one frame and the list of what is wrong with them.
bool framesClean(ConfigTools& t) {
    // The data sheet read comes first, then one frame; ZeroPresetErrors judges the flags these
    // leave in the session, and its list is shown as it stands.
    t.host.readDataSheet();
    ReadPosition(t.s);
    const std::string errors = ZeroPresetErrors(t.s);
    if (errors.empty()) return true;
    cannotSetZero(t, errors);
    return false;
}

// Redisplays the whole record, not only the one label, so the text shows before the slower steps
// that follow.
void showStatus(ConfigTools& t, const char* label, std::string text) {
    t.record.text(label) = std::move(text);
    t.host.show(t.record);
}

// ReadFailed is kept apart from Failed: a zero preset stops when the page read at its start fails,
// but only notes a failed write and goes on.
enum class MultiturnOutcome { Set, ReadFailed, Failed };

// "Apply" and the zero preset's multiturn steps. Only "Apply" explains a page and type without a
// target; the zero preset reports it with LastError as it stands.
MultiturnOutcome setMultiturn(ConfigTools& t, bool explainNoTarget) {
    Session& s = t.s;
    const EncoderType type = s.encoderType;
    const ActivePage page = t.host.activePage();
    // The write-protect message needs the page's read; a failed read stops before anything is written.
    if ((type == EncoderTypes::Vorkan2 && s.Signature.FWverSVN >= 1523) || type == EncoderTypes::Vorkan4) {
        if (!ReadVorkanConfig(t)) return MultiturnOutcome::ReadFailed; // the read has shown its error
        if (t.record.text("edAC_WriteProtect") != WriteAllowed) t.dialogs.message("Vorkan Encoder is write protected.");
    }
    if (type == EncoderTypes::Cirvex || type == EncoderTypes::CirvexBbm4) {
        if (!ReadCirvexConfig(t)) {
            t.dialogs.message("Error (" + s.LastError + ")"); // the Cirvex read only logs it
            return MultiturnOutcome::ReadFailed;
        }
        if (t.record.text("edOC_WriteProtect") != WriteAllowed) t.dialogs.message("Cirvex Encoder is write protected.");
    }

    const auto report = [&] {
        const std::string line = "Error (" + s.LastError + ")";
        t.host.log(line);
        t.dialogs.message(line);
        return MultiturnOutcome::Failed;
    };
    const std::optional<MultiturnTarget> target = MultiturnTargetFor(page, type);
    if (!target) {
        if (explainNoTarget) s.LastError = "This page cannot set the multiturn counter of this encoder type";
        return report();
    }
    // A typing mistake must not set the counter to 0.
    const std::string& text = t.record.text(page == ActivePage::CirvexConfig ? "edOC_multiturn" : "edAC_NewMultiturnPreset");
    const std::optional<int32_t> entered = FieldInteger(text);
    if (!entered) {
        t.dialogs.error("New Multiturn counter: " + NotAnIntegerText(text));
        return MultiturnOutcome::Failed;
    }
    int64_t value = *entered;
    // A negative entry counts back from MTmaxCount: -1 with MTmaxCount 4096 gives 4095.
    if (value < 0) value += s.Position.MTmaxCount;
    const auto bits = static_cast<uint32_t>(value);

    // Bank -1 (the two-byte targets) writes straight to the address with no bank select.
    if (target->bank >= 0 && !WriteRegister(s, Registers::BankSelect, static_cast<uint8_t>(target->bank)))
        return report();
    // Most significant byte first: 4095 with width 2 writes 15 to address and 255 to address + 1;
    // with width 4 two zero bytes come before them.
    for (unsigned i = 0; i < target->width; ++i) {
        const auto byte = static_cast<uint8_t>(bits >> (8 * (target->width - 1 - i)));
        if (!WriteRegister(s, static_cast<uint8_t>(target->address + i), byte)) return report();
    }
    // A failed byte write has already returned, so the command is not sent with some bytes
    // missing.
    if (!SendEncoderCommand(s, EncoderCommands::SetMultiturn)) return report();
    return MultiturnOutcome::Set;
}

// The multiturn counter to 0, judged by LastError as the preset's callers do (Set without a counter).
// ReadFailed when the page's read at its start failed: nothing was written, and the page's zero
// offset is no longer known; Failed after the message of a failed write.
MultiturnOutcome zeroMultiturn(ConfigTools& t) {
    // An encoder with no multiturn bits (MTlen 0) has no counter: the step counts as done without
    // any register access.
    if (t.s.MTlen == 0) return MultiturnOutcome::Set;
    // Success is judged by LastError staying empty, not by setMultiturn's own result, so it is
    // cleared first.
    t.s.LastError.clear();
    if (setMultiturn(t, false) == MultiturnOutcome::ReadFailed) return MultiturnOutcome::ReadFailed;
    if (t.s.LastError.empty()) return MultiturnOutcome::Set;
    t.dialogs.message("Error writing new multiturn counter. Errors encountered: " + t.s.LastError);
    return MultiturnOutcome::Failed;
}

// How the zero offset's write and the steps around it ended, nothing stopped early.
ZeroPresetOutcome zeroWritten(WriteOutcome written, bool stepFailed) {
    // Declined takes precedence over a failed step around the write.
    if (written == WriteOutcome::Declined) return ZeroPresetOutcome::Declined;
    if (written == WriteOutcome::Failed || stepFailed) return ZeroPresetOutcome::Failed;
    return ZeroPresetOutcome::Set;
}

} // namespace

// Only the Cirvex and Vorkan pages have targets, each for its listed types; for example Vorkan4 on
// the Vorkan page gives bank 3, address 20, four bytes, while GenericFw1, VorkanHighAccuracy and
// VorkanFs get the two-byte register 0x5C with no bank select.
std::optional<MultiturnTarget> MultiturnTargetFor(ActivePage page, unsigned encoderType) {
    if (page == ActivePage::CirvexConfig) {
        if (encoderType == EncoderTypes::Cirvex) return MultiturnTarget{0, 4, 4};
        if (encoderType == EncoderTypes::CirvexBbm4) return MultiturnTarget{3, 20, 4};
    }
    if (page == ActivePage::VorkanConfig) {
        if (encoderType == EncoderTypes::Vorkan2) return MultiturnTarget{0, 20, 4};
        if (encoderType == EncoderTypes::Vorkan4) return MultiturnTarget{3, 20, 4};
        if (encoderType == EncoderTypes::GenericFw1 || encoderType == EncoderTypes::VorkanHighAccuracy ||
            encoderType == EncoderTypes::VorkanFs)
            return MultiturnTarget{-1, 0x5C, 2};
    }
    return std::nullopt;
}

bool SetMultiturnCounter(ConfigTools& t) {
    return setMultiturn(t, true) == MultiturnOutcome::Set;
}

int64_t NewZeroOffset(int64_t current, uint32_t st, unsigned stLen) {
    // stLen is capped at 32 so that the shift stays inside int64_t.
    const int64_t full = int64_t{1} << std::min(stLen, 32u);
    // Example: current 100, st 5000, stLen 16 gives full 65536 and 5098; current 0, st 1 gives -1,
    // which the next line turns into 65535.
    int64_t value = (current + static_cast<int64_t>(st) - 2) % full;
    // The remainder keeps the sign of a negative sum, so one full turn is added back.
    if (value < 0) value += full;
    return value;
}

// Each problem adds its text followed by ", "; an empty string means a clean frame and valid
// checksums.
std::string ZeroPresetErrors(const Session& s) {
    std::string list;
    if (s.Position.ErrTimeout) list += "Timeout, ";
    if (s.Position.ErrBit) list += "Error bit, ";
    if (s.Position.ErrCRC) list += "CRC, ";
    if (s.Position.ErrComm != 0) list += "Comm, ";
    if (!s.EdsCommonValid) list += "EDS common checksum, ";
    if (!s.EdsProfileValid) list += "EDS Profile checksum, ";
    return list;
}

ZeroPresetOutcome SetZeroHere(ConfigTools& t) {
    ConfigRecord& r = t.record;
    t.host.setBusy(true);
    // Both status labels show "..." while the preset runs, whichever page is active.
    r.text("lblVorkanZeroStatus") = "...";
    r.text("lblCirvexZeroStatus") = "...";
    t.host.show(r);
    if (!framesClean(t)) return ZeroPresetOutcome::Refused;
    // The new offset is computed from the page's: without a read there is nothing to compute it from.
    if (!readActivePage(t, false)) return cannotSetZero(t, t.s.LastError);
    // Both counter fields are set to 0 so that the multiturn step writes 0 whichever of the two
    // pages is active.
    r.text("edAC_NewMultiturnPreset") = "0";
    r.text("edOC_multiturn") = "0";
    // The counter goes to 0 before the offset is written; only a failed page read here stops the
    // preset, while a failed write is kept for the outcome.
    const MultiturnOutcome first = zeroMultiturn(t);
    if (first == MultiturnOutcome::ReadFailed) return cannotSetZero(t, t.s.LastError);

    const bool cirvex = t.host.activePage() == ActivePage::CirvexConfig;
    // A field that does not parse counts as offset 0.
    const int64_t current = ZeroOffsetValue(r.text(cirvex ? "edOC_ZeroOffset" : "edAC_ZeroOffset")).value_or(0);
    const uint32_t st = t.s.Position.ST_value;
    const std::string before =
        "Current zero pos: " + std::to_string(current) + "\r\n" + "Encoder pos: " + std::to_string(st) + "\r\n";
    showStatus(t, "lblVorkanZeroStatus", before);
    const int64_t next = NewZeroOffset(current, st, t.s.STlen);
    // Both offset fields get the new value; only the active page's configuration write sends it.
    r.text("edAC_ZeroOffset") = std::to_string(next);
    r.text("edOC_ZeroOffset") = std::to_string(next);

    // Every page other than Cirvex goes through the Vorkan write.
    const WriteOutcome written = cirvex ? WriteCirvexConfig(t) : WriteVorkanConfig(t);
    if (written == WriteOutcome::Invalid) {
        t.host.setBusy(false);
        return ZeroPresetOutcome::Invalid;
    }
    // A first multiturn step that did not end in Set marks the preset Failed even when the offset
    // write succeeds.
    bool stepFailed = first != MultiturnOutcome::Set;
    if (!t.s.LastError.empty()) {
        t.dialogs.message("Error writing new zero position. Errors encountered: " + t.s.LastError);
        stepFailed = true;
    }
    // The write's power cycle may have restarted the encoder with its counter.
    const MultiturnOutcome again = zeroMultiturn(t);
    if (again == MultiturnOutcome::ReadFailed)
        t.dialogs.message("Error writing new multiturn counter. Errors encountered: " + t.s.LastError);
    if (again != MultiturnOutcome::Set) stepFailed = true;
    const std::string status = before + "New zero pos: " + std::to_string(next) + "\r\n" + "Multiturn preset: 0";
    r.text("lblVorkanZeroStatus") = status;
    r.text("lblCirvexZeroStatus") = status;
    t.host.show(r);
    t.host.setBusy(false);
    return zeroWritten(written, stepFailed);
}

ZeroPresetOutcome SetStrendoZeroHere(ConfigTools& t) {
    ConfigRecord& r = t.record;
    t.host.setBusy(true);
    showStatus(t, "lblStrendoZeroStatus", "...");
    if (!framesClean(t)) return ZeroPresetOutcome::Refused;
    // The Strendo page is read directly; a failed read stops before anything is written, while
    // write protection only adds a message.
    if (!ReadStrendoConfig(t)) return cannotSetZero(t, t.s.LastError);
    if (r.text("edStrendoWriteProt") != WriteAllowed) t.dialogs.message("Strendo Encoder is write protected.");
    const int64_t current = ZeroOffsetValue(r.text("edStrendoZero")).value_or(0);
    const uint32_t st = t.s.Position.ST_value;
    const std::string before =
        "Current zero pos: " + std::to_string(current) + "\r\n" + "Encoder pos: " + std::to_string(st) + "\r\n";
    showStatus(t, "lblStrendoZeroStatus", before);
    const int64_t next = NewZeroOffset(current, st, t.s.STlen);
    r.text("edStrendoZero") = std::to_string(next);
    const WriteOutcome written = WriteStrendoConfig(t);
    if (written == WriteOutcome::Invalid) {
        t.host.setBusy(false);
        return ZeroPresetOutcome::Invalid;
    }
    // The configuration write reports its errors through LastError; a non-empty one marks the
    // preset Failed.
    const bool writeFailed = !t.s.LastError.empty();
    if (writeFailed) t.dialogs.message("Error writing new zero position. Errors encountered: " + t.s.LastError);
    showStatus(t, "lblStrendoZeroStatus", before + "New zero pos: " + std::to_string(next));
    t.host.setBusy(false);
    return zeroWritten(written, writeFailed);
}

bool ResetToFactory(ConfigTools& t) {
    // Answering No returns false with nothing read or sent.
    if (!t.dialogs.question("Reset the complete encoder to factory settings?\r\n"
                            "Filters, zero position, error map, auto-calibration will be reset!\r\nAre you sure?"))
        return false;
    t.host.setBusy(true);
    // The active page, Strendo included, is read only for its write-protect message; a failed read
    // does not stop the reset.
    readActivePage(t, true);
    if (!SendEncoderCommand(t.s, EncoderCommands::FactoryReset)) {
        t.host.log("Error (" + t.s.LastError + ")");
        t.host.setBusy(false);
        return false;
    }
    // The encoder is power-cycled and given 200 ms before any page is read back.
    CycleEncoderPower(t);
    t.clock.sleepMs(200);
    t.dialogs.message("Reset to factory settings is complete.");
    // All three pages are read back whatever page is active, and their results are not checked.
    ReadVorkanConfig(t);
    ReadCirvexConfig(t);
    ReadStrendoConfig(t);
    for (const char* label : {"lblVorkanZeroStatus", "lblCirvexZeroStatus", "lblStrendoZeroStatus"})
        t.record.text(label) = "...";
    t.host.show(t.record);
    t.host.setBusy(false);
    return true;
}
