#pragma once

#include "biss/ElectronicDataSheet.h"
#include "link/K415Protocol.h"
#include "model/Session.h"
#include "util/Delay.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The connect of a newly found encoder, free of any window: the presence probe, the direct
// registers, the maker check, identification and data sheet, the family formulas and the unit of
// the position. ConnectEncoder is the one procedure; the window binds its pages to a ConnectView,
// programs without a window keep the results in an EncoderConnection.

namespace ConnectTimeouts {
// The presence probe waits the full reply time-out; a connected encoder answers within 600 ms.
constexpr uint32_t ProbeMs = 1050;
constexpr uint32_t ConnectedMs = 600;
} // namespace ConnectTimeouts

// Register 0x42, the first byte of the profile identifier, answers non-zero once an encoder is
// behind the interface. Reads it with the probe's time-out and, when it answered, sets the connected
// time-out; profile is the byte read. False when the read failed (LastError says why).
bool ProbeEncoder(Session& s, uint8_t& profile);

// No encoder answered the probe: whatever a half-attached one still sends is thrown away before
// the next probe (a pause, a drain of up to the reply time-out, a purge).
void DrainAfterUnansweredProbe(Session& s, EventPump& pump);

// Forgets the data-sheet banks, then reads the direct registers 0x40-0x7F into RxBank and takes
// EdsBank and ScdLength from them.
bool ReadDirectRegisters(Session& s);

// The direct registers as the BiSS Registers page shows them; rx holds registers 0x40-0x7F.
struct DirectRegisterTexts {
    std::string bankSelect;   // pnl0x40: "0x05"
    std::string edsBank;      // pnl0x41
    std::string profileId;    // pnl0x42
    std::string profileName;  // lbl0x42: "Profile BP3" or "Unknown Profile"
    std::string scdLength;    // pnl0x43
    std::string scdLengthText; // lbl0x43: "SCD Length = 44"
    std::string serial;       // pnl0x44: registers 0x44-0x47
    std::string deviceId;     // pnl0x78: registers 0x78-0x7D
    std::string manufacturer; // pnl0x7E: 0x7F, 0x7E, then both as characters: 0x4E56 = "VN"
    std::string makerName;    // lblManufIDTxt: "Dravik" or "unknown"
};
DirectRegisterTexts DirectRegisterTextsFor(const TBiSS_bank& rx);

// The manufacturer registers name the maker of the encoders this program identifies.
bool IsMakersEncoder(const TBiSS_bank& rx);
// Register 0x42 names the BiSS profile BP3.
bool ProfileIsBp3(const TBiSS_bank& rx);
bool ProfileIsBp3(uint8_t profileId);

// Another maker's encoder: nothing of the previous encoder's identification stays behind (the
// multiturn flag excepted, which the window's controls still show).
void ForgetIdentification(Session& s);

// After identification: the ring size from the part number, the code-track formulas and, for the
// Cirvex types, the installation distance and air-gap bands. Returns the messages the user must
// see about the data sheet's values, in order.
std::vector<std::string> ApplyIdentification(Session& s);

// The firmware warning of the Vorkan-2 and Vorkan-4 types, when the firmware is not one this program
// works with.
std::optional<std::string> FirmwareWarning(const Session& s);

// The unit and resolution the position is shown in for the identified family: degrees for rotary
// encoders (360 over the data sheet's counts per revolution), millimetres for the Telvo (the part
// number's count size) and the Strendo Linear (one over the data sheet's counts per millimetre).
// Other encoders keep the Encoder Position page's own settings, which start as degrees.
struct PositionUnits {
    int32_t nominator = 360;
    uint32_t denominator = 1;
    std::string unit = "deg";
};
PositionUnits FamilyPositionUnits(const Session& s);
// Sets the frame lengths and the resolution from them as the Encoder Position page does.
void ApplyPositionUnits(Session& s, const PositionUnits& units);

// The log lines of a failed poll tick and of a failed identification.
std::string NoConnectionText(const std::string& lastError);   // "No connection to the encoder. (...)"
std::string IdentificationErrorText(const std::string& lastError); // "Encoder identification error (...)"

// What the connect shows as it goes, in this order. The window binds each step to its pages and
// controls; EncoderConnection keeps what a program without a window prints.
class ConnectView {
public:
    virtual ~ConnectView() = default;
    // The probe read register 0x42 (0: no encoder).
    virtual void probeAnswered(uint8_t /*profile*/) {}
    // The sequence starts: nothing of the previous connect stays on show.
    virtual void sequenceStarting() {}
    virtual void directRegistersRead(const DirectRegisterTexts& /*shown*/) {}
    // The data sheet as the Encoder identification page shows it.
    virtual void dataSheetRead(const EdsDisplay& /*shown*/) {}
    // The maker's encoder is identified and its formulas have run.
    virtual void identified() {}
    // A message the user must see (data-sheet values, firmware), in order.
    virtual void warn(const std::string& /*text*/) {}
    // The family's pages, with the unit and resolution it shows the position in.
    virtual void familyChosen(const PositionUnits& /*units*/) {}
    // Another maker's encoder: shown by its direct registers alone.
    virtual void foreignEncoder() {}
    // The direct registers, the identification or the data sheet could not be read; reason is
    // LastError at that moment. Nothing further of the sequence runs.
    virtual void identificationFailed(const std::string& /*reason*/) {}
    // The sequence ran to its end (also for another maker's encoder).
    virtual void sequenceEnded() {}
};

struct ConnectOutcome {
    enum class Failure { None, Probe, NoEncoder, Identification };
    Failure failure = Failure::None;
    std::string reason;          // LastError when the step failed
    bool dataSheetShown = false; // the sequence read the data sheet for display itself
    bool answered() const { return failure == Failure::None || failure == Failure::Identification; }
};

// The connect sequence of the "Read" button of the BiSS Registers page: direct registers, maker
// check, identification and data sheet for the maker's encoders, the formulas, the family, the
// firmware check.
ConnectOutcome RunConnectSequence(Session& s, ConnectView& view);

// The whole connect of a poll tick: the probe, then, when an encoder answered, the sequence and the
// data sheet for display when the sequence did not show it (another maker's encoder, or a failed
// identification: the page shows what the encoder holds; never for a Quendo).
ConnectOutcome ConnectEncoder(Session& s, ConnectView& view);

// The connect as a program without a window keeps it.
struct EncoderConnection final : ConnectView {
    using Failure = ConnectOutcome::Failure;
    Failure failure = Failure::None;
    std::string reason; // LastError when the step failed
    uint8_t profile = 0; // register 0x42 as the probe read it; 0 means no encoder
    DirectRegisterTexts direct;
    EdsDisplay dataSheet;
    PositionUnits units;
    std::vector<std::string> messages; // the window's message boxes, in order

    void probeAnswered(uint8_t profileId) override { profile = profileId; }
    void directRegistersRead(const DirectRegisterTexts& shown) override { direct = shown; }
    void dataSheetRead(const EdsDisplay& shown) override { dataSheet = shown; }
    void warn(const std::string& text) override { messages.push_back(text); }
};
// ConnectEncoder, and then, with no Encoder Position page to keep settings of its own, the family's
// unit and resolution (those of a fresh page for the other encoders). False when a read failed
// (failure says where, reason why) or no encoder answers (profile 0).
bool ConnectEncoder(Session& s, EncoderConnection& out);

// A first connect that may meet an encoder without supply: the window's search switches it off, and
// an interface just plugged in may start with it off. When the probe goes unanswered and the
// interface reads its supply as off, the supply is switched on (no drain: every reply on the port
// has been taken whole) and, after the encoder's start-up, the sequence runs once more. With
// mayPowerOn false the supply is only read, so that the failure can say why.
namespace ConnectTimeouts {
constexpr uint32_t EncoderStartUpMs = 300;
} // namespace ConnectTimeouts
struct SupplyAtConnect {
    std::string reading; // the trimmed "e" reply; empty when it was not read
    K415::SupplyState state = K415::SupplyState::Unknown;
    bool switchedOn = false;
};
bool ConnectEncoderPoweringUp(Session& s, EncoderConnection& out, bool mayPowerOn, SupplyAtConnect& supply);
