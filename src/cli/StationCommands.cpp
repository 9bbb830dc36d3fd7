// The production station's commands: check runs a test plan on the connected encoder, writes its
// certificate and stores the run; report writes the service report of the connected encoder.
#include "cli/Commands.h"
#include "cli/StationOutput.h"

#include "certificate/Certificate.h"
#include "results/ResultsStore.h"
#include "station/PlanRunner.h"
#include "station/ServiceReportData.h"
#include "station/TestPlan.h"
#include "util/FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The station's name when none is given: this computer's name.
std::string hostName() {
#ifdef _WIN32
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(name, &size) != 0) return Utf8FromPath(std::filesystem::path(std::wstring(name, size)));
    return environmentText("COMPUTERNAME");
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) return name;
    return environmentText("HOSTNAME");
#endif
}

// The operator's name when none is given: the login name.
std::string loginName() {
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"})
        if (std::string name = environmentText(variable); !name.empty()) return name;
#ifndef _WIN32
    // A service or a container may start the station without a login's variables.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
#endif
    return {};
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(PathFromUtf8(path), error);
}

// Each step as it finishes on standard error, so that standard output holds the result alone.
class CliRunObserver final : public RunObserver {
public:
    CliRunObserver(CliContext& c, std::size_t steps) : c_(c), steps_(steps) {}
    void stepStarted(std::size_t, const PlanStep&) override { c_.flushCommsLog(); }
    void stepFinished(std::size_t index, const StepResult& result) override {
        c_.flushCommsLog();
        c_.report("step " + std::to_string(index + 1) + " of " + std::to_string(steps_) + ": " + StepLine(index, result));
    }
    void log(const std::string& line) override {
        c_.flushCommsLog();
        c_.report(line);
    }
    bool stopRequested() const override { return StopRequest::requested(); }

private:
    CliContext& c_;
    std::size_t steps_;
};

int verdictExitCode(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass: return ExitCode::Done;
    case Verdict::Fail: return ExitCode::TestFailed;
    case Verdict::Error: return ExitCode::Failed;
    }
    return ExitCode::Failed;
}

JsonValue savedJson(const SavedRun& saved) {
    JsonValue out = JsonValue::object();
    out.set("stored", saved.stored);
    out.set("spooled", saved.spooled);
    out.set("where", saved.where);
    out.set("error", saved.error);
    return out;
}

RunLabels labelsOf(const CommandLine& line) {
    return {line.value("station").value_or(hostName()), line.value("operator").value_or(loginName())};
}

} // namespace

int RunCheck(CliContext& c) {
    const CommandLine& line = c.line;
    const std::string dbUrl = line.value("db").value_or("");
    const std::optional<std::string> certificateFolder = line.value("certificate");

    // Everything the run needs is checked before the interface is opened: a plan that cannot be
    // read, a certificate folder that is not there or a local database that cannot be opened sends
    // nothing to the encoder.
    const LoadedPlan loaded = LoadTestPlan(line.operands[0]);
    if (!loaded.plan) return c.failed(loaded.error->text());
    const TestPlan& plan = *loaded.plan;
    if (certificateFolder && !isFolder(*certificateFolder))
        return c.failed("The certificate folder " + *certificateFolder + " does not exist.");
    if (!IsCentralUrl(dbUrl)) {
        // A central database that cannot be reached is no reason to stop: the run is spooled.
        if (const OpenedStore opened = OpenResultsStore(dbUrl); !opened.store)
            return c.failed("The results database cannot be opened: " + opened.error);
    }

    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    StationTools tools{c.session, c.clock, c.pump, c.connection};
    CliRunObserver observer(c, plan.steps.size());
    RunRecord run = RunTestPlan(tools, plan, labelsOf(line), observer);
    c.flushCommsLog();

    int code = verdictExitCode(run.verdict);
    std::string certificatePath;
    if (certificateFolder) {
        const std::string name = CertificateFileName(run);
        certificatePath = Utf8FromPath(PathFromUtf8(*certificateFolder) / PathFromUtf8(name));
        std::string error;
        if (WriteCertificatePdf(run, certificatePath, error)) {
            run.certificate = name;
        } else {
            c.report(error); // "Cannot write the certificate PATH: reason"
            certificatePath.clear();
            code = ExitCode::Failed;
        }
    }
    const SavedRun saved = SaveRun(dbUrl, run);
    if (!saved.stored && !saved.spooled) code = ExitCode::Failed;

    if (line.json) {
        JsonValue out = RunRecordJson(run);
        out.set("certificate_path", certificatePath);
        out.set("database", savedJson(saved));
        c.print(out);
    } else {
        std::string text = "Plan: " + run.planName + ", version " + run.planVersion + " (SHA-256 " + run.planHash + ")\n";
        text += "Encoder: " + run.encoder.type + ", part number " + run.encoder.partNumber + ", serial number " +
                run.encoder.serialNumber + ", firmware " + run.encoder.firmware + "\n";
        text += StepTableText(run);
        text += "Verdict: " + std::string(VerdictName(run.verdict)) + "\n";
        text += "Run ID: " + run.runId + "\n";
        text += "Station: " + run.station + ", operator: " + run.operatorName + "\n";
        if (!certificatePath.empty()) text += "Certificate: " + certificatePath + "\n";
        if (saved.stored) text += "Stored in " + saved.where + "\n";
        if (saved.spooled) text += "Spooled in " + saved.where + " (" + saved.error + "); quorel-cli results sync uploads it\n";
        c.print(JsonValue(text.substr(0, text.size() - 1)));
    }
    if (!saved.stored && !saved.spooled) c.report("The run was not stored: " + saved.error);
    else if (saved.spooled) c.report("The central database did not take the run (" + saved.error + "): spooled in " + saved.where + ".");
    return code;
}

int RunServiceReport(CliContext& c) {
    const std::string& path = c.line.operands[0];
    // The encoder is not asked for a report that has nowhere to go.
    const std::filesystem::path folder = PathFromUtf8(path).parent_path();
    if (!folder.empty() && !isFolder(Utf8FromPath(folder)))
        return c.failed("The folder " + Utf8FromPath(folder) + " does not exist.");
    if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
    StationTools tools{c.session, c.clock, c.pump, c.connection};
    CliRunObserver observer(c, 0);
    const ServiceReport report = GatherServiceReport(tools, labelsOf(c.line), observer);
    c.flushCommsLog();
    std::string error;
    if (!WriteServiceReportPdf(report, path, error)) return c.failed(error);

    JsonValue out = JsonValue::object();
    out.set("file", path);
    JsonValue sections = JsonValue::object();
    for (const ReportSection& section : report.sections) {
        JsonValue rows = JsonValue::array();
        for (const auto& [name, value] : section.rows)
            rows.push(name + ": " + value);
        sections.set(section.title, std::move(rows));
    }
    out.set("sections", std::move(sections));
    c.print(out);
    return ExitCode::Done;
}
