/*
 * Derives installation figures from the encoder's identification: code-track scale, length, step
 * and the K/N coefficients of the Vorkan gap law, and the Cirvex gap curve with its nominal
 * distance and six band limits. Each calculation is a pure function of its inputs. The Session
 * wrappers below feed it signature and session fields and write the results back.
 * VorkanCodeFormulas reads the session's current InstallK and InstallN as the encoder's own
 * coefficients, so those must hold what was read from the encoder when it runs.
 */
#include "model/FamilyFormulas.h"

#include "model/Session.h"

#include <cmath>
#include <span>
#include <string_view>

namespace {

// One part number whose figures override those of its type and ring; both cirvexAirGap and the
// band selection test it first.
constexpr std::string_view CirvexReferencePart = "KTV7NQF36Y12ZR51";

struct CodeRow {
    int32_t maxRing; // the row applies to rings up to this size
    float scale;
    int32_t length;
    int32_t step;
};

// Rows are tried from the largest ring down, each overwriting the last, so the smallest bound the
// ring satisfies decides.
constexpr CodeRow ExtendedGapRows[] = {
    {150, 1.8f, 9, 6}, {117, 2.1f, 8, 7}, {39, 1.2f, 7, 8}, {29, 1.35f, 6, 9}};
constexpr CodeRow StandardRows[] = {
    {150, 0.883f, 9, 6}, {80, 0.9f, 8, 6}, {49, 1.05f, 7, 7}, {29, 1.2f, 6, 8}};
// maxRing is unused: the row is applied directly after the ring rows when the part number matches.
constexpr CodeRow TelvoQJ3Row = {0, 1.5f, 5, 10};

struct Coefficients {
    float k;
    float n;
};

// Lengths outside 5 to 9, including the length left when no row matched, give K = N = 0.
Coefficients coefficientsByCodeLength(int32_t codeLength) {
    switch (codeLength) {
    case 5:
        return {-119.36621f, 1236.0f};
    case 6:
        return {-95.492966f, 977.1f};
    case 7:
        return {-83.556343f, 846.1f};
    case 8:
        return {-71.619728f, 682.0f};
    case 9:
        return {-70.293434f, 735.0f};
    default:
        return {0.0f, 0.0f};
    }
}

// The scale is the stored single-precision value compared with the decimal bounds in double
// precision: a stored 2.1 lies just below 2.1 and a stored 1.8 just below 1.8, so those encoders get
// the next row down. The encoders in the field were set up with these figures; keep it so.
Coefficients extendedGapCoefficients(float codeScale) {
    const double x = codeScale;
    if (x >= 2.7) return {-361.7f, 2885.0f};
    if (x >= 2.1) return {-353.0f, 2850.0f};
    if (x >= 1.8) return {-286.47891f, 0.0f};
    if (x >= 1.35) return {-214.85918f, 0.0f};
    return {-190.98593f, 0.0f};
}

// Index 11 is the 12th character; shorter part numbers count as having no such letter.
bool hasExtendedGapLetter(std::string_view partNumber) {
    return partNumber.size() >= 12 &&
           std::string_view("HKMSTUVWZ").find(partNumber[11]) != std::string_view::npos;
}

// Horner form of a*h^3 + b*h^2 + c*h + d.
double cubic(double h, double a, double b, double c, double d) {
    return ((a * h + b) * h + c) * h + d;
}

// Cirvex part numbers with the first "Y" as their 10th character have their own installation figures.
bool yAtTenth(std::string_view partNumber) {
    return partNumber.find('Y') == 9;
}

// Example: distance 4, tolerance 1 gives 2.4, 2.8, 3, 5, 5.2, 5.6 in the order errLoMax to
// errHiMin.
CirvexGapBands bandsAround(double distance, double tolerance) {
    const double lo = distance - tolerance;
    const double hi = distance + tolerance;
    return {static_cast<float>(lo - 0.6), static_cast<float>(lo - 0.2), static_cast<float>(lo),
            static_cast<float>(hi),       static_cast<float>(hi + 0.2), static_cast<float>(hi + 0.6)};
}

} // namespace

CodeTrackValues vorkanCodeFormulas(const CodeTrackInputs& in) {
    const int32_t ring = in.ringMagnetSize;
    const bool signatureType =
        in.type == EncoderTypes::Vorkan4 || in.type == EncoderTypes::VorkanHighAccuracy;

    CodeTrackValues v;
    // Only Vorkan4 and VorkanHighAccuracy derive the extended-gap flag from the part number; other
    // types keep the flag passed in.
    v.deze = signatureType ? hasExtendedGapLetter(in.partNumber) : in.deze;

    const auto apply = [&v](const CodeRow& row) {
        v.codeScale = row.scale;
        v.codeLength = row.length;
        v.codeStep = row.step;
    };
    // Example: a standard ring of 30 meets 150, 80 and 49 but not 29, so the 49 row wins: scale
    // 1.05, length 7, step 7. A ring above 150 matches no row and keeps CodeTrackValues' starting
    // values.
    for (const CodeRow& row :
         v.deze ? std::span<const CodeRow>(ExtendedGapRows) : std::span<const CodeRow>(StandardRows))
        if (ring <= row.maxRing) apply(row);
    // Applied after the ring rows so it replaces whichever row won, and then length 5 selects K
    // -119.37, N 1236.
    if (!v.deze && in.partNumber.starts_with("QJ3")) apply(TelvoQJ3Row);

    Coefficients c = coefficientsByCodeLength(v.codeLength);
    if (signatureType) {
        c = {in.signatureK, in.signatureN};
        // Both zero means the encoder holds no coefficients. N then depends on the ring (115 gives
        // 760, 150 gives 750, others 755), and an extended-gap encoder takes both values from its
        // code scale instead.
        if (c.k == 0.0f && c.n == 0.0f) {
            c = {-71.619728f, ring == 115 ? 760.0f : ring == 150 ? 750.0f : 755.0f};
            if (v.deze) c = extendedGapCoefficients(v.codeScale);
        }
    }
    v.installK = c.k;
    v.installN = c.n;

    // These overrides run after the coefficients and replace only N. When both apply, the Vorkan2
    // one for lengths 6 to 8 wins because it comes last.
    if (in.partNumber.starts_with("QH472") && in.fwSvn < 9860) v.installN = 695.0f;
    if (in.type == EncoderTypes::Vorkan2 && in.fwMinor >= 9) {
        switch (v.codeLength) {
        case 6:
            v.installN = 950.0f;
            break;
        case 7:
            v.installN = 865.0f;
            break;
        case 8:
            v.installN = 748.0f;
            break;
        default:
            break;
        }
    }
    return v;
}

double cirvexAirGap(EncoderType type, std::string_view partNumber, int32_t ringMagnetSize,
                    int64_t signalLevel) {
    // Unlike vorkanAirGap, which treats a low level as 1, a level below 1 gives a gap of 0 mm
    // here.
    if (signalLevel < 1) return 0.0;
    const double level = static_cast<double>(signalLevel);

    if (type == EncoderTypes::CirvexBbm4) {
        if (partNumber == CirvexReferencePart) return cubic(level / 4096, -1.4517, 5.1361, -8.2302, 7.9349);
        // The same cubic as a standard 12 mm ring, shifted down by 0.3 mm.
        if (ringMagnetSize == 12) return cubic(level / 4096, -2.061, 7.1544, -10.278, 8.5756) - 0.3;
        if (ringMagnetSize == 22) return cubic(level / 8192, -1.8333, 6.7662, -9.5892, 8.9058);
        return 0.0;
    }

    switch (ringMagnetSize) {
    case 12:
        return cubic(level / 4096, -2.061, 7.1544, -10.278, 8.5756);
    case 16:
        // The cubic is taken in sqrt(4096 * level), so a level of 4096 gives h = 4096.
        return cubic(std::sqrt(4096 * level), -3.73436843455305e-11, 6.334736113575181e-7, -0.004080080421252,
                     13.493650604761813);
    case 22:
        return -2.345 * std::log(level) + 25.06;
    case 30:
        // Three logarithmic pieces meet at levels 7400 and 650; a level of exactly 7400 uses the
        // middle piece.
        if (signalLevel > 7400) return -1.752 * std::log(level) + 18.137;
        if (signalLevel > 650) return -1.739 * std::log(level) + 17.624;
        return -2.782 * std::log(level) + 24.45;
    default:
        return 0.0;
    }
}

CirvexInstallValues cirvexInstallFormulas(EncoderType type, std::string_view partNumber,
                                          int32_t ringMagnetSize) {
    const int32_t ring = ringMagnetSize;
    CirvexInstallValues v;

    // Types other than 4 and 5 have no nominal figures; they keep 0 and get bands around 0.
    if (type == EncoderTypes::CirvexBbm4) {
        v.tolerance = 0.5;
        // Any ring gets tolerance 0.5, but only 12, 30 and 22 get a nominal distance.
        v.distance = ring == 12 || ring == 30 ? 3.5 : ring == 22 ? 5.5 : 0.0;
    } else if (type == EncoderTypes::Cirvex) {
        // The Y test comes before the ring, so such a part gets 3.5 ± 0.5 whatever its ring; any
        // other ring keeps the starting values.
        if (yAtTenth(partNumber))
            v = {3.5, 0.5, {}};
        else if (ring == 12 || ring == 30)
            v = {4.0, 1.0, {}};
        else if (ring == 16)
            v = {5.5, 1.0, {}};
        else if (ring == 22)
            v = {6.5, 1.0, {}};
    }

    // This chain decides the bands on its own, separately from the distance above. Only a type and
    // ring with no fixed set reaches bandsAround; a BBM4 on another ring gets empty bands instead.
    if (partNumber == CirvexReferencePart)
        v.bands = {1.76f, 2.27f, 3.0f, 4.0f, 4.48f, 4.85f};
    else if (type == EncoderTypes::CirvexBbm4) {
        if (ring == 12 || ring == 30)
            v.bands = {1.7f, 2.2f, 3.0f, 4.0f, 4.2f, 4.6f};
        else if (ring == 22)
            v.bands = {4.06f, 4.39f, 5.0f, 6.0f, 6.19f, 6.49f};
        else
            v.bands = {};
    } else if (yAtTenth(partNumber))
        v.bands = {0.0f, 2.33f, 3.0f, 4.0f, 4.48f, 4.88f};
    else if (ring == 12)
        v.bands = {0.0f, 2.55f, 3.0f, 5.0f, 5.98f, 6.59f};
    else if (ring == 16)
        v.bands = {0.0f, 4.26f, 4.5f, 6.5f, 7.67f, 8.4f};
    else if (ring == 22)
        v.bands = {0.0f, 4.62f, 5.5f, 7.5f, 8.3f, 9.44f};
    else if (ring == 30)
        v.bands = {0.0f, 2.47f, 3.0f, 4.86f, 4.86f, 5.45f};
    else
        v.bands = bandsAround(v.distance, v.tolerance);
    return v;
}

void VorkanCodeFormulas(Session& s) {
    const TEncoderSignature& sig = s.Signature;
    // The session's InstallK and InstallN go in as the signature coefficients, so calling this a
    // second time feeds the computed ones back in.
    const CodeTrackValues v =
        vorkanCodeFormulas({s.encoderType, sig.PartNumber, sig.RingMagnetSize, sig.FWverMinor, sig.FWverSVN,
                            s.InstallK, s.InstallN, sig.Deze});
    // The derived flag replaces the stored one, so later readers of Signature.Deze, such as the
    // chart's threshold levels, see the part-number result.
    s.Signature.Deze = v.deze;
    s.CodeScale = v.codeScale;
    s.CodeStep = v.codeStep;
    s.CodeLength = v.codeLength;
    s.InstallK = v.installK;
    s.InstallN = v.installN;
}

void CirvexAirGap(Session& s) {
    // AirGap holds millimetres here, whereas VorkanAirGap stores micrometres in the same field.
    s.AirGap = cirvexAirGap(s.encoderType, s.Signature.PartNumber, s.Signature.RingMagnetSize, s.SignalLevel);
}

void CirvexInstallFormulas(Session& s) {
    const CirvexInstallValues v =
        cirvexInstallFormulas(s.encoderType, s.Signature.PartNumber, s.Signature.RingMagnetSize);
    s.Signature.NominalInstallationDistance = v.distance;
    s.Signature.InstallationTolerance = v.tolerance;
    s.GapErrLoMax = v.bands.errLoMax;
    s.GapWarnLoMax = v.bands.warnLoMax;
    s.GapOkMin = v.bands.okMin;
    s.GapOkMax = v.bands.okMax;
    s.GapWarnHiMin = v.bands.warnHiMin;
    s.GapErrHiMin = v.bands.errHiMin;
}
