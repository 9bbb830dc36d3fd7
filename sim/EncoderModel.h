#pragma once

#include <cstdint>
#include <string>

namespace k415sim {

// The maker's product lines as the encoder itself knows them (they decide the register layout).
enum class Family : uint8_t {
    Vorkan2Old,    // Vorkan-2 with the first firmware line: version at bank 0, 0x33
    Vorkan2,       // Vorkan-2: part number in the direct registers, version at bank 0, 0x2F
    Vorkan4,       // Vorkan-4: FW 4 signature in bank 2
    VorkanHA,      // Vorkan High Accuracy: FW FS1 signature, two channels
    CirvexBbm1,    // Cirvex with the battery-buffered multiturn BBM 1
    CirvexBbm4,    // Cirvex BBM 4: FW 4 signature
    StrendoRotary, // Strendo optical rotary: FW 4 signature
    StrendoLinear, // Strendo optical linear: FW 4 signature
    Telvo,         // Telvo: part number in the direct registers
    Quendo,        // Quendo: the maker's name on a bought-in interface chip
    GenericFw4,    // FW 4 signature with a part number of no family
    GenericFw1,    // FW FS1 signature with a part number of no family
    Foreign,       // a BiSS encoder of another maker
};

// Everything that sets one catalogue encoder apart. The register contents are built from this.
struct EncoderModel {
    std::string name;
    std::string description;
    Family family = Family::Vorkan4;

    std::string partNumber;     // up to 20 characters
    std::string serialNumber;   // 8 characters (direct registers) or 16 (bank 2 signature)
    std::string extendedSerial; // bank 1, older signature with firmware minor 5 or above
    uint32_t bissSerial = 0;    // direct registers 0x44 to 0x47

    uint16_t fwMajor = 0, fwMinor = 0, fwComm = 0;
    uint32_t fwSvn = 0, fwHash = 0, prodParam = 0;
    int16_t signatureK10 = 0; // installation coefficient K times 10, bank 2 signature
    uint16_t signatureN = 0;

    uint8_t mtBits = 0, coarseBits = 0, fineBits = 0;
    uint32_t periodsPerRev = 0, interpolation = 0; // 0: 2^coarse and 2^fine
    uint8_t userFirst = 0xFF, userLast = 0x00;     // first above last: no user memory
    uint8_t edsBank = 5;                           // the profile follows in the next bank
    uint8_t quendoConfig = 0;                      // Quendo: resolution and multiturn code

    // The code track under the sensor array (debug view).
    uint8_t codeLength = 7, codeStep = 7;

    // Signal level over the air gap: level = levelZero * exp(-gap / gapLambda), gap in µm
    // (Cirvex: mm). Levels below warnLevel warn, below errorLevel fail, above highLevel warn.
    double gapNominal = 300, gapLambda = 83.556, levelZero = 24980;
    double warnLevel = 200, errorLevel = 70, highLevel = 19000;

    // What a self-calibration finds.
    uint16_t eccentricityUm = 12, eccentricityDeg = 37;
    int16_t radialShiftUm = -4;

    bool linear() const { return family == Family::StrendoLinear; }
    unsigned stBits() const { return coarseBits + fineBits; }
};

} // namespace k415sim
