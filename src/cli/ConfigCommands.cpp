// The configuration commands: config get and set, zero, multiturn and factory-reset, through the
// configuration procedures of the window's Config pages.
#include "cli/Commands.h"

#include "maintenance/ConfigPages.h"
#include "maintenance/ConfigRecord.h"
#include "maintenance/ConfigTransfer.h"
#include "maintenance/Presets.h"
#include "maintenance/WriteRegisterField.h"
#include "util/LineEnds.h"

#include <algorithm>
#include <set>

namespace {

// The log lines of the procedures on standard error as they come.
class CliConfigHost final : public PlainConfigHost {
public:
    // Routes every procedure log line through report, so it reaches standard error at once.
    CliConfigHost(CliContext& c, ActivePage page) : PlainConfigHost(c.session, page), c_(c) {}
    void log(std::string_view line) override { c_.report(std::string(line)); }

private:
    CliContext& c_;
};

// Connects the encoder and sets up the tools on its family's configuration page, as the window does
// when that page is shown. Exit code Done, or Failed for an encoder without a configuration page.
struct ConfigSession {
    explicit ConfigSession(CliContext& c) : c(c) {}

    int open() {
        if (const int code = c.openEncoder(); code != ExitCode::Done) return code;
        // A null page means the encoder's type has no configuration page.
        page = ConfigPageOf(c.session);
        if (page == nullptr)
            return c.failed("The " + std::string(encoderTypeText(c.session.encoderType)) +
                            " has no configuration page");
        host = std::make_unique<CliConfigHost>(c, ConfigPageFor(page->family));
        // Field rules are applied to the record before the tools are built on it.
        ApplyFieldRules(record, c.session);
        tools = std::make_unique<ConfigTools>(ConfigTools{c.session, c.clock, c.pump, c.dialogs, *host, record});
        return ExitCode::Done;
    }

    // A question answered No stopped the procedure.
    int declined() {
        // The last question asked is the one that was answered No; line breaks become spaces so
        // the failure stays on one line.
        std::string text = c.dialogs.questions.empty() ? "" : c.dialogs.questions.back();
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return c.failed("Nothing written: \"" + text + "\" was answered No");
    }

    CliContext& c;
    const ConfigPageControls* page = nullptr;
    ConfigRecord record;
    std::unique_ptr<CliConfigHost> host;
    std::unique_ptr<ConfigTools> tools;
};

// Every field name of every family's page, for checks before the encoder is known.
std::set<std::string, std::less<>> allFieldNames() {
    // The union over all families, so a name from any page passes the first check.
    std::set<std::string, std::less<>> names;
    for (const ConfigPageControls& page : ConfigPages())
        for (const std::string& name : ConfigFieldNames(page.family))
            names.insert(name);
    return names;
}

JsonValue configJson(const ConfigSession& cs) {
    const ConfigRecord& r = cs.record;
    JsonValue fields = JsonValue::object();
    JsonValue captions = JsonValue::object();
    JsonValue disabled = JsonValue::array();
    // Walks only this family's fields; a field the encoder does not enable is listed under
    // "disabled" but its text and caption are still printed.
    for (const std::string& name : ConfigFieldNames(cs.page->family)) {
        fields.set(name, r.text(name));
        captions.set(name, r.at(name).caption);
        if (!r.enabled(name)) disabled.push(name);
    }
    JsonValue labels = JsonValue::object();
    for (const std::string& name : ConfigLabelNames(cs.page->family))
        labels.set(name, r.text(name));
    JsonValue out = JsonValue::object();
    out.set("family", cs.page->name);
    out.set("fields", std::move(fields));
    out.set("disabled", std::move(disabled));
    out.set("labels", std::move(labels));
    out.set("captions", std::move(captions));
    return out;
}

bool readConfig(ConfigSession& cs) {
    const bool read = ReadConfigOfEncoder(*cs.tools);
    cs.c.flushCommsLog();
    return read;
}

WriteOutcome writeConfig(ConfigSession& cs) {
    ConfigTools& t = *cs.tools;
    switch (cs.page->family) {
    case ConfigFamily::Vorkan: return WriteVorkanConfig(t);
    case ConfigFamily::Cirvex: return WriteCirvexConfig(t);
    case ConfigFamily::Strendo: return WriteStrendoConfig(t);
    }
    // Reached only for a family value outside the three cases.
    return WriteOutcome::Failed;
}

} // namespace

int RunConfig(CliContext& c) {
    const CommandLine& line = c.line;
    const std::string& what = line.operands[0];
    if (what != "get" && what != "set") throw UsageError("config takes get or set, not \"" + what + "\"", "config");
    const bool set = what == "set";
    // "get" takes no further operands.
    if (!set && line.operands.size() > 1)
        throw UsageError("unexpected argument \"" + line.operands[1] + "\" for config get", "config");
    // These flags are rejected for get, so they are never silently ignored.
    if (!set && (line.has("no-power-cycle") || line.has("allow-lock")))
        throw UsageError("--no-power-cycle and --allow-lock are for config set", "config");
    if (set && line.operands.size() < 2) throw UsageError("config set needs NAME=VALUE", "config");

    // Every assignment is checked as far as it can be before anything is opened.
    const auto known = allFieldNames();
    // A default record, used only to look up each field's control kind before the encoder is read.
    const ConfigRecord kinds;
    std::vector<std::pair<std::string, std::string>> assignments;
    for (std::size_t k = 1; k < line.operands.size(); ++k) {
        const std::string& operand = line.operands[k];
        const std::size_t equals = operand.find('=');
        // Needs a name before "=": "=5" and "speed" are rejected, while "speed=" passes with an
        // empty value.
        if (equals == std::string::npos || equals == 0)
            throw UsageError("\"" + operand + "\" is no NAME=VALUE", "config");
        std::string name = operand.substr(0, equals);
        std::string value = operand.substr(equals + 1);
        if (!known.contains(name)) throw UsageError("no configuration field \"" + name + "\"", "config");
        const ConfigControlKind kind = kinds.at(name).kind;
        // A check box takes exactly "0" or "1".
        if (kind == ConfigControlKind::Check && value != "0" && value != "1")
            throw UsageError(name + " is a check box: 1 or 0, not \"" + value + "\"", "config");
        // A choice takes an index from 0 to 99, or an empty value.
        if (kind == ConfigControlKind::Choice && !value.empty())
            ParseInteger(value, 0, 99, name);
        for (const auto& [earlier, unused] : assignments)
            if (earlier == name) throw UsageError(name + " given twice", "config");
        assignments.emplace_back(std::move(name), std::move(value));
    }
    // --allow-lock is the answer to every question the write procedure asks.
    c.dialogs.answerYes = line.has("allow-lock");

    ConfigSession cs(c);
    if (const int code = cs.open(); code != ExitCode::Done) return code;
    // The encoder's values are read first, so fields not named keep their current values when the
    // page is written.
    if (!readConfig(cs)) return ExitCode::Failed;
    if (!set) {
        c.print(configJson(cs));
        return ExitCode::Done;
    }

    const std::vector<std::string> fields = ConfigFieldNames(cs.page->family);
    for (const auto& [name, value] : assignments) {
        // A name valid on another family's page is rejected here, as a usage error (exit 2) after
        // connecting.
        if (std::find(fields.begin(), fields.end(), name) == fields.end())
            throw UsageError(name + " is not a field of the " + cs.page->name + " configuration page", "config");
        // A field the field rules disabled for this encoder fails with exit 1 instead.
        if (!cs.record.enabled(name))
            return c.failed(name + " (" + cs.record.at(name).caption + ") is not available on this encoder");
        cs.record.text(name) = value;
    }
    // --no-power-cycle unticks the page's power-cycle box before writing.
    if (line.has("no-power-cycle")) cs.record.setChecked(cs.page->powerCycleBox, false);

    const WriteOutcome outcome = writeConfig(cs);
    c.flushCommsLog();
    switch (outcome) {
    case WriteOutcome::Written:
        c.print(configJson(cs));
        return ExitCode::Done;
    case WriteOutcome::Declined:
        // A Declined result without any question asked has no question to quote.
        return c.dialogs.questions.empty() ? ExitCode::Failed : cs.declined();
    case WriteOutcome::Invalid:
        return ExitCode::Failed; // the field's message is on standard error
    case WriteOutcome::Failed:
        break;
    }
    return ExitCode::Failed; // the procedure has logged its "Error (...)" line
}

int RunZero(CliContext& c) {
    // The zero preset's questions are confirmed only with --allow-lock.
    c.dialogs.answerYes = c.line.has("allow-lock");
    ConfigSession cs(c);
    if (const int code = cs.open(); code != ExitCode::Done) return code;
    const bool strendo = cs.page->family == ConfigFamily::Strendo;
    // The Strendo family uses its own preset procedure; the other families share one.
    const ZeroPresetOutcome outcome = strendo ? SetStrendoZeroHere(*cs.tools) : SetZeroHere(*cs.tools);
    c.flushCommsLog();
    const std::string status = cs.record.text(cs.page->zeroStatus);
    JsonValue out = JsonValue::object();
    // The status is printed even when the preset failed, split into lines, with done telling the
    // outcome.
    out.set("status", JsonValue::strings(crLfLines(status)));
    out.set("done", outcome == ZeroPresetOutcome::Set);
    c.print(out);
    switch (outcome) {
    case ZeroPresetOutcome::Set:
        return ExitCode::Done;
    case ZeroPresetOutcome::Declined:
        return c.dialogs.questions.empty() ? ExitCode::Failed : cs.declined();
    case ZeroPresetOutcome::Refused:
    case ZeroPresetOutcome::Invalid:
    case ZeroPresetOutcome::Failed:
        break;
    }
    return ExitCode::Failed; // the preset's messages are on standard error
}

int RunMultiturn(CliContext& c) {
    const std::string& value = c.line.operands[0];
    // The value is checked before anything is opened, so a bad value exits with 2 without touching
    // the port.
    if (!FieldInteger(value)) throw UsageError("VALUE: " + NotAnIntegerText(value), "multiturn");
    ConfigSession cs(c);
    if (const int code = cs.open(); code != ExitCode::Done) return code;
    // An empty multiturn field name means the page has none.
    if (*cs.page->multiturnField == '\0') return c.failed("The " + std::string(cs.page->name) + " page has no multiturn preset");
    if (c.session.MTlen == 0) return c.failed("The encoder has no multiturn counter");
    // The value goes into the record's field, where the preset procedure finds it.
    cs.record.text(cs.page->multiturnField) = value;
    const bool done = SetMultiturnCounter(*cs.tools);
    c.flushCommsLog();
    JsonValue out = JsonValue::object();
    out.set("value", value);
    out.set("done", done);
    c.print(out);
    return done ? ExitCode::Done : ExitCode::Failed;
}

int RunFactoryReset(CliContext& c) {
    if (!c.line.has("yes"))
        throw UsageError("factory-reset resets filters, zero position, error map and calibration: add --yes",
                         "factory-reset");
    // --yes confirms the reset, so every question the procedure asks is answered Yes.
    c.dialogs.answerYes = true;
    ConfigSession cs(c);
    if (const int code = cs.open(); code != ExitCode::Done) return code;
    const bool done = ResetToFactory(*cs.tools);
    c.flushCommsLog();
    if (!done) return ExitCode::Failed;
    // Prints the configuration as it is after the reset.
    c.print(configJson(cs));
    return ExitCode::Done;
}
