#pragma once

#include "diag/PollTick.h"
#include "station/PlanRunner.h"
#include "util/Dialogs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the step functions of the runner share: the tools of the run, a pump that ends waits once a
// stop is requested, dialogs that answer No and keep what they were shown, and the helpers that
// turn measured values and limits into verdicts and messages.

// A wait of a procedure ends early once the front end asks the run to stop.
class StopAwarePump final : public EventPump {
public:
    StopAwarePump(EventPump& inner, const RunObserver& observer) : inner_(inner), observer_(observer) {}
    void processEventsFor(uint32_t maxMs) override { inner_.processEventsFor(maxMs); }
    bool shuttingDown() const override { return inner_.shuttingDown() || observer_.stopRequested(); }

private:
    EventPump& inner_;
    const RunObserver& observer_;
};

// The dialogs of a procedure inside a plan: a question is answered No (a plan never locks an encoder
// or overwrites what it was not told to), a message or error is kept for the step's message, no file
// dialog is shown.
class StepDialogs final : public Dialogs {
public:
    explicit StepDialogs(RunObserver& observer) : observer_(observer) {}
    bool question(const std::string& text) override;
    void message(const std::string& text) override { keep(text); }
    void error(const std::string& text) override { keep(text); }
    int task(const Task& task) override;
    std::optional<FileChoice> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(const FileDialog&) override { return std::nullopt; }
    void beep() override {}

    std::vector<std::string> shown; // every text, in order; emptied for each step

private:
    void keep(const std::string& text);
    RunObserver& observer_;
};

struct StepContext {
    StationTools& tools;
    RunObserver& observer;
    StopAwarePump& pump;
    StepDialogs& dialogs;

    Session& session() { return tools.session; }
    bool stopRequested() const { return pump.shuttingDown(); }
    void log(const std::string& line) { observer.log(line); }
};

// ---- Parameters (checked by the plan reader; a missing one takes its default) -------------------

std::optional<int64_t> IntegerParameter(const PlanStep& step, std::string_view key);
std::optional<std::string> TextParameter(const PlanStep& step, std::string_view key);
std::optional<bool> BoolParameter(const PlanStep& step, std::string_view key);
std::vector<std::string> TextsParameter(const PlanStep& step, std::string_view key);
Limit LimitParameter(const PlanStep& step, std::string_view key);
FieldValues FieldsParameter(const PlanStep& step, std::string_view key);

// ---- Values and verdicts --------------------------------------------------------------------------

bool WithinLimit(double value, const Limit& limit);
// A number with its limits; its verdict from them.
Measurement LimitedValue(std::string name, double value, const Limit& limit, std::string unit);
// A text compared with what was expected.
Measurement ComparedText(std::string name, std::string text, std::string expected, bool matches);
// A value shown for the record only.
Measurement ShownText(std::string name, std::string text);

// Why the measurements failed: "signal level ch1 1204 is outside 1500 .. 4000; ...".
std::string FailedValuesText(const std::vector<Measurement>& values);

// A step that could not be measured: verdict error with its reason.
StepResult ErrorResult(std::string message);
// The verdict of the measurements (the worst of them) and, on a fail, their message.
StepResult MeasuredResult(std::vector<Measurement> values);

// ---- The poll tick, as the status page keeps it ----------------------------------------------------

// The log lines of the tick go to the run's log; the status displays are kept; the last line is the
// tick's failure ("No connection to the encoder. (...)", "Timeout error").
class StepTickSink final : public TickSink {
public:
    explicit StepTickSink(RunObserver& observer) : observer_(observer) {}
    bool connectEncoder(TickNeeds&) override { return true; }
    void showStatus(TickSection section, const StatusDisplay& display) override;
    void appendLog(const std::string& line) override;

    std::vector<std::pair<TickSection, StatusDisplay>> shown; // the last tick's, by section
    std::string lastLine;

private:
    RunObserver& observer_;
};

// The needs of a tick with the family's status page shown, as quorel-cli status reads it.
TickNeeds StatusPageNeeds(const Session& s);
// Why a tick did not end well, in the window's words.
std::string TickFailureText(TickOutcome outcome, const StepTickSink& sink, const Session& s);

// One poll tick with these needs; empty when it ended well, else why not.
std::optional<std::string> RunOneTick(StepContext& context, TickNeeds needs, StepTickSink& sink);
// The multiturn counter of the next frame; empty with failure set when the tick failed.
std::optional<int32_t> ReadMultiturn(StepContext& context, std::string& failure);
// Turns between two counter readings, the shorter way round the counter's range.
int64_t MultiturnDistance(int64_t a, int64_t b, unsigned mtLength);

// The encoder's type as the window shows it.
std::string TypeName(const Session& s);
// The encoder a run or a report is made on, as the connect's identification and data sheet read it.
EncoderIdentity IdentityOf(const Session& s);

// The message of a step a stop request ended or never let start.
inline constexpr const char* StoppedText = "Stopped: a stop was requested.";
