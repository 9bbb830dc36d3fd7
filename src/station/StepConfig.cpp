// The configuration steps on the procedures of the family's Config page: verify, write, the zero
// and multiturn presets.
#include "station/StepKinds.h"

#include "maintenance/ConfigPages.h"
#include "maintenance/ConfigTransfer.h"
#include "maintenance/Presets.h"
#include "util/LineEnds.h"

#include <algorithm>

namespace {

// The Config page's log lines go to the run's log.
class StepConfigHost final : public PlainConfigHost {
public:
    StepConfigHost(Session& s, ActivePage page, RunObserver& observer) : PlainConfigHost(s, page), observer_(observer) {}
    void log(std::string_view line) override {
        PlainConfigHost::log(line);
        observer_.log(std::string(line));
    }

private:
    RunObserver& observer_;
};

// The family's Config page as the window sets it up when it is shown, with one record for the step;
// controls is null for an encoder without a configuration page.
struct ConfigPage {
    explicit ConfigPage(StepContext& c)
        : s(c.session()), controls(ConfigPageOf(s)),
          host(s, controls != nullptr ? ConfigPageFor(controls->family) : ActivePage::Other, c.observer),
          tools{s, c.tools.clock, c.pump, c.dialogs, host, record} {
        ApplyFieldRules(record, s);
    }

    std::string noPage() const { return "The " + TypeName(s) + " has no configuration page"; }

    // Reads what the encoder holds. Empty on success, else why the page cannot serve the plan's
    // fields: no page, a name the page lacks or a field this encoder does not have (all found before
    // anything is sent), a failed read.
    std::optional<std::string> readFor(const FieldValues& fields) {
        if (controls == nullptr) return noPage();
        const std::vector<std::string> names = ConfigFieldNames(controls->family);
        for (const auto& [name, value] : fields) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                return name + " is not a field of the " + controls->name + " configuration page";
            if (!record.enabled(name)) return name + " (" + record.at(name).caption + ") is not available on this encoder";
        }
        if (!ReadConfigOfEncoder(tools)) return "The configuration could not be read (" + s.LastError + ")";
        return std::nullopt;
    }

    std::vector<Measurement> compare(const FieldValues& fields) const {
        std::vector<Measurement> values;
        for (const auto& [name, expected] : fields) {
            const std::string& text = record.text(name);
            values.push_back(ComparedText(name, text, expected, text == expected));
        }
        return values;
    }

    Session& s;
    const ConfigPageControls* controls;
    ConfigRecord record;
    StepConfigHost host;
    ConfigTools tools;
};

// A status label's lines as one, without the "..." it shows while the preset runs and without the
// separator after its last error.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const std::string& part : crLfLines(text))
        if (!part.empty() && part != "...") line += (line.empty() ? "" : " ") + part;
    while (!line.empty() && (line.back() == ' ' || line.back() == ','))
        line.pop_back();
    return line;
}

} // namespace

StepResult RunConfigVerifyStep(StepContext& c, const PlanStep& step) {
    ConfigPage page(c);
    const FieldValues fields = FieldsParameter(step, "fields");
    if (const auto problem = page.readFor(fields)) return ErrorResult(*problem);
    return MeasuredResult(page.compare(fields));
}

StepResult RunConfigWriteStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    ConfigPage page(c);
    const FieldValues fields = FieldsParameter(step, "fields");
    // The page shows what the encoder holds before the plan's fields are entered, as a user does.
    if (const auto problem = page.readFor(fields)) return ErrorResult(*problem);
    for (const auto& [name, value] : fields)
        page.record.text(name) = value;
    page.record.setChecked(page.controls->powerCycleBox, BoolParameter(step, "power-cycle").value_or(true));

    switch (WriteConfigOfEncoder(page.tools)) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Declined:
    case WriteOutcome::Invalid:
        return ErrorResult("Nothing written");
    case WriteOutcome::Failed:
        return ErrorResult("The write failed (" + s.LastError + ")");
    }
    // Read back afresh: what the encoder holds after the store and the power cycle.
    ConfigPage readBack(c);
    if (const auto problem = readBack.readFor(fields)) return ErrorResult(*problem);
    return MeasuredResult(readBack.compare(fields));
}

StepResult RunZeroStep(StepContext& c, const PlanStep&) {
    Session& s = c.session();
    ConfigPage page(c);
    if (page.controls == nullptr) return ErrorResult(page.noPage());
    const bool strendo = page.controls->family == ConfigFamily::Strendo;
    const ZeroPresetOutcome outcome = strendo ? SetStrendoZeroHere(page.tools) : SetZeroHere(page.tools);
    const std::string status = OneLine(page.record.text(page.controls->zeroStatus));
    switch (outcome) {
    case ZeroPresetOutcome::Set:
        return MeasuredResult({ShownText("zero status", status)});
    case ZeroPresetOutcome::Refused: {
        StepResult result = MeasuredResult({ComparedText("zero status", status, "set", false)});
        result.message = status.empty() ? "Zero not set" : "Zero not set: " + status;
        return result;
    }
    case ZeroPresetOutcome::Declined:
    case ZeroPresetOutcome::Invalid:
        return ErrorResult("Zero not set: nothing written");
    case ZeroPresetOutcome::Failed:
        break;
    }
    return ErrorResult("Zero not set: " + (status.empty() ? s.LastError : status));
}

StepResult RunMultiturnStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    ConfigPage page(c);
    if (page.controls == nullptr) return ErrorResult(page.noPage());
    const char* field = page.controls->multiturnField;
    if (*field == '\0') return ErrorResult("The " + std::string(page.controls->name) + " page has no multiturn preset");
    if (s.MTlen == 0) return ErrorResult("The encoder has no multiturn counter");
    const auto value = IntegerParameter(step, "value");
    if (!value) return ErrorResult("The multiturn step names no value");

    page.record.text(field) = std::to_string(*value);
    if (!SetMultiturnCounter(page.tools)) return ErrorResult("The multiturn counter was not set (" + s.LastError + ")");
    // The next frame carries the counter: a negative value reads as value + 2^MTlen.
    std::string failure;
    const std::optional<int32_t> read = ReadMultiturn(c, failure);
    if (!read) return ErrorResult(failure);
    const bool same = MultiturnDistance(*read, *value, s.MTlen) == 0;
    return MeasuredResult({ComparedText("multiturn", std::to_string(*read), std::to_string(*value), same)});
}

std::optional<std::vector<std::pair<std::string, std::string>>> ReadConfigurationRows(StepContext& c,
                                                                                      std::string& error) {
    ConfigPage page(c);
    if (const auto problem = page.readFor({})) {
        error = *problem;
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& name : ConfigFieldNames(page.controls->family))
        if (page.record.enabled(name)) rows.emplace_back(page.record.at(name).caption + " (" + name + ")", page.record.text(name));
    for (const std::string& name : ConfigLabelNames(page.controls->family))
        if (!page.record.text(name).empty()) rows.emplace_back(name, OneLine(page.record.text(name)));
    return rows;
}
