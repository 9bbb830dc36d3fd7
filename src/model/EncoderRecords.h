#pragma once

#include <cstdint>
#include <string>

// The identification record of the connected encoder.
struct TEncoderSignature {
    std::string SerialNumber;
    std::string PartNumber;
    std::string SerialDecoded;
    std::string ExtendedSerial;
    std::string FWverStr;
    uint32_t FWverMajor = 0;
    uint32_t FWverMinor = 0;
    uint32_t FWverComm = 0;
    uint32_t FWverSVN = 0;
    uint32_t FWverHash = 0;
    int32_t RingMagnetSize = 0;
    double NominalInstallationDistance = 0.0;
    double InstallationTolerance = 0.0;
    bool Multiturn = false;
    bool Deze = false;
    uint32_t ProdParamVer = 0;
};

// The last position frame and the values derived from it.
struct TEncoderPosition {
    std::string RxData;
    std::string RxBinDebug;
    int32_t MT_value = 0;
    uint32_t ST_value = 0;
    int64_t MTST_value = 0;
    int32_t ErrComm = 0;
    bool ErrTimeout = false;
    bool ErrCRC = false;
    bool ErrBit = false;
    bool WarnBit = false;
    uint32_t Timestamp = 0;
    // 64 bits so that a 32-bit singleturn frame keeps its exact 2^32 counts per revolution.
    uint64_t STmaxCount = 0;
    uint32_t MTmaxCount = 0;
    int64_t Position_cnt = 0;
    double Resolution_unit = 0.0;
    double Position_unit = 0.0;
    double Position_unit_Old = 0.0;
    // Declared for the second data channel; nothing fills them yet.
    int32_t CH1_MT_value = 0;
    uint32_t CH1_ST_value = 0;
    int64_t CH1_MTST_value = 0;
    uint16_t CH1_DetailedStatus = 0;
    bool CH1_ErrBit = false;
    bool CH1_WarnBit = false;
};
