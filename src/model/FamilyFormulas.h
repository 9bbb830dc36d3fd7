#pragma once

#include "model/EncoderType.h"

#include <cstdint>
#include <string_view>

struct Session;

// Code-track values and air-gap coefficients. Vorkan encoders and every other non-Cirvex type
// share these formulas.
struct CodeTrackInputs {
    EncoderType type = EncoderTypes::Unknown;
    std::string_view partNumber;
    int32_t ringMagnetSize = 0;
    uint32_t fwMinor = 0;
    uint32_t fwSvn = 0;
    // The coefficients read from the encoder's signature (types 3 and 12).
    float signatureK = 0.0f;
    float signatureN = 0.0f;
    // The extended-air-gap flag as the identification left it; only types 3 and 12 decide it here.
    bool deze = false;
};

struct CodeTrackValues {
    bool deze = false;
    float codeScale = 1.0f;
    int32_t codeStep = 1;
    int32_t codeLength = 1;
    float installK = 0.0f;
    float installN = 0.0f;
};

CodeTrackValues vorkanCodeFormulas(const CodeTrackInputs& in);

// The air gap of a Cirvex encoder in millimetres from its signal level; 0 where no formula exists.
double cirvexAirGap(EncoderType type, std::string_view partNumber, int32_t ringMagnetSize,
                    int64_t signalLevel);

// Nominal installation distance, tolerance and the bounds of the air-gap bar of a Cirvex encoder.
struct CirvexGapBands {
    float errLoMax = 0.0f;
    float warnLoMax = 0.0f;
    float okMin = 0.0f;
    float okMax = 0.0f;
    float warnHiMin = 0.0f;
    float errHiMin = 0.0f;
};

struct CirvexInstallValues {
    double distance = 0.0;
    double tolerance = 0.0;
    CirvexGapBands bands;
};

CirvexInstallValues cirvexInstallFormulas(EncoderType type, std::string_view partNumber,
                                          int32_t ringMagnetSize);

// The same, reading their inputs from and storing their results in the session.
void VorkanCodeFormulas(Session& s);
void CirvexAirGap(Session& s);
void CirvexInstallFormulas(Session& s);
