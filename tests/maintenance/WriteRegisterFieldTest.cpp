/*
 * Checks WriteRegisterField, which parses a typed integer and writes its low width bytes to
 * consecutive registers from first, with the most significant byte at the lowest address. Each
 * byte written needs one queued reply on the scripted port: "0\r" is taken as accepted, while the
 * tests use "1\r" as a refused write and "3\r" as a BiSS time-out. The tests of typed text run
 * under each locale, so parsing cannot depend on the desktop's number format. A form taking
 * dialogs shows only conversion errors.
 */
#include "maintenance/WriteRegisterField.h"

#include "biss/RegisterAccess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Locales.h"
#include "tests/support/ScriptedPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Outcome = FieldWriteResult::Outcome;

struct FieldFixture : ::testing::Test {
    FakeClock clock;
    Session s{clock};
    ScriptedPort* port = nullptr;

    void SetUp() override {
        // The scripted port shares the fake clock with the session.
        port = &attachScriptedPort(s.link, clock);
        s.link.ReadTimeoutMs = 600;
    }
    // Queues n acceptance replies, one for each byte the next field write will send.
    void acceptWrites(int n) {
        for (int i = 0; i < n; ++i) port->reply("0\r");
    }
};

// Fields typed by the user are read the same way on every desktop.
class FieldTexts : public UnderEachLocaleOf<FieldFixture> {};
RUN_UNDER_EACH_LOCALE(FieldTexts);

// For example, 0x12345678 at address 0 sends 18, 52, 86 and 120 (0x12, 0x34, 0x56, 0x78) to
// addresses 0 to 3. The value 300 in two bytes sends 1 and 44, since 300 = 256 + 44, and 70000
// keeps 70000 - 65536 = 4464 = 17·256 + 112.
TEST_P(FieldTexts, WritesTheLowBytesMostSignificantFirst) {
    struct Case {
        const char* text;
        unsigned first;
        unsigned width;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"305419896", 0, 4, {"Ws018:000", "Ws052:001", "Ws086:002", "Ws120:003"}}, // 0x12345678
        {"0x12345678", 20, 4, {"Ws018:020", "Ws052:021", "Ws086:022", "Ws120:023"}},
        {"0x5A", 46, 1, {"Ws090:046"}},
        {"0x0", 62, 1, {"Ws000:062"}},
        {"-1", 0, 4, {"Ws255:000", "Ws255:001", "Ws255:002", "Ws255:003"}},
        {"-10", 26, 1, {"Ws246:026"}},
        {"300", 25, 2, {"Ws001:025", "Ws044:026"}},
        {"70000", 92, 2, {"Ws017:092", "Ws112:093"}}, // only the low 16 bits
        {"  360 ", 4, 2, {"Ws001:004", "Ws104:005"}},
        {"+7", 33, 1, {"Ws007:033"}},
        {"2147483647", 0, 4, {"Ws127:000", "Ws255:001", "Ws255:002", "Ws255:003"}},
        {"-2147483648", 0, 4, {"Ws128:000", "Ws000:001", "Ws000:002", "Ws000:003"}},
        {"0xFFFFFFFF", 0, 4, {"Ws255:000", "Ws255:001", "Ws255:002", "Ws255:003"}},
        {"0x00ab", 24, 1, {"Ws171:024"}},
        {"7", 252, 4, {"Ws000:252", "Ws000:253", "Ws000:254", "Ws007:255"}},
    };
    for (const Case& c : cases) {
        // Only this case's writes are compared, counted from the port's total before the call.
        const std::size_t before = port->written().size();
        acceptWrites(static_cast<int>(c.sent.size()));
        const FieldWriteResult result = WriteRegisterField(s, c.text, c.first, c.width);
        EXPECT_TRUE(result.ok()) << c.text;
        const std::vector<std::string> sent(port->written().begin() + static_cast<long>(before),
                                            port->written().end());
        EXPECT_THAT(sent, ElementsAreArray(c.sent)) << c.text;
    }
}

// Decimal values outside the signed 32-bit range are refused, so 4294967295 fails while 0xFFFFFFFF
// is taken. A width of 0, a width above 4, or a field running past register 255 is a bad width
// even for an empty text, so the width is checked before the empty-field rule.
TEST_P(FieldTexts, RefusedTextsAndWidthsSendNothing) {
    struct Case {
        const char* text;
        unsigned first;
        unsigned width;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"abc", 0, 4, Outcome::NotAnInteger},
        {"12a", 0, 4, Outcome::NotAnInteger},
        {"1 2", 0, 4, Outcome::NotAnInteger},
        {"2147483648", 0, 4, Outcome::NotAnInteger}, // a zero offset read as 2^31 cannot go back
        {"4294967295", 0, 4, Outcome::NotAnInteger},
        {"-2147483649", 0, 4, Outcome::NotAnInteger},
        {"0X5A", 46, 1, Outcome::NotAnInteger}, // only a lower-case "0x" marks hexadecimal
        {"10x5", 0, 1, Outcome::NotAnInteger},  // an "0x" inside the text is no marker
        {"-0x10", 0, 1, Outcome::NotAnInteger},
        {"0x", 0, 1, Outcome::NotAnInteger},
        {"0x123456789", 0, 4, Outcome::NotAnInteger},
        {"0x5G", 0, 1, Outcome::NotAnInteger},
        {"-", 0, 1, Outcome::NotAnInteger},
        {"   ", 0, 1, Outcome::NotAnInteger}, // blanks are not an empty field
        {"1.5", 0, 4, Outcome::NotAnInteger},
        {"1,5", 0, 4, Outcome::NotAnInteger},
        {"1.000", 0, 4, Outcome::NotAnInteger}, // no thousands separator either
        {"1\xC2\xA0" "000", 0, 4, Outcome::NotAnInteger}, // nor a no-break space
        {"5", 0, 5, Outcome::BadWidth},
        {"", 0, 5, Outcome::BadWidth},
        {"5", 0, 0, Outcome::BadWidth},
        {"5", 254, 4, Outcome::BadWidth},
    };
    for (const Case& c : cases) {
        const FieldWriteResult result = WriteRegisterField(s, c.text, c.first, c.width);
        EXPECT_EQ(result.outcome, c.outcome) << c.text;
        EXPECT_FALSE(result.ok()) << c.text;
        // Only the conversion failure carries the quoted message.
        if (c.outcome == Outcome::NotAnInteger) {
            EXPECT_EQ(result.message, "'" + std::string(c.text) + "' is not a valid integer value.");
        }
    }
    // No refused case may reach the port.
    EXPECT_TRUE(port->written().empty());
}

TEST_F(FieldFixture, EmptyFieldWritesNothingAndSucceeds) {
    // An empty text with a valid width succeeds without any write.
    EXPECT_TRUE(WriteRegisterField(s, "", 0, 4).ok());
    EXPECT_TRUE(WriteRegisterField(s, "", 46, 1).ok());
    EXPECT_TRUE(port->written().empty());
}

TEST_F(FieldFixture, FirstFailedByteStopsTheField) {
    port->reply("0\r");
    // Only the first byte is accepted, so the field stops after two sends and the session's last
    // error names the time-out.
    port->reply("3\r"); // BiSS time-out on the second byte
    const FieldWriteResult result = WriteRegisterField(s, "0x01020304", 8, 4);
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_THAT(port->written(), ElementsAre("Ws001:008", "Ws002:009"));
    EXPECT_THAT(s.LastError, ::testing::HasSubstr("BiSS Timeout"));
}

// A dialog appears only for text that does not parse; a refused write returns false with no
// dialog, and an accepted write returns true.
TEST_F(FieldFixture, DialogsFormShowsTheConversionErrorOnly) {
    ScriptedDialogs dialogs;
    EXPECT_FALSE(WriteRegisterField(s, dialogs, "x12", 0, 4));
    EXPECT_THAT(dialogs.texts("error"), ElementsAre("'x12' is not a valid integer value."));

    port->reply("1\r");
    EXPECT_FALSE(WriteRegisterField(s, dialogs, "12", 70, 1)); // refused write: reported by the caller
    EXPECT_EQ(dialogs.shown.size(), 1u);

    port->reply("0\r");
    EXPECT_TRUE(WriteRegisterField(s, dialogs, "12", 0, 1));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

} // namespace
