#pragma once

#include "diag/PollTick.h"
#include "model/Session.h"
#include "util/Delay.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Position noise: a run of consecutive position readings of a shaft at rest, their minimum, maximum,
// spread, mean and six-sigma width, optionally with the mean signal level and the velocity noise; the
// result is a short report of tab-separated lines with a decimal comma.

// 5000 samples, or 500 when the signal level is read with each sample.
std::size_t NoiseSampleCount(bool withSignalLevel);

struct NoiseStatistics {
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;  // sum in double precision / N
    double sigma = 0.0; // population standard deviation
};
NoiseStatistics ComputeNoiseStatistics(std::span<const double> samples);

struct NoiseReportInput {
    std::string positionFilter; // the texts of edAC_PosFiltVal and edAC_VelFiltVal
    std::string velocityFilter;
    std::size_t samples = 0;
    NoiseStatistics position;
    std::optional<double> meanSignalLevel; // with "SignalLevel"
    std::optional<NoiseStatistics> velocity;
};
// "filtri:\t8 , 16\r\nvzorcev:\t5000\r\nminn:\t..." : seven lines, eleven with the signal level.
std::string NoiseReport(const NoiseReportInput& input);

// The button's caption while sampling: the next sample's number × 100 / N, to the nearest integer,
// halves to even, + " %".
std::string NoiseProgressText(std::size_t nextSample, std::size_t sampleCount);

// Reads the signal level and the velocity by encoder type into SignalLevel, VelocityRaw and
// Velocity (display units). A failed read leaves what it would have set.
void ReadNoiseLevelAndVelocity(Session& s);

// What the measurement needs from its caller.
class NoiseHost {
public:
    virtual ~NoiseHost() = default;
    // One poll cycle; it leaves the frame in session.Position.
    virtual void pollCycle() = 0;
    // After each sample: the window processes its pending messages.
    virtual void processEvents() {}
    virtual bool encoderConnected() const = 0;
    virtual bool closing() const = 0;
    virtual void showProgress(const std::string& caption) { (void)caption; }
    // The Vorkan configuration read, then the position and velocity filter texts it shows.
    virtual std::pair<std::string, std::string> readFilters() = 0;
};

struct NoiseResult {
    std::size_t samples = 0;      // N, what the report says
    std::size_t samplesTaken = 0; // fewer when the encoder went away or the program closed
    NoiseStatistics position;
    std::optional<double> meanSignalLevel;
    std::optional<NoiseStatistics> velocity;
    std::string report;
    std::vector<double> positions; // the samples taken, in order (samplesTaken of them)
};

// Takes N samples (fewer when the encoder stops answering or the program is closing: the slots not
// filled count as 0, as the report has always computed them) and builds the report.
NoiseResult MeasurePositionNoise(Session& s, NoiseHost& host, bool withSignalLevel);

// A host for callers without a window: each sample is one poll tick of the core, as the window's
// own is (the frame and whatever needs asks for); the encoder counts as gone when the tick found it
// so. readFilters runs after the sampling, as the window's Vorkan configuration read does.
class TickNoiseHost final : public NoiseHost {
public:
    TickNoiseHost(TickContext& context, TickNeeds needs, TickSink& sink, const EventPump& pump,
                  std::function<std::pair<std::string, std::string>()> readFilters)
        : context_(context), needs_(needs), sink_(sink), pump_(pump), readFilters_(std::move(readFilters)) {}
    void pollCycle() override { RunPollTick(context_, needs_, sink_); }
    bool encoderConnected() const override { return context_.state.EncoderConnected; }
    bool closing() const override { return pump_.shuttingDown(); }
    std::pair<std::string, std::string> readFilters() override { return readFilters_(); }

private:
    TickContext& context_;
    TickNeeds needs_;
    TickSink& sink_;
    const EventPump& pump_;
    std::function<std::pair<std::string, std::string>()> readFilters_;
};
