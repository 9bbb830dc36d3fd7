#include "tests/update/UpdateFixture.h"
#include "update/UpdatePreference.h"

#include <QFile>
#include <QStringList>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string Reading = "Update: Reading perferences...";
const std::string NotDefined = "Update: perferences not defined";
const std::string Skipped = "Update check skipped.";
const std::string Checking = "Update: Checking internet connection...";
const std::string FirstQuestion = "Check for a new Quorel software version?";

// The stored preference before a check (absent when empty), the day of the check and the answer to
// the first question: whether the question comes, whether the check goes on to the internet, and
// what is stored afterwards. The probe finds no internet here and that question is closed, so a
// check that runs ends there without changing anything.
struct PreferenceCase {
    const char* name;
    std::optional<int32_t> before;
    int32_t today;
    std::vector<int> answers;
    bool asked;
    bool checks;
    std::optional<std::string> after;
};

const PreferenceCase PreferenceCases[] = {
    {"absent, yes", std::nullopt, 20260210, {100}, true, true, "1"},
    {"absent, skip this time", std::nullopt, 20260210, {101}, true, false, std::nullopt},
    {"absent, skip for 1 week at the end of January", std::nullopt, 20260128, {102}, true, false, "20260135"},
    {"absent, never ask again", std::nullopt, 20260210, {103}, true, false, "0"},
    {"absent, question closed", std::nullopt, 20260210, {Dialogs::TaskClosed}, true, false, std::nullopt},
    {"absent, question not shown", std::nullopt, 20260210, {0}, true, false, std::nullopt},
    {"undefined, yes", -1, 20260210, {100}, true, true, "1"},
    {"undefined, skip this time", -1, 20260210, {101}, true, false, "-1"},
    {"never", 0, 20260210, {}, false, false, "0"},
    {"always", 1, 20260210, {}, false, true, "1"},
    {"other small value", 2, 20260210, {}, false, false, "2"},
    {"negative value", -5, 20260210, {}, false, false, "-5"},
    {"date 20260101 never ends", 20260101, 20991231, {}, false, false, "20260101"},
    {"earlier date never ends", 20251231, 20260210, {}, false, false, "20251231"},
    {"week from 28 January, on 31 January", 20260135, 20260131, {}, false, false, "20260135"},
    {"week from 28 January, on 1 February", 20260135, 20260201, {}, false, true, "20260135"},
    {"stored today", 20260210, 20260210, {}, false, false, "20260210"},
    {"stored yesterday", 20260210, 20260211, {}, false, true, "20260210"},
};

struct PreferenceStates : UpdateFixture, ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(PreferenceStates, DecideWhetherToAskAndToCheck) {
    const PreferenceCase& c = GetParam();
    if (c.before) StorePreference(*c.before);
    today = c.today;
    setup().endpoints.probeHosts = {"127.0.0.1:" + std::to_string(ClosedLoopbackPort())};
    dialogs.taskAnswers.assign(c.answers.begin(), c.answers.end());
    check->CheckForUpdates();

    EXPECT_EQ(statuses.front(), Reading);
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), NotDefined) != statuses.end(), c.asked);
    EXPECT_EQ(!taskTitles().empty() && taskTitles().front() == FirstQuestion, c.asked);
    EXPECT_EQ(reported(Checking), c.checks);
    EXPECT_EQ(reported(Skipped), !c.checks);
    EXPECT_EQ(StoredPreference(), c.after);
    EXPECT_EQ(http.connections, 0);
}

INSTANTIATE_TEST_SUITE_P(Update, PreferenceStates, ::testing::ValuesIn(PreferenceCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

using Preference = UpdateFixture;

// The first question, exactly as shown; "Skip this time" stores nothing, so the next start asks again.
TEST_F(Preference, QuestionComesAgainAfterSkipThisTime) {
    answer({101, 101});
    check->CheckForUpdates();
    EXPECT_THAT(statuses, ElementsAre(Reading, NotDefined, "", Skipped));
    ASSERT_EQ(dialogs.tasks.size(), 1u);
    const Dialogs::Task& question = dialogs.tasks[0];
    EXPECT_EQ(question.caption, "Quorel: Software update?");
    EXPECT_EQ(question.title, FirstQuestion);
    EXPECT_EQ(question.text,
              "Is it allowed to connect to the internet to check if a new software version is available?");
    EXPECT_EQ(question.icon, Dialogs::Icon::Information);
    EXPECT_THAT(question.buttons,
                ElementsAre("Yes, check", "Skip this time", "Skip for 1 week", "Never ask again"));

    check->CheckForUpdates();
    EXPECT_EQ(dialogs.tasks.size(), 2u);
    EXPECT_EQ(StoredPreference(), std::nullopt);
}

// The preference lives in the user's configuration folder under "Dravik", named after the program;
// before the window names it the program is "Quorel".
TEST_F(Preference, ValueIsNamedAfterTheProgram) {
    answer({103, 103});
    check->CheckForUpdates();
    EXPECT_EQ(StoredPreference("Quorel_for_K415-7C_UpdateAllowed"), "0");
    EXPECT_TRUE(QFile::exists(UpdateSettingsFolder() + "/Dravik.conf"));

    check->setProgramName(SoftwareUpdateCheck::DefaultProgramName);
    EXPECT_EQ(check->preferenceName(), "Quorel_UpdateAllowed");
    check->CheckForUpdates();
    EXPECT_EQ(StoredPreference("Quorel_UpdateAllowed"), "0");
    EXPECT_EQ(dialogs.tasks.size(), 2u);
}

// "Enable update checking": the stored answer is forgotten, and the next check asks again.
TEST_F(Preference, ResetForgetsTheAnswer) {
    StorePreference(0);
    check->ResetUpdatePreference();
    EXPECT_THAT(statuses, ElementsAre("Update: Setting perferences."));
    EXPECT_EQ(StoredPreference(), "-1");
    answer({102});
    check->CheckForUpdates();
    EXPECT_EQ(taskTitles(), std::vector<std::string>{FirstQuestion});
    EXPECT_EQ(StoredPreference(), "20260217");
}

// A stored value that is no 32-bit integer ends the check with an error box before anything else.
TEST_F(Preference, ValueOfAnotherTypeEndsTheCheck) {
    for (const char* stored : {"yes", "4294967296", "1.5", ""}) {
        statuses.clear();
        dialogs.shown.clear();
        StorePreference(QString::fromLatin1(stored));
        check->CheckForUpdates();
        EXPECT_THAT(statuses, ElementsAre(Reading)) << stored;
        EXPECT_THAT(
            dialogs.texts("error"),
            ElementsAre("Update: The stored preference Quorel_for_K415-7C_UpdateAllowed is not a 32-bit "
                        "integer."))
            << stored;
        EXPECT_THAT(taskTitles(), IsEmpty()) << stored;
    }
}

// What counts as the stored 32-bit integer. The registry keeps value types: only a DWORD (which Qt
// reads as an int) is one; digits in a string value or a QWORD are not. A settings file keeps text:
// a whole decimal number in range is one (the program itself writes it that way).
struct StoredValueCase {
    const char* name;
    QVariant stored;
    std::optional<int32_t> fromRegistry;
    std::optional<int32_t> fromFile;
};

TEST(PreferenceValue, OnlyA32BitIntegerIsRead) {
    using Limits = std::numeric_limits<int32_t>;
    const StoredValueCase cases[] = {
        {"DWORD 1", QVariant(1), 1, 1},
        {"DWORD -1 (0xFFFFFFFF)", QVariant(-1), -1, -1},
        {"DWORD date", QVariant(20260135), 20260135, 20260135},
        {"DWORD lowest", QVariant(Limits::min()), Limits::min(), Limits::min()},
        {"digits as text", QVariant(QStringLiteral("1")), std::nullopt, 1},
        {"negative digits as text", QVariant(QStringLiteral("-1")), std::nullopt, -1},
        {"highest as text", QVariant(QStringLiteral("2147483647")), std::nullopt, Limits::max()},
        {"lowest as text", QVariant(QStringLiteral("-2147483648")), std::nullopt, Limits::min()},
        {"above 32 bits as text", QVariant(QStringLiteral("2147483648")), std::nullopt, std::nullopt},
        {"below 32 bits as text", QVariant(QStringLiteral("-2147483649")), std::nullopt, std::nullopt},
        {"word", QVariant(QStringLiteral("yes")), std::nullopt, std::nullopt},
        {"fraction", QVariant(QStringLiteral("1.5")), std::nullopt, std::nullopt},
        {"empty text", QVariant(QString()), std::nullopt, std::nullopt},
        {"QWORD in range", QVariant(qlonglong{1}), std::nullopt, std::nullopt},
        {"QWORD out of range", QVariant(qlonglong{1} << 40), std::nullopt, std::nullopt},
        {"unsigned", QVariant(1u), std::nullopt, std::nullopt},
        {"multi-string", QVariant(QStringList{"1", "2"}), std::nullopt, std::nullopt},
        {"binary", QVariant(QByteArray("\x01\x00\x00\x00", 4)), std::nullopt, std::nullopt},
    };
    for (const StoredValueCase& c : cases) {
        using UpdatePreference::StoreFormat;
        EXPECT_EQ(UpdatePreference::StoredInteger(c.stored, StoreFormat::Registry), c.fromRegistry) << c.name;
        EXPECT_EQ(UpdatePreference::StoredInteger(c.stored, StoreFormat::SettingsFile), c.fromFile) << c.name;
    }
}

// A store that cannot be written: a message box says so, and the check goes on with the answer.
TEST_F(Preference, UnwritableStoreKeepsTheAnswerInMemory) {
    ForgetPreferences();
    QFile::remove(UpdateSettingsFolder() + "/Dravik.conf");
    ASSERT_TRUE(QDir().mkpath(UpdateSettingsFolder() + "/Dravik.conf")); // a folder where the file belongs
    setup().endpoints.probeHosts = {};
    answer({100});
    check->CheckForUpdates();
    EXPECT_THAT(dialogs.texts("message"),
                ElementsAre("Update: Failed to create or open the registry key for writing."));
    EXPECT_TRUE(reported(Checking));
    EXPECT_TRUE(reported("Update: No access to the internet!"));
}

} // namespace
