/*
 * Turns a test run's record into the plain strings the Station dialog shows. StepValuesText builds
 * on MeasurementText, and the other functions each read one part of the record: a duration, the
 * verdict, where the run was saved, and whether any step changed the encoder.
 */
#include "ui/StationTexts.h"

#include "certificate/StepTable.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

std::string MeasurementText(const Measurement& measurement) {
    // Numbers and limits read as on the certificate.
    std::string shown = measurement.value ? CertificateNumber(*measurement.value) : measurement.text;
    // A measurement with neither a number nor a text still shows a dash, so the line never reads
    // "name: ".
    if (shown.empty()) shown = "—";
    if (measurement.value && !measurement.unit.empty()) shown += " " + measurement.unit;
    const std::string limits = LimitsText(measurement);
    if (limits.empty()) return measurement.name + ": " + shown;
    // When there is neither a low nor a high bound, the limits text is the expected text, so it is
    // introduced with "expected".
    const bool bounded = measurement.low || measurement.high;
    return measurement.name + ": " + shown + (bounded ? " (" : " (expected ") + limits + ")";
}

std::string StepValuesText(const StepResult& step) {
    std::string text;
    for (const Measurement& measurement : step.values) {
        if (!text.empty()) text += '\n';
        text += MeasurementText(measurement);
    }
    return text;
}

std::string DurationText(double milliseconds) {
    // The test uses the unrounded value, so 2400 ms takes the second branch and shows as "2.4 s"
    // with one decimal.
    if (milliseconds < 1000.0) return std::to_string(roundHalfEven(milliseconds)) + " ms";
    return ffFixed(milliseconds / 1000.0, 15, 1) + " s";
}

std::string VerdictBanner(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass: return "PASS";
    case Verdict::Fail: return "FAIL";
    // Error, and any value outside the listed cases, falls through to "ERROR".
    case Verdict::Error: break;
    }
    return "ERROR";
}

std::string SavedRunText(const SavedRun& saved) {
    // Stored is checked first, so a run flagged both stored and spooled reads as saved in the
    // database.
    if (saved.stored) return "Run saved in " + saved.where + ".";
    if (saved.spooled)
        return "The database did not take the run (" + saved.error + "). It is kept in the local spool, " +
               saved.where + ", until \"quorel-cli results sync\" uploads it.";
    return "The run was NOT saved: " + saved.error;
}

bool RunChangedEncoder(const RunRecord& run) {
    static constexpr std::array<std::string_view, 6> changing{"config-write", "zero",      "multiturn",
                                                              "usermem-write", "power-cycle", "calibrate"};
    // A run with no steps, or with no step of a listed kind, returns false.
    return std::any_of(run.steps.begin(), run.steps.end(), [](const StepResult& step) {
        return std::find(changing.begin(), changing.end(), step.kind) != changing.end();
    });
}
