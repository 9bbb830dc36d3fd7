#pragma once

#include "model/EncoderRecords.h"
#include "model/EncoderType.h"

#include <cstdint>
#include <string_view>

struct Session;

// The rules by which the connect sequence shapes the window for a newly identified encoder, kept
// apart from the controls they switch.

// Manufacturer registers 0x7E-0x7F of the maker's encoders read "VN", shown as "0x4E56".
inline constexpr std::string_view MakerId = "0x4E56";

// The ring or magnet size coded in the part number: characters 11 and 12 for the Cirvex types,
// 3 to 5 for every other type; 999 when they are not a number.
int32_t RingMagnetSizeFromPartNumber(EncoderType type, std::string_view partNumber);

// Encoders whose part number carries "W48" or "T7" after its first character run their BiSS
// clock at 64 MHz.
bool RunsAt64Mhz(std::string_view partNumber);

// A Telvo part number carries the count size in ten-thousandths of a millimetre at characters 7 to
// 9 ("QJ305A050B1": 50, 0.005 mm); 1 when they are not a number.
int32_t TelvoNominator(std::string_view partNumber);

// The multiturn groups of the Cirvex Status page. A BBM multiturn is fitted when the first "Y" of
// the part number is its 10th character; the PVL detail exists from revision 10079 on.
struct CirvexBbmGroups {
    bool bbm1 = false;
    bool bbm4 = false;
    bool bbm1Pvl = false;
};
CirvexBbmGroups CirvexBbmGroupsFor(EncoderType type, std::string_view partNumber, uint32_t fwSvn);

// The bands of the Cirvex air-gap bar: 200 pixels for the whole height, 28 pixels per millimetre.
struct BarBand {
    int top = 0;
    int height = 0;
    bool operator==(const BarBand&) const = default;
};
struct CirvexGapBar {
    BarBand errHi, warnHi, ok, warnLo, errLo;
};
inline constexpr int CirvexBarHeight = 200;
CirvexGapBar CirvexGapBarFor(int backgroundTop, const Session& s);

// Firmware of a Vorkan-2 this program works with: 2.3 with communication version 8 and later, or
// any firmware 4.
bool FirmwareCompatible(const TEncoderSignature& sig);

// Which Vorkan configuration controls the encoder's firmware has.
struct VorkanControls {
    bool writeProtect = false;     // edAC_WriteProtect, its labels
    bool multiturnArc = false;     // edAC_MTarc, its labels
    bool multiturnPreset = false;  // edAC_NewMultiturnPreset, its label and button
    bool posFilterSpeed = false;   // edAC_PosFiltSpeed, its label
    bool persistentStatus = false; // cbVorkanShowPersistentStatus
    bool extendedSerial = false;   // pnlDravikExtSerial, its label
};
VorkanControls VorkanControlsFor(EncoderType type, const TEncoderSignature& sig, unsigned mtLen);
