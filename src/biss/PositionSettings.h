#pragma once

#include <cstdint>
#include <string>

struct Session;

// The frame-structure and resolution settings of the Encoder Position page, as plain functions the
// page's change handlers call. Ranges are those of the page's spin edits.
namespace PositionSettingRange {
constexpr unsigned MaxMultiturnBits = 24;
constexpr unsigned MaxSingleturnBits = 32;
constexpr int32_t MinNominator = -10'000'000;
constexpr int32_t MaxNominator = 10'000'000;
constexpr uint32_t MinDenominator = 1;
constexpr uint32_t MaxDenominator = 1'000'000'000;
} // namespace PositionSettingRange

// 2 to the power bits: counts per revolution (singleturn) or turns in range (multiturn).
uint64_t countRange(unsigned bits);

// The denominator the data sheet asks for: signal periods per revolution times interpolation
// counts, kept within 1 to 1,000,000,000.
uint32_t denominatorFromEds(uint32_t periodsPerRev, uint32_t interpolation);

// Size of one count in the user's unit.
double resolutionUnit(int32_t nominator, uint32_t denominator);

// sePosMTlen changed: MTlen and Position.MTmaxCount. The value is kept within 0 to 24.
void applyMultiturnLength(Session& s, unsigned bits);

// sePosSTlen changed: STlen, Position.STmaxCount, the denominator from the data sheet (whatever
// the user had typed) and the resolution. Returns the denominator to show in seDenominator.
uint32_t applySingleturnLength(Session& s, unsigned bits, int32_t nominator);

// seNominator or seDenominator changed: Position.Resolution_unit.
void applyResolution(Session& s, int32_t nominator, uint32_t denominator);

// The text of lblEDSreportDataLen.
std::string edsReportDataLenText(const Session& s);
