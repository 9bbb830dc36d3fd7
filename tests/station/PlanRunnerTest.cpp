#include "tests/station/StationFixture.h"

#include "maintenance/ConfigTransfer.h"
#include "sim/Encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using Parameters = std::map<std::string, PlanValue>;

PlanStep Step(std::string kind, Parameters parameters = {}, bool continueOnFail = false) {
    PlanStep step;
    step.name = kind;
    step.kind = std::move(kind);
    step.parameters = std::move(parameters);
    step.continueOnFail = continueOnFail;
    return step;
}

[[maybe_unused]] PlanStep Named(std::string name, PlanStep step) {
    step.name = std::move(name);
    return step;
}

TestPlan Plan(std::vector<PlanStep> steps) {
    TestPlan plan;
    plan.file = "test.toml";
    plan.name = "test plan";
    plan.version = "1";
    plan.hash = std::string(64, 'a');
    plan.steps = std::move(steps);
    return plan;
}

Limit Between(std::optional<double> min, std::optional<double> max) {
    return {min, max};
}

// The table of a run as a failure message shows it.
std::string Describe(const RunRecord& run) {
    std::string text;
    for (const StepResult& step : run.steps) {
        text += "  " + step.name + ": " + std::string(VerdictName(step.verdict)) + " " + step.message + "\n";
        for (const Measurement& m : step.values)
            text += "    " + m.name + " = " + (m.value ? std::to_string(*m.value) : m.text) + " [" +
                    std::string(VerdictName(m.verdict)) + "]\n";
    }
    return text;
}

[[maybe_unused]] const StepResult* Find(const RunRecord& run, const std::string& name) {
    for (const StepResult& step : run.steps)
        if (step.name == name) return &step;
    return nullptr;
}

[[maybe_unused]] const Measurement* Value(const StepResult& step, const std::string& name) {
    for (const Measurement& m : step.values)
        if (m.name == name) return &m;
    return nullptr;
}

// ---- Good encoders of every family pass their end-of-line plan ------------------------------------

struct FamilyPlan {
    const char* encoder;
    const char* type;
    const char* partNumber;
    std::vector<PlanStep> family; // the family's own steps, after identify, datasheet and status
};

// The end-of-line plan of each family, on its delivered encoder: measurements, a configuration
// written and verified, the presets, a text in user memory and a power cycle.
std::vector<FamilyPlan> FamilyPlans() {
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
        EXPECT_EQ(run.encoder.serialNumber, station.s.Signature.SerialNumber);
        EXPECT_FALSE(run.encoder.partNumber.empty());
        EXPECT_EQ(run.runId.size(), 36u);
        EXPECT_EQ(run.station, "bench 1");
        EXPECT_EQ(run.operatorName, "Ana");
        EXPECT_EQ(station.observer.finished.size(), run.steps.size());
    }
}

} // namespace
