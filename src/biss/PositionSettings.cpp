#include "biss/PositionSettings.h"

#include "model/Session.h"

#include <algorithm>

namespace R = PositionSettingRange;

// Both ranges are exact powers of two. STmaxCount is 64 bits wide so that a 32-bit singleturn
// encoder counts 2^32 per revolution: the position MT * 2^32 + ST then stays exact instead of
// slipping one count per turn (2^32 - 1) or collapsing (a 32-bit field would wrap to 0 or 1).
uint64_t countRange(unsigned bits) {
    return uint64_t{1} << std::min(bits, 63u);
}

// The product is taken in 64 bits, so periods x interpolation beyond 32 bits is never wrapped
// into a small, plausible-looking number; like any product above the spin edit's range it shows
// as the largest denominator the page allows. An empty data sheet (0) gives 1.
uint32_t denominatorFromEds(uint32_t periodsPerRev, uint32_t interpolation) {
    const uint64_t product = uint64_t{periodsPerRev} * interpolation;
    return static_cast<uint32_t>(std::clamp<uint64_t>(product, R::MinDenominator, R::MaxDenominator));
}

double resolutionUnit(int32_t nominator, uint32_t denominator) {
    return static_cast<double>(nominator) / std::max(denominator, R::MinDenominator);
}

void applyMultiturnLength(Session& s, unsigned bits) {
    bits = std::min(bits, R::MaxMultiturnBits);
    s.MTlen = static_cast<uint8_t>(bits);
    s.Position.MTmaxCount = static_cast<uint32_t>(countRange(bits));
}

uint32_t applySingleturnLength(Session& s, unsigned bits, int32_t nominator) {
    bits = std::min(bits, R::MaxSingleturnBits);
    s.STlen = static_cast<uint8_t>(bits);
    s.Position.STmaxCount = countRange(bits);
    const uint32_t denominator = denominatorFromEds(s.EdsPeriodsPerRev, s.EdsInterpolation);
    applyResolution(s, nominator, denominator);
    return denominator;
}

void applyResolution(Session& s, int32_t nominator, uint32_t denominator) {
    s.Position.Resolution_unit =
        resolutionUnit(std::clamp(nominator, R::MinNominator, R::MaxNominator),
                       std::clamp(denominator, R::MinDenominator, R::MaxDenominator));
}

std::string edsReportDataLenText(const Session& s) {
    return "Total data length\r\nwritten in EDS:  " + std::to_string(s.Ch1DataLength) + "\r\n" +
           "written in 0x43: " + std::to_string(s.ScdLength) + "\r\n" +
           "Multiturn:       " + std::to_string(s.MTlen) + "\r\n" +
           "Singleturn:      " + std::to_string(s.STlen);
}
