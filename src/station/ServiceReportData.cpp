/*
 * Gathers a service report for the connected encoder as fixed sections in a fixed order.
 * Identification and data sheet come from what the connect sequence already read. Status,
 * configuration, signal and noise are read live through a StepContext built as RunTestPlan builds
 * it. A section that cannot be read holds a "Not read" or "Not measured" row with the reason, and
 * gathering goes on. The noise step's chart, when it has one, is the only chart added.
 */
#include "station/ServiceReportData.h"

#include "biss/StatusDisplay.h"
#include "station/StepKinds.h"
#include "util/LineEnds.h"
#include "util/NumberFormat.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// A number shows with six significant digits and its unit; a text measurement shows its text
// unchanged.
std::string ValueText(const Measurement& m) {
    if (!m.value) return m.text;
    return MeasurementNumberText(*m.value) + (m.unit.empty() ? "" : " " + m.unit);
}

// A step's values as rows, or its reason when it could not measure.
Rows StepRows(const StepResult& result) {
    // Only an erred step is replaced by its reason; a failed step still lists its values, since
    // the rows carry no verdict.
    if (result.verdict == Verdict::Error) return {{"Not measured", result.message}};
    Rows rows;
    for (const Measurement& m : result.values)
        rows.emplace_back(m.name, ValueText(m));
    return rows;
}

// "Name: value" lines as rows.
void AddLines(Rows& rows, const std::optional<std::string>& text) {
    if (!text) return;
    // Blank lines are skipped. Only the first ": " splits, so "Part: A: B" becomes ("Part", "A:
    // B"); a line without one becomes a value with an empty name.
    for (const std::string& line : crLfLines(*text)) {
        if (line.empty()) continue;
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) rows.emplace_back("", line);
        else rows.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
}

ReportSection Identification(const StationTools& tools) {
    const Session& s = tools.session;
    const TEncoderSignature& sig = s.Signature;
    return {"Identification",
            {{"Type", TypeName(s)},
             {"Part number", sig.PartNumber},
             {"Serial number", sig.SerialNumber},
             {"Extended serial", sig.ExtendedSerial},
             {"Firmware", sig.FWverStr},
             {"Maker", tools.connection.direct.makerName},
             {"Ring / magnet size", std::to_string(sig.RingMagnetSize)}}};
}

ReportSection DataSheet(const StationTools& tools) {
    const EdsDisplay& eds = tools.connection.dataSheet;
    // An unread checksum shows "not read"; a read one shows its text and whether it was valid.
    const auto checksum = [](const std::optional<EdsChecksumLabel>& label) {
        return label ? label->text + (label->valid ? " (correct)" : " (wrong)") : std::string("not read");
    };
    // Each checksum row comes before the lines of its own part.
    ReportSection section{"Data sheet", {{"Common part", checksum(eds.commonChecksum)}}};
    AddLines(section.rows, eds.commonText);
    section.rows.emplace_back("Profile", checksum(eds.profileChecksum));
    AddLines(section.rows, eds.profileText);
    return section;
}

// Every panel of the status page with its state in words, as a screen reader says it.
ReportSection Status(StepContext& c) {
    Session& s = c.session();
    ReportSection section{"Status", {}};
    StepTickSink sink(c.observer);
    // RunOneTick returns a reason when the read fails; the section then holds only that row.
    if (auto problem = RunOneTick(c, StatusPageNeeds(s), sink)) {
        section.rows.emplace_back("Not read", std::move(*problem));
        return section;
    }
    if (sink.shown.empty()) section.rows.emplace_back("Status", "The " + TypeName(s) + " has no status page");
    else section.rows.emplace_back("Status word", "0x" + hexText(s.StatusWord, 4));
    for (const auto& [which, display] : sink.shown)
        for (const auto& [control, colour] : display.colours.entries()) {
            // The spoken wording is preferred, with the state name as the fallback when it is
            // empty.
            const std::string_view spoken = panelStateSpoken(colour);
            section.rows.emplace_back(panelCaption(display, control),
                                      std::string(spoken.empty() ? panelStateName(colour) : spoken));
        }
    return section;
}

ReportSection Configuration(StepContext& c) {
    std::string error;
    if (auto rows = ReadConfigurationRows(c, error)) return {"Configuration", std::move(*rows)};
    return {"Configuration", {{"Not read", error}}};
}

} // namespace

ServiceReport GatherServiceReport(StationTools& tools, const RunLabels& labels, RunObserver& observer) {
    ServiceReport report;
    report.made = WallClock::now();
    report.station = labels.station;
    report.operatorName = labels.operatorName;
    report.encoder = IdentityOf(tools.session);

    // Wrapped as in RunTestPlan, so a stop request and the dialogs reach the observer.
    StopAwarePump pump(tools.pump, observer);
    StepDialogs dialogs(observer);
    StepContext context{tools, observer, pump, dialogs};
    report.sections.push_back(Identification(tools));
    report.sections.push_back(DataSheet(tools));
    report.sections.push_back(Status(context));
    report.sections.push_back(Configuration(context));

    PlanStep signal{"signal", "signal", true, {}, 0};
    report.sections.push_back({"Air gap and signal level", StepRows(RunSignalStep(context, signal))});

    // The 500 samples here match the section title below.
    PlanStep noise{"noise", "noise", true, {{"samples", int64_t{500}}}, 0};
    const StepResult measured = RunNoiseStep(context, noise);
    report.sections.push_back({"Position noise (500 samples)", StepRows(measured)});
    // The histogram is copied only when the noise step produced one; an erred noise step adds
    // none.
    if (measured.chart) report.charts.push_back(*measured.chart);
    return report;
}
