/*
 * Measures position noise by sampling the encoder through a NoiseHost, one poll cycle per sample,
 * optionally reading the signal level and velocity after each cycle. MeasurePositionNoise drives
 * the loop and keeps every sample in fixed-size vectors. ComputeNoiseStatistics and NoiseReport
 * are pure helpers used for both the position and the velocity series. The filter texts are asked
 * of the host only after sampling ends, and the report's sample count is always N, not the number
 * actually taken.
 */
#include "diag/PositionNoise.h"

#include "biss/RegisterAccess.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr NumberFormat DecimalComma{',', '\''};

std::string reportNumber(double value) {
    return ffFixed(value, 10, 1, DecimalComma);
}

// Reads two bank bytes as two's complement, so a raw 0xFFF6 becomes -10.
int32_t signed16(const Session& s, unsigned start) {
    return static_cast<int16_t>(RxBankValue(s, start, 2));
}

} // namespace

std::size_t NoiseSampleCount(bool withSignalLevel) {
    return withSignalLevel ? 500 : 5000;
}

NoiseStatistics ComputeNoiseStatistics(std::span<const double> samples) {
    NoiseStatistics stats;
    // Empty input returns all zeros rather than dividing by zero.
    if (samples.empty()) return stats;
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    stats.minimum = *lowest;
    stats.maximum = *highest;
    double sum = 0.0;
    for (const double x : samples)
        sum += x;
    const auto n = static_cast<double>(samples.size());
    stats.mean = sum / n;
    double squares = 0.0;
    for (const double x : samples)
        squares += (x - stats.mean) * (x - stats.mean);
    // Divides by n, not n-1, giving the population sigma: samples 1 and 3 give mean 2, squares 2,
    // sigma 1.
    stats.sigma = std::sqrt(squares / n);
    return stats;
}

std::string NoiseReport(const NoiseReportInput& in) {
    std::string text = "filtri:\t" + in.positionFilter + " , " + in.velocityFilter + "\r\n";
    text += "vzorcev:\t" + std::to_string(in.samples) + "\r\n";
    text += "minn:\t" + reportNumber(in.position.minimum) + "\r\n";
    text += "maxx:\t" + reportNumber(in.position.maximum) + "\r\n";
    text += "raztros:\t" + reportNumber(in.position.maximum - in.position.minimum) + "\r\n";
    text += "povprecje:\t" + reportNumber(in.position.mean) + "\r\n";
    text += "6 sigma:\t" + reportNumber(6.0 * in.position.sigma) + "\r\n";
    if (in.meanSignalLevel) text += "Sig Lvl:\t" + ffFixed(*in.meanSignalLevel, 6, 0, DecimalComma) + "\r\n";
    if (in.velocity) {
        text += "Vel raztros:\t" + reportNumber(in.velocity->maximum - in.velocity->minimum) + "\r\n";
        text += "Vel povprecje:\t" + reportNumber(in.velocity->mean) + "\r\n";
        text += "Vel 6 sigma:\t" + reportNumber(6.0 * in.velocity->sigma) + "\r\n";
    }
    return text;
}

std::string NoiseProgressText(std::size_t nextSample, std::size_t sampleCount) {
    // Called with i+1 after sample i is stored, so with N=500 the first caption is 2×100/500 = 0.4
    // → "0 %" and the last is 501×100/500 = 100.2 → "100 %".
    const double percent = static_cast<double>(nextSample) * 100.0 / static_cast<double>(sampleCount);
    return std::to_string(roundHalfEven(percent)) + " %";
}

void ReadNoiseLevelAndVelocity(Session& s) {
    switch (s.encoderType) {
    case EncoderTypes::Vorkan4:
        if (ReadRegisters(s, 0x4E, 10)) {
            s.SignalLevel = RxBankValue(s, 2, 4);
            s.VelocityRaw = static_cast<int32_t>(RxBankValue(s, 6, 4));
            s.Velocity = s.VelocityRaw;
        }
        break;
    case EncoderTypes::Cirvex:
        // Cirvex velocity is in tenths: raw -25 becomes -2.5. The signal level comes from a
        // separate read, so either can fail while the other still updates.
        if (ReadRegisters(s, 0x4E, 2)) {
            s.VelocityRaw = signed16(s, 0);
            s.Velocity = s.VelocityRaw / 10.0;
        }
        if (ReadRegisters(s, 0x51, 2)) s.SignalLevel = RxBankValue(s, 0, 2);
        break;
    default:
        // Every other type: one 7-byte read with a 2-byte level at offset 2 and a signed 16-bit
        // velocity at offset 4.
        if (ReadRegisters(s, 0x4C, 7)) {
            s.SignalLevel = RxBankValue(s, 2, 2);
            s.VelocityRaw = signed16(s, 4);
            s.Velocity = s.VelocityRaw;
        }
        break;
    }
}

NoiseResult MeasurePositionNoise(Session& s, NoiseHost& host, bool withSignalLevel) {
    NoiseResult result;
    const std::size_t n = NoiseSampleCount(withSignalLevel);
    result.samples = n;
    // Slots a shortened run does not reach stay 0 and count in the statistics.
    std::vector<double> positions(n, 0.0);
    // Empty without the signal level, and then never indexed.
    std::vector<double> velocities(withSignalLevel ? n : 0, 0.0);
    double levelSum = 0.0;

    std::size_t i = 0;
    // A do-while, so one sample is always taken even when the host is already closing or
    // disconnected.
    do {
        host.pollCycle();
        host.processEvents();
        if (withSignalLevel) {
            ReadNoiseLevelAndVelocity(s);
            levelSum += static_cast<double>(s.SignalLevel);
            velocities[i] = s.Velocity;
        }
        positions[i] = static_cast<double>(s.Position.ST_value);
        ++i;
        host.showProgress(NoiseProgressText(i + 1, n));
    } while (i < n && !host.closing() && host.encoderConnected());
    result.samplesTaken = i;
    result.positions.assign(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(i));

    result.position = ComputeNoiseStatistics(positions);
    NoiseReportInput report;
    std::tie(report.positionFilter, report.velocityFilter) = host.readFilters();
    report.samples = n;
    report.position = result.position;
    if (withSignalLevel) {
        // Divides by N, not by the samples taken, matching the zero-filled position and velocity
        // statistics.
        result.meanSignalLevel = levelSum / static_cast<double>(n);
        result.velocity = ComputeNoiseStatistics(velocities);
        report.meanSignalLevel = result.meanSignalLevel;
        report.velocity = result.velocity;
    }
    result.report = NoiseReport(report);
    return result;
}
