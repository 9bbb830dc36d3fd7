/*
 * Reads and writes the configuration registers of the three encoder families through the session,
 * keeping the values in the ConfigRecord that the host shows. Each read clears its family's
 * fields, walks its banks through a PageReader that reports the first register failure and stops,
 * records in the record whether the read failed, and on success shows the checksum of the last
 * 64-byte bank left in RxBank. Each write first confirms the write-protect value and the zero
 * offset, then builds a list of planned register writes and checks every field in it before
 * anything is sent. It then selects the bank, writes the list in order, saves to flash, power
 * cycles if ticked and reads the page back.
 */
#include "maintenance/ConfigTransfer.h"

#include "biss/ConnectRules.h"
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/RegisterAccess.h"
#include "link/PowerAndClock.h"
#include "maintenance/WriteRegisterField.h"
#include "util/Delay.h"
#include "util/Dialogs.h"
#include "util/NumberFormat.h"

#include <cstdint>

namespace {

// Compared as an exact string with the write-protect field texts; any other non-empty text makes
// confirmWriteProtect ask before a lock.
constexpr const char* WriteAllowed = "0x5A";

// One read procedure: reports its first failure and stops.
class PageReader {
public:
    // messageBox chooses whether a failure also opens a message besides the log line; only the
    // Vorkan read passes true.
    PageReader(ConfigTools& t, bool messageBox) : t_(t), messageBox_(messageBox) {}

    // select and read return false once a failure has been reported, so the read procedures return
    // at the first false.
    bool select(uint8_t bank) { return ok(WriteRegister(t_.s, Registers::BankSelect, bank)); }
    bool read(uint8_t address, uint8_t count) { return ok(ReadRegisters(t_.s, address, count)); }
    // After a short read the callers take the value from index 0, and after a 64-byte read from
    // its offset in the bank.
    std::string number(unsigned start, unsigned count) const { return RxBankText(t_.s, start, count); }
    uint8_t byte(unsigned i) const { return t_.s.RxBank[i]; }

    // The checksum label's progress text, on the button-face colour, shown at once.
    void progress(const char* checksumLabel, const char* text) {
        // Shown through the host at once, so the label changes while the bank reads are still
        // running.
        ConfigControl& label = t_.record.at(checksumLabel);
        label.text = text;
        label.tone = LabelTone::Plain;
        t_.host.show(t_.record);
    }
    // The end of every read: the lamp, and the checksum of whatever RxBank holds.
    void finish(const char* checksumLabel) {
        // The checksum covers whatever the last read left in RxBank, which is why every read
        // procedure ends with a whole 64-byte bank; the label is Good when byte 63 equals the
        // computed checksum.
        t_.host.flipCommLamp();
        ConfigControl& label = t_.record.at(checksumLabel);
        label.text = ChecksumText(t_.s.RxBank);
        label.tone = ChecksumMatches(t_.s.RxBank) ? LabelTone::Good : LabelTone::Bad;
        t_.host.show(t_.record);
    }

private:
    // The line is built from LastError at the moment of the failure, before any later call can
    // change it.
    bool ok(bool success) {
        if (success) return true;
        const std::string line = "Error (" + t_.s.LastError + ")";
        t_.host.log(line);
        if (messageBox_) t_.dialogs.message(line);
        return false;
    }
    ConfigTools& t_;
    bool messageBox_;
};

// Names go through text(), so a misspelt name throws std::out_of_range rather than being skipped.
void clear(ConfigRecord& r, std::initializer_list<const char*> names) {
    for (const char* name : names)
        r.text(name).clear();
}

void enable(ConfigRecord& r, bool on, std::initializer_list<const char*> names) {
    for (const char* name : names)
        r.setEnabled(name, on);
}

// The label is derived from the text just written, so it reads "Write allowed" exactly when the
// byte formats as the allowed value.
void showWriteProtect(ConfigRecord& r, const char* field, const char* label, uint8_t value) {
    r.text(field) = WriteProtectText(value);
    r.text(label) = WriteProtectLabel(r.text(field));
}

// The edit field keeps the raw register byte, which is what the write plan stores back at address
// 24.
void showArc(ConfigRecord& r, uint8_t value) {
    r.text("edAC_MTarc") = std::to_string(value);
    r.text("lblAC_MTarc") = MultiturnArcLabel(value);
}

// Vorkan-2 (and the old Vorkan-2, which keeps the same bank 0 layout): one read per field.
bool readVorkanBank0(ConfigTools& t, PageReader& in) {
    ConfigRecord& r = t.record;
    // Each optional register block below is gated on this firmware version; a block the firmware
    // lacks leaves its fields empty from the clear in ReadVorkanConfig.
    const uint32_t fw = t.s.Signature.FWverSVN;
    if (!in.select(0)) return false;
    // The filter fields lie at 4-byte steps from address 0 of bank 0; each is read on its own,
    // four bytes at a time.
    const std::pair<const char*, uint8_t> filters[] = {{"edAC_ZeroOffset", 0},
                                                       {"edAC_PosFiltVal", 4},
                                                       {"edAC_PosFiltSpeed", 8},
                                                       {"edAC_VelFiltVal", 12},
                                                       {"edAC_VelFiltSpeed", 16}};
    for (const auto& [name, address] : filters) {
        if (!in.read(address, 4)) return false;
        r.text(name) = in.number(0, 4);
    }
    // Enabled again here because a Vorkan4 read greys them.
    enable(r, true, {"edAC_VelFiltSpeed", "lblAC_VelFiltSpeed"});
    if (fw >= 2211) {
        if (!in.read(24, 1)) return false;
        showArc(r, in.byte(0));
    }
    // The enabled state is set for every version, so a field the firmware lacks is greyed rather
    // than left editable and empty.
    r.setEnabled("edCAL_arc", fw >= 2589);
    if (fw >= 2589) {
        if (!in.read(25, 2)) return false;
        r.text("edCAL_arc") = in.number(0, 2);
    }
    r.setEnabled("edCAL_timeout", fw >= 9568);
    if (fw >= 9568) {
        if (!in.read(33, 1)) return false;
        r.text("edCAL_timeout") = in.number(0, 1);
    }
    if (fw >= 1523) {
        if (!in.read(46, 1)) return false;
        showWriteProtect(r, "edAC_WriteProtect", "lblAC_WriteProtect", in.byte(0));
    }
    // Bank 0 is selected again before the 64-byte read whose bytes finish checksums.
    in.progress("lblCkecksumConfigVorkan", "Reading Bank 0...");
    return in.select(0) && in.read(0, 64);
}

bool readVorkan4(ConfigTools& t, PageReader& in) {
    ConfigRecord& r = t.record;
    in.progress("lblCkecksumConfigVorkan", "Reading Bank 4...");
    // Calibration values come from bank 4 and the rest from bank 3, which is read last and whole
    // so its 64 bytes stay in RxBank for the checksum.
    if (!in.select(4) || !in.read(12, 1)) return false;
    r.text("edCAL_timeout") = in.number(0, 1);
    if (!in.read(4, 2)) return false;
    r.text("edCAL_arc") = in.number(0, 2);
    enable(r, true, {"edCAL_timeout", "edCAL_arc"});
    in.progress("lblCkecksumConfigVorkan", "Reading Bank 3...");
    if (!in.select(3) || !in.read(0, 64)) return false;
    r.text("edAC_ZeroOffset") = in.number(0, 4);
    r.text("edAC_PosFiltVal") = in.number(4, 4);
    r.text("edAC_PosFiltSpeed") = in.number(8, 4);
    r.text("edAC_VelFiltVal") = in.number(12, 4);
    // The Vorkan4 read has no velocity filter speed: the field is emptied and greyed, and the
    // Vorkan4 write plan has no entry for it.
    r.text("edAC_VelFiltSpeed").clear();
    enable(r, false, {"edAC_VelFiltSpeed", "lblAC_VelFiltSpeed"});
    // Byte 24 and byte 62 of bank 3 are the same addresses the Vorkan4 write plan stores the arc
    // and write-protect fields to.
    showArc(r, in.byte(24));
    showWriteProtect(r, "edAC_WriteProtect", "lblAC_WriteProtect", in.byte(62));
    return true;
}

bool readCirvex(ConfigTools& t, PageReader& in) {
    ConfigRecord& r = t.record;
    // Only the zero offset and write-protect are read for the plain Cirvex; its filter fields stay
    // empty and applyCirvexRules has already greyed them.
    if (!in.select(0) || !in.read(0, 4)) return false;
    r.text("edOC_ZeroOffset") = in.number(0, 4);
    if (!in.read(46, 1)) return false;
    showWriteProtect(r, "edOC_WriteProtect", "lblOC_WriteProtect", in.byte(0));
    in.progress("lblCkecksumConfigCirvex", "Reading Bank 0...");
    return in.select(0) && in.read(0, 64);
}

// The Cirvex BBM 4 and the Strendo: the time-out from bank 4, then bank 3 whole into RxBank.
bool readTimeoutAndBank3(ConfigTools& t, PageReader& in, const char* checksumLabel) {
    // Shared by the Cirvex BBM 4 and Strendo reads; both then pick their fields out of the bank 3
    // bytes left in RxBank.
    in.progress(checksumLabel, "Reading Bank 4...");
    if (!in.select(4) || !in.read(12, 1)) return false;
    t.record.text("edCAL_timeout") = in.number(0, 1);
    t.record.setEnabled("edCAL_timeout", true);
    in.progress(checksumLabel, "Reading Bank 3...");
    return in.select(3) && in.read(0, 64);
}

bool readCirvexBbm4(ConfigTools& t, PageReader& in) {
    ConfigRecord& r = t.record;
    if (!readTimeoutAndBank3(t, in, "lblCkecksumConfigCirvex")) return false;
    r.text("edOC_ZeroOffset") = in.number(0, 4);
    r.text("edOC_PosFiltVal") = in.number(4, 4);
    r.text("edOC_PosFiltSpeed") = in.number(8, 4);
    r.text("edOC_VelFiltVal") = in.number(12, 4);
    // A stored index the list does not have shows no selection.
    if (in.byte(16) <= 2) r.text("ddBBM4maxAcceleration") = std::to_string(in.byte(16));
    showWriteProtect(r, "edOC_WriteProtect", "lblOC_WriteProtect", in.byte(62));
    return true;
}

bool readStrendoBanks(ConfigTools& t, PageReader& in) {
    ConfigRecord& r = t.record;
    if (!readTimeoutAndBank3(t, in, "lblStrendoChecksum")) return false;
    r.text("edStrendoZero") = in.number(0, 4);
    r.text("edStrendoVelFilt") = in.number(12, 4);
    // Any nonzero byte ticks the box; the write stores it back as 1 or 0.
    r.setChecked("cbStrendoCountDir", in.byte(25) > 0);
    // The temperature bytes are signed: a stored 250 shows as -6.
    r.text("edStrendoLedOffTemp") = std::to_string(static_cast<int8_t>(in.byte(26)));
    r.text("edStrendoLedOnTemp") = std::to_string(static_cast<int8_t>(in.byte(27)));
    showWriteProtect(r, "edStrendoWriteProt", "lblStrendoWriteProt", in.byte(62));
    return true;
}

// The Cirvex BBM 4 alone has the filters and the maximum acceleration.
void applyCirvexRules(ConfigRecord& r, EncoderType type) {
    // Called on every Cirvex read, so moving from a BBM 4 to a plain Cirvex greys these fields
    // again.
    enable(r, type == EncoderTypes::CirvexBbm4,
           {"edOC_PosFiltVal", "edOC_PosFiltSpeed", "edOC_VelFiltVal", "lblOPosFilVal", "lblOPosFilSpd", "lblOVelFilt",
            "ddBBM4maxAcceleration", "lblBBM4maxAccel"});
}

// The Vorkan fields the encoder's firmware and frame have.
void applyVorkanRules(ConfigRecord& r, const Session& s) {
    // VorkanControlsFor decides from the type, signature and multiturn length; each flag enables a
    // field together with its captions.
    const VorkanControls controls = VorkanControlsFor(s.encoderType, s.Signature, s.MTlen);
    enable(r, controls.writeProtect, {"edAC_WriteProtect", "lbl_edAC_WriteProtect"});
    enable(r, controls.multiturnArc, {"edAC_MTarc", "lblAC_MtErrArc", "lblAC_MTarc"});
    enable(r, controls.multiturnPreset,
           {"edAC_NewMultiturnPreset", "lblAC_NewMultiturnPreset", "btnAC_NewMultiturnPreset"});
    enable(r, controls.posFilterSpeed, {"edAC_PosFiltSpeed", "lblAC_PosFiltSpeed"});
}

// ---- writes ---------------------------------------------------------------------------------------

// One register write of a configuration write, checked before anything is sent.
struct PlannedWrite {
    std::string name; // the field, or empty for a fixed byte
    unsigned address = 0;
    unsigned width = 1;
    // Selects ZeroOffsetValue parsing and the 0 to 2^32 - 1 range instead of the range of the
    // register width.
    bool zeroOffset = false; // the zero offset: 0 to 2^32 - 1
    uint8_t fixed = 0;       // the byte written when name is empty
    std::string text;        // filled by the check: what WriteRegisterField gets
};

PlannedWrite field(const char* name, unsigned address, unsigned width) {
    PlannedWrite w;
    w.name = name;
    w.address = address;
    w.width = width;
    return w;
}
PlannedWrite zeroOffsetField(const char* name) {
    PlannedWrite w = field(name, 0, 4);
    w.zeroOffset = true;
    return w;
}
// A byte taken from no edit field: checkFields skips it and runPlan writes it with WriteRegister
// directly.
PlannedWrite fixedByte(unsigned address, uint8_t value) {
    PlannedWrite w;
    w.address = address;
    w.fixed = value;
    return w;
}

// A zero offset, for example, gives "(0 to 4294967295)".
std::string rangeText(const FieldRange& range) {
    return "(" + std::to_string(range.low) + " to " + std::to_string(range.high) + ")";
}

// Every field must be an integer that fits its registers before the first register is written, so
// that a typing mistake in the last field never leaves the first ones changed.
bool checkFields(ConfigTools& t, std::vector<PlannedWrite>& plan) {
    for (PlannedWrite& w : plan) {
        if (w.name.empty()) continue;
        const ConfigControl& c = t.record.at(w.name);
        // Only named fields reach the parse; an empty text keeps an empty w.text.
        if (c.text.empty()) continue; // an empty field leaves its registers as they are
        const std::optional<int64_t> value = w.zeroOffset ? ZeroOffsetValue(c.text) : FieldValue(c.text);
        if (!value) {
            t.dialogs.error(c.caption + ": " + NotAnIntegerText(c.text));
            return false;
        }
        // A zero offset is checked as unsigned 32-bit, other fields by the range of their width. A
        // zero offset of 4294967295 passes and its stored text becomes "-1", the same 32 bits read
        // as signed.
        const FieldRange range = w.zeroOffset ? FieldRange{0, 0xFFFFFFFFll} : RegisterFieldRange(w.width);
        if (!range.holds(*value)) {
            t.dialogs.error(c.caption + ": " + c.text + " does not fit its register" + (w.width > 1 ? "s " : " ") +
                            rangeText(range) + ".");
            return false;
        }
        // The bits as a signed 32-bit number, which WriteRegisterField stores in two's complement.
        w.text = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(*value & 0xFFFFFFFF)));
    }
    return true;
}

// A box or list that a failed read cleared shows no value of the encoder's: unlike an empty edit
// field it would still write one (0), so it is skipped and the user told.
bool clearedByAFailedRead(ConfigTools& t, ConfigFamily family, const char* name) {
    // Only the family's last read result is checked, not the control; true both tells the user and
    // makes the caller leave the byte out of the plan.
    if (!t.record.lastReadFailed(family)) return false;
    t.dialogs.message(t.record.at(name).caption + " is not written: the last read of the page failed.");
    return true;
}

bool runPlan(ConfigTools& t, uint8_t bank, const std::vector<PlannedWrite>& plan) {
    // The bank is selected once and the plan written in order; the first failure stops it, so
    // earlier entries may already hold their new values. The callers build the error message from
    // LastError.
    if (!WriteRegister(t.s, Registers::BankSelect, bank)) return false;
    for (const PlannedWrite& w : plan) {
        if (w.name.empty()) {
            if (!WriteRegister(t.s, static_cast<uint8_t>(w.address), w.fixed)) return false;
        } else if (!WriteRegisterField(t.s, w.text, w.address, w.width).ok()) {
            return false;
        }
    }
    return true;
}

// The write-protect message (when informs) and the lock question. otherField is the other page's
// field that the Vorkan write also consults when its own is empty; false when the user declined.
bool confirmWriteProtect(ConfigTools& t, const std::string& own, const std::string* otherField, bool informs = true) {
    // The message shows for any own text other than the allowed value, an empty field included,
    // while the question needs a non-empty own text.
    if (informs && own != WriteAllowed) t.dialogs.message("Encoder is write protected.");
    // Own "0x00" asks; own "" with other "0x00" asks; own "" with no other field, or an empty
    // other field, returns true without asking.
    const bool locks = (!own.empty() && own != WriteAllowed) ||
                       (own.empty() && otherField != nullptr && !otherField->empty() && *otherField != WriteAllowed);
    if (!locks) return true;
    return t.dialogs.question("Encoder Write Protect register contents is not 0x5A.\r\n"
                              "This operation will irreversibly lock the encoder!\r\nAre you sure?");
}

bool zeroOffsetAccepted(ConfigTools& t, const char* fieldName) {
    // Text that does not parse counts as 0 here and passes; checkFields rejects it later.
    if (ZeroOffsetInRange(t.record.text(fieldName), t.s.STlen)) return true;
    t.dialogs.message("Zero position is out of range");
    return false;
}

// The tail of every write after the store: power cycle as ticked, settle, read back.
void cycleAndRefresh(ConfigTools& t, const char* powerCycleBox, bool (*refresh)(ConfigTools&)) {
    // The refresh result is not looked at; a failed read-back is visible through the family's
    // failed flag and its log line.
    if (t.record.checked(powerCycleBox)) CycleEncoderPower(t);
    t.clock.sleepMs(200);
    refresh(t);
}

struct BusyCursor {
    // Busy is cleared on every return after the object is made, the failure paths included.
    explicit BusyCursor(ConfigHost& host) : host(host) { host.setBusy(true); }
    ~BusyCursor() { host.setBusy(false); }
    ConfigHost& host;
};

} // namespace

// ---- texts ----------------------------------------------------------------------------------------

bool ChecksumMatches(const TBiSS_bank& bank) {
    // Byte 63 holds the stored checksum that the computed value must equal.
    return BankChecksum(bank) == bank[63];
}

std::string ChecksumText(const TBiSS_bank& bank) {
    // The computed value comes first and the stored byte second, e.g. "Checksum: 12 / 12" when
    // they match.
    return "Checksum: " + std::to_string(BankChecksum(bank)) + " / " + std::to_string(bank[63]);
}

std::string WriteProtectText(uint8_t value) {
    // The "0x" form here is the one compared with WriteAllowed.
    return "0x" + hexText(value, 1);
}

std::string WriteProtectLabel(std::string_view field) {
    return field == WriteAllowed ? "Write allowed" : "Read Only";
}

std::string MultiturnArcLabel(uint8_t value) {
    // Each step of the byte is 90/64 degree, so 32 stands for 45 degrees.
    return "\u00B1" + ffNumber(value * 90.0 / 64.0, 5, 1) + " deg";
}

std::optional<int64_t> ZeroOffsetValue(std::string_view text) {
    // Hexadecimal texts are bit patterns: 0xFFFFFFFF is the highest offset, not -1.
    if (const std::optional<int64_t> value = FieldValue(text)) return value;
    // Decimal offsets of a 32-bit singleturn reach 2^32 - 1.
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // 4294967295 has ten digits, so longer text cannot be in range; whitespace-only text gives no
    // value.
    if (t.empty() || t.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        // Ten digits keep v below 10^10, far inside int64_t, so nothing overflows before the range
        // check.
        v = v * 10 + (c - '0');
    }
    if (v > 0xFFFFFFFFll) return std::nullopt;
    return v;
}

bool ZeroOffsetInRange(std::string_view text, unsigned stLen) {
    const int64_t value = ZeroOffsetValue(text).value_or(0);
    // The full range is 2^stLen, with lengths of 32 and above capped at 2^32; stLen 17 allows 0 to
    // 131071.
    const int64_t full = stLen >= 32 ? (int64_t{1} << 32) : (int64_t{1} << stLen);
    return value >= 0 && value <= full - 1;
}

// ---- reads ----------------------------------------------------------------------------------------

bool ReadVorkanConfig(ConfigTools& t) {
    const EncoderType type = t.s.encoderType;
    // Other types return false without touching the record.
    if (type != EncoderTypes::Vorkan2Old && type != EncoderTypes::Vorkan2 && type != EncoderTypes::Vorkan4)
        return false;
    ConfigRecord& r = t.record;
    // Clearing first means a read that stops midway leaves the unread fields empty rather than
    // showing values of an earlier read.
    clear(r, {"edAC_ZeroOffset", "edAC_PosFiltVal", "edAC_PosFiltSpeed", "edAC_VelFiltVal", "edAC_VelFiltSpeed",
              "edAC_MTarc", "edAC_WriteProtect", "edCAL_arc", "edCAL_timeout"});
    t.host.flipCommLamp();
    PageReader in(t, true);
    const bool done = type == EncoderTypes::Vorkan4 ? readVorkan4(t, in) : readVorkanBank0(t, in);
    // Recorded before the early return, so a later write can tell a failed read from a good one.
    r.setLastReadFailed(ConfigFamily::Vorkan, !done);
    if (!done) return false;
    // Only a successful read reaches finish; after a failure the checksum label keeps whatever
    // text it last had.
    in.finish("lblCkecksumConfigVorkan");
    return true;
}

bool ReadCirvexConfig(ConfigTools& t) {
    const EncoderType type = t.s.encoderType;
    if (type != EncoderTypes::Cirvex && type != EncoderTypes::CirvexBbm4) return false;
    ConfigRecord& r = t.record;
    // The calibration fields are cleared too, though only the BBM 4 read fills the time-out.
    clear(r, {"edOC_ZeroOffset", "edOC_PosFiltVal", "edOC_PosFiltSpeed", "edOC_VelFiltVal", "edOC_WriteProtect",
              "edCAL_arc", "edCAL_timeout", "ddBBM4maxAcceleration"});
    t.host.flipCommLamp();
    // Applied before reading, so the enabled state matches the type even when the read fails.
    applyCirvexRules(r, type);
    PageReader in(t, false);
    const bool done = type == EncoderTypes::CirvexBbm4 ? readCirvexBbm4(t, in) : readCirvex(t, in);
    r.setLastReadFailed(ConfigFamily::Cirvex, !done);
    if (!done) return false;
    in.finish("lblCkecksumConfigCirvex");
    return true;
}

bool ReadStrendoConfig(ConfigTools& t) {
    const EncoderType type = t.s.encoderType;
    if (type != EncoderTypes::StrendoRotary && type != EncoderTypes::StrendoLinear) return false;
    ConfigRecord& r = t.record;
    clear(r, {"edStrendoZero", "edStrendoVelFilt", "edStrendoLedOffTemp", "edStrendoLedOnTemp"});
    // Unticked with setChecked rather than cleared, so the box keeps the "0" or "1" form that
    // checked() compares.
    r.setChecked("cbStrendoCountDir", false);
    t.host.flipCommLamp();
    PageReader in(t, false);
    const bool done = readStrendoBanks(t, in);
    r.setLastReadFailed(ConfigFamily::Strendo, !done);
    if (!done) return false;
    in.finish("lblStrendoChecksum");
    return true;
}

bool ReadConfigOfEncoder(ConfigTools& t) {
    ConfigFamily family;
    // Types that ConfigFamilyOf does not map return false before any register access.
    if (!ConfigFamilyOf(t.s.encoderType, family)) return false;
    switch (family) {
    case ConfigFamily::Vorkan: return ReadVorkanConfig(t);
    case ConfigFamily::Cirvex: return ReadCirvexConfig(t);
    case ConfigFamily::Strendo: return ReadStrendoConfig(t);
    }
    return false;
}

// ---- writes ---------------------------------------------------------------------------------------

ActivePage ConfigPageFor(ConfigFamily family) {
    switch (family) {
    case ConfigFamily::Vorkan: return ActivePage::VorkanConfig;
    case ConfigFamily::Cirvex: return ActivePage::CirvexConfig;
    case ConfigFamily::Strendo: return ActivePage::StrendoConfig;
    }
    // Reached only for a family value outside the three enumerators.
    return ActivePage::Other;
}

WriteOutcome WriteConfigOfEncoder(ConfigTools& t) {
    ConfigFamily family;
    if (!ConfigFamilyOf(t.s.encoderType, family)) return WriteOutcome::Declined;
    switch (family) {
    case ConfigFamily::Vorkan: return WriteVorkanConfig(t);
    case ConfigFamily::Cirvex: return WriteCirvexConfig(t);
    case ConfigFamily::Strendo: return WriteStrendoConfig(t);
    }
    return WriteOutcome::Declined;
}

void CycleEncoderPower(ConfigTools& t) {
    // Waits 500 ms through Delay, which also gets the pump, then keeps power off for 1200 ms.
    Delay(t.clock, t.pump, 500);
    t.host.switchEncoderPower(false);
    t.clock.sleepMs(1200);
    t.host.switchEncoderPower(true);
}

WriteOutcome WriteVorkanConfig(ConfigTools& t) {
    ConfigRecord& r = t.record;
    const EncoderType type = t.s.encoderType;
    const uint32_t fw = t.s.Signature.FWverSVN;
    // Asked only from firmware 1523 on, the version from which the read fills this field; the
    // Cirvex page's field is consulted when the Vorkan one is empty.
    if (fw >= 1523 && !confirmWriteProtect(t, r.text("edAC_WriteProtect"), &r.text("edOC_WriteProtect")))
        return WriteOutcome::Declined;
    if (!zeroOffsetAccepted(t, "edAC_ZeroOffset")) return WriteOutcome::Declined;

    // Bank 0 for the Vorkan2 types and bank 3 for Vorkan4; any other type leaves the plan empty
    // and writes no registers.
    uint8_t bank = 0;
    std::vector<PlannedWrite> plan;
    if (type == EncoderTypes::Vorkan2Old || type == EncoderTypes::Vorkan2) {
        plan = {zeroOffsetField("edAC_ZeroOffset"), field("edAC_PosFiltVal", 4, 4), field("edAC_PosFiltSpeed", 8, 4),
                field("edAC_VelFiltVal", 12, 4), field("edAC_VelFiltSpeed", 16, 4)};
        if (r.enabled("edAC_MTarc")) plan.push_back(field("edAC_MTarc", 24, 1));
        // Written only for firmware 1523 to 9572 inclusive; newer firmware still reads the byte
        // but the write leaves it out.
        if (fw >= 1523 && fw <= 9572) plan.push_back(field("edAC_WriteProtect", 46, 1));
    } else if (type == EncoderTypes::Vorkan4) {
        bank = 3;
        plan = {zeroOffsetField("edAC_ZeroOffset"), field("edAC_PosFiltVal", 4, 4)};
        if (r.enabled("edAC_PosFiltSpeed")) plan.push_back(field("edAC_PosFiltSpeed", 8, 4));
        plan.push_back(field("edAC_VelFiltVal", 12, 4));
        if (r.enabled("edAC_MTarc")) plan.push_back(field("edAC_MTarc", 24, 1));
        plan.push_back(field("edAC_WriteProtect", 62, 1));
    }
    // Registers are written only when the Vorkan page is the active one; otherwise only the save,
    // power cycle and read-back run.
    const bool writesRegisters = !plan.empty() && t.host.activePage() == ActivePage::VorkanConfig;
    // Checked before the busy cursor and before any register is sent, so a rejected field changes
    // nothing on the encoder.
    if (writesRegisters && !checkFields(t, plan)) return WriteOutcome::Invalid;

    BusyCursor busy(t.host);
    const bool ok = !writesRegisters || runPlan(t, bank, plan);
    // SaveToFlash is sent only when its box is ticked; an unticked box counts as success.
    if (ok && (!r.checked("cbWriteSaveFlashVorkan") || SendEncoderCommand(t.s, EncoderCommands::SaveToFlash))) {
        cycleAndRefresh(t, "cbWritePowerCycleVorkan", ReadVorkanConfig);
        return WriteOutcome::Written;
    }
    // Reached when a register write or the save fails; the message opens in a box as well as the
    // log.
    const std::string line = "Error (" + t.s.LastError + ")";
    t.host.log(line);
    t.dialogs.message(line);
    return WriteOutcome::Failed;
}

WriteOutcome WriteCirvexConfig(ConfigTools& t) {
    ConfigRecord& r = t.record;
    const EncoderType type = t.s.encoderType;
    const bool bbm1 = type == EncoderTypes::Cirvex;
    const bool bbm4 = type == EncoderTypes::CirvexBbm4;
    // Both types write their write-protect register, and a lock is irreversible on either: both ask.
    // Only the BBM 4 tells first that the field is not "0x5A".
    if ((bbm1 || bbm4) && !confirmWriteProtect(t, r.text("edOC_WriteProtect"), nullptr, bbm4))
        return WriteOutcome::Declined;
    if (!zeroOffsetAccepted(t, "edOC_ZeroOffset")) return WriteOutcome::Declined;

    uint8_t bank = 0;
    std::vector<PlannedWrite> plan;
    // As for Vorkan, registers go out only from the Cirvex page; the save to flash is sent in
    // every case, with no box to skip it.
    const bool writesRegisters = (bbm1 || bbm4) && t.host.activePage() == ActivePage::CirvexConfig;
    if (bbm1) {
        plan = {zeroOffsetField("edOC_ZeroOffset"), field("edOC_WriteProtect", 46, 1)};
    } else if (bbm4) {
        bank = 3;
        plan = {zeroOffsetField("edOC_ZeroOffset"), field("edOC_PosFiltVal", 4, 4), field("edOC_PosFiltSpeed", 8, 4),
                field("edOC_VelFiltVal", 12, 4)};
        // The acceleration byte is left out after a failed Cirvex read, and also when registers
        // are not written.
        if (writesRegisters && !clearedByAFailedRead(t, ConfigFamily::Cirvex, "ddBBM4maxAcceleration")) {
            // No selection, or an index the list does not have, stores 0.
            const std::optional<int32_t> index = FieldInteger(r.text("ddBBM4maxAcceleration"));
            // An index of 0 to 2 is stored as it is; no selection or any other value stores 0.
            plan.push_back(fixedByte(16, index && *index >= 0 && *index <= 2 ? static_cast<uint8_t>(*index) : 0));
        }
        plan.push_back(field("edOC_WriteProtect", 62, 1));
    }
    if (writesRegisters && !checkFields(t, plan)) return WriteOutcome::Invalid;

    BusyCursor busy(t.host);
    if ((!writesRegisters || runPlan(t, bank, plan)) && SendEncoderCommand(t.s, EncoderCommands::SaveToFlash)) {
        cycleAndRefresh(t, "cbWritePowerCycleCirvex", ReadCirvexConfig);
        return WriteOutcome::Written;
    }
    // A failed Cirvex write tells the host the encoder is lost and opens no message box.
    t.host.log("Error (" + t.s.LastError + ")");
    t.host.encoderLost();
    return WriteOutcome::Failed;
}

WriteOutcome WriteStrendoConfig(ConfigTools& t) {
    ConfigRecord& r = t.record;
    // The Strendo write has no page or type check: it always writes bank 3.
    if (!confirmWriteProtect(t, r.text("edStrendoWriteProt"), nullptr)) return WriteOutcome::Declined;
    if (!zeroOffsetAccepted(t, "edStrendoZero")) return WriteOutcome::Declined;

    std::vector<PlannedWrite> plan = {zeroOffsetField("edStrendoZero"), field("edStrendoVelFilt", 12, 4),
                                      field("edStrendoLedOffTemp", 26, 1), field("edStrendoLedOnTemp", 27, 1)};
    // Without this check an unticked box left by a failed read would store 0 as if the user had
    // chosen it.
    if (!clearedByAFailedRead(t, ConfigFamily::Strendo, "cbStrendoCountDir"))
        plan.push_back(fixedByte(25, r.checked("cbStrendoCountDir") ? 1 : 0));
    plan.push_back(field("edStrendoWriteProt", 62, 1));
    if (!checkFields(t, plan)) return WriteOutcome::Invalid;

    BusyCursor busy(t.host);
    if (runPlan(t, 3, plan) && SendEncoderCommand(t.s, EncoderCommands::SaveToFlash)) {
        cycleAndRefresh(t, "cbWritePowerCycleStrendo", ReadStrendoConfig);
        return WriteOutcome::Written;
    }
    t.host.log("Error (" + t.s.LastError + ")");
    return WriteOutcome::Failed;
}

// Strendo has no field rules; only Vorkan and Cirvex pages change enabled states here.
void ApplyFieldRules(ConfigRecord& record, const Session& s) {
    ConfigFamily family;
    if (!ConfigFamilyOf(s.encoderType, family)) return;
    if (family == ConfigFamily::Vorkan) applyVorkanRules(record, s);
    if (family == ConfigFamily::Cirvex) applyCirvexRules(record, s.encoderType);
}

// ---- a host without a window ----------------------------------------------------------------------

void PlainConfigHost::switchEncoderPower(bool on) {
    // A run without a window switches power straight on the link of the session the host holds.
    SwitchEncoderPower(s_.link, on);
}

void PlainConfigHost::readDataSheet() {
    // Reads the electronic data sheet into the session the host holds.
    ReadEds(s_);
}
