#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A test plan: a TOML file with a name, a version and ordered steps with limits. Each step names a
// kind the runner knows; its keys are the kind's parameters and limits.
//
//   name = "BBM 4 end of line"
//   version = "3"
//   [[step]]
//   kind = "identify"
//   types = ["Cirvex BBM 4"]
//   part-number = "BBM4-*"
//   min-firmware = "2.1"
//   [[step]]
//   kind = "noise"
//   samples = 500
//   spread = { max = 4 }
//
// The exact keys of each kind are checked when the plan is read: an unknown kind or key, a wrong
// type or a limit whose minimum exceeds its maximum is refused with file, line and column.

// An inclusive range; a missing side is open.
struct Limit {
    std::optional<double> min;
    std::optional<double> max;
};

// Named values in the plan's order: the fields of a config step, { edAC_PosFiltVal = "8", ... }
// (a number in the file is kept as its text).
using FieldValues = std::vector<std::pair<std::string, std::string>>;

using PlanValue = std::variant<int64_t, double, bool, std::string, std::vector<std::string>, Limit, FieldValues>;

struct PlanStep {
    std::string kind;          // "identify", "datasheet", "status", "signal", "noise", "config-verify",
                               // "config-write", "zero", "multiturn", "usermem-write", "power-cycle",
                               // "calibrate"
    std::string name;          // the step's name in the table; its kind when the plan gives none
    bool continueOnFail = false; // "continue = true": a failure does not end the plan
    std::map<std::string, PlanValue> parameters; // the kind's keys, checked
    int line = 0;              // where the step starts in the file, for messages
};

struct TestPlan {
    std::string file;
    std::string name;
    std::string version;
    std::string hash; // SHA-256 of the file's bytes, lower-case hex
    std::vector<PlanStep> steps;
};

struct PlanError {
    std::string file;
    int line = 0;   // 1-based; 0 when the file could not be read at all
    int column = 0;
    std::string message;
    // "plan.toml:12:5: unknown key \"sprad\" in a noise step"
    std::string text() const;
};

struct LoadedPlan {
    std::optional<TestPlan> plan;
    std::optional<PlanError> error;
};
LoadedPlan LoadTestPlan(const std::string& path);
LoadedPlan ParseTestPlan(const std::string& text, const std::string& fileName);
