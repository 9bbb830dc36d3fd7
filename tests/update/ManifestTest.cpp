/*
 * Runs the update check through UpdateFixture against served version files, scripted task answers
 * and a fixed date, then compares the statuses, task titles, opened addresses and stored
 * preference with what each case expects. One table of ManifestCase rows feeds a parameterised
 * test. Single tests follow for the order of steps, the pause until the next day, a browser that
 * does not open, and an unreadable own version. Every check test stores preference 1 before
 * calling CheckForUpdates. The file ends with direct checks of ParseFileVersion under each locale
 * and of TextLines.
 */
#include "tests/update/UpdateFixture.h"
#include "tests/support/Locales.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The address accepted rows point at; its length, 42 characters, sets the padding in the
// 255-character address cases below.
const std::string Page = "https://www.dravik.example/quorel/download";
const QByteArray PageBytes = QByteArray::fromStdString(Page);
const std::string Newer = "Update: Newer software is available";
const std::string Latest = "Update: This is the latest version.";
const std::string Skipped = "Update skipped.";
const std::string WrongFormat = "Update: Wrong file format.";
const std::string WrongVersion = "Update: Wrong version format.";
const std::string WrongAddress = "Update: Wrong download address.";
const std::string NotFound = "Update: Program name not found on the list.";
const std::string NewVersionTitle = "New Quorel app version is available.";
std::string NoNewer(const std::string& version) {
    return "Update: There is no newer version. Latest published is " + version;
}
QByteArray Row(const char* version, const QByteArray& address = PageBytes) {
    return "Quorel_for_K415-7C;" + QByteArray(version) + ";" + address + "\r\n";
}

// A version file served to a check that may run (stored preference 1), own version 5.0.0.16, today
// 20260210: what follows "Analyzing version file...", which questions come, what the browser is
// asked to open and what preference is stored afterwards.
struct ManifestCase {
    const char* name;
    QByteArray manifest;
    // Queued into the task answers in order; an empty list leaves the question closed, which the
    // table treats as a skip that stores today.
    std::vector<int> answers;
    // Only the statuses after "Update: Analyzing version file..." are compared, so the reading and
    // download steps do not repeat in every row.
    std::vector<std::string> statuses;
    std::vector<std::string> questions;
    std::vector<std::string> opened;
    // "1" stays where no row matches, today's date is stored once a matching row is evaluated, "0"
    // after never ask again.
    std::string stored;
};

// Must match the fixture's current date; the one-week case stores 20260210 plus seven days,
// 20260217.
const std::string Today = "20260210";

// In these rows answer 100 opens the address, 101 skips, 102 stores the date a week on and 103
// stores "0". A line without exactly three fields gives WrongFormat and is passed over, so a
// header or blank line still lets the next row be read. A bad address shows WrongAddress only
// after 100 is chosen.
const ManifestCase ManifestCases[] = {
    {"same version", Row("5.0.0.16"), {}, {Latest}, {}, {}, Today},
    {"older build", Row("5.0.0.9"), {}, {NoNewer("5.0.0.9")}, {}, {}, Today},
    {"older major, newer minor", Row("4.9.0.0"), {}, {NoNewer("4.9.0.0")}, {}, {}, Today},
    {"newer release, download", Row("5.0.1.0"), {100}, {Newer}, {NewVersionTitle}, {Page}, Today},
    {"newer major, skip this time", Row("6.0.0.0"), {101}, {Newer, Skipped}, {NewVersionTitle}, {}, Today},
    {"newer, skip for 1 week", Row("5.0.0.17"), {102}, {Newer, Skipped}, {NewVersionTitle}, {}, "20260217"},
    {"newer, never ask again", Row("5.0.0.17"), {103}, {Newer, Skipped}, {NewVersionTitle}, {}, "0"},
    {"newer, question closed", Row("5.0.0.17"), {}, {Newer, Skipped}, {NewVersionTitle}, {}, Today},
    {"three-part version", Row("5.0.16"), {}, {WrongVersion}, {}, {}, "1"},
    {"five-part version", Row("5.0.0.16.1"), {}, {WrongVersion}, {}, {}, "1"},
    {"header line", "Program;Version\r\n" + Row("5.0.0.16"), {}, {WrongFormat, Latest}, {}, {}, Today},
    {"two rows, both evaluated",
     Row("5.0.0.9") + Row("5.1.0.0"),
     {101},
     {NoNewer("5.0.0.9"), Newer, Skipped},
     {NewVersionTitle},
     {},
     Today},
    {"quoted program name", "\"Quorel_for_K415-7C\";5.0.0.16;" + PageBytes, {}, {Latest}, {}, {}, Today},
    {"longer name containing it",
     "Quorel_for_K415-7C_Pro;5.0.0.9;" + PageBytes,
     {},
     {NoNewer("5.0.0.9")},
     {},
     {},
     Today},
    {"other programs only", "Quorel_for_K416;9.0.0.0;x\r\nOther;1.0.0.0;y\r\n", {}, {NotFound}, {}, {}, "1"},
    {"name is case-sensitive", "quorel_for_k415-7c;9.0.0.0;" + PageBytes, {}, {NotFound}, {}, {}, "1"},
    {"part that is no number counts as 0", Row("5.x.0.16"), {}, {Latest}, {}, {}, Today},
    {"blanks around parts", Row(" 5 . 0 . 0 . 16 "), {}, {Latest}, {}, {}, Today},
    {"blank lines", "\r\n\r\n" + Row("5.0.0.16"), {}, {WrongFormat, WrongFormat, Latest}, {}, {}, Today},
    {"empty file", "", {}, {NotFound}, {}, {}, "1"},
    {"quoted separator keeps three fields",
     "\"Quorel_for_K415-7C;beta\";5.0.0.9;" + PageBytes,
     {},
     {NoNewer("5.0.0.9")},
     {},
     {},
     Today},
    {"LF line ends",
     "Program;Version\n" + Row("5.0.0.16").replace("\r\n", "\n"),
     {},
     {WrongFormat, Latest},
     {},
     {},
     Today},
    {"CR-only line ends",
     "Program;Version\r" + Row("5.0.0.16").replace("\r\n", "\r"),
     {},
     {WrongFormat, Latest},
     {},
     {},
     Today},
    {"no line end", Row("5.0.0.16").chopped(2), {}, {Latest}, {}, {}, Today},
    {"byte-order mark", "\xEF\xBB\xBF" + Row("5.0.0.16"), {}, {Latest}, {}, {}, Today},
    // Bad input: each gives a clear status, nothing is opened.
    {"missing field", "Quorel_for_K415-7C;5.0.1.0\r\n", {}, {WrongFormat, NotFound}, {}, {}, "1"},
    {"extra field", Row("5.0.1.0").chopped(2) + ";x\r\n", {}, {WrongFormat, NotFound}, {}, {}, "1"},
    {"file address", Row("5.0.1.0", "file:///etc/passwd"), {100}, {Newer, WrongAddress}, {}, {}, Today},
    {"javascript address",
     Row("5.0.1.0", "javascript:alert(1)"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"Windows path",
     Row("5.0.1.0", "C:\\Program Files\\Quorel\\setup.exe"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"program path", Row("5.0.1.0", "/usr/bin/xterm"), {100}, {Newer, WrongAddress}, {}, {}, Today},
    {"network share",
     Row("5.0.1.0", "\\\\server\\share\\setup.exe"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"address without scheme",
     Row("5.0.1.0", "//www.dravik.example/q"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"ftp address",
     Row("5.0.1.0", "ftp://www.dravik.example/q"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"address without host",
     Row("5.0.1.0", "https:///setup.exe"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"address with a blank",
     Row("5.0.1.0", "https://www.dravik.example/a b"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"quoted address", Row("5.0.1.0", "\"" + PageBytes + "\""), {100}, {Newer, WrongAddress}, {}, {}, Today},
    {"empty address", Row("5.0.1.0", ""), {100}, {Newer, WrongAddress}, {}, {}, Today},
    {"non-UTF-8 byte in the name",
     "Quorel_for_K415-7C\xFF\xFE;5.0.0.16;" + PageBytes,
     {},
     {Latest},
     {},
     {},
     Today},
    {"non-UTF-8 byte in the address",
     Row("5.0.1.0", PageBytes + "\xFF"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"name beyond the field's 255 characters",
     QByteArray(300, 'x') + Row("9.0.0.0"),
     {},
     {NotFound},
     {},
     {},
     "1"},
    {"address cut at the field's 255 characters",
     Row("5.0.1.0", PageBytes + "/" + QByteArray(300, 'a')),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    // The cap drops the second half of a "č" and its first byte with it: what is left is a page
    // address of 254 plain characters, and still a cut one.
    {"address cut inside a UTF-8 character",
     Row("5.0.1.0", PageBytes + "/" + QByteArray(253 - Page.size(), 'a') + "\xC4\x8D"),
     {100},
     {Newer, WrongAddress},
     {},
     {},
     Today},
    {"address of exactly 255 characters",
     Row("5.0.1.0", PageBytes + "/" + QByteArray(254 - Page.size(), 'a')),
     {100},
     {Newer},
     {NewVersionTitle},
     {Page + "/" + std::string(254 - Page.size(), 'a')},
     Today},
    {"overlong version field",
     Row(("5.0.0.16" + std::string(400, ' ')).c_str()),
     {},
     {Latest},
     {},
     {},
     Today},
    {"one long line", QByteArray(20000, ';'), {}, {WrongFormat, NotFound}, {}, {}, "1"},
};

// Joins the fixture with GoogleTest's parameter access so that each ManifestCase runs on a fresh
// fixture.
struct ManifestRows : UpdateFixture, ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestRows, AreAnalysedRowByRow) {
    const ManifestCase& c = GetParam();
    StorePreference(1);
    serve(c.manifest);
    // Every question the check shows pops the next answer from this queue; once it is empty,
    // ScriptedDialogs closes the task.
    dialogs.taskAnswers.assign(c.answers.begin(), c.answers.end());
    check->CheckForUpdates();
    EXPECT_THAT(statusesAfter("Update: Analyzing version file..."), ElementsAreArray(c.statuses));
    EXPECT_THAT(taskTitles(), ElementsAreArray(c.questions));
    EXPECT_THAT(opened, ElementsAreArray(c.opened));
    EXPECT_EQ(StoredPreference(), c.stored);
    // Even the malformed files must end without an error box; they are reported only through
    // statuses.
    EXPECT_THAT(dialogs.texts("error"), IsEmpty());
}

// GoogleTest accepts only letters, digits and underscores in test names, so every other character
// becomes '_'; "newer, skip for 1 week" becomes "newer__skip_for_1_week". Names must still differ
// after this, or the suite is rejected.
INSTANTIATE_TEST_SUITE_P(Update, ManifestRows, ::testing::ValuesIn(ManifestCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

using UpdateCheck = UpdateFixture;

// A check that finds a newer version walks through every step and says so in this order; the
// question shows both versions.
TEST_F(UpdateCheck, ReportsEveryStepInOrder) {
    StorePreference(1);
    serve(Row("5.0.1.0"));
    answer({100});
    check->CheckForUpdates();
    // The full status list, from reading preferences to the verdict, in the order the check emits
    // them.
    EXPECT_THAT(statuses,
                ElementsAre("Update: Reading perferences...", "", "Update: Checking internet connection...",
                            "Update: Downloading version file...", "Update: Analyzing version file...",
                            Newer));
    ASSERT_EQ(dialogs.tasks.size(), 1u);
    const Dialogs::Task& question = dialogs.tasks[0];
    EXPECT_EQ(question.caption, "Quorel: New version found");
    EXPECT_EQ(question.title, NewVersionTitle);
    EXPECT_EQ(question.text, "Current: 5.0.0.16; Published: 5.0.1.0\r\nDo you want to download it?");
    EXPECT_EQ(question.icon, Dialogs::Icon::Information);
    // The answers 100 to 103 used above pick these four buttons in this order.
    EXPECT_THAT(question.buttons,
                ElementsAre("Yes, download", "Skip this time", "Skip for 1 week", "Never ask again"));
    EXPECT_THAT(opened, ElementsAre(Page));
    // Only the version file is requested over the fixture's HTTP server; the probes add no request
    // line here.
    ASSERT_EQ(http.requestLines.size(), 1u);
    EXPECT_EQ(http.requestLines[0], "GET /software-manifest.csv HTTP/1.1");
}

// A found row stores today's date: a second start on the same day skips, the next day checks.
TEST_F(UpdateCheck, FoundRowPausesTheCheckUntilTheNextDay) {
    StorePreference(1);
    serve(Row("5.0.0.16"));
    check->CheckForUpdates();
    EXPECT_EQ(StoredPreference(), "20260210");

    statuses.clear();
    check->CheckForUpdates();
    // The same date as the stored one skips the check before any download, which is why the
    // request count stays at 1.
    EXPECT_THAT(statuses, ElementsAre("Update: Reading perferences...", "", "Update check skipped."));
    EXPECT_EQ(http.requestLines.size(), 1u);

    // One day later the stored date is in the past, so the check downloads again and reaches the
    // verdict.
    today = 20260211;
    statuses.clear();
    check->CheckForUpdates();
    EXPECT_EQ(statuses.back(), Latest);
    EXPECT_EQ(http.requestLines.size(), 2u);
}

// A browser that cannot be opened ends the check with an error box; rows after it are not looked at.
TEST_F(UpdateCheck, BrowserThatDoesNotOpenEndsTheCheck) {
    StorePreference(1);
    browserOpens = false;
    // The second row alone would give NoNewer, so its absence from the statuses shows the check
    // stopped after the failed open.
    serve(Row("5.0.1.0") + Row("5.0.0.9"));
    answer({100});
    check->CheckForUpdates();
    EXPECT_THAT(opened, ElementsAre(Page));
    EXPECT_THAT(dialogs.texts("error"), ElementsAre("Update: Could not open the default web browser."));
    EXPECT_THAT(statusesAfter("Update: Analyzing version file..."), ElementsAre(Newer));
    // After the error the check is no longer running, so a later call can start a new one.
    EXPECT_FALSE(check->running());
}

// Without a readable version of its own every published version is newer, and the question shows
// an empty current version.
TEST_F(UpdateCheck, UnreadableOwnVersionCountsAsZero) {
    // Builds the check with an empty own version, which ParseFileVersion rejects, so the own
    // version counts as 0.0.0.0.
    makeCheck("");
    StorePreference(1);
    serve(Row("0.0.0.1") + Row("0.0.0.0"));
    answer({101});
    check->CheckForUpdates();
    EXPECT_EQ(check->ProgramVersion(), "");
    EXPECT_THAT(statusesAfter("Update: Analyzing version file..."), ElementsAre(Newer, Skipped, Latest));
    ASSERT_EQ(dialogs.tasks.size(), 1u);
    EXPECT_EQ(dialogs.tasks[0].text, "Current: ; Published: 0.0.0.1\r\nDo you want to download it?");
}

struct FileVersionCase {
    const char* text;
    std::optional<VersionParts> parts;
};

// Each case is repeated under every locale UnderEachLocale provides, so the parse must not follow
// locale number rules.
class FileVersion : public UnderEachLocale {};
RUN_UNDER_EACH_LOCALE(FileVersion);

// Stricter than the manifest's version field: a trailing blank, a part that is no number, or a
// part above 65535 gives nothing here. In the manifest, blanks are accepted and "5.x.0.16" counts
// the x as 0.
TEST_P(FileVersion, FourPartsOfSixteenBitsOrNothing) {
    const FileVersionCase cases[] = {
        {"5.0.0.16", VersionParts{5, 0, 0, 16}},
        {"0.1.0.0", VersionParts{0, 1, 0, 0}},
        {"65535.65535.65535.65535", VersionParts{65535, 65535, 65535, 65535}},
        {"", std::nullopt},
        {"5.0.16", std::nullopt},
        {"5.0.0.16.0", std::nullopt},
        {"5.0.0.65536", std::nullopt},
        {"5.0.0.-1", std::nullopt},
        {"5.0.0.x", std::nullopt},
        {"5..0.16", std::nullopt},
        {"5.0.0.16 ", std::nullopt},
        {"5,0,0,16", std::nullopt},
    };
    for (const FileVersionCase& c : cases)
        EXPECT_EQ(ParseFileVersion(c.text), c.parts) << '"' << c.text << '"';
}

// A final line end adds no empty line, "\r\n" is one end, and "\n\r" is two, so "a\n\rb" yields an
// empty middle line.
TEST(TextLines, SplitAtEveryKindOfLineEnd) {
    EXPECT_THAT(TextLines(""), IsEmpty());
    EXPECT_THAT(TextLines("a"), ElementsAre("a"));
    EXPECT_THAT(TextLines("a\r\n"), ElementsAre("a"));
    EXPECT_THAT(TextLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(TextLines("\n\r\n\r"), ElementsAre("", "", ""));
    EXPECT_THAT(TextLines("a\n\rb"), ElementsAre("a", "", "b"));
}

} // namespace
