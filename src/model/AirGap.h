#pragma once

#include "model/EncoderRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct Session;

// The air gap between readhead and magnetic ring, as the status pages show it while an encoder is
// being mounted. Vorkan gaps are in micrometres, Cirvex gaps in millimetres.

// The Vorkan law: K * ln(level) + N. A level below 1 (no magnet) counts as 1, which gives the
// largest gap the law can show.
double vorkanAirGap(float installK, float installN, int64_t signalLevel);

// Sets SignalLevel to at least 1, AirGap from it and, for the two-channel type 12, AirGap2 from
// SignalLevel2.
void VorkanAirGap(Session& s);

// lblVorkanairGap: "Air gap: 411 µm (±20 µm)", or both channels for type 12.
std::string vorkanAirGapText(const Session& s);

// Zero on touch: with the readhead touching the ring the true gap is 0, so N is lowered by the
// last channel 1 gap. Lasts until the next connect sequence sets the coefficients again.
void ZeroAirGapOnTouch(Session& s);
// The message of the advanced mode: "N = " and N rounded to an integer.
std::string zeroOnTouchMessage(float installN);
// lblInstallCoeff: "K = -71.62\r\nN = 682.00".
std::string installCoefficientsText(float installK, float installN);

// lblCirvexAirGap: "Air gap: 3.5 ±0.2 mm with magnet 12 mm".
std::string cirvexAirGapText(double airGapMm, int32_t ringMagnetSize);

// The air-gap bar of the Cirvex page: 28 pixels per millimetre upward from the bottom of the
// background shape. Returns the top of the 4-pixel marker, kept inside the background.
constexpr int CirvexBarPixelsPerMm = 28;
int cirvexMarkerTop(double airGapMm, int backgroundTop, int backgroundHeight);

// The installation chart of the Vorkan status page (chartAinstall) as plain data: the air gap over
// one revolution, with the signal's threshold lines. The window draws what this holds.
struct ChartPoint {
    double angle = 0.0;   // degrees, 0 to 360
    double gap = 0.0;     // µm; NaN for a null point, which breaks the line
    bool warning = false; // the frame's warning bit was set: drawn in the warning colour
};

class InstallationChart {
public:
    static constexpr double DesignLeftMaximum = 550.0;
    static constexpr double DesignBottomMaximum = 360.0;

    // serSignal and serSignal2, the gap of channel 1 and 2; serPointErrWarn, the marks of frames
    // with a CRC error. In key order (sorted by angle) unless "Multiple lines" is checked, then in
    // the order added.
    const std::vector<ChartPoint>& signal() const { return signal_; }
    const std::vector<ChartPoint>& signal2() const { return signal2_; }
    const std::vector<ChartPoint>& crcMarks() const { return crcMarks_; }
    // serAmplMax, serAmplWarning, serAmplError: each entry a horizontal line from 0° to 360° at
    // that gap. A new "Draw " adds lines without removing the earlier ones.
    const std::vector<double>& amplMaxLines() const { return amplMax_; }
    const std::vector<double>& amplWarningLines() const { return amplWarning_; }
    const std::vector<double>& amplErrorLines() const { return amplError_; }
    // Fixed axis ranges; both axes start at 0.
    double leftMaximum() const { return leftMaximum_; }
    double bottomMaximum() const { return bottomMaximum_; }

    bool drawing() const { return drawing_; }
    bool multipleLines() const { return multiple_; }
    // Counts every change, so the window redraws only when something changed.
    uint64_t revision() const { return revision_; }

    // "Draw ": points are added while checked; every click draws the threshold lines for the
    // encoder in the session.
    void drawClick(bool checked, const Session& s);
    // "Multiple lines": empties both signal series and switches between key and insertion order.
    void multipleClick(bool checked);
    // "Clear chart": empties every series, then draws the threshold lines again.
    void clearClick(const Session& s);

    // Another encoder is connected: every series and threshold line goes and both axes take their
    // design ranges; "Draw " and "Multiple lines" stay as the user set them.
    void forgetEncoder();

    // One good frame of the Vorkan section: adds the gap at the frame's angle when drawing and the
    // shaft has turned more than 10 counts since the previous good frame (TestStOld).
    void addFrame(const Session& s, int32_t TestStOld);

    // "Copy data": the identification lines and Min, Max, Avg of the channel 1 gap.
    std::string copyDataText(const TEncoderSignature& signature) const;

private:
    void drawThresholds(const Session& s);
    void add(std::vector<ChartPoint>& series, ChartPoint point) const;

    std::vector<ChartPoint> signal_;
    std::vector<ChartPoint> signal2_;
    std::vector<ChartPoint> crcMarks_;
    std::vector<double> amplMax_;
    std::vector<double> amplWarning_;
    std::vector<double> amplError_;
    double leftMaximum_ = DesignLeftMaximum;
    double bottomMaximum_ = DesignBottomMaximum;
    bool drawing_ = false;
    bool multiple_ = false;
    uint64_t revision_ = 0;
};
