/*
 * Builds complete RunRecord values by hand, without running a station, as fixtures for other
 * tests. Value and TextValue make single measurements and Step wraps them into a step. PassingRun
 * puts these together, and FailingRun and ManyStepsRun start from a copy of it and change it.
 * PlainRun scales with the counts it is given, FullRun and QuotingRun gather awkward contents, and
 * no state is shared between calls.
 */
#pragma once

// Runs as a station makes them, built by hand as the runner fills them: for the results database's
// tests and its benchmark, the certificate's tests and quorel-cli's output of runs.

#include "station/RunRecord.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// A number within its limits.
inline Measurement Value(std::string name, double value, std::optional<double> low,
                         std::optional<double> high, std::string unit, Verdict verdict = Verdict::Pass) {
    // Fields not assigned here, such as text and expected, keep whatever default Measurement gives
    // them.
    Measurement m;
    m.name = std::move(name);
    m.value = value;
    m.low = low;
    m.high = high;
    m.unit = std::move(unit);
    m.verdict = verdict;
    return m;
}

// A text against the text it is expected to match.
inline Measurement TextValue(std::string name, std::string text, std::string expected,
                             Verdict verdict = Verdict::Pass) {
    // No number is set, so the measurement carries only the text and its expected pattern.
    Measurement m;
    m.name = std::move(name);
    m.text = std::move(text);
    m.expected = std::move(expected);
    m.verdict = verdict;
    return m;
}

// A step of 120 ms.
inline StepResult Step(std::string name, std::string kind, Verdict verdict, std::vector<Measurement> values,
                       std::string message = {}) {
    StepResult step;
    step.name = std::move(name);
    step.kind = std::move(kind);
    step.verdict = verdict;
    step.values = std::move(values);
    step.message = std::move(message);
    // The duration is the same for every step this makes; QuotingRun overwrites it where a test
    // needs other values.
    step.durationMs = 120.0;
    return step;
}

inline StepChart NoiseHistogram() {
    StepChart chart;
    chart.kind = StepChart::Kind::Histogram;
    chart.title = "Position noise";
    chart.xTitle = "deviation [counts]";
    chart.yTitle = "samples";
    // There are 25 bins from -12 to 12, each count being 480·exp(−bin²/18) rounded. Bin 0 gives
    // 480, bin ±3 gives 480·e^−0.5 ≈ 291.1, so 291, and bin ±12 rounds to 0.
    for (int bin = -12; bin <= 12; ++bin)
        chart.points.push_back({bin, std::round(480.0 * std::exp(-bin * bin / 18.0))});
    // The limits at ±10 leave only the almost empty outer bins ±11 and ±12 beyond them.
    chart.limitLines = {-10.0, 10.0};
    return chart;
}

inline StepChart AirGapCurve() {
    StepChart chart;
    chart.kind = StepChart::Kind::Curve;
    chart.title = "Installation: air gap over a turn";
    chart.xTitle = "position [°]";
    chart.yTitle = "air gap [µm]";
    // There are 73 points, every 5° from 0 to 360 inclusive. The gap peaks at 134 at 90° and drops
    // to 106 at 270°, so the curve stays between the limit lines at 90 and 150.
    for (int degree = 0; degree <= 360; degree += 5)
        chart.points.push_back({degree, 120.0 + 14.0 * std::sin(degree * M_PI / 180.0)});
    chart.limitLines = {90.0, 150.0};
    return chart;
}

inline WallClock::time_point At(const char* utc) {
    // The text must be a time that ParseUtcTime accepts, because its result is dereferenced
    // without a check.
    return *ParseUtcTime(utc);
}

// A run ID that tells station and run apart: "0000000s-0000-4000-8000-00000000000i".
inline std::string StationRunId(int station, int run) {
    // For example, station 3 and run 17 give "00000003-0000-4000-8000-000000000011". That is 36
    // characters plus the terminator, which fits in 40.
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(station), static_cast<unsigned>(run));
    return id;
}

// A run of steps × values numbers each, started at the given second of 2026-12-13 (UTC).
inline RunRecord PlainRun(std::string runId, int steps, int values, int second = 0) {
    // Runs made with different seconds differ in their start and in the serial "SN<second>".
    // Everything else stays the same.
    RunRecord run;
    run.runId = std::move(runId);
    run.station = "line 2 station 4";
    run.operatorName = "Ana";
    run.planName = "end of line";
    run.planVersion = "3";
    // The 64 characters match the length of the plan hash in FullRun.
    run.planHash = std::string(64, 'a');
    run.started = *ParseUtcTime("2026-12-13T08:00:00Z") + std::chrono::seconds(second);
    run.ended = run.started + std::chrono::milliseconds(4321);
    run.encoder = {"Vorkan-4", "08-1234-01", "SN" + std::to_string(second), "X-77", "1.4.2"};
    run.verdict = Verdict::Pass;
    // Step s lasts 12.5 + s ms. Its values go up by 0.01 per channel against limits 0.5 to 1.0, so
    // ch0 is 0.75 and ch3 is 0.78.
    for (int s = 0; s < steps; ++s) {
        StepResult step;
        step.name = "signal " + std::to_string(s);
        step.kind = "signal";
        step.durationMs = 12.5 + s;
        for (int v = 0; v < values; ++v)
            step.values.push_back({"level ch" + std::to_string(v), 0.75 + 0.01 * v, "", 0.5, 1.0, "", "V", Verdict::Pass});
        run.steps.push_back(std::move(step));
    }
    return run;
}

// A run with every field filled, texts beyond ASCII, a NaN, an infinity, absent values and limits,
// a step without values, a failed and an erred step, and both kinds of chart.
inline RunRecord FullRun(std::string runId) {
    RunRecord run;
    run.runId = std::move(runId);
    run.station = "Linija 3 — postaja Žalec";
    run.operatorName = "Špela Čović";
    run.planName = "končni preizkus";
    run.planVersion = "2.1-β";
    run.planHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // The start and end carry milliseconds, so 123 ms and 999 ms must survive a round trip.
    run.started = *ParseUtcTime("2026-12-13T07:04:05.123Z");
    run.ended = *ParseUtcTime("2026-12-13T07:05:06.999Z");
    run.encoder = {"Vorkan-4", "08-1234-01", "SN 0042 ü", "EXT-ÄÖ-9", "1.4.2"};
    // The run as a whole is Error, even though its steps include both a failed and an erred step.
    run.verdict = Verdict::Error;
    run.certificate = "certifikati/SN 0042 ü — 2026-12-13.pdf";

    StepResult identify;
    identify.name = "identify";
    identify.kind = "identify";
    identify.durationMs = 81.25;
    // These text checks have no number and no limits; only the text and the expected pattern are
    // filled.
    identify.values.push_back({"part number", std::nullopt, "08-1234-01", std::nullopt, std::nullopt, "08-1234-*", "",
                               Verdict::Pass});
    identify.values.push_back({"firmware", std::nullopt, "1.4.2", std::nullopt, std::nullopt, ">= 1.4", "", Verdict::Pass});
    run.steps.push_back(identify);

    StepResult signal;
    signal.name = "air gap";
    signal.kind = "signal";
    signal.verdict = Verdict::Fail;
    signal.message = "air gap ch2 0.61 µm above the limit 0.6 µm";
    signal.durationMs = 1234.5;
    // 0.1 + 0.2 is not exactly 0.3 as a double, so only a store that keeps every digit gives back
    // the same value.
    signal.values.push_back({"air gap ch1", 0.1 + 0.2, "", 0.2, 0.6, "", "µm", Verdict::Pass});
    signal.values.push_back({"air gap ch2", 0.61, "", std::nullopt, 0.6, "", "µm", Verdict::Fail});
    // The value is NaN, the lower limit is near the bottom of the double range and the upper limit
    // is infinite.
    signal.values.push_back({"signal level", std::numeric_limits<double>::quiet_NaN(), "", -1e300,
                             std::numeric_limits<double>::infinity(), "", "V", Verdict::Fail});
    // 5e-324 is the smallest positive subnormal double, here paired with a lower limit of minus
    // infinity.
    signal.values.push_back({"offset", -1.25e-7, "", -std::numeric_limits<double>::infinity(), 5e-324, "", "deg",
                             Verdict::Pass});
    // The chart's fields are given in order: kind, title, axis titles, points, limit lines.
    // 1.0/3.0 is a point whose digits never end.
    signal.chart = StepChart{StepChart::Kind::Curve, "Installation", "position [deg]", "air gap [µm]",
                             {{0.0, 0.4}, {90.5, 0.45}, {359.999, 1.0 / 3.0}}, {0.2, 0.6}};
    run.steps.push_back(signal);

    StepResult noise;
    noise.name = "šum";
    noise.kind = "noise";
    noise.verdict = Verdict::Error;
    noise.message = "no answer from the encoder after 3 tries";
    // This histogram has neither points nor limit lines, and the step has no values.
    noise.chart = StepChart{StepChart::Kind::Histogram, "Šum", "counts", "n", {}, {}};
    run.steps.push_back(noise);

    // The step has no values, and its duration is never set.
    StepResult refused;
    refused.name = "write order number";
    refused.kind = "usermem-write";
    refused.verdict = Verdict::Error;
    refused.message = "not written: a check before it failed";
    run.steps.push_back(refused);
    return run;
}

// A Vorkan-4 that passed every step, with a curve and a histogram.
inline RunRecord PassingRun() {
    RunRecord run;
    run.runId = "3f2a9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b";
    run.station = "Linija 2 – Kranj";
    run.operatorName = "Jože Šuštar";
    run.planName = "EOL Vorkan-4";
    run.planVersion = "1.3";
    run.planHash = "9b74c9897bac770ffc029102a200c5de9b74c9897bac770ffc029102a200c5de";
    // The run takes 39.625 s from start to end.
    run.started = At("2026-12-13T09:15:02.250Z");
    run.ended = At("2026-12-13T09:15:41.875Z");
    run.encoder = {"Vorkan-4", "08-1234-01", "A123456", "X-00042-77", "1.04"};
    // The order of these steps matters. The chart lines below, FailingRun and test code all reach
    // steps by index: 3 is signal, 4 is noise and 5 is config-verify.
    run.steps = {
        Step("identify", "identify", Verdict::Pass,
             {TextValue("part number", "08-1234-01", "08-1234-*"), TextValue("firmware", "1.04", ">= 1.02")}),
        Step("datasheet", "datasheet", Verdict::Pass,
             {TextValue("checksum 1", "correct", "correct"), TextValue("checksum 2", "correct", "correct")}),
        Step("status", "status", Verdict::Pass, {}),
        Step(
            "signal", "signal", Verdict::Pass,
            {Value("signal level ch1", 4.93, 3.5, 6.5, "V"), Value("air gap ch1", 118.5, 90.0, 150.0, "µm")}),
        Step("noise 500", "noise", Verdict::Pass,
             {Value("spread", 3.0, std::nullopt, 8.0, "counts"),
              Value("6 sigma", 0.0125, std::nullopt, 0.05, "°")}),
        Step("config-verify", "config-verify", Verdict::Pass,
             {TextValue("edAC_PosFiltVal", "3", "3"), Value("temperature", -5.5, -20.0, std::nullopt, "°C")}),
    };
    run.steps[3].chart = AirGapCurve();
    run.steps[4].chart = NoiseHistogram();
    run.verdict = Verdict::Pass;
    return run;
}

// A run that failed its signal step with a long message and went on (continue = true) to an
// erring noise step; the write step after the failed check was refused.
inline RunRecord FailingRun() {
    // This works on a copy of PassingRun, changed by index, so it depends on the order of
    // PassingRun's steps.
    RunRecord run = PassingRun();
    run.steps[3].verdict = Verdict::Fail;
    // values[1] is the air gap, and 162.25 is above the limit of 150.
    run.steps[3].values[1] = Value("air gap ch1", 162.25, 90.0, 150.0, "µm", Verdict::Fail);
    // The message runs well past a few lines of text and ends in a marker word that a test can
    // search for.
    run.steps[3].message =
        "The air gap of channel 1 is 162.25 µm, above its limit of 150 µm: the read head sits too far from "
        "the "
        "scale. Loosen the two mounting screws, set the head with the 0.12 mm shim from the installation "
        "kit, "
        "tighten the screws to 0.6 Nm and run the plan again; when the gap stays outside its limits after "
        "that, the scale may be bent or mounted off centre and the encoder goes back to the maker with this "
        "certificate. WORDS-PAST-THE-THIRD-LINE";
    run.steps[4].verdict = Verdict::Error;
    run.steps[4].values.clear();
    run.steps[4].message = "No reply from the encoder after 500 ms (CRC error on frame 212).";
    // Along with the values, the histogram goes, so the erred step carries only its message.
    run.steps[4].chart.reset();
    // This step replaces config-verify, so the run keeps six steps.
    run.steps[5] =
        Step("config-write", "config-write", Verdict::Error, {}, "Not written: a check before it failed.");
    run.verdict = Verdict::Error;
    return run;
}

// count passing steps of three values, one failing step among them at failingAt.
inline RunRecord ManyStepsRun(int count, int failingAt) {
    // The run keeps PassingRun's header fields and chooses all of its steps itself.
    RunRecord run = PassingRun();
    run.steps.clear();
    for (int i = 1; i <= count; ++i) {
        // Steps are numbered from 1, so a failingAt of 0 leaves every step passing. With count 3
        // and failingAt 2, step 2 reads back 1001, which is above the limit of 1000.
        const bool failing = i == failingAt;
        const std::string n = std::to_string(i);
        run.steps.push_back(
            Step("usermem " + n, "usermem-write", failing ? Verdict::Fail : Verdict::Pass,
                 {TextValue("address " + n, "0x" + n, "0x" + n), Value("word " + n, i, 0, 1000, ""),
                  Value("read back " + n, failing ? 1001 : i, 0, 1000, "",
                        failing ? Verdict::Fail : Verdict::Pass)},
                 failing ? "Read back 1001 after writing " + n : ""));
    }
    // Only a failingAt of zero yields a passing run.
    run.verdict = failingAt ? Verdict::Fail : Verdict::Pass;
    return run;
}

// A run whose texts need care in a table: a comma in the station's name, quotes in a message, a value
// whose every digit counts, and an erred step without values.
inline RunRecord QuotingRun() {
    RunRecord run;
    run.runId = "0b0c6a8e-5d1f-4c1e-9a43-6c2f1d2e3f40";
    // The comma in the station name has to be quoted in any comma-separated table.
    run.station = "line 2, bay 4";
    run.operatorName = "Ana";
    run.planName = "BBM 4 end of line";
    run.planVersion = "3";
    run.planHash = std::string(64, 'a');
    run.started = At("2026-12-13T08:00:00.250Z");
    run.ended = At("2026-12-13T08:00:05Z");
    // The fourth encoder field is empty.
    run.encoder = {"Cirvex BBM 4", "BBM4-0815", "S123", "", "2.1"};
    run.verdict = Verdict::Fail;
    run.steps = {
        Step("identify", "identify", Verdict::Pass, {TextValue("part number", "BBM4-0815", "BBM4-*")}),
        Step("noise", "noise", Verdict::Fail,
             {Value("spread", 0.1 + 0.2, std::nullopt, 4, "deg", Verdict::Fail)}, // every digit survives
             "spread 5.2 deg is outside <= 4 deg; see \"limits\""),
        Step("zero", "zero", Verdict::Error, {}, "Not run: an earlier check failed."),
    };
    // These lines replace Step's fixed 120 ms with 12.5, 850 and 0. The 0 is the duration of a
    // step that never ran.
    run.steps[0].durationMs = 12.5;
    run.steps[1].durationMs = 850;
    run.steps[2].durationMs = 0;
    return run;
}
