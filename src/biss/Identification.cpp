/*
 * Identifies the maker's encoders from their registers: IdentifyEncoder clears the session's
 * identity, reads the 64 direct registers and chooses the type from the device id, the signature
 * generation in register 0x77 or the part number there. The type then picks a reading path: the
 * older signature with its firmware in bank 0 and extended serial in bank 1, the 64-byte signature
 * block of bank 2, or the Quendo's frame layout in bank 0. Each path writes BankSelect before
 * reading that bank, and each failure sets LastError through fail and returns false. The decoders
 * for checksums, big-endian fields, serials, part numbers and firmware texts work on banks already
 * read and do no register access.
 */
#include "biss/Identification.h"

#include "biss/RegisterAccess.h"
#include "util/NumberFormat.h"
#include "util/RegisterText.h"

#include <algorithm>
#include <array>

namespace {

// Offsets in the 64 direct registers 0x40-0x7F as read into RxBank.
constexpr std::size_t direct(uint8_t reg) {
    // reg must not lie below BankSelect, or the unsigned offset wraps to a huge index.
    return reg - Registers::BankSelect;
}
// The direct register that holds the signature generation.
constexpr uint8_t GenerationByte = 0x77;

// Signature generations, from register 0x77.
constexpr uint8_t GenerationFw4 = 4;
constexpr uint8_t GenerationFs1 = 1;

// True when text starts with at least one of the prefixes; an empty list gives false.
bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.starts_with(p); });
}

// first + count must not exceed the bank's size.
std::span<const uint8_t> bytesOf(const TBiSS_bank& bank, std::size_t first, std::size_t count) {
    return std::span<const uint8_t>(bank).subspan(first, count);
}

// Returns false so a caller can set the reason and fail in a single return.
bool fail(Session& s, std::string text) {
    s.LastError = std::move(text);
    return false;
}

void resetIdentification(Session& s) {
    // 0xFFFF means no bank, as it exceeds any register byte.
    s.EdsBank = 0xFFFF;
    s.ScdLength = 0;
    s.BissSerial = 0;
    // No step of the identification decides the multiturn flag; it keeps its value.
    const bool multiturn = s.Signature.Multiturn;
    s.Signature = TEncoderSignature{};
    s.Signature.Multiturn = multiturn;
    s.encoderType = EncoderTypes::Unknown;
    s.CodeScale = 1.0f;
    s.CodeStep = 1;
    s.CodeLength = 1;
    // Coefficients of the previous encoder must not survive into this one's formulas.
    s.InstallK = 0.0f;
    s.InstallN = 0.0f;
}

// The Quendo's interface chip keeps its frame layout in bank 0.
bool readQuendoConfig(Session& s) {
    if (!WriteRegister(s, Registers::BankSelect, 0))
        return fail(s, "icnq: Write bank select register failed.");
    if (!ReadRegisters(s, Registers::BankSelect, 1))
        return fail(s, "icnq: Reading bank select register failed.");
    // Four configuration bytes are read, but only the first decides the frame layout.
    if (!ReadRegisters(s, 0x00, 4)) return fail(s, "icnq: Reading configuration failed.");
    const auto frame = DecodeQuendoConfig(s.RxBank[0]);
    if (!frame) return fail(s, "icnq: Unknown resolution.");
    s.MTlen = frame->MTlen;
    s.STlen = frame->STlen;
    // The channel's data length is the sum, e.g. 12 multiturn and 13 singleturn bits give 25.
    s.Ch1DataLength = frame->MTlen + frame->STlen;
    return true;
}

// Types 1, 2, 4, 8: serial number in the direct registers, firmware version in bank 0, extended
// serial number in bank 1 from firmware minor 5 on.
bool readOlderSignature(Session& s, const TBiSS_bank& directRegs) {
    TEncoderSignature& sig = s.Signature;
    // Taken from the copied direct registers, 8 bytes from SerialText, before any bank is
    // selected.
    sig.SerialNumber = registerText(bytesOf(directRegs, direct(Registers::SerialText), 8));
    if (!WriteRegister(s, Registers::BankSelect, 0)) return fail(s, "Write bank select register failed.");
    if (!ReadRegisters(s, 0x2F, 8)) return fail(s, "Read FW VER registers failed.");
    // The first two bytes of the read at 0x2F form the major version, e.g. bytes 00 02 give 2.
    const uint32_t major = BigEndianValue(bytesOf(s.RxBank, 0, 2));
    if (s.encoderType == EncoderTypes::Vorkan2 && major != 2) {
        // The first Vorkan-2 firmware kept its version four registers further on.
        s.encoderType = EncoderTypes::Vorkan2Old;
        if (!ReadRegisters(s, 0x33, 8)) return fail(s, "Read FW VER OLD A2 registers failed.");
    }
    // RxBank holds whichever read came last: the one at 0x33 for the old Vorkan-2, the one at 0x2F
    // otherwise.
    TakeOlderFirmware(bytesOf(s.RxBank, 0, 8), sig);

    // The extended serial number is an extra: failing to read it does not fail the identification.
    if (sig.FWverMinor >= 5) {
        // A failure here sets LastError yet returns true, so LastError may hold a message after a
        // successful identification.
        if (!WriteRegister(s, Registers::BankSelect, 1))
            s.LastError = "Write bank select register failed.";
        else if (!ReadRegisters(s, 0x00, 16))
            s.LastError = "Read Extended Serial registers failed.";
        else
            sig.ExtendedSerial = registerText(bytesOf(s.RxBank, 0, 16));
    }
    return true;
}

// Types 10 and 11 and the families behind them: the signature block of bank 2.
bool readNewerSignature(Session& s, bool fs1) {
    // The prefix marks every message of this path with its generation.
    const std::string prefix = fs1 ? "FW FS1: " : "FW 4: ";
    if (!WriteRegister(s, Registers::BankSelect, 2))
        return fail(s, prefix + "Write bank select register failed.");
    if (!ReadRegisters(s, 0x00, 64)) return fail(s, prefix + "Read bank 2 failed.");
    TEncoderSignature& sig = s.Signature;
    TakeSignatureIdentity(s.RxBank, sig);
    s.encoderType = fs1 ? TypeFromFs1PartNumber(sig.PartNumber) : TypeFromFw4PartNumber(sig.PartNumber);
    const SignatureTail tail = ParseSignatureTail(s.RxBank);

    const std::string checksumFailed = prefix + "Encoder signature Checksum failed";
    // The two generations differ in order: FW 4 fails on a bad checksum before the install
    // coefficients are taken, while FS1 first takes them and ProdParamVer and only then fails, so
    // they stay in the session.
    if (!fs1 && !tail.checksumOk) return fail(s, checksumFailed);
    s.InstallK = tail.InstallK;
    s.InstallN = tail.InstallN;
    if (fs1) {
        sig.ProdParamVer = tail.ProdParamVer;
        if (!tail.checksumOk) return fail(s, checksumFailed);
    }
    return true;
}

} // namespace

uint8_t BankChecksum(const TBiSS_bank& bank) {
    // The sum of bytes 0-62 modulo 256, which byte 63 must equal; bytes summing to 0x1234 give
    // 0x34.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 63; ++i)
        sum += bank[i];
    return static_cast<uint8_t>(sum);
}

bool BankChecksumOk(const TBiSS_bank& bank) {
    return BankChecksum(bank) == bank[63];
}

uint32_t BigEndianValue(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    // Only the first four bytes count, so longer spans are cut; an empty span gives 0, and bytes
    // 01 02 03 give 0x010203.
    for (uint8_t b : bytes.first(std::min<std::size_t>(bytes.size(), 4)))
        value = (value << 8) | b;
    return value;
}

std::string SerialBase36(uint32_t serial) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Always six digits, filled from the right; higher places stay '0' and a value past six
    // base-36 digits loses its top ones, e.g. 36 gives "000010".
    std::string text(6, '0');
    for (std::size_t i = text.size(); i-- > 0;) {
        text[i] = digits[serial % 36];
        serial /= 36;
    }
    return text;
}

int32_t PartNumberDigits(std::string_view partNumber, std::size_t first, std::size_t count,
                         int32_t fallback) {
    // first is one-based; a start past the end, an empty or longer than nine-digit run, or any
    // non-digit gives fallback, and nine digits at most keep the value within int32; first 3,
    // count 2 in "AB42C" gives 42.
    if (first == 0 || first > partNumber.size()) return fallback;
    const std::string_view digits = partNumber.substr(first - 1, count);
    if (digits.empty() || digits.size() > 9) return fallback;
    int32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsQuendoDeviceId(std::span<const uint8_t> deviceId) {
    static constexpr std::array<uint8_t, 6> quendo{0x41, 0x4D, 0x31, 0x33, 0xC0, 0xC3};
    // Matches only a span of exactly six bytes equal to the table.
    return std::ranges::equal(deviceId, quendo);
}

std::optional<QuendoFrame> DecodeQuendoConfig(uint8_t config0) {
    // The low five bits are the resolution code, accepted from 3 to 13 and turned into 16 minus it
    // singleturn bits; bits 5-6 pick the multiturn bits and bit 7 is ignored, e.g. 0x45 gives code
    // 5, so 11 singleturn bits, and index 2, so 12 multiturn bits.
    const unsigned resolution = config0 & 0x1F;
    if (resolution < 3 || resolution > 13) return std::nullopt;
    static constexpr std::array<uint8_t, 4> multiturnBits{0, 8, 12, 24};
    return QuendoFrame{multiturnBits[(config0 >> 5) & 3], static_cast<uint8_t>(16 - resolution)};
}

EncoderType TypeFromDirectPartNumber(std::string_view partNumber) {
    // Checked in this order; only the leading characters count.
    if (partNumber.starts_with("QH")) return EncoderTypes::Vorkan2;
    if (partNumber.starts_with("KT")) return EncoderTypes::Cirvex;
    if (partNumber.starts_with("QJ")) return EncoderTypes::Telvo;
    return EncoderTypes::Unknown;
}

EncoderType TypeFromFw4PartNumber(std::string_view partNumber) {
    if (startsWithAny(partNumber, {"QL", "QN"})) return EncoderTypes::Vorkan4;
    if (partNumber.starts_with("KT")) return EncoderTypes::CirvexBbm4;
    if (startsWithAny(partNumber, {"ZWP", "ZXP", "ZWG", "ZXG"})) return EncoderTypes::StrendoRotary;
    if (startsWithAny(partNumber, {"ZWM", "ZXM"})) return EncoderTypes::StrendoLinear;
    // Any part number not matched counts as GenericFw4, so this never yields Unknown, as the FS1
    // lookup below never does either.
    return EncoderTypes::GenericFw4;
}

EncoderType TypeFromFs1PartNumber(std::string_view partNumber) {
    // "ZYV" counts only as the first occurrence and only at the sixth character.
    if (partNumber.starts_with("QN") || partNumber.find("ZYV") == 5) return EncoderTypes::VorkanHighAccuracy;
    return EncoderTypes::GenericFw1;
}

void TakeSignatureIdentity(const TBiSS_bank& bank2, TEncoderSignature& sig) {
    // Fixed offsets of the bank-2 signature: serial 0-15, part number 20-39, firmware fields
    // 40-53; bytes 16-19 are not read.
    sig.SerialNumber = registerText(bytesOf(bank2, 0, 16));
    sig.PartNumber = registerText(bytesOf(bank2, 20, 20));
    sig.FWverMajor = BigEndianValue(bytesOf(bank2, 40, 2));
    sig.FWverMinor = BigEndianValue(bytesOf(bank2, 42, 2));
    sig.FWverComm = BigEndianValue(bytesOf(bank2, 44, 2));
    sig.FWverSVN = BigEndianValue(bytesOf(bank2, 46, 4));
    sig.FWverHash = BigEndianValue(bytesOf(bank2, 50, 4));
    sig.FWverStr =
        FirmwareVersionText(sig.FWverMajor, sig.FWverMinor, sig.FWverComm, sig.FWverSVN, sig.FWverHash);
}

SignatureTail ParseSignatureTail(const TBiSS_bank& bank2) {
    SignatureTail tail;
    tail.ProdParamVer = BigEndianValue(bytesOf(bank2, 54, 4));
    // InstallK is a signed 16-bit count of tenths: bytes FF F6 give -10, i.e. -1.0; InstallN is
    // taken unsigned.
    tail.InstallK = static_cast<float>(static_cast<int16_t>(BigEndianValue(bytesOf(bank2, 58, 2))) / 10.0);
    tail.InstallN = static_cast<float>(BigEndianValue(bytesOf(bank2, 60, 2)));
    tail.checksumOk = BankChecksumOk(bank2);
    return tail;
}

// The older layout has a 16-bit revision and no hash, so its version text has four fields.
void TakeOlderFirmware(std::span<const uint8_t> eightBytes, TEncoderSignature& sig) {
    sig.FWverMajor = BigEndianValue(eightBytes.subspan(0, 2));
    sig.FWverMinor = BigEndianValue(eightBytes.subspan(2, 2));
    sig.FWverComm = BigEndianValue(eightBytes.subspan(4, 2));
    sig.FWverSVN = BigEndianValue(eightBytes.subspan(6, 2));
    sig.FWverStr = FirmwareVersionText(sig.FWverMajor, sig.FWverMinor, sig.FWverComm, sig.FWverSVN);
}

std::string FirmwareVersionText(uint32_t major, uint32_t minor, uint32_t comm, uint32_t revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(comm) + "." +
           std::to_string(revision);
}

std::string FirmwareVersionText(uint32_t major, uint32_t minor, uint32_t comm, uint32_t revision,
                                uint32_t hash) {
    return FirmwareVersionText(major, minor, comm, revision) + "." + hexText(hash, 8);
}

bool IdentifyEncoder(Session& s) {
    resetIdentification(s);
    // Read afresh and copied, as the bank reads below replace RxBank.
    if (!ReadRegisters(s, Registers::BankSelect, 64))
        return fail(s, "Reading direct access registers failed. (0x40, x64)");
    const TBiSS_bank directRegs = s.RxBank;

    bool ok = true;
    const bool quendo = IsQuendoDeviceId(bytesOf(directRegs, direct(Registers::DeviceId), 6));
    if (quendo) {
        s.encoderType = EncoderTypes::Quendo;
        // A failed configuration read ends here, before EdsBank and the serial are taken, so they
        // keep their reset values.
        if (!readQuendoConfig(s)) return false;
    }

    // Taken from the direct registers read above, also for a Quendo: its configuration read has
    // replaced RxBank by then, and configuration bytes are no bank numbers.
    s.EdsBank = directRegs[direct(Registers::EdsBank)];
    s.ScdLength = directRegs[direct(Registers::ScdLength)];
    s.BissSerial = BigEndianValue(bytesOf(directRegs, direct(Registers::BissSerial), 4));
    TEncoderSignature& sig = s.Signature;
    sig.SerialDecoded = SerialBase36(s.BissSerial);

    // A Quendo is known by its chip alone; its direct registers hold no signature generation or part
    // number of ours.
    const uint8_t generation = quendo ? 0 : directRegs[direct(GenerationByte)];
    // Holds the generation until a signature read replaces it; a Quendo keeps 0 here.
    sig.FWverMajor = generation;
    if (!quendo) {
        if (generation == GenerationFw4)
            s.encoderType = EncoderTypes::GenericFw4;
        else if (generation == GenerationFs1)
            s.encoderType = EncoderTypes::GenericFw1;
        else {
            // Only generations other than 4 and 1 take the part number from the direct registers;
            // those two read theirs from bank 2.
            sig.PartNumber = registerText(bytesOf(directRegs, direct(Registers::PartNumberText), 20));
            s.encoderType = TypeFromDirectPartNumber(sig.PartNumber);
        }
    }

    // ok turns false only through fail; a Quendo leaves it true with LastError set.
    switch (s.encoderType) {
    case EncoderTypes::Unknown:
        ok = fail(s, "Unknown BiSS encoder type! Part number: \"" + sig.PartNumber +
                         "\", Firmware ver.: " + std::to_string(generation));
        break;
    case EncoderTypes::Vorkan2:
    case EncoderTypes::Cirvex:
    case EncoderTypes::Telvo:
        ok = readOlderSignature(s, directRegs);
        break;
    case EncoderTypes::GenericFw4:
        ok = readNewerSignature(s, false);
        break;
    case EncoderTypes::GenericFw1:
        ok = readNewerSignature(s, true);
        break;
    default:
        // Only a Quendo gets here: identified, but without a signature of ours.
        s.LastError = "Unknown encoder type!";
        break;
    }

    if (ok && (s.encoderType == EncoderTypes::Cirvex || s.encoderType == EncoderTypes::CirvexBbm4))
        sig.RingMagnetSize = PartNumberDigits(sig.PartNumber, 11, 2, 0);
    // The base-36 form only stands for the short serial numbers of the older signatures.
    if (sig.SerialNumber.size() > 8) sig.SerialDecoded.clear();
    return ok;
}
