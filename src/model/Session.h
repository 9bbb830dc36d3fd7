#pragma once

#include "link/SerialLink.h"
#include "model/EncoderRecords.h"
#include "model/EncoderType.h"

#include <array>
#include <cstdint>
#include <string>

// One BiSS register bank: the 64 registers 0x00 to 0x3F.
using TBiSS_bank = std::array<uint8_t, 64>;

// Everything the program knows about the interface and the encoder behind it, grouped by the unit
// that owns it. Operations take the session by reference; there are no program-wide globals, so a
// test builds as many sessions as it needs.
struct Session {
    explicit Session(Clock& clock) : link(clock) {}

    // Serial transport.
    SerialLink link;

    // Register access: the last read, the next buffered write and the reason of the last failure.
    TBiSS_bank RxBank{};
    TBiSS_bank TxBank{};
    std::string LastError;

    // Encoder records and frame layout.
    EncoderType encoderType = EncoderTypes::Unknown;
    TEncoderSignature Signature;
    TEncoderPosition Position;
    uint8_t MTlen = 0;
    uint8_t STlen = 0;

    // Identification and data sheet.
    // Bank numbers hold 0xFFFF while unknown (EdsBank until register 0x41 was read).
    uint16_t EdsBank = 0xFFFF;
    uint8_t ScdLength = 0;
    uint32_t BissSerial = 0;
    uint16_t ProfileBank = 0xFFFF;
    uint16_t UserBankFirst = 0xFFFF;
    uint16_t UserBankLast = 0xFFFF;
    uint32_t Ch1DataLength = 0;
    bool EdsCommonValid = false;
    bool EdsProfileValid = false;
    uint32_t EdsPeriodsPerRev = 0;
    uint32_t EdsInterpolation = 0;

    // Family formulas.
    float CodeScale = 1.0f;
    int32_t CodeStep = 1;
    int32_t CodeLength = 1;
    float InstallK = 0.0f;
    float InstallN = 0.0f;
    // Bounds of the Cirvex air-gap bar, millimetres.
    float GapErrLoMax = 0.0f;
    float GapWarnLoMax = 0.0f;
    float GapOkMin = 0.0f;
    float GapOkMax = 0.0f;
    float GapWarnHiMin = 0.0f;
    float GapErrHiMin = 0.0f;

    // Working values of the status and air-gap displays.
    // Signal levels are integers; 64 bits hold the unsigned 32-bit levels of the newer families.
    int64_t SignalLevel = 0;
    int64_t SignalLevel2 = 0;
    double AirGap = 0.0;
    double AirGap2 = 0.0;
    int32_t VelocityRaw = 0;
    double Velocity = 0.0;
    uint32_t StatusWord = 0;
    uint32_t StatusWord2 = 0;
    int16_t StatusTemperature = 0;
};
