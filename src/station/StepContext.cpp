/*
 * Carries out the shared step helpers: plan parameters read by type, measurements built and judged
 * against limits, and step results that take the worst verdict of their measurements. StepDialogs
 * stands in for the window's dialogs: it answers every question No, closes every task and turns
 * each text into one log line. StepTickSink forwards the poll tick's log to the run and keeps the
 * latest status display per section. RunOneTick and ReadMultiturn run a single tick on a fresh
 * UnattendedTicks, and MultiturnDistance compares two counter readings modulo the counter's range.
 */
#include "station/StepContext.h"

#include "biss/EncoderConnect.h"
#include "diag/UnattendedTicks.h"
#include "model/EncoderType.h"
#include "util/NumberFormat.h"

#include <algorithm>

bool StepDialogs::question(const std::string& text) {
    // The logged line shows the question followed by the No it was given, so the run's log records
    // what was refused.
    keep(text + " No");
    return false;
}

int StepDialogs::task(const Task& task) {
    // Every task reads as closed without waiting; only its title, and its text when there is one,
    // reach the log.
    keep(task.title + (task.text.empty() ? "" : ": " + task.text));
    return TaskClosed;
}

void StepDialogs::keep(const std::string& text) {
    std::string line = text;
    // Carriage returns and line feeds become spaces so that each kept text is a single log line
    // and a single entry of shown; "a, b,\r\n" ends as "a, b".
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    // A list of errors ends in its separator.
    while (!line.empty() && (line.back() == ' ' || line.back() == ','))
        line.pop_back();
    shown.push_back(line);
    observer_.log(line);
}

namespace {

template <typename T> const T* parameter(const PlanStep& step, std::string_view key) {
    const auto found = step.parameters.find(std::string(key));
    // std::get_if yields null when the stored alternative is of another type, so a wrongly typed
    // parameter reads the same as a missing one.
    return found == step.parameters.end() ? nullptr : std::get_if<T>(&found->second);
}

} // namespace

std::optional<int64_t> IntegerParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<int64_t>(step, key)) return *value;
    return std::nullopt;
}

std::optional<std::string> TextParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<std::string>(step, key)) return *value;
    return std::nullopt;
}

std::optional<bool> BoolParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<bool>(step, key)) return *value;
    return std::nullopt;
}

std::vector<std::string> TextsParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<std::vector<std::string>>(step, key)) return *value;
    return {};
}

Limit LimitParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<Limit>(step, key)) return *value;
    return {};
}

FieldValues FieldsParameter(const PlanStep& step, std::string_view key) {
    if (const auto* value = parameter<FieldValues>(step, key)) return *value;
    return {};
}

bool WithinLimit(double value, const Limit& limit) {
    // NaN is within no limit.
    if (value != value) return !limit.min && !limit.max;
    // Both bounds are inclusive and an absent bound is open: with 1500 .. 4000, 1500 and 4000 pass
    // and 1499 fails; a limit with neither bound passes every value.
    return (!limit.min || value >= *limit.min) && (!limit.max || value <= *limit.max);
}

Measurement LimitedValue(std::string name, double value, const Limit& limit, std::string unit) {
    Measurement m;
    m.name = std::move(name);
    m.value = value;
    m.low = limit.min;
    m.high = limit.max;
    m.unit = std::move(unit);
    m.verdict = WithinLimit(value, limit) ? Verdict::Pass : Verdict::Fail;
    return m;
}

Measurement ComparedText(std::string name, std::string text, std::string expected, bool matches) {
    Measurement m;
    m.name = std::move(name);
    m.text = std::move(text);
    m.expected = std::move(expected);
    m.verdict = matches ? Verdict::Pass : Verdict::Fail;
    return m;
}

Measurement ShownText(std::string name, std::string text) {
    Measurement m;
    m.name = std::move(name);
    m.text = std::move(text);
    return m;
}

std::string FailedValuesText(const std::vector<Measurement>& values) {
    std::string text;
    for (const Measurement& m : values) {
        // Only values that did not pass appear, numbers with their unit and limit, texts quoted
        // with what was expected, joined by "; ", e.g. zero status is "", expected set.
        if (m.verdict == Verdict::Pass) continue;
        std::string line;
        if (m.value) {
            line = m.name + " " + MeasurementNumberText(*m.value) + (m.unit.empty() ? "" : " " + m.unit) +
                   " is outside " + MeasurementLimitText(m);
        } else {
            line = m.name + " is \"" + m.text + "\"" + (m.expected.empty() ? "" : ", expected " + m.expected);
        }
        text += (text.empty() ? "" : "; ") + line;
    }
    return text;
}

StepResult ErrorResult(std::string message) {
    StepResult result;
    result.verdict = Verdict::Error;
    result.message = std::move(message);
    return result;
}

StepResult MeasuredResult(std::vector<Measurement> values) {
    StepResult result;
    for (const Measurement& m : values)
        result.verdict = WorseVerdict(result.verdict, m.verdict);
    if (result.verdict != Verdict::Pass) result.message = FailedValuesText(values);
    result.values = std::move(values);
    return result;
}

void StepTickSink::showStatus(TickSection section, const StatusDisplay& display) {
    // Log lines go out on every call; shown holds one entry per section, replaced in place, so its
    // order is that of each section's first appearance.
    for (const std::string& line : display.logLines)
        observer_.log(line);
    for (auto& [shownSection, shownDisplay] : shown)
        if (shownSection == section) {
            shownDisplay = display;
            return;
        }
    shown.emplace_back(section, display);
}

void StepTickSink::appendLog(const std::string& line) {
    // Each appended line replaces the previous one, so after a failed tick lastLine holds the last
    // thing the tick logged.
    lastLine = line;
    observer_.log(line);
}

TickNeeds StatusPageNeeds(const Session& s) {
    TickNeeds needs = UnattendedTickNeeds(s);
    needs.pages = TickPages::VorkanStatus | TickPages::CirvexStatus | TickPages::StrendoStatus;
    needs.status.logEncoderErrors = true;
    return needs;
}

std::string TickFailureText(TickOutcome outcome, const StepTickSink& sink, const Session& s) {
    // The reason is chosen in order: a timeout, then the sink's last log line, then the
    // no-connection text built from the session's last error.
    if (outcome == TickOutcome::TimedOut) return "Timeout error: the encoder did not answer the position request";
    if (!sink.lastLine.empty()) return sink.lastLine;
    return NoConnectionText(s.LastError);
}

std::optional<std::string> RunOneTick(StepContext& c, TickNeeds needs, StepTickSink& sink) {
    Session& s = c.session();
    UnattendedTicks ticks(s);
    // Cleared first so that a failure text built from LastError belongs to this tick and not to an
    // earlier call.
    s.LastError.clear();
    const TickOutcome outcome = RunPollTick(ticks.context, needs, sink);
    if (outcome == TickOutcome::Good) return std::nullopt;
    return TickFailureText(outcome, sink, s);
}

std::optional<int32_t> ReadMultiturn(StepContext& c, std::string& failure) {
    StepTickSink sink(c.observer);
    if (auto problem = RunOneTick(c, UnattendedTickNeeds(c.session()), sink)) {
        failure = std::move(*problem);
        return std::nullopt;
    }
    // The plain unattended needs are enough here; the counter is read from the session's position
    // after a good tick.
    return c.session().Position.MT_value;
}

int64_t MultiturnDistance(int64_t a, int64_t b, unsigned mtLength) {
    if (mtLength == 0) return 0;
    // With mtLength 12 the modulus is 4096: a = 4090 and b = 5 give forward 11 and back 4085, so
    // the distance is 11 turns across the wrap; a length of 0 always gives 0.
    const int64_t modulus = int64_t{1} << mtLength;
    const int64_t forward = (((b - a) % modulus) + modulus) % modulus;
    return std::min(forward, modulus - forward);
}

std::string TypeName(const Session& s) {
    return std::string(encoderTypeText(s.encoderType));
}

EncoderIdentity IdentityOf(const Session& s) {
    const TEncoderSignature& sig = s.Signature;
    // Type name from the session's encoder type, then part number, serial, extended serial and
    // firmware text from the signature.
    return {TypeName(s), sig.PartNumber, sig.SerialNumber, sig.ExtendedSerial, sig.FWverStr};
}
