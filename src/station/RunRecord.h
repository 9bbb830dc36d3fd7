#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One run of a test plan on one encoder, as the station shows it, stores it in the results database
// and prints it on the certificate. Plain values: the runner fills it, the store and the certificate
// only read it.

enum class Verdict { Pass, Fail, Error };
// "pass", "fail", "error": the words of the step table, the database and --json.
std::string_view VerdictName(Verdict verdict);
std::optional<Verdict> VerdictFromName(std::string_view name);
// The worse of two verdicts: error over fail over pass.
Verdict WorseVerdict(Verdict a, Verdict b);

// One measured or compared value of a step. A number has value; a text (a part number, a firmware
// version, a register field shown as text) has text. Limits are inclusive; a missing one is open.
struct Measurement {
    std::string name;   // "signal level ch1", "spread", "part number", "edAC_PosFiltVal"
    std::optional<double> value;
    std::string text;   // the value as shown when it is no number, or the expected text
    std::optional<double> low;
    std::optional<double> high;
    std::string expected; // the expected text of a comparison ("08-1234-*", ">= 1.4"), when not limits
    std::string unit;     // "µm", "deg", "" for counts
    Verdict verdict = Verdict::Pass;
};

// A chart a step measured: the noise histogram (points are bin centre and count) or the installation
// chart (points are position in degrees and air gap in µm), with its limit lines.
struct StepChart {
    enum class Kind { Histogram, Curve };
    Kind kind = Kind::Histogram;
    std::string title;
    std::string xTitle;
    std::string yTitle;
    std::vector<std::pair<double, double>> points;
    std::vector<double> limitLines; // horizontal lines (curve) or vertical lines (histogram) at these values
};

struct StepResult {
    std::string name; // the plan's name of the step, or its kind when it has none
    std::string kind; // "identify", "datasheet", "status", "signal", "noise", "config-verify", ...
    Verdict verdict = Verdict::Pass;
    std::string message; // why it failed or erred; empty on a pass
    std::vector<Measurement> values;
    std::optional<StepChart> chart;
    double durationMs = 0.0;
};

// The encoder a run was made on, as its identification and data sheet read.
struct EncoderIdentity {
    std::string type;           // "Vorkan-4", the type's name as the window shows it
    std::string partNumber;
    std::string serialNumber;
    std::string extendedSerial;
    std::string firmware;
};

using WallClock = std::chrono::system_clock;

struct RunRecord {
    std::string runId; // a random (version 4) UUID, lower-case, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"
    std::string station;
    std::string operatorName;
    std::string planName;
    std::string planVersion;
    std::string planHash; // SHA-256 of the plan file's bytes, 64 lower-case hex digits
    WallClock::time_point started;
    WallClock::time_point ended;
    EncoderIdentity encoder;
    // The steps in order; a write step refused after a failed check is there with its reason, the steps
    // after the plan ended are absent.
    std::vector<StepResult> steps;
    Verdict verdict = Verdict::Pass;
    std::string certificate; // the certificate's file name, empty when none was written
};

// A measured number for people: at most six significant digits, without the locale ("4.93").
std::string MeasurementNumberText(double value);
// A measurement's limits in plain text: "3.5 .. 6.5 V", ">= 300", "<= 4 µm"; empty when it has none.
std::string MeasurementLimitText(const Measurement& value);

// A new random UUID (version 4) as RunRecord::runId holds it.
std::string NewRunId();
// "2026-12-13T12:34:56.789Z": UTC with milliseconds, as the database, --json and the certificate
// write a time.
std::string UtcTimeText(WallClock::time_point time);
// The inverse of UtcTimeText; also takes "2026-12-13" (midnight UTC) and "2026-12-13T12:34:56Z".
std::optional<WallClock::time_point> ParseUtcTime(std::string_view text);
