/*
 * Drives RunTestPlan through the Station fixture on the simulator and checks the RunRecord it
 * returns: verdicts, messages, measurements and charts. Plans are built in code with the Step,
 * Named and Plan helpers, and Find and Value pick results out of a run. The tests fall into three
 * groups. A good encoder of every family passes its end-of-line plan. A table of cases uses bench
 * setup or injected faults so that exactly the step under test ends with a given verdict and
 * message. The last group checks the run's rules: continue, refused writes after a failed check,
 * stop requests, and the charts that steps keep.
 */
#include "tests/station/StationFixture.h"

#include "maintenance/ConfigTransfer.h"
#include "sim/Encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

using Parameters = std::map<std::string, PlanValue>;

// Builds a step whose name is its kind, so two steps of one kind share a name and Find returns the
// first. The name is copied before kind is moved from; swapping those two lines would copy a
// moved-from string.
PlanStep Step(std::string kind, Parameters parameters = {}, bool continueOnFail = false) {
    PlanStep step;
    step.name = kind;
    step.kind = std::move(kind);
    step.parameters = std::move(parameters);
    step.continueOnFail = continueOnFail;
    return step;
}

// Renames a step so that Find and Describe can tell apart steps of one kind, as with the failure
// table's first, under test and last.
[[maybe_unused]] PlanStep Named(std::string name, PlanStep step) {
    step.name = std::move(name);
    return step;
}

// Wraps the steps in a plan with fixed metadata; the hash is 64 characters long, the length of the
// hex SHA-256 digest the plan loader produces.
TestPlan Plan(std::vector<PlanStep> steps) {
    TestPlan plan;
    plan.file = "test.toml";
    plan.name = "test plan";
    plan.version = "1";
    plan.hash = std::string(64, 'a');
    plan.steps = std::move(steps);
    return plan;
}

// An absent side leaves that side open: Between(1, std::nullopt) reads as >= 1 and
// Between(std::nullopt, 4) as <= 4, the forms the failure messages print.
Limit Between(std::optional<double> min, std::optional<double> max) {
    return {min, max};
}

// The table of a run as a failure message shows it.
std::string Describe(const RunRecord& run) {
    std::string text;
    for (const StepResult& step : run.steps) {
        text += "  " + step.name + ": " + std::string(VerdictName(step.verdict)) + " " + step.message + "\n";
        // Each measurement is listed under its step, shown as its number through std::to_string
        // when it has one and as its text otherwise, with its own verdict.
        for (const Measurement& m : step.values)
            text += "    " + m.name + " = " + (m.value ? std::to_string(*m.value) : m.text) + " [" +
                    std::string(VerdictName(m.verdict)) + "]\n";
    }
    return text;
}

// Returns the first step with that name, or nullptr when the run ended before reaching it.
[[maybe_unused]] const StepResult* Find(const RunRecord& run, const std::string& name) {
    for (const StepResult& step : run.steps)
        if (step.name == name) return &step;
    return nullptr;
}

// Returns the first measurement with that name in the step, or nullptr when the step did not
// record it.
[[maybe_unused]] const Measurement* Value(const StepResult& step, const std::string& name) {
    for (const Measurement& m : step.values)
        if (m.name == name) return &m;
    return nullptr;
}

// ---- Good encoders of every family pass their end-of-line plan ------------------------------------

struct FamilyPlan {
    const char* encoder;
    // The type that identify must accept, and that run.encoder.type must then hold.
    const char* type;
    // A part-number pattern; "*" matches any part number, while the failure table shows patterns
    // with ? and * such as KTV?NQ*R51.
    const char* partNumber;
    std::vector<PlanStep> family; // the family's own steps, after identify, datasheet and status
};

// The end-of-line plan of each family, on its delivered encoder: measurements, a configuration
// written and verified, the presets, a text in user memory and a power cycle.
std::vector<FamilyPlan> FamilyPlans() {
    // Each step list follows what the family supports. The Cirvex without user memory gets no
    // usermem-write, and the Strendo Rotary gets no signal or multiturn step; the failure table
    // shows each of these ending in an Error.
    return {
        {"vorkan-4", "Vorkan-4", "*",
         {Step("signal", {{"level", Between(1, std::nullopt)}, {"air-gap", Between(100, 1000)}, {"samples", int64_t{20}}}),
          Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}, {"six-sigma", Between(std::nullopt, 4)}}),
          Step("config-verify", {{"fields", FieldValues{{"edAC_PosFiltVal", "8"}, {"edAC_VelFiltVal", "16"}}}}),
          Step("config-write", {{"fields", FieldValues{{"edAC_PosFiltVal", "9"}}}}),
          Step("zero"),
          Step("multiturn", {{"value", int64_t{-3}}}),
          Step("usermem-write", {{"address", int64_t{60}}, {"text", std::string("ORD-4711")}}),
          Step("power-cycle", {{"cycles", int64_t{3}}})}},
        {"vorkan-ha", "Vorkan High Accuracy", "*",
         {Step("signal", {{"level", Between(1, std::nullopt)}, {"air-gap", Between(100, 1000)}}),
          Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}}),
          Step("usermem-write", {{"address", int64_t{0}}, {"text", std::string("HA")}})}},
        {"cirvex-bbm4", "Cirvex BBM 4", "*",
         {Step("signal", {{"level", Between(1, std::nullopt)}, {"air-gap", Between(2000, 7000)}, {"samples", int64_t{5}}}),
          Step("noise", {{"samples", int64_t{5000}}, {"spread", Between(std::nullopt, 4)}}),
          Step("config-verify", {{"fields", FieldValues{{"edOC_PosFiltVal", "8"}, {"ddBBM4maxAcceleration", "1"}}}}),
          Step("config-write", {{"fields", FieldValues{{"edOC_VelFiltVal", "20"}}}, {"power-cycle", false}}),
          Step("zero"),
          Step("multiturn", {{"value", int64_t{12}}}),
          Step("usermem-write", {{"address", int64_t{100}}, {"text", std::string("TAG")}}),
          Step("power-cycle", {{"cycles", int64_t{2}}})}},
        {"cirvex-16", "Cirvex", "*",
         {Step("signal", {{"level", Between(1, std::nullopt)}, {"air-gap", Between(2000, 7000)}}),
          Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}}),
          Step("config-verify", {{"fields", FieldValues{{"edOC_WriteProtect", "0x5A"}}}}),
          Step("zero")}},
        {"strendo-rotary", "Strendo Rotary", "*",
         {Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}}),
          Step("config-verify", {{"fields", FieldValues{{"edStrendoVelFilt", "16"}}}}),
          Step("config-write", {{"fields", FieldValues{{"edStrendoLedOffTemp", "81"}}}}),
          Step("zero"),
          Step("usermem-write", {{"address", int64_t{63}}, {"text", std::string("S/N check")}}),
          Step("power-cycle")}},
    };
}

TEST(PlanRunner, GoodEncodersOfEveryFamilyPass) {
    for (const FamilyPlan& family : FamilyPlans()) {
        SCOPED_TRACE(family.encoder);
        Station station(family.encoder);
        ASSERT_TRUE(station.connected);
        // The three steps every family shares go first, then the family's own steps. The identify
        // step is given the family's type, so it passes only on the right catalogue encoder.
        std::vector<PlanStep> steps{
            Step("identify", {{"types", std::vector<std::string>{family.type}}, {"part-number", std::string(family.partNumber)},
                              {"min-firmware", std::string("1.0")}}),
            Step("datasheet"),
            Step("status"),
        };
        steps.insert(steps.end(), family.family.begin(), family.family.end());
        const RunRecord run = station.run(Plan(steps));
        EXPECT_EQ(run.verdict, Verdict::Pass) << Describe(run);
        EXPECT_EQ(run.steps.size(), steps.size()) << Describe(run);
        EXPECT_EQ(run.encoder.type, family.type);
        // The encoder fields of the record must equal the signature that the connect read into the
        // session.
        EXPECT_EQ(run.encoder.serialNumber, station.s.Signature.SerialNumber);
        EXPECT_EQ(run.encoder.extendedSerial, station.s.Signature.ExtendedSerial);
        EXPECT_EQ(run.encoder.firmware, station.s.Signature.FWverStr);
        EXPECT_FALSE(run.encoder.partNumber.empty());
        // 36 characters is the hyphenated UUID text that NewRunId produces, as RunRecordTest
        // checks.
        EXPECT_EQ(run.runId.size(), 36u);
        // The station and operator come from the {"bench 1", "Ana"} pair that Station::run passes.
        EXPECT_EQ(run.station, "bench 1");
        EXPECT_EQ(run.operatorName, "Ana");
        // The observer receives one stepFinished call for each recorded step.
        EXPECT_EQ(station.observer.finished.size(), run.steps.size());
    }
}

// ---- Out-of-limit encoders and the simulator's faults fail the right step ------------------------

struct FailureCase {
    // A label shown through SCOPED_TRACE when a case fails.
    const char* what;
    const char* encoder;
    Station::Bench before;   // the bench before the connect
    Station::Bench after;    // the bench after it (a fault of the link, a noisy shaft)
    PlanStep step;           // the step under test, between identify and datasheet
    // Expected both for the step under test and for the whole run, since the steps around it pass.
    Verdict verdict;
    const char* message;     // a part of the step's message; empty for a pass
};

// The ASSERT inside the lambda returns only from the lambda. A fault text that the simulator
// refuses fails the test, yet the Station still connects and the case still runs.
Station::Bench Fault(std::string fault) {
    return [fault](k415sim::Device& device) { ASSERT_TRUE(device.setFault(fault)) << fault; };
}

std::vector<FailureCase> FailureCases() {
    // An empty Bench: the Station constructor skips an empty before, and the test loop skips an
    // empty after.
    const Station::Bench none;
    // Faults in before act during the connect, such as the data sheet checksum. Faults in after
    // are applied once the connect is done, so a link that stops answering leaves the connect
    // intact. In the user-memory cases, address 252 plus the 5 bytes of ORDER ends at 257, past
    // the 256 bytes; address INT64_MAX must get the same message.
    return {
        {"a weak signal", "vorkan-4", none, [](k415sim::Device& d) { d.setAirGap(700); },
         Step("signal", {{"level", Between(300, std::nullopt)}, {"air-gap", Between(200, 450)}}), Verdict::Fail,
         "signal level ch1 "},
        {"tightened signal limits", "cirvex-bbm4", none, none,
         Step("signal", {{"level", Between(4000, std::nullopt)}}), Verdict::Fail, "signal level ch1 3712 is outside >= 4000"},
        {"a noisy shaft", "vorkan-4", none, [](k415sim::Device& d) { d.setNoise(20); },
         Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}}), Verdict::Fail, "spread "},
        {"a noisy shaft within wide limits", "strendo-rotary", none, [](k415sim::Device& d) { d.setNoise(2); },
         Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 4)}}), Verdict::Pass, ""},
        {"a data sheet checksum off by one", "vorkan-4", Fault("badsum=5"), none, Step("datasheet"), Verdict::Fail,
         "common part checksum is"},
        {"a link that fails after the connect", "vorkan-4", none, Fault("noreply"), Step("status"), Verdict::Error,
         "No connection to the encoder."},
        {"position requests that time out", "strendo-rotary", none, Fault("timeout@4"), Step("status"), Verdict::Error,
         "Timeout error: the encoder did not answer the position request"},
        {"registers that time out", "cirvex-bbm4", none, Fault("timeout@R"), Step("status"), Verdict::Error,
         "No connection to the encoder."},
        {"an encoder that stops answering during the noise", "vorkan-2", none, Fault("noreply@4"),
         Step("noise", {{"samples", int64_t{500}}}), Verdict::Error, "The encoder stopped answering after"},
        {"another type", "vorkan-4", none, none, Step("identify", {{"types", std::vector<std::string>{"Vorkan-2", "Cirvex"}}}),
         Verdict::Fail, "type is \"Vorkan-4\", expected Vorkan-2 or Cirvex"},
        {"another part number", "cirvex-bbm4", none, none, Step("identify", {{"part-number", std::string("KTV7*Y16*")}}),
         Verdict::Fail, "part number is \"KTV7NQF36Y12ZR51\", expected KTV7*Y16*"},
        {"a matching part number", "cirvex-bbm4", none, none, Step("identify", {{"part-number", std::string("KTV?NQ*R51")}}),
         Verdict::Pass, ""},
        {"older firmware", "cirvex-16", none, none, Step("identify", {{"min-firmware", std::string("3.7")}}), Verdict::Fail,
         "firmware is \"3.6.8.9500\", expected >= 3.7"},
        {"an error in the frame", "vorkan-4", none, Fault("error"), Step("status"), Verdict::Fail, "(pnlAError) is \"error\""},
        {"a warning tolerated by caption", "cirvex-bbm4", none, Fault("warning"),
         Step("status", {{"tolerate", std::vector<std::string>{"Warning"}}}), Verdict::Pass, ""},
        {"a field not as expected", "vorkan-4", none, none,
         Step("config-verify", {{"fields", FieldValues{{"edAC_PosFiltVal", "9"}}}}), Verdict::Fail,
         "edAC_PosFiltVal is \"8\", expected 9"},
        {"a field of another family", "strendo-rotary", none, none,
         Step("config-verify", {{"fields", FieldValues{{"edAC_PosFiltVal", "8"}}}}), Verdict::Error,
         "edAC_PosFiltVal is not a field of the Strendo configuration page"},
        {"a field this encoder lacks", "cirvex-16", none, none,
         Step("config-verify", {{"fields", FieldValues{{"edOC_PosFiltVal", "8"}}}}), Verdict::Error,
         "is not available on this encoder"},
        {"a multiturn jump at power-up", "vorkan-4", none, Fault("mtjump=1"), Step("power-cycle", {{"cycles", int64_t{2}}}),
         Verdict::Fail, "multiturn jump 2 turns is outside <= 0 turns"},
        {"a multiturn jump allowed", "cirvex-bbm4", none, Fault("mtjump=1*1"),
         Step("power-cycle", {{"cycles", int64_t{2}}, {"max-multiturn-jump", int64_t{1}}}), Verdict::Pass, ""},
        {"no signal level on a Strendo", "strendo-rotary", none, none, Step("signal"), Verdict::Error,
         "The Strendo Rotary reads no signal level or air gap"},
        {"no user memory", "cirvex-16", none, none,
         Step("usermem-write", {{"address", int64_t{0}}, {"text", std::string("A")}}), Verdict::Error,
         "Encoder does not support user memory!"},
        {"a text past the user memory", "cirvex-bbm4", none, none,
         Step("usermem-write", {{"address", int64_t{252}}, {"text", std::string("ORDER")}}), Verdict::Error,
         "does not fit the user memory (256 bytes)"},
        {"an address far past the user memory", "cirvex-bbm4", none, none,
         Step("usermem-write", {{"address", INT64_MAX}, {"text", std::string("ORDER")}}), Verdict::Error,
         "does not fit the user memory (256 bytes)"},
        {"a lock the plan would set", "vorkan-4", none, none,
         Step("config-write", {{"fields", FieldValues{{"edAC_WriteProtect", "0x00"}}}}), Verdict::Error,
         "irreversibly lock the encoder!  Are you sure? No"},
        {"a zero refused by a frame error", "cirvex-bbm4", none, Fault("error"), Step("zero"), Verdict::Fail, "Zero not set"},
        {"no multiturn preset on a Strendo", "strendo-rotary", none, none, Step("multiturn", {{"value", int64_t{1}}}),
         Verdict::Error, "The Strendo page has no multiturn preset"},
        {"a self-calibration of a turning shaft", "vorkan-4", none, [](k415sim::Device& d) { d.setRpm(60); },
         Step("calibrate"), Verdict::Pass, ""},
        {"a self-calibration of a shaft at rest", "strendo-rotary", none, none, Step("calibrate"), Verdict::Fail,
         "Self-calibration failed: "},
        {"a self-calibration that outlasts the plan's time", "vorkan-4", none, none,
         Step("calibrate", {{"timeout-seconds", int64_t{5}}}), Verdict::Error, "did not end within 5 s"},
        {"no self-calibration", "telvo", none, none, Step("calibrate"), Verdict::Error, "The Telvo has no self-calibration"},
        {"a write the encoder refuses", "strendo-rotary", none, Fault("timeout@Ws081"),
         Step("config-write", {{"fields", FieldValues{{"edStrendoLedOffTemp", "81"}}}}), Verdict::Error, "The write failed"},
    };
}

TEST(PlanRunner, OutOfLimitEncodersAndFaultsFailTheRightStep) {
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.what);
        // The before bench runs inside the constructor, ahead of ConnectEncoder.
        Station station(c.encoder, c.before);
        if (c.after) {
            // The simulator's time is set to the fake clock's current time, as the constructor
            // does before the connect, and only then does after change the device.
            station.device.setNow(station.clock.tickMs());
            c.after(station.device);
        }
        // The step under test sits between two identify steps without parameters, which pass on
        // any connected encoder. The last one shows whether the run went on: three results for a
        // pass, two when a Fail or Error ended the run.
        const RunRecord run = station.run(Plan({Named("first", Step("identify")), Named("under test", c.step),
                                                Named("last", Step("identify"))}));
        const StepResult* step = Find(run, "under test");
        ASSERT_NE(step, nullptr) << Describe(run);
        EXPECT_EQ(step->verdict, c.verdict) << Describe(run);
        // Since first passes, the run's verdict equals the verdict of the step under test.
        EXPECT_EQ(run.verdict, c.verdict) << Describe(run);
        if (c.verdict == Verdict::Pass) {
            EXPECT_EQ(step->message, "");
            EXPECT_EQ(run.steps.size(), 3u) << Describe(run);
        } else {
            // The expected message is matched only as a substring, so a case such as the weak
            // signal can leave out a measured number.
            EXPECT_NE(step->message.find(c.message), std::string::npos) << step->message;
            // A failed step ends the plan.
            EXPECT_EQ(run.steps.size(), 2u) << Describe(run);
        }
    }
}

// ---- The run's rules --------------------------------------------------------------------------------

TEST(PlanRunner, ContinueGoesOnAfterAFailedCheckAndTheVerdictIsTheWorst) {
    Station station("vorkan-4");
    // Only the first step has continue set. It fails on the type, then datasheet and config-verify
    // still run and pass, and the run takes the worst verdict, Fail.
    const RunRecord run = station.run(Plan({
        Step("identify", {{"types", std::vector<std::string>{"Cirvex"}}}, true),
        Step("datasheet"),
        Step("config-verify", {{"fields", FieldValues{{"edAC_PosFiltVal", "8"}}}}),
    }));
    ASSERT_EQ(run.steps.size(), 3u) << Describe(run);
    EXPECT_EQ(run.steps[0].verdict, Verdict::Fail);
    EXPECT_EQ(run.steps[1].verdict, Verdict::Pass);
    EXPECT_EQ(run.steps[2].verdict, Verdict::Pass);
    EXPECT_EQ(run.verdict, Verdict::Fail);
}

TEST(PlanRunner, NoWriteStepRunsAfterAFailedCheckAndNothingIsSent) {
    Station station("cirvex-bbm4");
    // The identify step fails on part number XX* and, with continue set, the run goes on. Every
    // later step that would change the encoder is refused without being run. Each refusal is
    // recorded and the run still reaches the next step, although none of these steps sets
    // continue.
    const RunRecord run = station.run(Plan({
        Step("identify", {{"part-number", std::string("XX*")}}, true),
        Step("config-write", {{"fields", FieldValues{{"edOC_VelFiltVal", "20"}}}}),
        Step("zero"),
        Step("multiturn", {{"value", int64_t{5}}}),
        Step("usermem-write", {{"address", int64_t{0}}, {"text", std::string("X")}}),
        Step("calibrate"),
    }));
    ASSERT_EQ(run.steps.size(), 6u) << Describe(run);
    for (std::size_t k = 1; k < run.steps.size(); ++k) {
        EXPECT_EQ(run.steps[k].verdict, Verdict::Error) << run.steps[k].name;
        EXPECT_EQ(run.steps[k].message, "Not run: an earlier check failed.") << run.steps[k].name;
    }
    // The encoder failed its identification; the refused writes do not make that an error.
    EXPECT_EQ(run.verdict, Verdict::Fail);
    // The identification was read by the connect: the whole run sent nothing.
    EXPECT_EQ(station.commands.sent, std::vector<std::string>{});
}

TEST(PlanRunner, AStopEndsTheRunWithAnErrorAtTheNextStep) {
    Station station("vorkan-4");
    // stopRequested turns true once one step has finished, so the stop is seen before the second
    // step runs.
    station.observer.stopAfter = 1;
    // Every step says continue: only the stop ends the run.
    const RunRecord run = station.run(Plan({Step("identify", {}, true), Step("datasheet", {}, true), Step("status", {}, true)}));
    ASSERT_EQ(run.steps.size(), 2u) << Describe(run);
    EXPECT_EQ(run.steps[0].verdict, Verdict::Pass);
    EXPECT_EQ(run.steps[1].verdict, Verdict::Error);
    EXPECT_EQ(run.steps[1].message, "Stopped: a stop was requested.");
    EXPECT_EQ(run.verdict, Verdict::Error);
    // identify needs no command, and datasheet is stopped before it runs, so nothing is sent.
    EXPECT_EQ(station.commands.sent, std::vector<std::string>{});
}

TEST(PlanRunner, AStopInsideALongStepEndsItAndTheRun) {
    Station station("vorkan-4");
    // The observer counts every ask, so stopRequested turns true on its 21st call, which lands
    // during the noise step's sampling.
    station.observer.stopAfterAsks = 20; // a few samples into the noise
    const RunRecord run =
        station.run(Plan({Step("noise", {{"samples", int64_t{5000}}}, true), Step("status", {}, true)}));
    ASSERT_EQ(run.steps.size(), 1u) << Describe(run);
    EXPECT_EQ(run.steps[0].verdict, Verdict::Error);
    EXPECT_EQ(run.steps[0].message, "Stopped: a stop was requested.");
    // Commands starting with 4 are the position requests, as the timeout@4 case shows. Far fewer
    // than the 5000 asked for means the stop cut the sampling short.
    EXPECT_LT(station.commands.starting("4").size(), 100u);
}

TEST(PlanRunner, NoiseAndSignalStepsKeepTheirChartsAndDurations) {
    Station station("vorkan-4");
    station.device.setNoise(3);
    const RunRecord run = station.run(Plan({
        Step("noise", {{"samples", int64_t{500}}, {"spread", Between(std::nullopt, 8)}, {"six-sigma", Between(0, 12)}}),
        Step("signal", {{"air-gap", Between(200, 450)}, {"samples", int64_t{12}}}),
        Step("signal", {{"air-gap", Between(200, 450)}}),
    }));
    ASSERT_EQ(run.steps.size(), 3u) << Describe(run);

    const StepResult& noise = run.steps[0];
    ASSERT_TRUE(noise.chart.has_value());
    EXPECT_EQ(noise.chart->kind, StepChart::Kind::Histogram);
    // The histogram's counts add up to the 500 samples.
    double counted = 0;
    for (const auto& [centre, count] : noise.chart->points)
        counted += count;
    EXPECT_EQ(counted, 500.0);
    EXPECT_GE(noise.chart->points.size(), 3u); // ±3 counts of noise spread over several bins
    const double mean = *Value(noise, "mean")->value;
    // The limit lines sit at the mean plus and minus half the six-sigma maximum: 12 / 2 = 6.
    EXPECT_EQ(noise.chart->limitLines, (std::vector<double>{mean - 6, mean + 6}));
    EXPECT_GT(noise.durationMs, 500.0); // a tick per sample, a millisecond per reply at least

    const StepResult& signal = run.steps[1];
    ASSERT_TRUE(signal.chart.has_value());
    EXPECT_EQ(signal.chart->kind, StepChart::Kind::Curve);
    // Twelve samples give one curve point each.
    EXPECT_EQ(signal.chart->points.size(), 12u);
    // The curve's limit lines are the air-gap bounds, 200 and 450 µm.
    EXPECT_EQ(signal.chart->limitLines, (std::vector<double>{200, 450}));
    ASSERT_NE(Value(signal, "air gap ch1 max"), nullptr);
    EXPECT_EQ(Value(signal, "air gap ch1 max")->unit, "µm");
    EXPECT_FALSE(run.steps[2].chart.has_value()); // one sample draws no chart
    EXPECT_NE(Value(run.steps[2], "air gap ch1"), nullptr);
}

TEST(PlanRunner, TheTwoChannelVorkanIsJudgedPerChannel) {
    Station station("vorkan-ha");
    // Only a lower limit, 575, which lies between the levels of the two channels.
    const RunRecord run = station.run(Plan({Step("signal", {{"level", Between(575, std::nullopt)}})}));
    ASSERT_EQ(run.steps.size(), 1u);
    // Channel 1 reads 559, channel 2 592.
    EXPECT_EQ(Value(run.steps[0], "signal level ch1")->verdict, Verdict::Fail);
    EXPECT_EQ(Value(run.steps[0], "signal level ch2")->verdict, Verdict::Pass);
    // The step message names the failing channel with its value and the limit as >= 575.
    EXPECT_EQ(run.steps[0].message, "signal level ch1 559 is outside >= 575");
}

} // namespace
