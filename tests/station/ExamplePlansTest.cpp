/*
 * Runs each example plan of the plans folder on the simulated encoder it is written for, and
 * expects a pass with one result per plan step. A second test fails for any .toml file in the
 * folder that the table below does not list, so no shipped plan goes untested.
 */
#include "tests/station/StationFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// The example plans of plans/ and the simulated encoder each is written for.
struct ExamplePlan {
    const char* file;
    const char* encoder;
};
// Each file is loaded from QUOREL_PLANS_DIR and run on a fresh Station built with the given
// catalogue encoder.
constexpr ExamplePlan ExamplePlans[] = {
    {"vorkan-eol.toml", "vorkan-4"},
    {"cirvex-bbm4-eol.toml", "cirvex-bbm4"},
    {"strendo-eol.toml", "strendo-rotary"},
    {"telvo-incoming.toml", "telvo"},
};

std::string Describe(const RunRecord& run) {
    std::string text;
    for (const StepResult& step : run.steps)
        text += "  " + step.name + ": " + std::string(VerdictName(step.verdict)) + " " + step.message + "\n";
    return text;
}

TEST(ExamplePlans, PassOnTheGoodEncodersOfTheSimulator) {
    for (const ExamplePlan& example : ExamplePlans) {
        SCOPED_TRACE(example.file);
        const LoadedPlan loaded = LoadTestPlan(std::string(QUOREL_PLANS_DIR) + "/" + example.file);
        ASSERT_TRUE(loaded.plan.has_value()) << (loaded.error ? loaded.error->text() : "");
        Station station(example.encoder);
        ASSERT_TRUE(station.connected);
        const RunRecord run = station.run(*loaded.plan);
        EXPECT_EQ(run.verdict, Verdict::Pass) << Describe(run);
        // A count below the plan's steps would mean that a failed or stopped step ended the run
        // early.
        EXPECT_EQ(run.steps.size(), loaded.plan->steps.size()) << Describe(run);
        EXPECT_EQ(run.planName, loaded.plan->name);
        EXPECT_EQ(run.planHash, loaded.plan->hash);
    }
}

TEST(ExamplePlans, EveryPlanOfTheFolderIsRunHere) {
    std::set<std::string> listed;
    for (const ExamplePlan& example : ExamplePlans)
        listed.insert(example.file);
    for (const auto& entry : std::filesystem::directory_iterator(QUOREL_PLANS_DIR))
        if (entry.path().extension() == ".toml") {
            EXPECT_TRUE(listed.contains(entry.path().filename().string())) << entry.path();
        }
}

} // namespace
