#include "model/AirGap.h"

#include "model/Session.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr double FullTurn = 360.0;
// The chart takes a point only once the shaft has moved more than this many counts.
constexpr int64_t MinimumStep = 10;
// "Copy data" needs more points than this.
constexpr std::size_t MinimumCopyPoints = 20;

std::string gapText(double gap) {
    return ffFixed(gap, 5, 0);
}

// The gap the law gives at the signal level a threshold line stands for.
double thresholdGap(const Session& s, double level) {
    return static_cast<double>(s.InstallK) * std::log(level) + static_cast<double>(s.InstallN);
}

// The highest signal the readhead may see: the extended-gap variant and early Vorkan-2 QH472
// firmware saturate lower than the rest.
double maximumLevel(const TEncoderSignature& sig) {
    if (sig.Deze) return 2790;
    if (std::string_view(sig.PartNumber).starts_with("QH472") && sig.FWverSVN < 9860) return 7000;
    return 19000;
}

// The angle within one turn: a value above 360 comes down to (0, 360], a negative one up to
// [0, 360), as repeated subtraction would leave it, but in constant time for any position.
double angleInTurn(double position) {
    if (position > FullTurn) {
        const double a = std::fmod(position, FullTurn);
        return a == 0.0 ? FullTurn : a;
    }
    if (position < 0.0) {
        const double a = std::fmod(position, FullTurn);
        return a < 0.0 ? a + FullTurn : 0.0;
    }
    return position;
}

} // namespace

double vorkanAirGap(float installK, float installN, int64_t signalLevel) {
    const double level = static_cast<double>(std::max<int64_t>(signalLevel, 1));
    return static_cast<double>(installK) * std::log(level) + static_cast<double>(installN);
}

void VorkanAirGap(Session& s) {
    s.SignalLevel = std::max<int64_t>(s.SignalLevel, 1);
    s.AirGap = vorkanAirGap(s.InstallK, s.InstallN, s.SignalLevel);
    if (s.encoderType == EncoderTypes::VorkanHighAccuracy)
        s.AirGap2 = vorkanAirGap(s.InstallK, s.InstallN, s.SignalLevel2);
}

std::string vorkanAirGapText(const Session& s) {
    std::string text = "Air gap: " + gapText(s.AirGap);
    if (s.encoderType == EncoderTypes::VorkanHighAccuracy) text += "  " + gapText(s.AirGap2);
    return text + " µm (±20 µm)";
}

void ZeroAirGapOnTouch(Session& s) {
    s.InstallN = static_cast<float>(static_cast<double>(s.InstallN) - s.AirGap);
}

std::string zeroOnTouchMessage(float installN) {
    return "N = " + std::to_string(roundHalfEven(installN));
}

std::string installCoefficientsText(float installK, float installN) {
    return "K = " + ffFixed(installK, 5, 2) + "\r\nN = " + ffFixed(installN, 5, 2);
}

std::string cirvexAirGapText(double airGapMm, int32_t ringMagnetSize) {
    return "Air gap: " + ffNumber(airGapMm, 5, 1) + " ±0.2 mm with magnet " + std::to_string(ringMagnetSize) +
           " mm";
}

int cirvexMarkerTop(double airGapMm, int backgroundTop, int backgroundHeight) {
    const int64_t bottom = int64_t{backgroundTop} + backgroundHeight;
    // Huge or NaN gaps (no formula, or a level far off the curve) only move the marker to an edge.
    const double pixels = std::clamp(airGapMm * CirvexBarPixelsPerMm, -1e9, 1e9);
    int64_t top = bottom - roundHalfEven(pixels) - 2;
    if (top > bottom) top = bottom;
    if (top < backgroundTop) top = backgroundTop;
    return static_cast<int>(top);
}

void InstallationChart::drawClick(bool checked, const Session& s) {
    drawing_ = checked;
    drawThresholds(s);
}

void InstallationChart::multipleClick(bool checked) {
    multiple_ = checked;
    signal_.clear();
    signal2_.clear();
    ++revision_;
}

void InstallationChart::clearClick(const Session& s) {
    signal_.clear();
    signal2_.clear();
    crcMarks_.clear();
    amplMax_.clear();
    amplWarning_.clear();
    amplError_.clear();
    drawThresholds(s);
}

void InstallationChart::forgetEncoder() {
    signal_.clear();
    signal2_.clear();
    crcMarks_.clear();
    amplMax_.clear();
    amplWarning_.clear();
    amplError_.clear();
    leftMaximum_ = DesignLeftMaximum;
    bottomMaximum_ = DesignBottomMaximum;
    ++revision_;
}

void InstallationChart::drawThresholds(const Session& s) {
    const TEncoderSignature& sig = s.Signature;
    leftMaximum_ = 10000;
    const double maxGap = thresholdGap(s, maximumLevel(sig));
    if (maxGap > 0) amplMax_.push_back(maxGap);
    amplWarning_.push_back(thresholdGap(s, sig.Deze ? 450 : 200));
    const double errorGap = thresholdGap(s, sig.Deze ? 390 : 70);
    amplError_.push_back(errorGap);
    // Without coefficients the error line can lie at or below 0; an empty axis range would hide
    // everything, so the axis then keeps its wide range.
    if (errorGap + 50 > 0) leftMaximum_ = errorGap + 50;

    bottomMaximum_ = FullTurn;
    if (s.encoderType == EncoderTypes::Telvo) {
        const double length = static_cast<double>(s.Position.STmaxCount) * s.Position.Resolution_unit;
        if (std::isfinite(length) && length > 0) bottomMaximum_ = length;
    }
    ++revision_;
}

void InstallationChart::add(std::vector<ChartPoint>& series, ChartPoint point) const {
    if (multiple_) {
        series.push_back(point);
        return;
    }
    const auto at = std::upper_bound(series.begin(), series.end(), point.angle,
                                     [](double angle, const ChartPoint& p) { return angle < p.angle; });
    series.insert(at, point);
}

void InstallationChart::addFrame(const Session& s, int32_t TestStOld) {
    if (!drawing_) return;
    const TEncoderPosition& pos = s.Position;
    const int64_t moved = std::abs(int64_t{TestStOld} - int64_t{pos.ST_value});
    if (moved <= MinimumStep) return;
    if (!std::isfinite(pos.Position_unit)) return;
    const double angle = angleInTurn(pos.Position_unit);
    const bool twoChannels = s.encoderType == EncoderTypes::VorkanHighAccuracy;

    // A jump of more than half a turn wrapped past zero: each revolution becomes its own line.
    if (multiple_ && static_cast<double>(moved) > 180.0 / pos.Resolution_unit) {
        const ChartPoint gap{angle, std::nan(""), false};
        add(signal_, gap);
        if (twoChannels) add(signal2_, gap);
    }
    add(signal_, {angle, s.AirGap, pos.WarnBit});
    if (twoChannels) add(signal2_, {angle, s.AirGap2, false});
    if (pos.ErrCRC) crcMarks_.push_back({angle, leftMaximum_ - 20, false});
    ++revision_;
}

std::string InstallationChart::copyDataText(const TEncoderSignature& signature) const {
    std::string text = "Part number: " + signature.PartNumber + "\r\n" +
                       "Serial number: " + signature.SerialNumber + "\r\n" +
                       "FW version: " + signature.FWverStr + "\r\n";
    if (signal_.size() <= MinimumCopyPoints) return text + "Not enough data points recorded!\r\n";

    double minimum = 9999;
    double maximum = -9999;
    double sum = 0;
    std::size_t count = 0;
    for (const ChartPoint& p : signal_) {
        if (std::isnan(p.gap)) continue;
        minimum = std::min(minimum, p.gap);
        maximum = std::max(maximum, p.gap);
        sum += p.gap;
        ++count;
    }
    const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    const auto line = [](const char* name, double value) {
        return std::string(name) + std::to_string(roundHalfEven(value)) + " µm\r\n";
    };
    return text + line("Min: ", minimum) + line("Max: ", maximum) + line("Avg: ", mean);
}
