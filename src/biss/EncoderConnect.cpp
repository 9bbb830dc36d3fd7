/*
 * Runs the connect of an encoder found behind the interface: a presence probe of register 0x42,
 * the 64 direct registers, a maker check on the manufacturer registers and, for the maker's
 * encoders, identification, the data sheet and the family formulas. RunConnectSequence drives
 * these steps, reports each one to a ConnectView and stops at the first failed read.
 * ConnectEncoder wraps it with the probe and adds a display read of the data sheet when the
 * sequence showed none. The windowless overloads collect the reports in an EncoderConnection and
 * then apply the family's unit and resolution. All steps share the Session, whose RxBank register
 * reads fill, so the sequence copies the direct registers before later reads replace them.
 */
#include "biss/EncoderConnect.h"

#include "biss/ConnectRules.h"
#include "biss/Identification.h"
#include "biss/PositionSettings.h"
#include "biss/RegisterAccess.h"
#include "link/PowerAndClock.h"
#include "link/Transport.h"
#include "model/FamilyFormulas.h"
#include "util/NumberFormat.h"

#include <initializer_list>

namespace {

// Marks a bank as not known; it does not fit in a register byte, so it cannot be mistaken for a
// bank read from register 0x41.
constexpr uint16_t UnknownBank = 0xFFFF;
// The value of register 0x42 that names profile BP3.
constexpr uint8_t ProfileBp3 = 0x62;

// rx starts at register BankSelect, so address must lie within the 64 registers it holds.
uint8_t direct(const TBiSS_bank& rx, uint8_t address) {
    return rx[address - Registers::BankSelect];
}

// "0x" and the registers' bytes as two hexadecimal digits each, in the order given.
std::string registerHex(const TBiSS_bank& rx, std::initializer_list<uint8_t> registers) {
    std::string text = "0x";
    // Each register adds two digits, so the four serial registers give "0x" and eight digits.
    for (const uint8_t reg : registers)
        text += hexText(direct(rx, reg), 2);
    return text;
}

// The manufacturer code, 0x7F first, then the two registers as characters: 0x4E56 = "VN".
std::string manufacturerText(const TBiSS_bank& rx) {
    // The characters take 0x7E first while the hex part shows 0x7F first.
    const std::string maker{static_cast<char>(direct(rx, 0x7E)), static_cast<char>(direct(rx, 0x7F))};
    return registerHex(rx, {0x7F, 0x7E}) + " = \"" + maker + "\"";
}

} // namespace

// The connected time-out is set only when the read succeeded; after a failed probe the probe
// time-out stays in force for the next one.
bool ProbeEncoder(Session& s, uint8_t& profile) {
    s.link.ReadTimeoutMs = ConnectTimeouts::ProbeMs;
    if (!ReadRegisters(s, Registers::ProfileId, 1)) return false;
    s.link.ReadTimeoutMs = ConnectTimeouts::ConnectedMs;
    // RxBank[0] holds register 0x42, the only register read.
    profile = s.RxBank[0];
    return true;
}

void DrainAfterUnansweredProbe(Session& s, EventPump& pump) {
    Delay(s.link.clock, pump, 150);
    std::string drained;
    // The drained text is thrown away; only emptying the input matters here.
    ReadReply(s.link, 100, drained);
    PurgeInput(s.link);
}

bool ReadDirectRegisters(Session& s) {
    // All four banks become unknown before the read, so a failed read leaves none of the previous
    // encoder's banks behind; ProfileBank and the user banks are set later by ReadEds.
    s.EdsBank = s.ProfileBank = s.UserBankFirst = s.UserBankLast = UnknownBank;
    if (!ReadRegisters(s, Registers::BankSelect, 64)) return false;
    s.EdsBank = direct(s.RxBank, Registers::EdsBank);
    s.ScdLength = direct(s.RxBank, Registers::ScdLength);
    return true;
}

// Works only on the bank it is given, so it can run after later reads have replaced RxBank.
DirectRegisterTexts DirectRegisterTextsFor(const TBiSS_bank& rx) {
    DirectRegisterTexts t;
    t.bankSelect = registerHex(rx, {0x40});
    t.edsBank = registerHex(rx, {0x41});
    t.profileId = registerHex(rx, {0x42});
    t.profileName = ProfileIsBp3(rx) ? "Profile BP3" : "Unknown Profile";
    t.scdLength = registerHex(rx, {0x43});
    // Decimal, unlike the hex panel of the same register.
    t.scdLengthText = "SCD Length = " + std::to_string(direct(rx, 0x43));
    t.serial = registerHex(rx, {0x44, 0x45, 0x46, 0x47});
    t.deviceId = registerHex(rx, {0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D});
    t.manufacturer = manufacturerText(rx);
    t.makerName = IsMakersEncoder(rx) ? "Dravik" : "unknown";
    return t;
}

bool IsMakersEncoder(const TBiSS_bank& rx) {
    // The whole text is searched, hex digits included, so a match in either the digits or the
    // characters counts.
    return manufacturerText(rx).find(MakerId) != std::string::npos;
}

bool ProfileIsBp3(const TBiSS_bank& rx) {
    return ProfileIsBp3(direct(rx, Registers::ProfileId));
}

bool ProfileIsBp3(uint8_t profileId) {
    return profileId == ProfileBp3;
}

// Unlike the reset of IdentifyEncoder, this keeps the banks, serial and code values; only the
// signature and the type are cleared.
void ForgetIdentification(Session& s) {
    const bool multiturn = s.Signature.Multiturn;
    s.Signature = TEncoderSignature{};
    s.Signature.Multiturn = multiturn;
    s.encoderType = EncoderTypes::Unknown;
}

std::vector<std::string> ApplyIdentification(Session& s) {
    TEncoderSignature& sig = s.Signature;
    // The family formulas depend on the ring size.
    sig.RingMagnetSize = RingMagnetSizeFromPartNumber(s.encoderType, sig.PartNumber);
    VorkanCodeFormulas(s);
    if (s.encoderType == EncoderTypes::Cirvex || s.encoderType == EncoderTypes::CirvexBbm4) CirvexInstallFormulas(s);
    std::vector<std::string> messages;
    // A zero period count or interpolation only adds a message, one per value; the identification
    // still counts as done.
    if (s.EdsPeriodsPerRev == 0) messages.emplace_back("BiSS EDS -> SIP_CNT (Number of periods) has invalid value!");
    if (s.EdsInterpolation == 0) messages.emplace_back("BiSS EDS -> SIP_RES (Interpolation) has invalid value!");
    return messages;
}

std::optional<std::string> FirmwareWarning(const Session& s) {
    const EncoderType type = s.encoderType;
    // Any other type, including Unknown after ForgetIdentification, gets no warning.
    if (type != EncoderTypes::Vorkan2Old && type != EncoderTypes::Vorkan2 && type != EncoderTypes::Vorkan4)
        return std::nullopt;
    if (FirmwareCompatible(s.Signature)) return std::nullopt;
    return "FW version of the encoder (" + s.Signature.FWverStr + ") is not compatible with this software version.";
}

PositionUnits FamilyPositionUnits(const Session& s) {
    // Computed for every type, but the Telvo ignores it and uses its part number over a fixed
    // 10000.
    const uint32_t fromEds = denominatorFromEds(s.EdsPeriodsPerRev, s.EdsInterpolation);
    switch (s.encoderType) {
    case EncoderTypes::Telvo:
        return {TelvoNominator(s.Signature.PartNumber), 10000, "mm"};
    case EncoderTypes::StrendoLinear:
        return {1, fromEds, "mm"};
    default:
        return {360, fromEds, "deg"};
    }
}

void ApplyPositionUnits(Session& s, const PositionUnits& units) {
    // The multiturn length comes first, then the singleturn length with the nominator, then the
    // resolution from nominator and denominator.
    applyMultiturnLength(s, s.MTlen);
    applySingleturnLength(s, s.STlen, units.nominator);
    applyResolution(s, units.nominator, units.denominator);
}

std::string NoConnectionText(const std::string& lastError) {
    return "No connection to the encoder. (" + lastError + ")";
}

std::string IdentificationErrorText(const std::string& lastError) {
    return "Encoder identification error (" + lastError + ")";
}

ConnectOutcome RunConnectSequence(Session& s, ConnectView& view) {
    // Reports LastError as it stands at the failure and returns dataSheetShown false, which makes
    // ConnectEncoder show the data sheet afterwards.
    const auto failed = [&s, &view] {
        view.identificationFailed(s.LastError);
        return ConnectOutcome{ConnectOutcome::Failure::Identification, s.LastError, false};
    };
    view.sequenceStarting();
    if (!ReadDirectRegisters(s)) return failed();
    // Copied because IdentifyEncoder and ReadEds read further registers into RxBank.
    const TBiSS_bank directRegisters = s.RxBank;
    view.directRegistersRead(DirectRegisterTextsFor(directRegisters));
    const bool makersEncoder = IsMakersEncoder(directRegisters);
    if (makersEncoder) {
        if (!IdentifyEncoder(s) || !ReadEds(s)) return failed();
        // BP3 is judged from the copied register 0x42, not from what later reads left in RxBank.
        view.dataSheetRead(ReadEdsForDisplay(s, ProfileIsBp3(directRegisters)));
        const std::vector<std::string> messages = ApplyIdentification(s);
        view.identified();
        for (const std::string& text : messages)
            view.warn(text);
        view.familyChosen(FamilyPositionUnits(s));
    } else {
        ForgetIdentification(s);
        view.foreignEncoder();
    }
    if (const auto warning = FirmwareWarning(s)) view.warn(*warning);
    view.sequenceEnded();
    // dataSheetShown follows the maker check, as only that branch read the data sheet for display.
    return ConnectOutcome{ConnectOutcome::Failure::None, {}, makersEncoder};
}

ConnectOutcome ConnectEncoder(Session& s, ConnectView& view) {
    using Failure = ConnectOutcome::Failure;
    uint8_t profile = 0;
    if (!ProbeEncoder(s, profile)) return {Failure::Probe, s.LastError, false};
    view.probeAnswered(profile);
    // A zero profile byte is a failure without a reason, and nothing after the probe runs.
    if (profile == 0) return {Failure::NoEncoder, {}, false};
    const ConnectOutcome outcome = RunConnectSequence(s, view);
    // Never twice: read again, the data sheet would put its own denominator over the one the family
    // chose (a Telvo counts 10000 to the part number's millimetres).
    if (!outcome.dataSheetShown && s.encoderType != EncoderTypes::Quendo)
        view.dataSheetRead(ReadEdsForDisplay(s, ProfileIsBp3(profile)));
    return outcome;
}

bool ConnectEncoder(Session& s, EncoderConnection& out) {
    // Reset first, so nothing of an earlier connect stays; the view's overrides fill it while
    // ConnectEncoder runs.
    out = EncoderConnection{};
    const ConnectOutcome outcome = ConnectEncoder(s, static_cast<ConnectView&>(out));
    out.failure = outcome.failure;
    out.reason = outcome.reason;
    // On failure ApplyPositionUnits does not run, and units keeps its defaults.
    if (outcome.failure != ConnectOutcome::Failure::None) return false;
    out.units = FamilyPositionUnits(s);
    ApplyPositionUnits(s, out.units);
    return true;
}

bool ConnectEncoderPoweringUp(Session& s, EncoderConnection& out, bool mayPowerOn, SupplyAtConnect& supply) {
    supply = SupplyAtConnect{};
    if (ConnectEncoder(s, out)) return true;
    // Only an unanswered probe on an open port leads to the supply check; every other failure
    // returns as it is.
    if (out.failure != EncoderConnection::Failure::Probe || !s.link.portOpen()) return false;
    std::string reply;
    if (SendReceive(s.link, K415::Commands::SupplyReading, 0, reply) != TransportResult::Ok) return false;
    // Kept in supply even when nothing is switched on, so the caller can say why the probe went
    // unanswered.
    supply.reading = K415::trimReply(reply);
    supply.state = K415::supplyStateOf(reply);
    // Switches on only for a reading of Off with mayPowerOn set; any other state returns false.
    if (supply.state != K415::SupplyState::Off || !mayPowerOn) return false;
    if (!SendEncoderPower(s.link, true).answered) return false;
    supply.switchedOn = true;
    // Waits for the encoder's start-up before the second and last attempt, whose result is
    // returned as it comes.
    s.link.clock.sleepMs(ConnectTimeouts::EncoderStartUpMs);
    return ConnectEncoder(s, out);
}
