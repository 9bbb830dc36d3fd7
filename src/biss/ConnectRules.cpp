/*
 * Decides, from the part number, firmware revision and session limits, which features and bands
 * the window shows for a newly identified encoder.
 */
#include "biss/ConnectRules.h"

#include "biss/Identification.h"
#include "model/Session.h"
#include "util/NumberFormat.h"

#include <algorithm>

int32_t RingMagnetSizeFromPartNumber(EncoderType type, std::string_view partNumber) {
    constexpr int32_t NotANumber = 999;
    if (type == EncoderTypes::Cirvex || type == EncoderTypes::CirvexBbm4)
        return PartNumberDigits(partNumber, 11, 2, NotANumber);
    return PartNumberDigits(partNumber, 3, 3, NotANumber);
}

bool RunsAt64Mhz(std::string_view partNumber) {
    // The empty check is needed because substr(1) throws on an empty view. Skipping the first
    // character means a "T7" at the start does not count.
    if (partNumber.empty()) return false;
    const std::string_view rest = partNumber.substr(1);
    return rest.find("W48") != std::string_view::npos || rest.find("T7") != std::string_view::npos;
}

int32_t TelvoNominator(std::string_view partNumber) {
    return PartNumberDigits(partNumber, 7, 3, 1);
}

CirvexBbmGroups CirvexBbmGroupsFor(EncoderType type, std::string_view partNumber, uint32_t fwSvn) {
    CirvexBbmGroups groups;
    // Only a first "Y" at index 9 counts: "ABCDEFGHIYZ" qualifies, but a part number with a Y at
    // index 3 does not, even if another Y follows.
    const bool bbmFitted = partNumber.find('Y') == 9;
    groups.bbm1 = bbmFitted && type == EncoderTypes::Cirvex;
    groups.bbm4 = bbmFitted && type == EncoderTypes::CirvexBbm4;
    groups.bbm1Pvl = groups.bbm1 && fwSvn > 10078;
    return groups;
}

CirvexGapBar CirvexGapBarFor(int backgroundTop, const Session& s) {
    // Millimetres become pixels at 28 per millimetre, rounded half to even: a limit of 3.0 mm
    // gives 84 pixels.
    const auto r = [](float millimetres) { return static_cast<int>(roundHalfEven(millimetres * 28.0)); };
    const int bottom = backgroundTop + CirvexBarHeight;
    // Bounds beyond the bar's 7 mm leave a band empty rather than folding it over.
    const auto band = [](int top, int height) { return BarBand{top, std::max(height, 0)}; };
    CirvexGapBar bar;
    // The top error band starts one pixel below backgroundTop, and the bottom one reaches one
    // pixel lower than the others.
    bar.errHi = band(backgroundTop + 1, CirvexBarHeight - r(s.GapErrHiMin));
    bar.warnHi = band(bottom - r(s.GapErrHiMin), r(s.GapErrHiMin) - r(s.GapWarnHiMin));
    bar.ok = band(bottom - r(s.GapOkMax), r(s.GapOkMax) - r(s.GapOkMin));
    bar.warnLo = band(bottom - r(s.GapWarnLoMax), r(s.GapWarnLoMax) - r(s.GapErrLoMax));
    bar.errLo = band(bottom - r(s.GapErrLoMax) - 1, r(s.GapErrLoMax) + 1);
    return bar;
}

bool FirmwareCompatible(const TEncoderSignature& sig) {
    // For firmware 2, minor version 3 or later needs communication version 8 or later: 2.4 with
    // communication 7 is rejected.
    return (sig.FWverMajor == 2 && sig.FWverMinor >= 3 && sig.FWverComm >= 8) || sig.FWverMajor == 4;
}

VorkanControls VorkanControlsFor(EncoderType type, const TEncoderSignature& sig, unsigned mtLen) {
    const bool vorkan4 = type == EncoderTypes::Vorkan4;
    const uint32_t svn = sig.FWverSVN;
    VorkanControls controls;
    // A Vorkan-4 gets write protect at any revision; other types only with revisions 1523 to 9572.
    controls.writeProtect = (svn >= 1523 && svn < 9573) || vorkan4;
    controls.multiturnArc = (svn >= 2211 || vorkan4) && mtLen > 0;
    controls.multiturnPreset = mtLen > 0;
    controls.posFilterSpeed = !sig.Deze;
    controls.persistentStatus = svn > 9567 || vorkan4;
    controls.extendedSerial = sig.FWverMajor == 2 && sig.FWverMinor > 4;
    return controls;
}
