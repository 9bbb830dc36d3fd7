#pragma once

#include "maintenance/ConfigRecord.h"
#include "model/Session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dialogs;
class EventPump;

// The page on display, as far as the configuration tools care.
enum class ActivePage { Other, VorkanConfig, CirvexConfig, StrendoConfig, Calibration };

// What the configuration procedures need from the program around them. The window implements it
// with its controls; PlainConfigHost serves a program without a window.
class ConfigHost {
public:
    virtual ~ConfigHost() = default;
    // Appends one whole line to the diagnostic log.
    virtual void log(std::string_view line) = 0;
    // The record changed in a way the user must see at once (a checksum label's progress text).
    virtual void show(const ConfigRecord& record) { (void)record; }
    // The communication lamp blinks once per read.
    virtual void flipCommLamp() {}
    // The busy cursor from the first register write to the end of the refreshing read.
    virtual void setBusy(bool busy) { (void)busy; }
    // Switches the encoder supply exactly as the power "On" and "Off" buttons do.
    virtual void switchEncoderPower(bool on) = 0;
    virtual ActivePage activePage() const = 0;
    // A failed Cirvex write: the poll cycle runs the connect sequence again.
    virtual void encoderLost() {}
    // The zero preset reads the data sheet as its "Read" button does, refreshing its validity flags.
    virtual void readDataSheet() = 0;
};

// Everything a configuration procedure works with.
struct ConfigTools {
    Session& s;
    Clock& clock;
    EventPump& pump;
    Dialogs& dialogs;
    ConfigHost& host;
    ConfigRecord& record;
};

// The three reads (the pages' "Read" buttons). Each does nothing for an encoder of another family;
// a failure ends the read with "Error (" + LastError + ")" in the log (the Vorkan read also shows it
// in a message box). Fields filled before a failure keep their values. True when every read succeeded;
// the record keeps the outcome (lastReadFailed) for the writes.
bool ReadVorkanConfig(ConfigTools& t);
bool ReadCirvexConfig(ConfigTools& t);
bool ReadStrendoConfig(ConfigTools& t);
// The read of the family that serves the connected encoder (none for other types).
bool ReadConfigOfEncoder(ConfigTools& t);

// How a configuration write ended.
enum class WriteOutcome {
    Written,  // registers written, stored, power-cycled as ticked, and read back
    Declined, // the lock question answered No, or the zero offset out of range: nothing written
    Invalid,  // a field is no integer or does not fit its registers: nothing written, message shown
    Failed,   // a register access failed (logged; LastError says why): no store, no power cycle
};

// The three writes (the pages' "Write" buttons): write-protect message and lock question, zero-offset
// range check, every field checked before the first register is written, the registers, store
// command 99, the power-cycle tail when the page's box is ticked, and the refreshing read. The
// Vorkan and Cirvex register writes are made only while their page is the active page (the store
// command and the power cycle follow regardless). After a failed read of the page, a box or list the
// read cleared (count direction, maximum acceleration) is not written, with a message; empty fields
// are never written.
WriteOutcome WriteVorkanConfig(ConfigTools& t);
WriteOutcome WriteCirvexConfig(ConfigTools& t);
WriteOutcome WriteStrendoConfig(ConfigTools& t);

// The write of the family that serves the connected encoder; Declined for other types. A program
// without a window sets its host's page to ConfigPageFor(family) first, as a user shows the page.
WriteOutcome WriteConfigOfEncoder(ConfigTools& t);
ActivePage ConfigPageFor(ConfigFamily family);

// After a configuration write or a factory reset: 500 ms keeping the window alive, supply off,
// 1200 ms, supply on. Used when the page's power-cycle box is ticked.
void CycleEncoderPower(ConfigTools& t);

// The one place that decides which fields of the encoder's configuration page are enabled, as the
// connect sequence shapes the page: the Vorkan fields by firmware and frame (write protect, multiturn
// error arc, multiturn preset, position filter speed), the Cirvex filters and maximum acceleration
// for the BBM 4 only. The window shows these states on its controls; quorel-cli refuses a field
// that is not enabled. Other families' fields are left as they are.
void ApplyFieldRules(ConfigRecord& record, const Session& s);

// Texts and values of the pages, for the tools and their tests.
std::string ChecksumText(const TBiSS_bank& bank);      // "Checksum: 45 / 45"
bool ChecksumMatches(const TBiSS_bank& bank);
std::string WriteProtectText(uint8_t value);            // "0x5A", "0x0"
std::string WriteProtectLabel(std::string_view field);  // "Write allowed" for exactly "0x5A", else "Read Only"
std::string MultiturnArcLabel(uint8_t value);           // "±5.6 deg" for 4
// A zero offset field as a number: decimal or "0x" hexadecimal, up to 32 bits unsigned or down to
// -2^31; empty when the text is no such number.
std::optional<int64_t> ZeroOffsetValue(std::string_view text);
// The zero offset range check of the three writes: a text that is no number counts as 0.
bool ZeroOffsetInRange(std::string_view text, unsigned stLen);

// A configuration host for a program without a window: log lines are collected, the page is
// whatever the caller says, the supply is switched through the interface and the data sheet is
// read by the connect sequence's reader.
class PlainConfigHost : public ConfigHost {
public:
    explicit PlainConfigHost(Session& s, ActivePage page = ActivePage::Other) : s_(s), page_(page) {}
    void log(std::string_view line) override { lines.emplace_back(line); }
    void switchEncoderPower(bool on) override;
    ActivePage activePage() const override { return page_; }
    void setActivePage(ActivePage page) { page_ = page; }
    void encoderLost() override { lost = true; }
    void readDataSheet() override;

    std::vector<std::string> lines; // the log
    bool lost = false;              // a failed Cirvex write asked for a reconnect

private:
    Session& s_;
    ActivePage page_;
};
