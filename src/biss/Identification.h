#pragma once

#include "model/Session.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Encoder identification: who is behind the interface. The parsers below work on register bytes
// alone; IdentifyEncoder reads the registers and fills the session with what they say.

// Configuration banks, signature blocks and data-sheet banks keep in byte 63 the sum of bytes 0 to 62
// modulo 256.
uint8_t BankChecksum(const TBiSS_bank& bank);
bool BankChecksumOk(const TBiSS_bank& bank);

// Register bytes as a number, most significant byte first (at most 4 bytes).
uint32_t BigEndianValue(std::span<const uint8_t> bytes);

// The 32-bit BiSS serial number as 6 base-36 digits ("0"-"9", "A"-"Z"), leading zeros kept;
// values of 36^6 and above wrap around.
std::string SerialBase36(uint32_t serial);

// The characters of a part number from position first (counting from 1), count of them, read as a
// non-negative decimal number; fallback when they are missing or not all digits.
int32_t PartNumberDigits(std::string_view partNumber, std::size_t first, std::size_t count, int32_t fallback);

// The device identification (registers 0x78-0x7D) of the interface chip of Quendo encoders.
bool IsQuendoDeviceId(std::span<const uint8_t> deviceId);

// Frame layout from the first configuration byte of the Quendo's interface chip: bits 0-4 code the
// singleturn resolution (3 to 13 give 13 down to 3 bits), bits 5-6 the multiturn length.
struct QuendoFrame {
    uint8_t MTlen;
    uint8_t STlen;
};
std::optional<QuendoFrame> DecodeQuendoConfig(uint8_t config0);

// Types by part-number prefix: the older signatures (part number in the direct registers), the FW 4
// signature and the FW FS1 signature. Each returns its generation's type when nothing matches
// (0 for the older ones).
EncoderType TypeFromDirectPartNumber(std::string_view partNumber);
EncoderType TypeFromFw4PartNumber(std::string_view partNumber);
EncoderType TypeFromFs1PartNumber(std::string_view partNumber);

// The signature block the newer firmware keeps in bank 2: serial number, part number, the firmware
// numbers and FWverStr go straight into the record; the rest is taken by the caller as its
// generation requires.
void TakeSignatureIdentity(const TBiSS_bank& bank2, TEncoderSignature& sig);
struct SignatureTail {
    uint32_t ProdParamVer = 0;
    float InstallK = 0.0f;
    float InstallN = 0.0f;
    bool checksumOk = false;
};
SignatureTail ParseSignatureTail(const TBiSS_bank& bank2);

// The firmware version of the older signatures, four 16-bit numbers from bank 0, into the record
// with FWverStr.
void TakeOlderFirmware(std::span<const uint8_t> eightBytes, TEncoderSignature& sig);

// "major.minor.comm.revision", and for the newer signatures "." and the hash as 8 hex digits.
std::string FirmwareVersionText(uint32_t major, uint32_t minor, uint32_t comm, uint32_t revision);
std::string FirmwareVersionText(uint32_t major, uint32_t minor, uint32_t comm, uint32_t revision,
                                uint32_t hash);

// Reads the direct registers and, by the encoder's generation, its signature; sets EncoderType,
// Signature, EdsBank, ScdLength, BissSerial (and MTlen, STlen, Ch1DataLength for a Quendo). On false,
// LastError says why; the values read before the failure stay.
bool IdentifyEncoder(Session& s);
