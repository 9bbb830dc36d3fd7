/*
 * Turns the text of a TOML test plan into a checked TestPlan, or into a PlanError with file, line
 * and column. LoadTestPlan reads at most about a megabyte from disk and hands the bytes to
 * ParseTestPlan. ParseTestPlan parses them with toml++, walks the root through readPlan and each
 * [[step]] table through readStep, and hashes the exact text. Each step's keys are matched against
 * the KindRules table, and readValue converts each value by its KeyRule's type and range. A failed
 * check throws a Refusal carrying the node's position; ParseTestPlan catches it, and toml++'s own
 * parse errors, so callers get a result rather than either exception.
 */
#include "station/TestPlan.h"

#include "station/Sha256.h"
#include "util/FileSystem.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

// A line of 0 or less marks a file that could not be read at all, so the position is left out:
// "plan.toml: cannot read the plan: ..." as against "plan.toml:12:5: ..." for a located refusal.
std::string PlanError::text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

namespace {

// What a key's value must be.
enum class ValueType {
    Text,      // a string
    Ascii,     // a string of printable ASCII characters, not empty
    Firmware,  // "major.minor"
    Integer,   // within min..max, or one of only
    Boolean,
    TextList,  // an array of strings
    Limit,     // { min = X, max = Y }
    Fields,    // { name = "text" | integer | bool, ... }
};

// One key a kind accepts. min and max bound an Integer only while only is empty. readStep inserts
// fallback when the key is absent, and a key that is neither required nor has a fallback simply
// stays out of the step's parameters.
struct KeyRule {
    std::string_view key;
    ValueType type;
    bool required;
    int64_t min;
    int64_t max;
    std::vector<int64_t> only;         // the allowed integers, when not every one in min..max is
    std::optional<PlanValue> fallback; // the value an absent key takes
};

struct KindRule {
    std::string_view kind;
    std::vector<KeyRule> keys;
};

KeyRule optional(std::string_view key, ValueType type) {
    return KeyRule{key, type, false, INT64_MIN, INT64_MAX, {}, std::nullopt};
}
KeyRule required(std::string_view key, ValueType type) {
    return KeyRule{key, type, true, INT64_MIN, INT64_MAX, {}, std::nullopt};
}
// An integer key is required exactly when it has no fallback: "value" of multiturn must be given,
// while "samples" of signal defaults to 1.
KeyRule integer(std::string_view key, int64_t min, int64_t max, std::optional<int64_t> fallback = std::nullopt) {
    KeyRule rule{key, ValueType::Integer, !fallback, min, max, {}, std::nullopt};
    if (fallback) rule.fallback = *fallback;
    return rule;
}
// A key limited to listed integers. min and max stay wide because readValue checks only the list
// when it is non-empty.
KeyRule choice(std::string_view key, std::vector<int64_t> only, int64_t fallback) {
    return KeyRule{key, ValueType::Integer, false, INT64_MIN, INT64_MAX, std::move(only), fallback};
}
// A boolean that is never required and takes its fallback when absent, as power-cycle = true for
// config-write.
KeyRule flag(std::string_view key, bool fallback) {
    return KeyRule{key, ValueType::Boolean, false, INT64_MIN, INT64_MAX, {}, fallback};
}

// Every kind the runner knows with its keys: the one place a plan's steps are checked.
const std::vector<KindRule>& KindRules() {
    using T = ValueType;
    // Built once on the first call and kept for the program's life, so findKind can hand out
    // pointers into it; knownKinds lists the kinds in this order.
    static const std::vector<KindRule> rules = {
        {"identify", {optional("types", T::TextList), optional("part-number", T::Text), optional("min-firmware", T::Firmware)}},
        {"datasheet", {}},
        {"status", {optional("tolerate", T::TextList)}},
        {"signal", {optional("level", T::Limit), optional("air-gap", T::Limit), integer("samples", 1, 100000, 1)}},
        {"noise", {choice("samples", {500, 5000}, 5000), optional("spread", T::Limit), optional("six-sigma", T::Limit)}},
        {"config-verify", {required("fields", T::Fields)}},
        {"config-write", {required("fields", T::Fields), flag("power-cycle", true)}},
        {"zero", {}},
        {"multiturn", {integer("value", INT64_MIN, INT64_MAX)}},
        {"usermem-write", {integer("address", 0, 65535), required("text", T::Ascii)}},
        {"power-cycle", {integer("cycles", 1, 1000, 1), integer("max-multiturn-jump", 0, INT64_MAX, 0)}},
        {"calibrate", {integer("timeout-seconds", 1, 600, 120)}},
    };
    return rules;
}

// Linear search by exact, case-sensitive kind name; nullptr tells readStep the kind is unknown.
const KindRule* findKind(std::string_view kind) {
    for (const KindRule& rule : KindRules())
        if (rule.kind == kind) return &rule;
    return nullptr;
}

// Comma-joined kind names for messages, e.g. "identify, datasheet, status, ...".
std::string knownKinds() {
    std::string text;
    for (const KindRule& rule : KindRules())
        text += (text.empty() ? "" : ", ") + std::string(rule.kind);
    return text;
}

// A refusal on its way out of the checks, with the place in the file it concerns.
struct Refusal {
    toml::source_position where;
    std::string message;
};

// Only the start of the region is kept, so each message points at where the offending node begins.
[[noreturn]] void refuse(const toml::source_region& region, std::string message) {
    throw Refusal{region.begin, std::move(message)};
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Words for the actual type in a wrong-type message; any node type not listed reads as "nothing".
std::string typeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    default: return "nothing";
    }
}

[[noreturn]] void refuseType(std::string_view key, const toml::node& node, std::string_view wanted) {
    refuse(node.source(), inQuotes(key) + " must be " + std::string(wanted) + ", not " + typeName(node));
}

// A table's entries in the order the file gives them (toml++ keeps them sorted by name).
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table)
        entries.emplace_back(&key, &node);
    // Sorting by the key's line, then column, lets the checks meet keys top to bottom, so the
    // first refusal is the earliest one in the file and FieldValues keep the file's order;
    // stable_sort keeps toml++'s order for equal positions.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& x = a.first->source().begin;
        const toml::source_position& y = b.first->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    return entries;
}

// %g gives at most six significant digits, so 0.5 prints as "0.5" and 1234567 as "1.23457e+06".
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double limitSide(std::string_view key, const toml::node& node) {
    double value = 0;
    if (const auto* integer = node.as_integer()) value = static_cast<double>(integer->get());
    else if (const auto* real = node.as_floating_point()) value = real->get();
    else refuseType(key, node, "a number");
    // TOML allows inf and nan as floats, so those parse and are refused here.
    if (!std::isfinite(value)) refuse(node.source(), inQuotes(key) + " must be a finite number");
    return value;
}

Limit readLimit(std::string_view key, const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) refuseType(key, node, "a limit such as { min = 0, max = 4 }");
    Limit limit;
    // Keys other than min and max are refused at the key's own position.
    for (const auto& [side, value] : inFileOrder(*table)) {
        if (side->str() == "min") limit.min = limitSide(std::string(key) + ".min", *value);
        else if (side->str() == "max") limit.max = limitSide(std::string(key) + ".max", *value);
        else refuse(side->source(), "unknown key " + inQuotes(side->str()) + " in the limit " + inQuotes(key) + ": it takes min and max");
    }
    // An empty table { } is refused. min equal to max is kept because the range is inclusive,
    // while { min = 5, max = 2 } is refused with "has min 5 above max 2".
    if (!limit.min && !limit.max) refuse(node.source(), "the limit " + inQuotes(key) + " needs min, max or both");
    if (limit.min && limit.max && *limit.min > *limit.max)
        refuse(node.source(), "the limit " + inQuotes(key) + " has min " + numberText(*limit.min) + " above max " +
                                  numberText(*limit.max));
    return limit;
}

// Each value becomes text: strings stay as written, integers become decimal text (8 becomes "8")
// and booleans become "1" or "0". Floats, arrays and tables are refused, naming the field as
// key.name.
FieldValues readFields(std::string_view key, const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) refuseType(key, node, "a table of field values such as { edAC_PosFiltVal = 8 }");
    FieldValues fields;
    for (const auto& [name, value] : inFileOrder(*table)) {
        const std::string field = std::string(key) + "." + std::string(name->str());
        if (const auto* text = value->as_string()) fields.emplace_back(name->str(), text->get());
        else if (const auto* integer = value->as_integer()) fields.emplace_back(name->str(), std::to_string(integer->get()));
        else if (const auto* flag = value->as_boolean()) fields.emplace_back(name->str(), flag->get() ? "1" : "0");
        else refuseType(field, *value, "a string, an integer or true or false");
    }
    // An empty table { } is refused at the table's position.
    if (fields.empty()) refuse(node.source(), inQuotes(key) + " names no field");
    return fields;
}

std::vector<std::string> readTextList(std::string_view key, const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr) refuseType(key, node, "an array of strings");
    std::vector<std::string> texts;
    // An empty array is accepted and yields an empty list; a non-string item is refused at the
    // item's own position but named by the list's key.
    for (const toml::node& item : *array) {
        const auto* text = item.as_string();
        if (text == nullptr) refuseType(key, item, "an array of strings");
        texts.push_back(text->get());
    }
    return texts;
}

std::string readText(std::string_view key, const toml::node& node) {
    const auto* text = node.as_string();
    // refuseType never returns, so the dereference below only runs on a string node.
    if (text == nullptr) refuseType(key, node, "a string");
    return text->get();
}

// "2.1", or "2" for 2.0.
bool isFirmwareVersion(std::string_view text) {
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Only the first dot splits the text, so "2.1.3" fails because "1.3" is not all digits; "2",
    // "2.1" and "10.04" pass, while "2.", ".1", "" and "v2" fail.
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return digits(text);
    return digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

// Words for the allowed integers in a message: the list {500, 5000} gives "500 or 5000", three
// values give "a, b or c", an open top gives "0 or more", and anything else "from 1 to 600".
std::string rangeText(const KeyRule& rule) {
    if (!rule.only.empty()) {
        std::string text;
        for (std::size_t i = 0; i < rule.only.size(); ++i)
            text += (i == 0 ? "" : i + 1 == rule.only.size() ? " or " : ", ") + std::to_string(rule.only[i]);
        return text;
    }
    if (rule.max == INT64_MAX) return std::to_string(rule.min) + " or more";
    return "from " + std::to_string(rule.min) + " to " + std::to_string(rule.max);
}

PlanValue readValue(const KeyRule& rule, const toml::node& node) {
    switch (rule.type) {
    case ValueType::Text:
        return readText(rule.key, node);
    case ValueType::Ascii: {
        std::string text = readText(rule.key, node);
        if (text.empty()) refuse(node.source(), inQuotes(rule.key) + " must not be empty");
        // Only bytes 0x20 to 0x7E pass; a non-ASCII UTF-8 character fails whether char is signed
        // or not, because its bytes are 0x80 or more.
        if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
            refuse(node.source(), inQuotes(rule.key) + " must hold printable ASCII characters only");
        return text;
    }
    case ValueType::Firmware: {
        std::string text = readText(rule.key, node);
        if (!isFirmwareVersion(text))
            refuse(node.source(), inQuotes(rule.key) + " must be \"major.minor\" such as \"2.1\", not " + inQuotes(text));
        return text;
    }
    case ValueType::Integer: {
        const auto* integer = node.as_integer();
        if (integer == nullptr) refuseType(rule.key, node, "an integer");
        const int64_t value = integer->get();
        // A non-empty only list overrides min and max: samples = 600 in a noise step is refused as
        // "must be 500 or 5000, not 600".
        const bool allowed = rule.only.empty()
                                 ? value >= rule.min && value <= rule.max
                                 : std::find(rule.only.begin(), rule.only.end(), value) != rule.only.end();
        if (!allowed) refuse(node.source(), inQuotes(rule.key) + " must be " + rangeText(rule) + ", not " + std::to_string(value));
        return value;
    }
    case ValueType::Boolean: {
        const auto* flag = node.as_boolean();
        if (flag == nullptr) refuseType(rule.key, node, "true or false");
        return flag->get();
    }
    case ValueType::TextList:
        return readTextList(rule.key, node);
    case ValueType::Limit:
        return readLimit(rule.key, node);
    case ValueType::Fields:
        return readFields(rule.key, node);
    }
    // Reached only if rule.type holds a value the switch does not list; refuse throws, so the
    // function never ends without a value.
    refuse(node.source(), "unreadable value of " + inQuotes(rule.key));
}

// "an identify step", "a usermem-write step".
std::string article(std::string_view kind) {
    // Only a, e, i and o take "an", so "usermem-write" gets "a". kind is never empty here, because
    // readStep uses this only after findKind matched a listed kind.
    return std::string_view("aeio").find(kind.front()) != std::string_view::npos ? "an " : "a ";
}

PlanStep readStep(const toml::table& table) {
    PlanStep step;
    step.line = static_cast<int>(table.source().begin.line);
    const toml::node* kindNode = table.get("kind");
    // kind is fetched directly rather than in the loop below, because every other key is judged by
    // this kind's rules and the messages name the kind.
    if (kindNode == nullptr) refuse(table.source(), "the step has no kind (known: " + knownKinds() + ")");
    step.kind = readText("kind", *kindNode);
    const KindRule* rule = findKind(step.kind);
    if (rule == nullptr) refuse(kindNode->source(), "unknown kind " + inQuotes(step.kind) + " (known: " + knownKinds() + ")");
    const std::string where = " in " + article(step.kind) + step.kind + " step";

    // A step without a name takes its kind as name; a later name key overrides this.
    step.name = step.kind;
    for (const auto& [key, node] : inFileOrder(table)) {
        const std::string name(key->str());
        if (name == "kind") continue;
        // name and continue are accepted in every kind and appear in no KindRule, so they are
        // handled before the rule lookup.
        if (name == "name") {
            step.name = readText(name, *node);
            if (step.name.empty()) refuse(node->source(), "\"name\" must not be empty");
            continue;
        }
        if (name == "continue") {
            const auto* flag = node->as_boolean();
            if (flag == nullptr) refuseType(name, *node, "true or false");
            step.continueOnFail = flag->get();
            continue;
        }
        const auto keyRule = std::find_if(rule->keys.begin(), rule->keys.end(), [&](const KeyRule& k) { return k.key == name; });
        // The message lists the kind's own keys, e.g. "samples, spread, six-sigma" for a noise
        // step; a kind with no keys says it takes only name and continue.
        if (keyRule == rule->keys.end()) {
            std::string known;
            for (const KeyRule& k : rule->keys)
                known += (known.empty() ? "" : ", ") + std::string(k.key);
            refuse(key->source(), "unknown key " + inQuotes(name) + where +
                                      (known.empty() ? " (it takes none but name and continue)" : " (it takes " + known + ")"));
        }
        // No key can arrive here twice, since TOML refuses repeated keys in a table while parsing.
        step.parameters.emplace(name, readValue(*keyRule, *node));
    }
    // Runs after all given keys are read. A missing required key is refused at the step's table,
    // and a missing key with a fallback takes it, so a signal step without samples holds samples =
    // 1 as an int64_t.
    for (const KeyRule& k : rule->keys) {
        if (step.parameters.count(std::string(k.key)) != 0) continue;
        if (k.required) refuse(table.source(), article(step.kind) + step.kind + " step needs " + inQuotes(k.key));
        if (k.fallback) step.parameters.emplace(std::string(k.key), *k.fallback);
    }
    return step;
}

// Top-level keys are read in file order; the three flags record what was seen, so the missing-key
// checks can run after the loop.
TestPlan readPlan(const toml::table& root) {
    TestPlan plan;
    bool named = false, versioned = false, stepped = false;
    for (const auto& [key, node] : inFileOrder(root)) {
        const std::string name(key->str());
        if (name == "name") {
            plan.name = readText(name, *node);
            if (plan.name.empty()) refuse(node->source(), "\"name\" must not be empty");
            named = true;
        } else if (name == "version") {
            // An integer version is kept as its decimal text, so version = 3 and version = "3"
            // give the same plan.version.
            if (const auto* integer = node->as_integer()) plan.version = std::to_string(integer->get());
            else if (const auto* text = node->as_string()) plan.version = text->get();
            else refuseType(name, *node, "a string or an integer");
            if (plan.version.empty()) refuse(node->source(), "\"version\" must not be empty");
            versioned = true;
        } else if (name == "step") {
            const toml::array* steps = node->as_array();
            // The step array's items must all be tables, which makes the as_table dereference in
            // the loop below valid; step = 1 or step = [1] is refused.
            if (steps == nullptr || !steps->is_array_of_tables())
                refuse(node->source(), "\"step\" must be [[step]] tables, one for each step");
            for (const toml::node& step : *steps)
                plan.steps.push_back(readStep(*step.as_table()));
            stepped = true;
        } else {
            refuse(key->source(), "unknown key " + inQuotes(name) + " at the top of the plan (it takes name, version and [[step]] tables)");
        }
    }
    const toml::source_region start{{1, 1}, {1, 1}, {}};
    if (!named) refuse(start, "the plan has no name: add name = \"...\" at the top");
    if (!versioned) refuse(start, "the plan has no version: add version = \"...\" at the top");
    if (!stepped || plan.steps.empty()) refuse(start, "the plan has no steps: add a [[step]] table with its kind");
    return plan;
}

// A plan is a few kilobytes; more is not a plan, and reading a device without end must stop.
constexpr std::size_t MaxPlanBytes = 1024 * 1024;

// Line and column 0 make PlanError::text print no position, since nothing was parsed.
LoadedPlan unreadable(const std::string& path, const std::string& reason) {
    return {std::nullopt, PlanError{path, 0, 0, "cannot read the plan: " + reason}};
}

} // namespace

// On return, plan is set after a success and error after one of the two caught failures; any other
// exception leaves the function.
LoadedPlan ParseTestPlan(const std::string& text, const std::string& fileName) {
    LoadedPlan loaded;
    try {
        // toml::parse throws toml::parse_error on malformed TOML, which is caught below with its
        // position.
        const toml::table root = toml::parse(text, fileName);
        TestPlan plan = readPlan(root);
        plan.file = fileName;
        // The hash covers the exact text, so editing only a comment or spacing in the file changes
        // it even though the steps stay the same.
        plan.hash = Sha256Hex(text);
        loaded.plan = std::move(plan);
    } catch (const toml::parse_error& error) {
        loaded.error = PlanError{fileName, static_cast<int>(error.source().begin.line),
                                 static_cast<int>(error.source().begin.column), std::string(error.description())};
    } catch (const Refusal& refusal) {
        loaded.error = PlanError{fileName, static_cast<int>(refusal.where.line), static_cast<int>(refusal.where.column),
                                 refusal.message};
    }
    return loaded;
}

// The unique_ptr closes the file with fclose on every return path, the early ones included.
LoadedPlan LoadTestPlan(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenUtf8File(path, FileAccess::Read), &std::fclose);
    // errno is read right after the failed open, before another call can change it.
    if (!file) return unreadable(path, std::strerror(errno));
    std::string bytes;
    char buffer[16384];
    // Reads in 16 KiB chunks until a short read, which means end of file or an error; ferror below
    // tells the two apart.
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        // Checked after each append, so at most MaxPlanBytes plus one chunk is held. A file of
        // exactly 1 MiB passes: it reads 64 full chunks, then a read of zero bytes.
        if (bytes.size() > MaxPlanBytes) return unreadable(path, "it is larger than 1 MiB");
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return unreadable(path, std::strerror(errno));
    return ParseTestPlan(bytes, path);
}
