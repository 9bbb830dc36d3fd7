/*
 * Tests for the zero preset, the multiturn counter preset and the factory reset on simulated
 * encoders, plus the pure offset arithmetic and error list that the zero preset uses. Each
 * scenario builds a ConfigSim for an encoder and config page, optionally arms a simulator fault,
 * runs the maintenance call and then checks the returned outcome, the commands sent, the flash
 * contents, the page's fields and status labels, and the dialogs shown. Sent commands appear as
 * "Ws<value>:<address>" for a register write and "R<count>:<address>" for a read, with three-digit
 * decimals, so a test can recognise a single byte write. Several tests rely on the fact that a
 * failed read or refused input must come before any register write.
 */
#include "tests/maintenance/ConfigSimFixture.h"

#include "maintenance/Presets.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected offset is (current + st - 2) taken modulo 2^stLen, so the position reads 2
// afterwards. For example, current 2^17-1 and st 5 give 2^17+2, which wraps to 2. With stLen 0 the
// result is 0.
TEST(ZeroArithmetic, NewOffsetBringsThePositionToTwoCounts) {
    struct Case {
        int64_t current;
        uint32_t st;
        unsigned stLen;
        int64_t expected;
    };
    // 2^17 = 131072 counts for a 17-bit singleturn.
    const int64_t full17 = int64_t{1} << 17;
    const std::vector<Case> cases = {
        {0, 0, 17, full17 - 2},
        {0, 1, 17, full17 - 1},
        {0, 2, 17, 0},
        {full17 - 1, 5, 17, 2},
        {100, 50, 17, 148},
        {full17 - 1, static_cast<uint32_t>(full17 - 1), 17, full17 - 4},
        {0, 0, 32, (int64_t{1} << 32) - 2},
        {(int64_t{1} << 32) - 1, 0xFFFFFFFFu, 32, (int64_t{1} << 32) - 4},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewZeroOffset(c.current, c.st, c.stLen), c.expected) << c.current << " + " << c.st;
}

// Each error adds its name followed by ", " in a fixed order, so the last entry also ends in a
// separator. With everything valid the list is empty.
TEST(ZeroArithmetic, ErrorListInItsOrderWithTrailingSeparators) {
    FakeClock clock;
    Session s{clock};
    s.EdsCommonValid = s.EdsProfileValid = true;
    EXPECT_EQ(ZeroPresetErrors(s), "");
    s.Position.ErrTimeout = s.Position.ErrBit = s.Position.ErrCRC = true;
    // Any nonzero ErrComm counts, including a negative one.
    s.Position.ErrComm = -1;
    s.EdsCommonValid = s.EdsProfileValid = false;
    EXPECT_EQ(ZeroPresetErrors(s),
              "Timeout, Error bit, CRC, Comm, EDS common checksum, EDS Profile checksum, ");
}

TEST(ZeroPreset, StandingShaftReadsTwoCountsAfterwardsAndTheOffsetIsStored) {
    struct Case {
        const char* encoder;
        ActivePage page;
        const char* zeroField;
        uint8_t bank;
    };
    const std::vector<Case> cases = {
        {"vorkan-2", ActivePage::VorkanConfig, "edAC_ZeroOffset", 0},
        {"vorkan-4", ActivePage::VorkanConfig, "edAC_ZeroOffset", 3},
        {"cirvex-12", ActivePage::CirvexConfig, "edOC_ZeroOffset", 0},
        {"cirvex-bbm4", ActivePage::CirvexConfig, "edOC_ZeroOffset", 3},
        {"strendo-rotary", ActivePage::StrendoConfig, "edStrendoZero", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, c.page);
        // The device gets the clock's time before and after spinning at 7 rpm for 1234 ms, so the
        // shaft stops at a position away from zero.
        sim.device.setNow(sim.clock.tickMs());
        sim.device.setRpm(7);
        sim.clock.advance(1234);
        sim.device.setNow(sim.clock.tickMs());
        sim.device.setRpm(0); // standing somewhere away from zero
        ReadPosition(sim.s);
        const uint32_t before = sim.s.Position.ST_value;
        // The check that the offset becomes before - 2 needs a position above 2, so the
        // subtraction stays unsigned and non-zero.
        ASSERT_GT(before, 2u);
        const bool strendo = c.page == ActivePage::StrendoConfig;
        EXPECT_EQ(strendo ? SetStrendoZeroHere(sim.tools) : SetZeroHere(sim.tools), ZeroPresetOutcome::Set);
        ReadPosition(sim.s);
        // A single read after the preset shows 2, which also confirms that the new offset reached
        // working memory and not only flash.
        EXPECT_EQ(sim.s.Position.ST_value, 2u);
        if (!strendo) {
            EXPECT_EQ(sim.s.Position.MT_value, 0);
        }
        const auto flash = sim.flash(c.bank);
        // The offset sits big-endian in the first four bytes of the stored bank: flash[0] is the
        // most significant byte.
        const uint32_t stored = (uint32_t{flash[0]} << 24) | (flash[1] << 16) | (flash[2] << 8) | flash[3];
        EXPECT_EQ(stored, before - 2);
        EXPECT_EQ(sim.record.text(c.zeroField), std::to_string(before - 2));
        // Every case starts from offset 0, which is why the status shows "Current zero pos: 0" and
        // the stored value equals before - 2.
        const std::string first = "Current zero pos: 0\r\nEncoder pos: " + std::to_string(before) + "\r\n";
        if (strendo) {
            EXPECT_EQ(sim.record.text("lblStrendoZeroStatus"), first + "New zero pos: " + std::to_string(before - 2));
        } else {
            const std::string status = first + "New zero pos: " + std::to_string(before - 2) + "\r\nMultiturn preset: 0";
            // The Vorkan and Cirvex pages share the same status text, so both labels are checked
            // for the same string.
            EXPECT_EQ(sim.record.text("lblVorkanZeroStatus"), status);
            EXPECT_EQ(sim.record.text("lblCirvexZeroStatus"), status);
        }
        EXPECT_THAT(sim.dialogs.shown, IsEmpty());
    }
}

TEST(ZeroPreset, ABadFrameOrDataSheetStopsBeforeAnythingIsWritten) {
    struct Case {
        const char* fault;
        const char* list;
    };
    // Each fault spoils either the position frame or the data-sheet checksum, and the refusal
    // message lists exactly that error followed by the trailing separator.
    for (const Case& c : {Case{"crc", "CRC, "}, Case{"error", "Error bit, "}, Case{"badsum=5", "EDS common checksum, "}}) {
        ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
        sim.fault(c.fault);
        sim.port->sent.clear();
        EXPECT_EQ(SetZeroHere(sim.tools), ZeroPresetOutcome::Refused) << c.fault;
        EXPECT_THAT(sim.dialogs.texts("message"),
                    ElementsAre(std::string("Unable to set zero position. Errors encountered: ") + c.list));
        // No Ws167 command may be sent, and the status label keeps its idle "..." text.
        EXPECT_THAT(sim.sentStartingWith("Ws167"), IsEmpty()) << c.fault;
        EXPECT_EQ(sim.record.text("lblVorkanZeroStatus"), "...");
    }
}

// The preset computes the new offset from the page's read: a read that fails takes the offset as
// gone, so the preset must stop there with the read's error and write nothing at all.
TEST(ZeroPreset, AFailedPageReadEndsThePresetAndWritesNothing) {
    struct Case {
        const char* encoder;
        ActivePage page;
        const char* fault; // one register read of the page's read
        uint8_t bank;
    };
    const std::vector<Case> cases = {
        {"vorkan-2", ActivePage::VorkanConfig, "timeout@R04:004*1", 0}, // after the zero offset was filled
        {"cirvex-12", ActivePage::CirvexConfig, "timeout@R01:046*1", 0},
        {"cirvex-bbm4", ActivePage::CirvexConfig, "noreply@R01:012*1", 3},
        {"strendo-rotary", ActivePage::StrendoConfig, "timeout@R01:012*1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, c.page);
        // Flash is captured before the fault is armed, so it can be compared unchanged at the end.
        const auto flashBefore = sim.flash(c.bank);
        const std::string fault = c.fault;
        // The command the fault hits lies between '@' and '*' in the fault text. The test finds
        // that command in the log and then checks only what was sent after it.
        const std::size_t at = fault.find('@') + 1;
        const std::string failedRead = fault.substr(at, fault.find('*') - at);
        sim.fault(c.fault);
        const bool strendo = c.page == ActivePage::StrendoConfig;
        EXPECT_EQ(strendo ? SetStrendoZeroHere(sim.tools) : SetZeroHere(sim.tools), ZeroPresetOutcome::Refused);

        const auto& sent = sim.port->sent;
        const auto failed = std::find(sent.begin(), sent.end(), failedRead);
        ASSERT_NE(failed, sent.end()) << "the fault was not met";
        // From the failed read onward, no command starting with W may appear, whether a register
        // write or a bank select.
        EXPECT_EQ(std::find_if(failed, sent.end(), [](const std::string& x) { return x.starts_with("W"); }), sent.end())
            << "a register was written after the failed read";
        EXPECT_THAT(sim.dialogs.texts("message"),
                    ::testing::Contains(::testing::StartsWith(
                        "Unable to set zero position. Errors encountered: Read BiSS register failed.")));
        // The error must not go on to report a new zero, because no offset was computed.
        EXPECT_THAT(sim.dialogs.texts("message"), ::testing::Not(::testing::Contains(::testing::HasSubstr("New zero"))));
        EXPECT_EQ(sim.flash(c.bank), flashBefore);
        const char* status = c.page == ActivePage::StrendoConfig ? "lblStrendoZeroStatus" : "lblVorkanZeroStatus";
        EXPECT_EQ(sim.record.text(status), "...");
    }
}

// The status beside the button reads "New zero pos:" after a declined lock question and after a failed
// store alike, as the window has always shown it; the outcome says what happened.
TEST(ZeroPreset, OutcomeSaysWhatTheStatusDoesNot) {
    ConfigSim declined("cirvex-bbm4", ActivePage::CirvexConfig);
    ASSERT_TRUE(ReadCirvexConfig(declined.tools));
    // Setting the lock through the Cirvex page needs the first queued yes. The preset's own lock
    // question is then answered no to get Declined.
    declined.record.text("edOC_WriteProtect") = "0x1";
    declined.dialogs.questionAnswers = {true};
    ASSERT_EQ(WriteCirvexConfig(declined.tools), WriteOutcome::Written);
    declined.dialogs.questionAnswers = {false};
    EXPECT_EQ(SetZeroHere(declined.tools), ZeroPresetOutcome::Declined);
    EXPECT_THAT(declined.record.text("lblCirvexZeroStatus"), ::testing::HasSubstr("New zero pos: "));

    ConfigSim failed("vorkan-2", ActivePage::VorkanConfig);
    // The fault lands only on the store command, so the new offset is computed and written but
    // never stored.
    failed.fault("timeout@Ws099*1"); // the store command
    EXPECT_EQ(SetZeroHere(failed.tools), ZeroPresetOutcome::Failed);
    EXPECT_THAT(failed.record.text("lblVorkanZeroStatus"), ::testing::HasSubstr("New zero pos: "));
    EXPECT_THAT(failed.dialogs.texts("message"),
                ::testing::Contains(::testing::StartsWith("Error writing new zero position. Errors encountered: ")));
}

// "Apply" reads the page first for its write-protect message; when that read fails it writes nothing.
TEST(MultiturnPreset, AFailedReadWritesNothing) {
    for (const char* encoder : {"vorkan-2", "cirvex-bbm4"}) {
        SCOPED_TRACE(encoder);
        const bool cirvex = std::string(encoder).starts_with("cirvex");
        ConfigSim sim(encoder, cirvex ? ActivePage::CirvexConfig : ActivePage::VorkanConfig);
        sim.record.text(cirvex ? "edOC_multiturn" : "edAC_NewMultiturnPreset") = "5";
        // The fault hits the first register read, which is the page read that "Apply" performs
        // before writing.
        sim.fault("timeout@R*1");
        EXPECT_FALSE(SetMultiturnCounter(sim.tools));
        // Bank-select writes to address 64 may appear, but no write to any other register.
        EXPECT_THAT(sim.sentStartingWith("Ws"), ::testing::Each(::testing::EndsWith(":064"))) << "bank selects only";
        ASSERT_EQ(sim.dialogs.texts("message").size(), 1u) << "the read's error, once";
        EXPECT_THAT(sim.dialogs.texts("message")[0], ::testing::StartsWith("Error (Read BiSS register failed."));
    }
}

// A type without a multiturn target: the preset's two multiturn steps report as the failure report
// does, with LastError as it stands; the explanation of the missing target belongs to "Apply".
TEST(ZeroPreset, TypeWithoutAMultiturnTargetReportsEachMultiturnStepOnce) {
    ConfigSim sim("vorkan-2-old", ActivePage::VorkanConfig);
    ASSERT_GT(sim.s.MTlen, 0);
    // The encoder reports a multiturn length, yet the Vorkan page has no target for its type, so
    // both multiturn steps fail with an empty LastError.
    ASSERT_FALSE(MultiturnTargetFor(ActivePage::VorkanConfig, sim.s.encoderType));
    SetZeroHere(sim.tools);
    EXPECT_THAT(sim.dialogs.texts("message"), ElementsAre("Error ()", "Error ()"));
    // No command 109 is written, and the zero part of the preset still finishes, as the status
    // shows.
    EXPECT_THAT(sim.sentStartingWith("Ws109"), IsEmpty());
    EXPECT_THAT(sim.record.text("lblVorkanZeroStatus"), ::testing::HasSubstr("New zero pos: "));

    sim.dialogs.shown.clear();
    EXPECT_FALSE(SetMultiturnCounter(sim.tools));
    EXPECT_THAT(sim.dialogs.texts("message"),
                ElementsAre("Error (This page cannot set the multiturn counter of this encoder type)"));
}

TEST(ZeroPreset, SingleturnEncoderGetsNoMultiturnWrite) {
    ConfigSim sim("vorkan-2-svn2500", ActivePage::VorkanConfig);
    ASSERT_EQ(sim.s.MTlen, 0);
    SetZeroHere(sim.tools);
    EXPECT_THAT(sim.sentStartingWith("Ws109"), IsEmpty());
    EXPECT_THAT(sim.record.text("lblVorkanZeroStatus"), ::testing::EndsWith("\r\nMultiturn preset: 0"));
}

TEST(ZeroPreset, StrendoLinearOffsetsAboveTwoToThe31AreWritten) {
    ConfigSim sim("strendo-linear", ActivePage::StrendoConfig);
    ASSERT_EQ(sim.s.STlen, 32);
    ASSERT_TRUE(ReadStrendoConfig(sim.tools));
    sim.record.text("edStrendoZero") = "3000000000";
    sim.record.setChecked("cbWritePowerCycleStrendo", false);
    ASSERT_EQ(WriteStrendoConfig(sim.tools), WriteOutcome::Written);
    EXPECT_EQ(sim.record.text("edStrendoZero"), "3000000000");
    SetStrendoZeroHere(sim.tools);
    EXPECT_THAT(sim.dialogs.shown, IsEmpty());
    ReadPosition(sim.s);
    EXPECT_EQ(sim.s.Position.ST_value, 2u);
}

TEST(MultiturnPreset, TargetsByPageAndType) {
    struct Case {
        ActivePage page;
        unsigned type;
        // -2 marks a type the page has no target for. Types 11 to 13 share a 2-byte target at
        // address 92 with bank -1, whose value is only compared here.
        int bank; // -2: no target
        unsigned address, width;
    };
    const std::vector<Case> cases = {
        {ActivePage::CirvexConfig, 4, 0, 4, 4},   {ActivePage::CirvexConfig, 5, 3, 20, 4},
        {ActivePage::VorkanConfig, 2, 0, 20, 4},  {ActivePage::VorkanConfig, 3, 3, 20, 4},
        {ActivePage::VorkanConfig, 11, -1, 92, 2}, {ActivePage::VorkanConfig, 12, -1, 92, 2},
        {ActivePage::VorkanConfig, 13, -1, 92, 2}, {ActivePage::VorkanConfig, 1, -2, 0, 0},
        {ActivePage::CirvexConfig, 2, -2, 0, 0},  {ActivePage::StrendoConfig, 6, -2, 0, 0},
        {ActivePage::VorkanConfig, 8, -2, 0, 0},
    };
    for (const Case& c : cases) {
        const auto target = MultiturnTargetFor(c.page, c.type);
        ASSERT_EQ(target.has_value(), c.bank != -2) << c.type;
        if (!target) continue;
        EXPECT_EQ(target->bank, c.bank);
        EXPECT_EQ(target->address, c.address);
        EXPECT_EQ(target->width, c.width);
    }
}

TEST(MultiturnPreset, NegativeEntriesCountFromTheTopAndTheCounterTakesTheValue) {
    ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
    // A 16-bit multiturn makes -1 count from the top, to 65535.
    ASSERT_EQ(sim.s.MTlen, 16);
    sim.record.text("edAC_NewMultiturnPreset") = "-1";
    sim.port->sent.clear();
    ASSERT_TRUE(SetMultiturnCounter(sim.tools)) << sim.s.LastError;
    // The Vorkan type 2 target is 4 bytes from address 20 in bank 0, written big-endian: 0, 0,
    // 255, 255 for 0x0000FFFF. The two commands at addresses 72 and 73 follow.
    EXPECT_THAT(sim.sentStartingWith("Ws"),
                testing::IsSupersetOf({"Ws000:064", "Ws000:020", "Ws000:021", "Ws255:022", "Ws255:023",
                                       "Ws167:072", "Ws109:073"}));
    ReadPosition(sim.s);
    // MT_value is cast to 16 bits, so the counter is compared as the 65535 that was written.
    EXPECT_EQ(static_cast<uint16_t>(sim.s.Position.MT_value), 65535);
}

TEST(MultiturnPreset, SixteenBitTargetTakesTheLowBits) {
    ConfigSim sim("vorkan-ha", ActivePage::VorkanConfig);
    sim.record.text("edAC_NewMultiturnPreset") = "70000";
    sim.port->sent.clear();
    SetMultiturnCounter(sim.tools);
    // 70000 is 0x11170, and the 2-byte target keeps the low 16 bits 0x1170: 0x11 = 17 goes to
    // address 92 and 0x70 = 112 to 93, before the same two commands at 72 and 73.
    EXPECT_THAT(sim.sentStartingWith("Ws"), ElementsAre("Ws017:092", "Ws112:093", "Ws167:072", "Ws109:073"));
}

TEST(MultiturnPreset, NoTargetAndNoNumberWriteNothing) {
    ConfigSim sim("strendo-rotary", ActivePage::StrendoConfig);
    sim.port->sent.clear();
    EXPECT_FALSE(SetMultiturnCounter(sim.tools));
    EXPECT_THAT(sim.port->sent, IsEmpty());
    EXPECT_THAT(sim.host.lines,
                ElementsAre("Error (This page cannot set the multiturn counter of this encoder type)"));
    // Each logged line is also shown as a message, so both lists match.
    EXPECT_EQ(sim.dialogs.texts("message"), sim.host.lines);

    ConfigSim typo("cirvex-bbm4", ActivePage::CirvexConfig);
    // A letter O in place of a zero makes the number invalid, so neither the counter bytes nor the
    // command 109 are sent.
    typo.record.text("edOC_multiturn") = "1O0";
    typo.port->sent.clear();
    EXPECT_FALSE(SetMultiturnCounter(typo.tools));
    EXPECT_THAT(typo.dialogs.texts("error"), ElementsAre("New Multiturn counter: '1O0' is not a valid integer value."));
    EXPECT_THAT(typo.sentStartingWith("Ws109"), IsEmpty());
    EXPECT_THAT(typo.sentStartingWith("Ws000:020"), IsEmpty());
}

TEST(MultiturnPreset, FailureIsLoggedAndShown) {
    ConfigSim sim("cirvex-12", ActivePage::CirvexConfig);
    sim.record.text("edOC_multiturn") = "5";
    // The cirvex-12 target is 4 bytes from address 4, so 5 lands as 0, 0, 0, 5 and the failing
    // write is the last byte at address 7.
    sim.fault("timeout@Ws005:007*1");
    EXPECT_FALSE(SetMultiturnCounter(sim.tools));
    ASSERT_EQ(sim.host.lines.size(), 1u);
    EXPECT_THAT(sim.host.lines[0], ::testing::StartsWith("Error (Write BiSS register failed."));
    // Nothing is sent after the failed byte, not even the commands that would follow it.
    EXPECT_EQ(sim.port->sent.back(), "Ws005:007");
}

TEST(FactoryReset, RestoresTheDeliveredValues) {
    struct Case {
        const char* encoder;
        ActivePage page;
        const char* field;
        const char* delivered;
        uint8_t bank;
    };
    for (const Case& c : {Case{"vorkan-2", ActivePage::VorkanConfig, "edAC_PosFiltVal", "8", 0},
                          Case{"cirvex-bbm4", ActivePage::CirvexConfig, "edOC_PosFiltVal", "8", 3},
                          Case{"strendo-rotary", ActivePage::StrendoConfig, "edStrendoVelFilt", "16", 3}}) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, c.page);
        ConfigFamily family;
        ASSERT_TRUE(ConfigFamilyOf(sim.s.encoderType, family));
        ASSERT_TRUE(ReadConfigOfEncoder(sim.tools));
        // 99 is written and stored first, so the reset has to replace a stored change rather than
        // an untouched default.
        sim.record.text(c.field) = "99";
        ASSERT_EQ(c.page == ActivePage::VorkanConfig   ? WriteVorkanConfig(sim.tools)
                  : c.page == ActivePage::CirvexConfig ? WriteCirvexConfig(sim.tools)
                                                       : WriteStrendoConfig(sim.tools),
                  WriteOutcome::Written);
        ASSERT_EQ(sim.record.text(c.field), "99");
        // The reset puts the zero status label back to "...", whatever it held before.
        sim.record.text("lblVorkanZeroStatus") = "old";

        sim.dialogs.questionAnswers = {true};
        sim.dialogs.shown.clear();
        ASSERT_TRUE(ResetToFactory(sim.tools));
        EXPECT_EQ(sim.record.text(c.field), c.delivered);
        EXPECT_EQ(sim.record.text("lblVorkanZeroStatus"), "...");
        EXPECT_THAT(sim.dialogs.texts("message"), ElementsAre("Reset to factory settings is complete."));
        // The reset ends with the supply switched on again after its power cycle.
        EXPECT_TRUE(sim.device.supplyOn());
        const auto flash = sim.flash(c.bank);
        // Neither checked byte of the stored bank may still hold the 99 the test wrote.
        EXPECT_NE(flash[7], 99);
        EXPECT_NE(flash[15], 99);
    }
}

TEST(FactoryReset, NoSendsNothingAndAFailedCommandSkipsThePowerCycle) {
    ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
    sim.dialogs.questionAnswers = {false};
    EXPECT_FALSE(ResetToFactory(sim.tools));
    // Answering no to the reset question sends no command at all.
    EXPECT_THAT(sim.port->sent, IsEmpty());

    sim.dialogs.questionAnswers = {true};
    sim.fault("timeout@Ws114:073");
    sim.port->sent.clear();
    EXPECT_FALSE(ResetToFactory(sim.tools));
    // The failing command 114 at address 73 is the last one sent, so the power cycle that would
    // follow it never runs.
    EXPECT_EQ(sim.port->sent.back(), "Ws114:073");
    EXPECT_THAT(sim.host.lines.back(), ::testing::StartsWith("Error (Write BiSS register failed."));
}

TEST(FactoryReset, WriteProtectedEncoderIsNamedButReset) {
    ConfigSim sim("cirvex-bbm4", ActivePage::CirvexConfig);
    ASSERT_TRUE(ReadCirvexConfig(sim.tools));
    sim.record.text("edOC_WriteProtect") = "0x1";
    // The first yes locks the encoder through the page write; the second confirms the reset.
    sim.dialogs.questionAnswers = {true, true};
    ASSERT_EQ(WriteCirvexConfig(sim.tools), WriteOutcome::Written);
    sim.dialogs.shown.clear();
    ASSERT_TRUE(ResetToFactory(sim.tools));
    EXPECT_THAT(sim.dialogs.texts("message"),
                ElementsAre("Cirvex Encoder is write protected.", "Reset to factory settings is complete."));
    EXPECT_TRUE(sim.encoder().configurationLocked()) << "the lock survives a factory reset";
}

} // namespace
