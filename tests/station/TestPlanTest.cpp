/*
 * Checks the TOML plan reader. ParseTestPlan turns text into a TestPlan with steps, typed
 * parameters, defaults and a SHA-256 hash of the exact bytes. A bad text instead gives a PlanError
 * whose text carries file, line and column and says what to change. LoadTestPlan also reads the
 * file by its UTF-8 name, reports the system's reason when it cannot, and refuses files over 1
 * MiB. A last test reads every shipped plan.
 */
#include "station/TestPlan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const GoodPlan = R"(# end of line, BBM 4
name = "BBM 4 end of line"
version = 3

[[step]]
kind = "identify"
types = ["Cirvex BBM 4"]
part-number = "BBM4-*"
min-firmware = "2.1"

[[step]]
kind = "noise"
name = "noise at rest"
samples = 500
spread = { max = 4 }
six-sigma = { min = 0.5, max = 6.25 }
continue = true

[[step]]
kind = "config-write"
fields = { edOC_PosFiltVal = 8, edAC_ZeroOffset = "0x10", cbDirection = true }

[[step]]
kind = "power-cycle"
)";

// Returns a step parameter as type T. An absent key throws runtime_error naming the key, and a
// wrong type throws std::bad_variant_access from std::get; gtest reports either as a failure of
// the test.
template <typename T>
const T& parameter(const PlanStep& step, const std::string& key) {
    const auto it = step.parameters.find(key);
    if (it == step.parameters.end()) throw std::runtime_error("no parameter " + key);
    return std::get<T>(it->second);
}

TEST(TestPlan, AGoodPlanGivesItsStepsParametersDefaultsAndHash) {
    const LoadedPlan loaded = ParseTestPlan(GoodPlan, "eol.toml");
    ASSERT_TRUE(loaded.plan) << loaded.error->text();
    const TestPlan& plan = *loaded.plan;
    EXPECT_EQ(plan.file, "eol.toml");
    EXPECT_EQ(plan.name, "BBM 4 end of line");
    EXPECT_EQ(plan.version, "3");
    // sha256sum of the same bytes.
    EXPECT_EQ(plan.hash, "98cfaf39abb4956f718b6b995a126665e4c6edac00df5dc593a56136dc9a99aa");
    ASSERT_EQ(plan.steps.size(), 4u);

    const PlanStep& identify = plan.steps[0];
    EXPECT_EQ(identify.kind, "identify");
    EXPECT_EQ(identify.name, "identify");
    // A step's line is the line of its [[step]] header.
    EXPECT_EQ(identify.line, 5);
    EXPECT_FALSE(identify.continueOnFail);
    EXPECT_EQ(parameter<std::vector<std::string>>(identify, "types"), std::vector<std::string>{"Cirvex BBM 4"});
    EXPECT_EQ(parameter<std::string>(identify, "part-number"), "BBM4-*");
    EXPECT_EQ(parameter<std::string>(identify, "min-firmware"), "2.1");

    const PlanStep& noise = plan.steps[1];
    EXPECT_EQ(noise.name, "noise at rest");
    EXPECT_TRUE(noise.continueOnFail);
    EXPECT_EQ(parameter<int64_t>(noise, "samples"), 500);
    const Limit& spread = parameter<Limit>(noise, "spread");
    EXPECT_FALSE(spread.min);
    EXPECT_EQ(spread.max, 4.0);
    EXPECT_EQ(parameter<Limit>(noise, "six-sigma").min, 0.5);
    EXPECT_EQ(parameter<Limit>(noise, "six-sigma").max, 6.25);

    // The fields keep the plan's order, numbers and flags as the config page's texts.
    const PlanStep& write = plan.steps[2];
    // The integer 8 becomes "8", true becomes "1", and the string "0x10" is kept as written.
    const FieldValues expected = {{"edOC_PosFiltVal", "8"}, {"edAC_ZeroOffset", "0x10"}, {"cbDirection", "1"}};
    EXPECT_EQ(parameter<FieldValues>(write, "fields"), expected);
    // power-cycle is not in the plan text; a config-write step gets it as true by default.
    EXPECT_EQ(parameter<bool>(write, "power-cycle"), true);

    const PlanStep& cycle = plan.steps[3];
    // A bare power-cycle step gets the defaults of one cycle and a multiturn jump of at most 0
    // turns, the limit that the mtjump failure case reports as <= 0 turns.
    EXPECT_EQ(parameter<int64_t>(cycle, "cycles"), 1);
    EXPECT_EQ(parameter<int64_t>(cycle, "max-multiturn-jump"), 0);
}

TEST(TestPlan, TheDefaultsOfEveryKindThatHasThem) {
    // Each step names only its kind, except identify, to show the defaults each kind adds; a
    // version given as a string is kept as written.
    const LoadedPlan loaded = ParseTestPlan("name = \"d\"\nversion = \"1.0\"\n"
                                            "[[step]]\nkind = \"signal\"\n"
                                            "[[step]]\nkind = \"noise\"\n"
                                            "[[step]]\nkind = \"calibrate\"\n"
                                            "[[step]]\nkind = \"identify\"\nmin-firmware = \"2\"\n",
                                            "d.toml");
    ASSERT_TRUE(loaded.plan) << loaded.error->text();
    EXPECT_EQ(loaded.plan->version, "1.0");
    // A signal step takes a single sample by default and adds no level limit.
    EXPECT_EQ(parameter<int64_t>(loaded.plan->steps[0], "samples"), 1);
    EXPECT_EQ(loaded.plan->steps[0].parameters.count("level"), 0u);
    EXPECT_EQ(parameter<int64_t>(loaded.plan->steps[1], "samples"), 5000);
    EXPECT_EQ(parameter<int64_t>(loaded.plan->steps[2], "timeout-seconds"), 120);
    // A bare major number such as "2" is accepted and kept as written, while "2.1.3" and "v2" are
    // refused below.
    EXPECT_EQ(parameter<std::string>(loaded.plan->steps[3], "min-firmware"), "2");
}

// One plan text the reader must refuse, with the exact error text expected.
struct BadPlan {
    const char* what;
    std::string text;
    std::string error; // PlanError::text()
};

// Errors about a step as a whole point at its header, 3:1. Errors about a key's value point at the
// value's column: in samples = "500" the value starts after 10 characters, at column 11.
const std::string Head = "name = \"p\"\nversion = 1\n[[step]]\n"; // the step's keys start on line 4

TEST(TestPlan, BadPlansAreRefusedWithFileLineAndColumn) {
    // Errors about the whole file point at 1:1, as for an empty file or a plan without steps. A
    // fault in a second step is placed by that step's own line, 7.
    const BadPlan cases[] = {
        {"syntax error", "name = \"p\"\nversion = 1\n[[step]\n", "p.toml:3:8: Error while parsing table header: expected ']', saw '\\n'"},
        {"empty file", "", "p.toml:1:1: the plan has no name: add name = \"...\" at the top"},
        {"no version", "name = \"p\"\n[[step]]\nkind = \"zero\"\n",
         "p.toml:1:1: the plan has no version: add version = \"...\" at the top"},
        {"no steps", "name = \"p\"\nversion = 1\n",
         "p.toml:1:1: the plan has no steps: add a [[step]] table with its kind"},
        {"empty steps", "name = \"p\"\nversion = 1\nstep = []\n", "p.toml:3:8: \"step\" must be [[step]] tables, one for each step"},
        {"unknown top key", "name = \"p\"\nversion = 1\nauthor = \"x\"\n",
         "p.toml:3:1: unknown key \"author\" at the top of the plan (it takes name, version and [[step]] tables)"},
        {"version a float", "name = \"p\"\nversion = 1.2\n",
         "p.toml:2:11: \"version\" must be a string or an integer, not a number with a fraction"},
        {"name a number", "name = 5\n", "p.toml:1:8: \"name\" must be a string, not an integer"},
        {"no kind", Head + "name = \"x\"\n",
         "p.toml:3:1: the step has no kind (known: identify, datasheet, status, signal, noise, config-verify, "
         "config-write, zero, multiturn, usermem-write, power-cycle, calibrate)"},
        {"unknown kind", Head + "kind = \"noize\"\n",
         "p.toml:4:8: unknown kind \"noize\" (known: identify, datasheet, status, signal, noise, config-verify, "
         "config-write, zero, multiturn, usermem-write, power-cycle, calibrate)"},
        {"unknown key", Head + "kind = \"noise\"\nsprad = { max = 4 }\n",
         "p.toml:5:1: unknown key \"sprad\" in a noise step (it takes samples, spread, six-sigma)"},
        {"key of a kind without keys", Head + "kind = \"datasheet\"\nsamples = 5\n",
         "p.toml:5:1: unknown key \"samples\" in a datasheet step (it takes none but name and continue)"},
        {"wrong type", Head + "kind = \"noise\"\nsamples = \"500\"\n",
         "p.toml:5:11: \"samples\" must be an integer, not a string"},
        {"noise samples", Head + "kind = \"noise\"\nsamples = 1000\n",
         "p.toml:5:11: \"samples\" must be 500 or 5000, not 1000"},
        {"cycles out of range", Head + "kind = \"power-cycle\"\ncycles = 0\n",
         "p.toml:5:10: \"cycles\" must be from 1 to 1000, not 0"},
        {"timeout out of range", Head + "kind = \"calibrate\"\ntimeout-seconds = 601\n",
         "p.toml:5:19: \"timeout-seconds\" must be from 1 to 600, not 601"},
        {"negative jump", Head + "kind = \"power-cycle\"\nmax-multiturn-jump = -1\n",
         "p.toml:5:22: \"max-multiturn-jump\" must be 0 or more, not -1"},
        {"min above max", Head + "kind = \"signal\"\nlevel = { min = 5, max = 4.5 }\n",
         "p.toml:5:9: the limit \"level\" has min 5 above max 4.5"},
        {"limit not a table", Head + "kind = \"signal\"\nair-gap = 4\n",
         "p.toml:5:11: \"air-gap\" must be a limit such as { min = 0, max = 4 }, not an integer"},
        {"limit side not a number", Head + "kind = \"signal\"\nlevel = { min = \"1\" }\n",
         "p.toml:5:17: \"level.min\" must be a number, not a string"},
        {"limit not finite", Head + "kind = \"signal\"\nlevel = { max = nan }\n",
         "p.toml:5:17: \"level.max\" must be a finite number"},
        {"limit with another key", Head + "kind = \"signal\"\nlevel = { mn = 1 }\n",
         "p.toml:5:11: unknown key \"mn\" in the limit \"level\": it takes min and max"},
        {"empty limit", Head + "kind = \"noise\"\nspread = {}\n", "p.toml:5:10: the limit \"spread\" needs min, max or both"},
        {"missing required key", Head + "kind = \"usermem-write\"\naddress = 4\n",
         "p.toml:3:1: a usermem-write step needs \"text\""},
        {"missing fields", Head + "kind = \"config-verify\"\n", "p.toml:3:1: a config-verify step needs \"fields\""},
        {"empty fields", Head + "kind = \"config-verify\"\nfields = {}\n", "p.toml:5:10: \"fields\" names no field"},
        {"field a float", Head + "kind = \"config-write\"\nfields = { a = 1, b = 2.5 }\n",
         "p.toml:5:23: \"fields.b\" must be a string, an integer or true or false, not a number with a fraction"},
        {"text not ASCII", Head + "kind = \"usermem-write\"\naddress = 0\ntext = \"čšž\"\n",
         "p.toml:6:8: \"text\" must hold printable ASCII characters only"},
        {"address out of range", Head + "kind = \"usermem-write\"\naddress = -1\ntext = \"A\"\n",
         "p.toml:5:11: \"address\" must be from 0 to 65535, not -1"},
        {"firmware not major.minor", Head + "kind = \"identify\"\nmin-firmware = \"2.1.3\"\n",
         "p.toml:5:16: \"min-firmware\" must be \"major.minor\" such as \"2.1\", not \"2.1.3\""},
        {"firmware not a number", Head + "kind = \"identify\"\nmin-firmware = \"v2\"\n",
         "p.toml:5:16: \"min-firmware\" must be \"major.minor\" such as \"2.1\", not \"v2\""},
        {"types not strings", Head + "kind = \"identify\"\ntypes = [\"Vorkan-2\", 4]\n",
         "p.toml:5:22: \"types\" must be an array of strings, not an integer"},
        {"continue not a flag", Head + "kind = \"zero\"\ncontinue = 1\n",
         "p.toml:5:12: \"continue\" must be true or false, not an integer"},
        {"second step wrong", Head + "kind = \"zero\"\n[[step]]\nkind = \"multiturn\"\nvalue = 1.5\n",
         "p.toml:7:9: \"value\" must be an integer, not a number with a fraction"},
    };
    // Each case must give no plan and exactly its error text, with file, line and column.
    for (const BadPlan& c : cases) {
        const LoadedPlan loaded = ParseTestPlan(c.text, "p.toml");
        EXPECT_FALSE(loaded.plan) << c.what;
        ASSERT_TRUE(loaded.error) << c.what;
        EXPECT_EQ(loaded.error->text(), c.error) << c.what;
    }
}

// A folder of the test's own with a name no code page but UTF-8 spells, removed at the end.
struct PlanFolder : ::testing::Test {
    // A folder for each process under the temporary directory, with a non-ASCII last part. The
    // destructor removes the per-process parent, so the whole tree goes.
    fs::path path = fs::temp_directory_path() / ("quorel-plan-" + std::to_string(getpid())) /
                    fs::path(u8"Meritve čšž");
    PlanFolder() { fs::create_directories(path); }
    ~PlanFolder() override { fs::remove_all(path.parent_path()); }
    // LoadTestPlan takes the name as UTF-8 bytes in a std::string, so the path's u8string is
    // copied byte by byte.
    std::string utf8(const fs::path& p) const {
        const std::u8string text = p.u8string();
        return std::string(text.begin(), text.end());
    }
};

TEST_F(PlanFolder, AFileIsReadByItsUtf8NameAndHashedAsItsBytes) {
    const fs::path file = path / fs::path(u8"načrt.toml");
    // CR LF line ends and a byte order mark: the digest is of the bytes as they are.
    const std::string bytes = "\xEF\xBB\xBFname = \"p\"\r\nversion = \"2\"\r\n[[step]]\r\nkind = \"status\"\r\n";
    std::ofstream(file, std::ios::binary) << bytes;
    const LoadedPlan loaded = LoadTestPlan(utf8(file));
    ASSERT_TRUE(loaded.plan) << loaded.error->text();
    EXPECT_EQ(loaded.plan->file, utf8(file));
    // Loading from the file and parsing the same bytes give the same hash, so reading the file
    // alters no byte.
    EXPECT_EQ(loaded.plan->hash, ParseTestPlan(bytes, "x").plan->hash);
    EXPECT_EQ(loaded.plan->hash.size(), 64u);
    // One more newline changes the hash, so the hash is taken over the raw bytes rather than over
    // the parsed plan.
    EXPECT_NE(loaded.plan->hash, ParseTestPlan(bytes + "\n", "x").plan->hash);
}

TEST_F(PlanFolder, AnUnreadableFileIsRefusedWithTheSystemsReasonAndNoLine) {
    // The reasons are the system's error texts for a missing file and for a directory opened as a
    // file.
    const struct {
        fs::path file;
        std::string reason;
    } cases[] = {
        {path / "missing.toml", "No such file or directory"},
        {path, "Is a directory"},
    };
    for (const auto& c : cases) {
        const LoadedPlan loaded = LoadTestPlan(utf8(c.file));
        ASSERT_TRUE(loaded.error);
        EXPECT_FALSE(loaded.plan);
        EXPECT_EQ(loaded.error->line, 0);
        EXPECT_EQ(loaded.error->text(), utf8(c.file) + ": cannot read the plan: " + c.reason);
    }
}

TEST_F(PlanFolder, AFileTooLargeToBeAPlanIsRefused) {
    const fs::path file = path / "big.toml";
    // The file is a lone comment larger than 2 MiB. The expected error is about the size, not the
    // missing name, so the size is checked before the text is parsed.
    std::ofstream(file, std::ios::binary) << "# " << std::string(2 * 1024 * 1024, 'x') << "\n";
    const LoadedPlan loaded = LoadTestPlan(utf8(file));
    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(loaded.error->text(), utf8(file) + ": cannot read the plan: it is larger than 1 MiB");
}

// The plans shipped with the program all read.
TEST(TestPlan, TheShippedPlansRead) {
    const fs::path folder = fs::path(QUOREL_PLANS_DIR);
    // The test is skipped rather than failed where the plans folder is absent.
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no plans in " << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only .toml files are plans; other files in the folder are ignored.
        if (entry.path().extension() != ".toml") continue;
        const LoadedPlan loaded = LoadTestPlan(entry.path().string());
        EXPECT_TRUE(loaded.plan) << loaded.error->text();
    }
}

} // namespace
