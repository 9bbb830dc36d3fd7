/*
 * Builds test runs and service reports field by field: small factories fill one Measurement or
 * StepResult, two make the sample charts, and PassingRun assembles a six-step passing run from
 * them. FailingRun and ManyStepsRun start from PassingRun and change or replace its steps, so they
 * keep its station, operator, plan, times and encoder. Times come from At, which parses an ISO UTC
 * string.
 */
#pragma once

// Runs and reports built by hand, as the runner and the service-report gatherer fill them.

#include "certificate/Certificate.h"

#include <cmath>
#include <string>

// A numeric measurement. A limit passed as nullopt leaves that side open, as the noise and
// temperature values use. The verdict is taken as given and is never checked against the limits.
inline Measurement Value(std::string name, double value, std::optional<double> low,
                         std::optional<double> high, std::string unit, Verdict verdict = Verdict::Pass) {
    Measurement m;
    m.name = std::move(name);
    m.value = value;
    m.low = low;
    m.high = high;
    m.unit = std::move(unit);
    m.verdict = verdict;
    return m;
}

// A text measurement compared against an expected text. Only name, text, expected and verdict are
// set; value, limits and unit stay as a default Measurement has them.
inline Measurement TextValue(std::string name, std::string text, std::string expected,
                             Verdict verdict = Verdict::Pass) {
    Measurement m;
    m.name = std::move(name);
    m.text = std::move(text);
    m.expected = std::move(expected);
    m.verdict = verdict;
    return m;
}

inline StepResult Step(std::string name, std::string kind, Verdict verdict, std::vector<Measurement> values,
                       std::string message = {}) {
    StepResult step;
    step.name = std::move(name);
    step.kind = std::move(kind);
    step.verdict = verdict;
    step.values = std::move(values);
    step.message = std::move(message);
    // Every step gets the same fixed duration of 120 ms.
    step.durationMs = 120.0;
    return step;
}

inline StepChart NoiseHistogram() {
    StepChart chart;
    chart.kind = StepChart::Kind::Histogram;
    chart.title = "Position noise";
    chart.xTitle = "deviation [counts]";
    chart.yTitle = "samples";
    // Counts are 480·exp(−bin²/18), rounded: bin 0 gives 480, bin ±3 gives 480·e^−0.5 ≈ 291, and
    // bin ±12 rounds to 0. The product -bin * bin is an int, and dividing by 18.0 makes it a
    // double.
    for (int bin = -12; bin <= 12; ++bin)
        chart.points.push_back({bin, std::round(480.0 * std::exp(-bin * bin / 18.0))});
    chart.limitLines = {-10.0, 10.0};
    return chart;
}

inline StepChart AirGapCurve() {
    StepChart chart;
    chart.kind = StepChart::Kind::Curve;
    chart.title = "Installation: air gap over a turn";
    chart.xTitle = "position [°]";
    chart.yTitle = "air gap [µm]";
    // 73 points, from 0° to 360° in steps of 5. The gap swings between 106 and 134 µm (134 at
    // 90°), inside the limit lines of 90 and 150.
    for (int degree = 0; degree <= 360; degree += 5)
        chart.points.push_back({degree, 120.0 + 14.0 * std::sin(degree * M_PI / 180.0)});
    chart.limitLines = {90.0, 150.0};
    return chart;
}

// The string must parse, because the result of ParseUtcTime is dereferenced without a check.
inline WallClock::time_point At(const char* utc) {
    return *ParseUtcTime(utc);
}

inline RunRecord PassingRun() {
    RunRecord run;
    run.runId = "3f2a9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b";
    run.station = "Linija 2 – Kranj";
    run.operatorName = "Jože Šuštar";
    run.planName = "EOL Vorkan-4";
    run.planVersion = "1.3";
    run.planHash = "9b74c9897bac770ffc029102a200c5de9b74c9897bac770ffc029102a200c5de";
    run.started = At("2026-12-13T09:15:02.250Z");
    run.ended = At("2026-12-13T09:15:41.875Z");
    run.encoder = {"Vorkan-4", "08-1234-01", "A123456", "X-00042-77", "1.04"};
    // The order matters: steps[3] (signal) and steps[4] (noise) are addressed by index below and
    // in FailingRun.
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
    // Each chart goes to the step that measured it: the air gap curve to signal and the noise
    // histogram to noise.
    run.steps[3].chart = AirGapCurve();
    run.steps[4].chart = NoiseHistogram();
    run.verdict = Verdict::Pass;
    return run;
}

// A run that failed its signal step with a long message and went on (continue = true) to an
// erring noise step; the write step after the failed check was refused.
inline RunRecord FailingRun() {
    // Indices refer to PassingRun's steps. values[1] of signal is the air gap, replaced here by
    // 162.25 µm, over its high limit of 150.
    RunRecord run = PassingRun();
    run.steps[3].verdict = Verdict::Fail;
    run.steps[3].values[1] = Value("air gap ch1", 162.25, 90.0, 150.0, "µm", Verdict::Fail);
    run.steps[3].message =
        "The air gap of channel 1 is 162.25 µm, above its limit of 150 µm: the read head sits too far from "
        "the "
        "scale. Loosen the two mounting screws, set the head with the 0.12 mm shim from the installation "
        "kit, "
        "tighten the screws to 0.6 Nm and run the plan again; when the gap stays outside its limits after "
        "that, the scale may be bent or mounted off centre and the encoder goes back to the maker with this "
        "certificate. WORDS-PAST-THE-THIRD-LINE";
    // The erring noise step keeps no values and no chart, only its message.
    run.steps[4].verdict = Verdict::Error;
    run.steps[4].values.clear();
    run.steps[4].message = "No reply from the encoder after 500 ms (CRC error on frame 212).";
    run.steps[4].chart.reset();
    // The config-verify step is replaced by a refused config-write, and the run as a whole is set
    // to Error.
    run.steps[5] =
        Step("config-write", "config-write", Verdict::Error, {}, "Not written: a check before it failed.");
    run.verdict = Verdict::Error;
    return run;
}

// count passing steps of three values, one failing step among them at failingAt.
inline RunRecord ManyStepsRun(int count, int failingAt) {
    // Keeps PassingRun's header fields but none of its steps.
    RunRecord run = PassingRun();
    run.steps.clear();
    for (int i = 1; i <= count; ++i) {
        // Step i is "usermem i" with address 0xi, word i and read-back i. The failing step reads
        // back 1001, over the limit of 1000, and carries a message. A failingAt of 0 gives a run
        // of passing steps only.
        const bool failing = i == failingAt;
        const std::string n = std::to_string(i);
        run.steps.push_back(
            Step("usermem " + n, "usermem-write", failing ? Verdict::Fail : Verdict::Pass,
                 {TextValue("address " + n, "0x" + n, "0x" + n), Value("word " + n, i, 0, 1000, ""),
                  Value("read back " + n, failing ? 1001 : i, 0, 1000, "",
                        failing ? Verdict::Fail : Verdict::Pass)},
                 failing ? "Read back 1001 after writing " + n : ""));
    }
    // The run verdict depends only on failingAt being nonzero, not on it falling within 1 to
    // count.
    run.verdict = failingAt ? Verdict::Fail : Verdict::Pass;
    return run;
}

// sections[3], Configuration, receives configurationRows rows named edAC_Field1 onward.
inline ServiceReport SampleServiceReport(std::size_t configurationRows = 12) {
    ServiceReport report;
    report.made = At("2026-12-13T10:20:30.000Z");
    report.station = "Servis Ljubljana – čšž";
    report.operatorName = "Mojca Žagar";
    report.encoder = {"Vorkan-4", "08-1234-01", "A123456", "X-00042-77", "1.04"};
    report.sections = {
        {"Identification", {{"Type", "Vorkan-4"}, {"Device ID", "VK4"}, {"Manufacturer", "Dravik"}}},
        {"Data sheet", {{"Checksum 1", "correct"}, {"Checksum 2", "correct"}, {"Resolution", "2^22 counts"}}},
        {"Status",
         {{"Error", "none"},
          {"Warning", "Temperature above 85 °C"},
          {"Sensor temperature history (edAC_TempHistory)",
           "above 85 °C since 2026-12-01 on sensor 2 (91 °C) and sensor 3 (88 °C), below it on sensors 1 and "
           "4"}}},
        {"Configuration", {}},
        {"Air gap", {{"Channel 1", "118.5 µm"}, {"Channel 2", "121.25 µm"}}},
        {"Noise", {{"Samples", "500"}, {"Spread", "3 counts"}, {"6 sigma", "0.0125°"}}},
    };
    for (std::size_t i = 1; i <= configurationRows; ++i)
        report.sections[3].rows.push_back({"edAC_Field" + std::to_string(i), "value " + std::to_string(i)});
    report.charts = {NoiseHistogram(), AirGapCurve()};
    return report;
}
