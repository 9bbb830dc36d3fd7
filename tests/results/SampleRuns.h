#pragma once

#include "station/RunRecord.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// Runs as a station makes them, for the results database's tests and its benchmark.

// A run ID that tells station and run apart: "0000000s-0000-4000-8000-00000000000i".
inline std::string StationRunId(int station, int run) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(station), static_cast<unsigned>(run));
    return id;
}

// A run of steps × values numbers each, started at the given second of 2026-12-13 (UTC).
inline RunRecord PlainRun(std::string runId, int steps, int values, int second = 0) {
    RunRecord run;
    run.runId = std::move(runId);
    run.station = "line 2 station 4";
    run.operatorName = "Ana";
    run.planName = "end of line";
    run.planVersion = "3";
    run.planHash = std::string(64, 'a');
    run.started = *ParseUtcTime("2026-12-13T08:00:00Z") + std::chrono::seconds(second);
    run.ended = run.started + std::chrono::milliseconds(4321);
    run.encoder = {"Vorkan-4", "08-1234-01", "SN" + std::to_string(second), "X-77", "1.4.2"};
    run.verdict = Verdict::Pass;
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
    run.started = *ParseUtcTime("2026-12-13T07:04:05.123Z");
    run.ended = *ParseUtcTime("2026-12-13T07:05:06.999Z");
    run.encoder = {"Vorkan-4", "08-1234-01", "SN 0042 ü", "EXT-ÄÖ-9", "1.4.2"};
    run.verdict = Verdict::Error;
    run.certificate = "certifikati/SN 0042 ü — 2026-12-13.pdf";

    StepResult identify;
    identify.name = "identify";
    identify.kind = "identify";
    identify.durationMs = 81.25;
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
    signal.values.push_back({"air gap ch1", 0.1 + 0.2, "", 0.2, 0.6, "", "µm", Verdict::Pass});
    signal.values.push_back({"air gap ch2", 0.61, "", std::nullopt, 0.6, "", "µm", Verdict::Fail});
    signal.values.push_back({"signal level", std::numeric_limits<double>::quiet_NaN(), "", -1e300,
                             std::numeric_limits<double>::infinity(), "", "V", Verdict::Fail});
    signal.values.push_back({"offset", -1.25e-7, "", -std::numeric_limits<double>::infinity(), 5e-324, "", "deg",
                             Verdict::Pass});
    signal.chart = StepChart{StepChart::Kind::Curve, "Installation", "position [deg]", "air gap [µm]",
                             {{0.0, 0.4}, {90.5, 0.45}, {359.999, 1.0 / 3.0}}, {0.2, 0.6}};
    run.steps.push_back(signal);

    StepResult noise;
    noise.name = "šum";
    noise.kind = "noise";
    noise.verdict = Verdict::Error;
    noise.message = "no answer from the encoder after 3 tries";
    noise.chart = StepChart{StepChart::Kind::Histogram, "Šum", "counts", "n", {}, {}};
    run.steps.push_back(noise);

    StepResult refused;
    refused.name = "write order number";
    refused.kind = "usermem-write";
    refused.verdict = Verdict::Error;
    refused.message = "not written: a check before it failed";
    run.steps.push_back(refused);
    return run;
}
