// The measuring steps: signal level and air gap from the status page's tick, and position noise.
#include "station/StepKinds.h"

#include "diag/PositionNoise.h"
#include "diag/UnattendedTicks.h"
#include "maintenance/ConfigTransfer.h"
#include "model/EncoderType.h"
#include "util/LineEnds.h"

#include <algorithm>
#include <cmath>

namespace {

// The two-channel Vorkan shows its second channel's level and gap; the others have one channel.
bool HasSecondChannel(const Session& s) {
    // Only the VorkanHighAccuracy type gets a second channel; every other type yields one level
    // and one gap per reading.
    return s.encoderType == EncoderTypes::VorkanHighAccuracy;
}

// The status section's values of this tick. Cirvex gaps are kept in millimetres, Vorkan gaps in µm.
SignalReading ReadingOf(const Session& s) {
    SignalReading r;
    const bool cirvex = encoderFamily(s.encoderType) == EncoderFamily::Cirvex;
    r.levels.push_back(static_cast<double>(s.SignalLevel));
    // A Cirvex gap of 0.25 mm is stored as 250 µm, so every gap in a reading is in µm; the second
    // channel's gap is taken as it stands.
    r.gapsUm.push_back(cirvex ? s.AirGap * 1000.0 : s.AirGap);
    if (HasSecondChannel(s)) {
        r.levels.push_back(static_cast<double>(s.SignalLevel2));
        r.gapsUm.push_back(s.AirGap2);
    }
    const double counts = std::ldexp(1.0, s.STlen);
    // The single-turn value is scaled to degrees by 2^STlen counts: STlen 17 gives 131072 counts,
    // and 32768 of them read as 90°.
    r.angleDeg = static_cast<double>(s.Position.ST_value) * 360.0 / counts;
    return r;
}

// One value per channel: as read from one tick, or its lowest and highest over several.
void AddChannelValues(std::vector<Measurement>& values, const std::string& name, const std::vector<double>& samples,
                      const Limit& limit, const std::string& unit) {
    // One sample gives one value under the plain name; several give a min and a max, each judged
    // by the same limit, so any sample outside it fails the step.
    if (samples.size() == 1) {
        values.push_back(LimitedValue(name, samples[0], limit, unit));
        return;
    }
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    values.push_back(LimitedValue(name + " min", *lowest, limit, unit));
    values.push_back(LimitedValue(name + " max", *highest, limit, unit));
}

StepChart InstallationChartOf(const std::vector<SignalReading>& readings, const Limit& airGap) {
    StepChart chart;
    chart.kind = StepChart::Kind::Curve;
    chart.title = "Installation chart";
    chart.xTitle = "Position (deg)";
    chart.yTitle = "Air gap (µm)";
    for (const SignalReading& r : readings)
        chart.points.emplace_back(r.angleDeg, r.gapsUm[0]);
    std::sort(chart.points.begin(), chart.points.end());
    if (airGap.min) chart.limitLines.push_back(*airGap.min);
    if (airGap.max) chart.limitLines.push_back(*airGap.max);
    return chart;
}

// The samples' histogram in at most 60 bins of whole counts, with the band the limits allow around
// the mean as vertical lines.
StepChart NoiseHistogram(const std::vector<double>& samples, double mean, const Limit& spread, const Limit& sixSigma) {
    StepChart chart;
    chart.kind = StepChart::Kind::Histogram;
    chart.title = "Position noise";
    chart.xTitle = "Position (counts)";
    chart.yTitle = "Samples";
    if (samples.empty()) return chart;
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    // With samples from 10.3 to 150.7, first is 10 and the range is 141 whole counts, so width is
    // ceil(141 / 60) = 3 and there are 47 bins.
    const double first = std::floor(*lowest);
    const double range = std::floor(*highest) - first + 1.0;
    constexpr double MaxBins = 60.0;
    const double width = range <= MaxBins ? 1.0 : std::ceil(range / MaxBins);
    const auto bins = static_cast<std::size_t>(std::ceil(range / width));
    std::vector<std::size_t> counts(bins, 0);
    for (const double x : samples)
        ++counts[std::min(bins - 1, static_cast<std::size_t>((std::floor(x) - first) / width))];
    for (std::size_t k = 0; k < bins; ++k)
        chart.points.emplace_back(first + static_cast<double>(k) * width + (width - 1.0) / 2.0,
                                  static_cast<double>(counts[k]));
    // The six-sigma bound is preferred over the spread bound; half the band is drawn on each side
    // of the mean.
    const std::optional<double> band = sixSigma.max ? sixSigma.max : spread.max;
    if (band) {
        chart.limitLines.push_back(mean - *band / 2.0);
        chart.limitLines.push_back(mean + *band / 2.0);
    }
    return chart;
}

} // namespace

bool HasSignalLevel(const Session& s) {
    const EncoderFamily family = encoderFamily(s.encoderType);
    return family == EncoderFamily::Vorkan || family == EncoderFamily::Cirvex;
}

StepResult RunSignalStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    if (!HasSignalLevel(s)) return ErrorResult("The " + TypeName(s) + " reads no signal level or air gap");
    // The sample count defaults to 1 and is clamped to 1 .. 100000, so readings is never empty
    // when the first reading is used below.
    const auto samples = static_cast<std::size_t>(std::clamp<int64_t>(IntegerParameter(step, "samples").value_or(1), 1, 100000));
    const Limit level = LimitParameter(step, "level");
    const Limit airGap = LimitParameter(step, "air-gap");

    UnattendedTicks ticks(s);
    TickNeeds needs = StatusPageNeeds(s);
    StepTickSink sink(c.observer);
    std::vector<SignalReading> readings;
    readings.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        // A stop is checked before each tick, and any failed tick ends the step with an error,
        // discarding the readings gathered so far.
        if (c.stopRequested()) return ErrorResult(StoppedText);
        s.LastError.clear();
        const TickOutcome outcome = RunPollTick(ticks.context, needs, sink);
        if (outcome != TickOutcome::Good) return ErrorResult(TickFailureText(outcome, sink, s));
        readings.push_back(ReadingOf(s));
    }

    std::vector<Measurement> values;
    // The channel count comes from the first reading; every reading is taken on the same session
    // and therefore has the same count.
    for (std::size_t channel = 0; channel < readings[0].levels.size(); ++channel) {
        std::vector<double> levels, gaps;
        for (const SignalReading& r : readings) {
            levels.push_back(r.levels[channel]);
            gaps.push_back(r.gapsUm[channel]);
        }
        const std::string suffix = " ch" + std::to_string(channel + 1);
        AddChannelValues(values, "signal level" + suffix, levels, level, "");
        AddChannelValues(values, "air gap" + suffix, gaps, airGap, "µm");
    }
    StepResult result = MeasuredResult(std::move(values));
    // One sample gives nothing to chart, so the installation chart is attached only when several
    // were taken.
    if (samples > 1) result.chart = InstallationChartOf(readings, airGap);
    return result;
}

StepResult RunNoiseStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    const int64_t samples = IntegerParameter(step, "samples").value_or(5000);
    // The count defaults to 5000; any value other than 500 or 5000 is refused before the encoder
    // is touched.
    if (samples != 500 && samples != 5000) return ErrorResult("A noise measurement takes 500 or 5000 samples");
    // 500 samples read the signal level with each position, as the window's "SignalLevel" box does.
    const bool withSignalLevel = samples == 500;

    UnattendedTicks ticks(s);
    StepTickSink sink(c.observer);
    // The callback reads the Vorkan configuration into a record of its own, passes its log lines
    // on and hands back the texts of the position and velocity filter fields.
    TickNoiseHost host(ticks.context, UnattendedTickNeeds(s), sink, c.pump, [&] {
        ConfigRecord record;
        PlainConfigHost configHost(s);
        ConfigTools tools{s, c.tools.clock, c.pump, c.dialogs, configHost, record};
        ReadVorkanConfig(tools);
        for (const std::string& line : configHost.lines)
            c.log(line);
        return std::pair{record.text("edAC_PosFiltVal"), record.text("edAC_VelFiltVal")};
    });
    const NoiseResult noise = MeasurePositionNoise(s, host, withSignalLevel);
    for (const std::string& line : crLfLines(noise.report))
        c.log(line);
    // Fewer samples than asked means either a stop request or an encoder that stopped answering;
    // the reason is the sink's last line, else the session's last error.
    if (noise.samplesTaken < noise.samples) {
        if (c.stopRequested()) return ErrorResult(StoppedText);
        return ErrorResult("The encoder stopped answering after " + std::to_string(noise.samplesTaken) + " of " +
                           std::to_string(noise.samples) + " samples: " +
                           (sink.lastLine.empty() ? s.LastError : sink.lastLine));
    }

    const Limit spread = LimitParameter(step, "spread");
    const Limit sixSigma = LimitParameter(step, "six-sigma");
    const NoiseStatistics& p = noise.position;
    std::vector<Measurement> values{
        LimitedValue("spread", p.maximum - p.minimum, spread, ""),
        LimitedValue("six sigma", 6.0 * p.sigma, sixSigma, ""),
        LimitedValue("mean", p.mean, {}, ""),
    };
    if (noise.meanSignalLevel) values.push_back(LimitedValue("mean signal level", *noise.meanSignalLevel, {}, ""));
    StepResult result = MeasuredResult(std::move(values));
    result.chart = NoiseHistogram(noise.positions, p.mean, spread, sixSigma);
    return result;
}
