/*
 * Tests reading and writing the configuration pages of the simulated encoder families through
 * ConfigTools on a ConfigSim. A read fills the ConfigRecord fields from a configuration bank and
 * colours the checksum label. A write checks the fields, asks before a write-protect value other
 * than 0x5A, sends the register writes and a store command, may power-cycle, and reads the page
 * back. pageOf, readPage and writePage pick the Vorkan, Cirvex or Strendo functions from the
 * encoder name. Faults set through device.setFault make single commands time out, go unanswered or
 * vanish. The tests then check the sent commands, the flash banks, host log lines and dialogs.
 */
#include "tests/maintenance/ConfigSimFixture.h"

#include "biss/RegisterAccess.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Compared exactly, line breaks included, against every question a write asks about write
// protection.
const char* const LockQuestion = "Encoder Write Protect register contents is not 0x5A.\r\n"
                                 "This operation will irreversibly lock the encoder!\r\nAre you sure?";

// rfind with position 0 matches only at the start of the name; any other name, such as "telvo",
// falls through to the Vorkan page.
ActivePage pageOf(const std::string& name) {
    if (name.rfind("cirvex", 0) == 0) return ActivePage::CirvexConfig;
    if (name.rfind("strendo", 0) == 0) return ActivePage::StrendoConfig;
    return ActivePage::VorkanConfig;
}

bool readPage(ConfigSim& sim) {
    switch (pageOf(sim.device.encoderName())) {
    case ActivePage::CirvexConfig: return ReadCirvexConfig(sim.tools);
    case ActivePage::StrendoConfig: return ReadStrendoConfig(sim.tools);
    default: return ReadVorkanConfig(sim.tools);
    }
}

WriteOutcome writePage(ConfigSim& sim) {
    switch (pageOf(sim.device.encoderName())) {
    case ActivePage::CirvexConfig: return WriteCirvexConfig(sim.tools);
    case ActivePage::StrendoConfig: return WriteStrendoConfig(sim.tools);
    default: return WriteVorkanConfig(sim.tools);
    }
}

// configBank is the bank whose simulator contents the test turns into the expected checksum text;
// an empty string in delivered means the field must be empty after the read.
struct Family {
    const char* encoder;
    uint8_t configBank;
    const char* checksumLabel;
    std::map<std::string, std::string> delivered; // what a read shows of an encoder as delivered
};

// Built once on first use and shared by every test that loops over the families.
const std::vector<Family>& families() {
    static const std::vector<Family> table = {
        {"vorkan-2", 0, "lblCkecksumConfigVorkan",
         {{"edAC_ZeroOffset", "0"}, {"edAC_PosFiltVal", "8"}, {"edAC_PosFiltSpeed", "1000"},
          {"edAC_VelFiltVal", "16"}, {"edAC_VelFiltSpeed", "500"}, {"edAC_MTarc", "4"},
          {"lblAC_MTarc", "\u00B15.6 deg"}, {"edCAL_arc", "360"}, {"edCAL_timeout", "20"},
          {"edAC_WriteProtect", "0x5A"}, {"lblAC_WriteProtect", "Write allowed"}}},
        {"vorkan-4", 3, "lblCkecksumConfigVorkan",
         {{"edAC_ZeroOffset", "0"}, {"edAC_PosFiltVal", "8"}, {"edAC_PosFiltSpeed", "1000"},
          {"edAC_VelFiltVal", "16"}, {"edAC_VelFiltSpeed", ""}, {"edAC_MTarc", "4"},
          {"lblAC_MTarc", "\u00B15.6 deg"}, {"edCAL_arc", "360"}, {"edCAL_timeout", "20"},
          {"edAC_WriteProtect", "0x5A"}, {"lblAC_WriteProtect", "Write allowed"}}},
        {"cirvex-12", 0, "lblCkecksumConfigCirvex",
         {{"edOC_ZeroOffset", "0"}, {"edOC_PosFiltVal", ""}, {"edOC_WriteProtect", "0x5A"},
          {"lblOC_WriteProtect", "Write allowed"}, {"ddBBM4maxAcceleration", ""}, {"edCAL_timeout", ""}}},
        {"cirvex-bbm4", 3, "lblCkecksumConfigCirvex",
         {{"edOC_ZeroOffset", "0"}, {"edOC_PosFiltVal", "8"}, {"edOC_PosFiltSpeed", "1000"},
          {"edOC_VelFiltVal", "16"}, {"ddBBM4maxAcceleration", "1"}, {"edOC_WriteProtect", "0x5A"},
          {"edCAL_timeout", "20"}, {"edCAL_arc", ""}}},
        {"strendo-rotary", 3, "lblStrendoChecksum",
         {{"edStrendoZero", "0"}, {"edStrendoVelFilt", "16"}, {"cbStrendoCountDir", "0"},
          {"edStrendoLedOffTemp", "80"}, {"edStrendoLedOnTemp", "70"}, {"edStrendoWriteProt", "0x5A"},
          {"lblStrendoWriteProt", "Write allowed"}, {"edCAL_timeout", "20"}}},
    };
    return table;
}

TEST(ConfigRead, EachFamilyShowsWhatTheEncoderHoldsWithItsChecksum) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.encoder);
        ConfigSim sim(f.encoder, pageOf(f.encoder));
        ASSERT_TRUE(sim.connected) << sim.s.LastError;
        // A planted value shows that the read overwrites or clears edCAL_arc and does not leave
        // it.
        sim.record.text("edCAL_arc") = "stale";
        ASSERT_TRUE(readPage(sim)) << sim.s.LastError;
        for (const auto& [name, text] : f.delivered)
            EXPECT_EQ(sim.record.text(name), text) << name;
        const auto bank = sim.now(f.configBank);
        TBiSS_bank asRead;
        // The bank is copied into a TBiSS_bank so the expected text comes from the same
        // ChecksumText the page uses.
        std::copy(bank.begin(), bank.end(), asRead.begin());
        EXPECT_EQ(sim.record.text(f.checksumLabel), ChecksumText(asRead));
        EXPECT_EQ(sim.record.at(f.checksumLabel).tone, LabelTone::Good);
        EXPECT_THAT(sim.host.lines, IsEmpty());
        // A read sends commands starting "Ws" and none starting "Wbf".
        EXPECT_THAT(sim.sentStartingWith("Ws"), ::testing::Not(IsEmpty())) << "bank selects";
        EXPECT_THAT(sim.sentStartingWith("Wbf"), IsEmpty());
    }
}

TEST(ConfigRead, Vorkan4LeavesTheVelocityFilterSpeedEmptyAndDisabled) {
    ConfigSim sim("vorkan-4", ActivePage::VorkanConfig);
    // The stale "77" must be replaced by an empty field, and both the field and its label
    // disabled.
    sim.record.text("edAC_VelFiltSpeed") = "77";
    ASSERT_TRUE(ReadVorkanConfig(sim.tools));
    EXPECT_EQ(sim.record.text("edAC_VelFiltSpeed"), "");
    EXPECT_FALSE(sim.record.enabled("edAC_VelFiltSpeed"));
    EXPECT_FALSE(sim.record.enabled("lblAC_VelFiltSpeed"));
}

TEST(ConfigRead, ABankWithAWrongChecksumStillFillsTheFieldsAndTurnsTheLabelRed) {
    ConfigSim sim("strendo-rotary", ActivePage::StrendoConfig);
    // The bad checksum is put on bank 3, the Strendo configuration bank in the families table.
    sim.fault("badsum=3");
    ASSERT_TRUE(ReadStrendoConfig(sim.tools));
    EXPECT_EQ(sim.record.text("edStrendoVelFilt"), "16");
    EXPECT_EQ(sim.record.at("lblStrendoChecksum").tone, LabelTone::Bad);
}

TEST(ConfigRead, FailuresAreLoggedAndOnlyTheVorkanReadShowsThem) {
    for (const char* encoder : {"vorkan-2", "cirvex-bbm4", "strendo-rotary"}) {
        SCOPED_TRACE(encoder);
        ConfigSim sim(encoder, pageOf(encoder));
        // Every register read times out; each family logs exactly one error line, but only the
        // Vorkan page also shows a message box.
        sim.fault("timeout@R");
        EXPECT_FALSE(readPage(sim));
        ASSERT_EQ(sim.host.lines.size(), 1u);
        EXPECT_THAT(sim.host.lines[0], ::testing::StartsWith("Error (Read BiSS register failed. BiSS Timeout"));
        const bool vorkan = pageOf(encoder) == ActivePage::VorkanConfig;
        EXPECT_EQ(sim.dialogs.texts("message").size(), vorkan ? 1u : 0u);
    }
}

// The firmware revision decides what the Vorkan-2 page reads, enables and writes.
TEST(ConfigRead, VorkanFieldsFollowTheFirmwareRevision) {
    // Each flag says whether a field is filled, enabled or written after a read and a write on
    // that firmware.
    struct Case {
        const char* encoder;
        bool arcRead, calArc, calTimeout, writeProtectRead, arcEnabled, writeProtectEnabled, writeProtectWritten;
    };
    const std::vector<Case> cases = {
        {"vorkan-2-svn1400", false, false, false, false, false, false, false},
        {"vorkan-2-svn2100", false, false, false, true, false, true, true},
        {"vorkan-2-svn2500", true, false, false, true, false, true, true}, // no multiturn: arc disabled
        {"vorkan-2-svn9000", true, true, false, true, true, true, true},
        {"vorkan-2", true, true, true, true, true, false, false}, // 9870: beyond 9572
    };
    // A fresh simulator per case, so one case's write cannot change the next case's read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, ActivePage::VorkanConfig);
        ASSERT_TRUE(ReadVorkanConfig(sim.tools)) << sim.s.LastError;
        ConfigRecord& r = sim.record;
        EXPECT_EQ(!r.text("edAC_MTarc").empty(), c.arcRead);
        EXPECT_EQ(!r.text("edCAL_arc").empty(), c.calArc);
        EXPECT_EQ(r.enabled("edCAL_arc"), c.calArc);
        EXPECT_EQ(!r.text("edCAL_timeout").empty(), c.calTimeout);
        EXPECT_EQ(r.enabled("edCAL_timeout"), c.calTimeout);
        EXPECT_EQ(!r.text("edAC_WriteProtect").empty(), c.writeProtectRead);
        EXPECT_EQ(r.enabled("edAC_MTarc"), c.arcEnabled);
        EXPECT_EQ(r.enabled("edAC_WriteProtect"), c.writeProtectEnabled);

        // The power-cycle box is unticked before the write, so only the register writes are
        // checked here.
        sim.record.setChecked("cbWritePowerCycleVorkan", false);
        sim.port->sent.clear();
        ASSERT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Written) << sim.s.LastError;
        const auto sent = sim.sentStartingWith("Ws");
        // The presence of each exact command is what tells the test whether the arc and the
        // write-protect value were written.
        const bool arcWritten = std::find(sent.begin(), sent.end(), "Ws004:024") != sent.end();
        const bool protectWritten = std::find(sent.begin(), sent.end(), "Ws090:046") != sent.end();
        EXPECT_EQ(arcWritten, c.arcEnabled);
        EXPECT_EQ(protectWritten, c.writeProtectWritten);
    }
}

TEST(ConfigRead, MultiturnArcLabelInDegrees) {
    struct Case {
        uint8_t stored;
        const char* label;
    };
    // The label is the stored byte times 360/256 to one decimal: 4 gives 5.625, shown as 5.6; 255
    // gives 358.59, shown as 358.6; 64 gives 90.0.
    for (const Case& c : {Case{4, "\u00B15.6 deg"}, Case{255, "\u00B1358.6 deg"}, Case{0, "\u00B10.0 deg"},
                          Case{64, "\u00B190.0 deg"}})
        EXPECT_EQ(MultiturnArcLabel(c.stored), c.label) << int(c.stored);
    // Hex without padding, upper case: 0 becomes "0x0". The label compares case-sensitively, so
    // "0x5a" reads as Read Only.
    EXPECT_EQ(WriteProtectText(0x5A), "0x5A");
    EXPECT_EQ(WriteProtectText(0), "0x0");
    EXPECT_EQ(WriteProtectLabel("0x5a"), "Read Only");
}

// ---- writes ---------------------------------------------------------------------------------------

struct Change {
    // Field and text typed into it; reg and width locate the bytes in the bank, and stored is the
    // value expected there, high byte first.
    const char* field;
    const char* text;
    unsigned reg;   // first register in the configuration bank
    unsigned width; // bytes
    uint32_t stored;
};

struct WriteCase {
    const char* encoder;
    uint8_t bank;
    std::vector<Change> changes;
};

TEST(ConfigWrite, WrittenValuesAreStoredAndSurviveThePowerCycle) {
    // "0x10" is parsed as hex, 16; "-1" in a 4-byte field stores 0xFFFFFFFF; "-10" in a 1-byte
    // field stores 0xF6, that is 256 - 10.
    const std::vector<WriteCase> cases = {
        {"vorkan-2",
         0,
         {{"edAC_ZeroOffset", "1000", 0, 4, 1000},
          {"edAC_PosFiltVal", "0x10", 4, 4, 16},
          {"edAC_VelFiltSpeed", "-1", 16, 4, 0xFFFFFFFF},
          {"edAC_MTarc", "9", 24, 1, 9}}},
        {"vorkan-4", 3, {{"edAC_ZeroOffset", "77", 0, 4, 77}, {"edAC_VelFiltVal", "20", 12, 4, 20}}},
        {"cirvex-12", 0, {{"edOC_ZeroOffset", "123456", 0, 4, 123456}}},
        {"cirvex-bbm4",
         3,
         {{"edOC_ZeroOffset", "5", 0, 4, 5}, {"edOC_PosFiltSpeed", "900", 8, 4, 900},
          {"ddBBM4maxAcceleration", "2", 16, 1, 2}}},
        {"strendo-rotary",
         3,
         {{"edStrendoZero", "4095", 0, 4, 4095}, {"edStrendoLedOffTemp", "-10", 26, 1, 0xF6},
          {"cbStrendoCountDir", "1", 25, 1, 1}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        for (const Change& change : c.changes)
            sim.record.text(change.field) = change.text;
        sim.port->sent.clear();
        ASSERT_EQ(writePage(sim), WriteOutcome::Written) << sim.s.LastError;

        // Store command, supply off and on, then the refreshing read.
        const auto& sent = sim.port->sent;
        // Index of the first matching command, or sent.size() when missing, so a missing command
        // makes the ordering checks below fail.
        const auto at = [&](const std::string& command) {
            return std::find(sent.begin(), sent.end(), command) - sent.begin();
        };
        // Ws167:072 comes first, then Ws099:073, then F, then N, and at least one command follows
        // N for the read that refreshes the page.
        EXPECT_LT(at("Ws167:072"), at("Ws099:073"));
        EXPECT_LT(at("Ws099:073"), at("F"));
        EXPECT_LT(at("F"), at("N"));
        EXPECT_LT(at("N"), static_cast<long>(sent.size()) - 1);
        EXPECT_TRUE(sim.device.supplyOn());

        const auto flash = sim.flash(c.bank);
        for (const Change& change : c.changes) {
            uint32_t value = 0;
            for (unsigned i = 0; i < change.width; ++i)
                value = (value << 8) | flash[change.reg + i];
            EXPECT_EQ(value, change.stored) << change.field;
            // The read-back text is decimal of the stored value, except the LED off temperature,
            // which reads back signed; the velocity filter speed's read-back is not checked.
            if (std::string(change.field) != "edAC_VelFiltSpeed") {
                EXPECT_EQ(sim.record.text(change.field), change.field == std::string("edStrendoLedOffTemp")
                                                             ? "-10"
                                                             : std::to_string(change.stored))
                    << change.field << " read back";
            }
        }
        // Strendo uses its own checksum label, Cirvex its own, and both Vorkan variants share one.
        const std::string label = c.bank == 3 && pageOf(c.encoder) == ActivePage::StrendoConfig ? "lblStrendoChecksum"
                                  : pageOf(c.encoder) == ActivePage::CirvexConfig               ? "lblCkecksumConfigCirvex"
                                                                                                : "lblCkecksumConfigVorkan";
        EXPECT_EQ(sim.record.at(label).tone, LabelTone::Good) << "the checksum stays consistent";
        EXPECT_THAT(sim.host.lines, IsEmpty());
    }
}

TEST(ConfigWrite, VorkanAndCirvexRegistersAreWrittenOnlyFromTheirActivePage) {
    ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
    ASSERT_TRUE(ReadVorkanConfig(sim.tools));
    sim.record.text("edAC_PosFiltVal") = "9";
    sim.record.setChecked("cbWritePowerCycleVorkan", false);
    // The Vorkan write runs while the Calibration page is active.
    sim.host.setActivePage(ActivePage::Calibration);
    sim.port->sent.clear();
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Written);
    // Ws099:073 is still sent, but nothing starting Ws009, and flash byte 7 keeps 8. Byte 7 is the
    // low byte of the 4-byte position filter at register 4.
    EXPECT_THAT(sim.sentStartingWith("Ws"), ::testing::Contains("Ws099:073"));
    EXPECT_THAT(sim.sentStartingWith("Ws009"), IsEmpty());
    EXPECT_EQ(sim.flash(0)[7], 8);
}

TEST(ConfigWrite, UntickedPowerCycleStillSettlesBeforeTheRead) {
    ConfigSim sim("strendo-rotary", ActivePage::StrendoConfig);
    ASSERT_TRUE(ReadStrendoConfig(sim.tools));
    sim.record.setChecked("cbWritePowerCycleStrendo", false);
    // No F command is sent, yet the fake clock moves at least 200 ms and less than 1700 ms before
    // the refreshing read.
    const uint64_t before = sim.clock.tickMs();
    sim.port->sent.clear();
    ASSERT_EQ(WriteStrendoConfig(sim.tools), WriteOutcome::Written);
    EXPECT_THAT(sim.sentStartingWith("F"), IsEmpty());
    EXPECT_GE(sim.clock.tickMs() - before, 200u);
    EXPECT_LT(sim.clock.tickMs() - before, 1700u);
}

TEST(ConfigWrite, AcceleratonIndexOutsideTheListIsWrittenAsZero) {
    ConfigSim sim("cirvex-bbm4", ActivePage::CirvexConfig);
    ASSERT_TRUE(ReadCirvexConfig(sim.tools));
    // An empty choice and index 3 are both outside the list; each still sends exactly one command
    // starting Ws000:016.
    for (const char* choice : {"", "3"}) {
        sim.record.text("ddBBM4maxAcceleration") = choice;
        sim.port->sent.clear();
        ASSERT_EQ(WriteCirvexConfig(sim.tools), WriteOutcome::Written);
        EXPECT_THAT(sim.sentStartingWith("Ws000:016"), ::testing::SizeIs(1)) << choice;
    }
}

TEST(ConfigWrite, ZeroOffsetMustLieInsideOneTurn) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // vorkan-2: 17 singleturn bits.
    const std::vector<Case> cases = {{"131071", true}, {"131072", false}, {"-1", false},
                                     {"0", true},      {"0x1FFFF", true}, {"0x20000", false}};
    for (const Case& c : cases) {
        ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
        ASSERT_TRUE(ReadVorkanConfig(sim.tools));
        sim.record.text("edAC_ZeroOffset") = c.text;
        sim.port->sent.clear();
        const WriteOutcome outcome = WriteVorkanConfig(sim.tools);
        EXPECT_EQ(outcome, c.accepted ? WriteOutcome::Written : WriteOutcome::Declined) << c.text;
        if (!c.accepted) {
            EXPECT_THAT(sim.dialogs.texts("message"), ElementsAre("Zero position is out of range"));
            // A declined offset stops the write before any command is sent.
            EXPECT_THAT(sim.port->sent, IsEmpty()) << c.text;
        }
    }
    // With 32 bits the top value 4294967295 = 2^32 - 1 is in range; one more does not parse to a
    // value at all.
    EXPECT_TRUE(ZeroOffsetInRange("4294967295", 32));
    EXPECT_FALSE(ZeroOffsetValue("4294967296").has_value());
    EXPECT_TRUE(ZeroOffsetInRange("no number", 17)) << "counts as 0; the field check refuses it later";
}

TEST(ConfigWrite, BadFieldsAreRefusedBeforeAnyRegisterIsWritten) {
    struct Case {
        const char* encoder;
        const char* field;
        const char* text;
        const char* message;
    };
    // 2147483648 is one above the largest 32-bit signed integer. The 8-bit fields take -128 to
    // 255, so 300, -129, 256 and 0x15A (346) are refused, as is 0xFFFFFFF6 although its low byte
    // equals that of -10.
    const std::vector<Case> cases = {
        {"vorkan-2", "edAC_VelFiltSpeed", "12a", "Velocity Filter Speed: '12a' is not a valid integer value."},
        {"vorkan-2", "edAC_ZeroOffset", "abc", "Position Offset: 'abc' is not a valid integer value."},
        {"vorkan-2", "edAC_PosFiltVal", "2147483648", "Pos Filter Value: '2147483648' is not a valid integer value."},
        {"vorkan-2", "edAC_MTarc", "300", "Multiturn Error Arc: 300 does not fit its register (-128 to 255)."},
        {"vorkan-2", "edAC_MTarc", "-129", "Multiturn Error Arc: -129 does not fit its register (-128 to 255)."},
        {"strendo-rotary", "edStrendoLedOnTemp", "256", "LED on temperature: 256 does not fit its register (-128 to 255)."},
        {"strendo-rotary", "edStrendoLedOffTemp", "0xFFFFFFF6",
         "LED off temperature: 0xFFFFFFF6 does not fit its register (-128 to 255)."},
        {"strendo-rotary", "edStrendoWriteProt", "0x15A", "Write protect: 0x15A does not fit its register (-128 to 255)."},
        {"cirvex-bbm4", "edOC_VelFiltVal", "1.5", "Velocity Filter Value: '1.5' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        sim.record.text(c.field) = c.text;
        // Any write-protect question is answered yes, so the field check alone is what stops the
        // write.
        sim.dialogs.questionAnswers = {true};
        sim.port->sent.clear();
        EXPECT_EQ(writePage(sim), WriteOutcome::Invalid);
        EXPECT_THAT(sim.dialogs.texts("error"), ElementsAre(c.message));
        EXPECT_THAT(sim.sentStartingWith("Ws"), IsEmpty());
    }
}

// An 8-bit field takes whatever its byte holds, signed or unsigned, and stores the low 8 bits: an LED
// temperature may be typed as -10 or as its register byte, 246 or 0xF6.
TEST(ConfigWrite, EightBitFieldsTakeAnyValueTheirByteHolds) {
    struct Case {
        const char* encoder;
        const char* field;
        const char* text;
        unsigned reg;
        uint8_t stored;
        const char* readBack;
    };
    // 246 and 0xF6 are the byte of -10 (256 - 10). The LED temperatures read back signed, so 200
    // shows as 200 - 256 = -56. The multiturn arc reads back unsigned, so -1 shows as 255.
    const std::vector<Case> cases = {
        {"strendo-rotary", "edStrendoLedOffTemp", "-10", 26, 0xF6, "-10"},
        {"strendo-rotary", "edStrendoLedOffTemp", "246", 26, 0xF6, "-10"},
        {"strendo-rotary", "edStrendoLedOnTemp", "0xF6", 27, 0xF6, "-10"},
        {"strendo-rotary", "edStrendoLedOnTemp", "-128", 27, 0x80, "-128"},
        {"strendo-rotary", "edStrendoLedOnTemp", "200", 27, 200, "-56"},
        {"vorkan-2", "edAC_MTarc", "255", 24, 255, "255"},
        {"vorkan-2", "edAC_MTarc", "-1", 24, 255, "255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        sim.record.text(c.field) = c.text;
        ASSERT_EQ(writePage(sim), WriteOutcome::Written) << sim.s.LastError;
        // The Strendo page keeps its configuration in bank 3 and vorkan-2 in bank 0, as in the
        // families table.
        EXPECT_EQ(sim.flash(pageOf(c.encoder) == ActivePage::StrendoConfig ? 3 : 0)[c.reg], c.stored);
        EXPECT_EQ(sim.record.text(c.field), c.readBack);
        EXPECT_THAT(sim.dialogs.texts("error"), IsEmpty());
    }
}

// A failed read clears the page; a box or list it cleared must not then write 0 over what the
// encoder holds (the count direction, the maximum acceleration), while the write goes on.
TEST(ConfigWrite, AfterAFailedReadTheClearedBoxAndListAreNotWritten) {
    struct Case {
        const char* encoder;
        const char* control;
        const char* ticked; // the value the encoder holds, set by a write first
        unsigned reg;
        uint8_t held;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"strendo-rotary", "cbStrendoCountDir", "1", 25, 1,
         "Invert direction is not written: the last read of the page failed."},
        {"cirvex-bbm4", "ddBBM4maxAcceleration", "2", 16, 2,
         "Max Acceleration is not written: the last read of the page failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        // A first good write puts the ticked value into flash, so the test can check that it
        // survives.
        sim.record.text(c.control) = c.ticked;
        ASSERT_EQ(writePage(sim), WriteOutcome::Written);
        ASSERT_EQ(sim.flash(3)[c.reg], c.held);

        sim.fault("timeout@R64:000*1"); // the read of bank 3
        EXPECT_FALSE(readPage(sim));
        // The failed read has left the control with something other than the ticked value.
        ASSERT_NE(sim.record.text(c.control), c.ticked) << "the read cleared it";
        sim.dialogs.shown.clear();
        sim.port->sent.clear();
        EXPECT_EQ(writePage(sim), WriteOutcome::Written);
        // No Ws command may end in the control's register, for example ":025" for register 25, so
        // the cleared value never reaches flash.
        EXPECT_THAT(sim.sentStartingWith("Ws"), ::testing::Not(::testing::Contains(::testing::EndsWith(
                                                    ":0" + std::to_string(c.reg)))));
        EXPECT_EQ(sim.flash(3)[c.reg], c.held);
        // The message names the control that was skipped and why.
        EXPECT_THAT(sim.dialogs.texts("message"), ::testing::Contains(c.message));

        // A good read makes the page whole again: the next write sends the control as shown.
        sim.dialogs.shown.clear();
        // A good read restores the control, and the next write shows no message.
        ASSERT_TRUE(readPage(sim));
        EXPECT_EQ(sim.record.text(c.control), c.ticked);
        EXPECT_EQ(writePage(sim), WriteOutcome::Written);
        EXPECT_THAT(sim.dialogs.shown, IsEmpty());
    }
}

TEST(ConfigWrite, AFailureMidWriteIsReportedAndNothingLaterIsSent) {
    struct Case {
        const char* encoder;
        const char* fault;
        const char* failedCommand;
        bool messageBox;
    };
    // Position filter value 8 goes to registers 4-7 as 0, 0, 0, 8; the fault hits its last byte.
    const std::vector<Case> cases = {
        {"vorkan-2", "noreply@Ws008:007*1", "Ws008:007", true},
        {"vorkan-4", "timeout@Ws008:007*1", "Ws008:007", true},
        {"cirvex-bbm4", "noreply@Ws008:007*1", "Ws008:007", false},
        {"strendo-rotary", "timeout@Ws016:015*1", "Ws016:015", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        sim.record.text(pageOf(c.encoder) == ActivePage::StrendoConfig ? "edStrendoZero" : "edAC_ZeroOffset") = "3";
        sim.record.text("edOC_ZeroOffset") = "3";
        // vorkan-2 keeps its configuration in bank 0, the other encoders here in bank 3; the
        // bank's flash is kept to compare after the failure.
        const auto flashBefore = sim.flash(pageOf(c.encoder) == ActivePage::VorkanConfig && std::string(c.encoder) == "vorkan-2" ? 0 : 3);
        sim.fault(c.fault);
        sim.port->sent.clear();
        EXPECT_EQ(writePage(sim), WriteOutcome::Failed);
        ASSERT_FALSE(sim.port->sent.empty());
        // The failing command is the last one sent.
        EXPECT_EQ(sim.port->sent.back(), c.failedCommand) << "no later register, no store, no power cycle";
        ASSERT_EQ(sim.host.lines.size(), 1u);
        EXPECT_THAT(sim.host.lines[0], ::testing::StartsWith("Error (Write BiSS register failed."));
        EXPECT_EQ(sim.dialogs.texts("message").size(), c.messageBox ? 1u : 0u);
        // Only the Cirvex page marks the link as lost on host.
        EXPECT_EQ(sim.host.lost, pageOf(c.encoder) == ActivePage::CirvexConfig);
        // With no store sent, flash is unchanged.
        EXPECT_EQ(sim.flash(pageOf(c.encoder) == ActivePage::VorkanConfig && std::string(c.encoder) == "vorkan-2" ? 0 : 3),
                  flashBefore);
    }
}

TEST(ConfigWrite, SupplyLostMidWriteStopsTheWrite) {
    ConfigSim sim("vorkan-2", ActivePage::VorkanConfig);
    ASSERT_TRUE(ReadVorkanConfig(sim.tools));
    sim.record.text("edAC_PosFiltVal") = "9";
    // The port vanishes at the first Ws000:005, and the write stops with that command last.
    sim.fault("vanish@Ws000:005*1");
    sim.port->sent.clear();
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Failed);
    EXPECT_EQ(sim.port->sent.back(), "Ws000:005");
    EXPECT_THAT(sim.host.lines.at(0), HasSubstr("Error ("));
}

// ---- write protect and lock ----------------------------------------------------------------------

TEST(ConfigWrite, ALockValueIsAskedAboutAndLocksTheEncoderWhenConfirmed) {
    struct Case {
        const char* encoder;
        const char* field;
        bool informs; // "Encoder is write protected." before the question: not on the Cirvex BBM 1
    };
    // Each case uses the write-protect field of its own page.
    for (const Case& c : {Case{"vorkan-2-svn9000", "edAC_WriteProtect", true}, Case{"vorkan-4", "edAC_WriteProtect", true},
                          Case{"cirvex-12", "edOC_WriteProtect", false}, Case{"cirvex-bbm4", "edOC_WriteProtect", true},
                          Case{"strendo-rotary", "edStrendoWriteProt", true}}) {
        SCOPED_TRACE(c.encoder);
        {
            ConfigSim sim(c.encoder, pageOf(c.encoder));
            ASSERT_TRUE(readPage(sim));
            sim.record.text(c.field) = "0x0";
            sim.dialogs.questionAnswers = {false};
            sim.port->sent.clear();
            EXPECT_EQ(writePage(sim), WriteOutcome::Declined);
            EXPECT_EQ(sim.dialogs.texts("message"),
                      c.informs ? std::vector<std::string>{"Encoder is write protected."} : std::vector<std::string>{});
            EXPECT_THAT(sim.dialogs.texts("question"), ElementsAre(LockQuestion));
            EXPECT_THAT(sim.port->sent, IsEmpty());
            EXPECT_FALSE(sim.encoder().configurationLocked());
        }
        // A second fresh simulator answers yes; the write locks the encoder and the read after the
        // power cycle shows 0x0.
        ConfigSim sim(c.encoder, pageOf(c.encoder));
        ASSERT_TRUE(readPage(sim));
        sim.record.text(c.field) = "0x0";
        sim.dialogs.questionAnswers = {true};
        ASSERT_EQ(writePage(sim), WriteOutcome::Written) << sim.s.LastError;
        EXPECT_TRUE(sim.encoder().configurationLocked());
        EXPECT_EQ(sim.record.text(c.field), "0x0") << "read back after the power cycle";

        // A locked encoder refuses the next write, and nothing changes.
        const uint8_t configBank =
            std::string(c.encoder) == "vorkan-2-svn9000" || std::string(c.encoder) == "cirvex-12" ? 0 : 3;
        const auto bank = sim.flash(configBank);
        // A changed zero offset gives the write a register to send, which the locked encoder
        // refuses.
        sim.record.text(std::string(c.field) == "edStrendoWriteProt" ? "edStrendoZero" : "edAC_ZeroOffset") = "11";
        sim.record.text("edOC_ZeroOffset") = "11";
        sim.dialogs.questionAnswers = {true};
        sim.host.lines.clear();
        EXPECT_EQ(writePage(sim), WriteOutcome::Failed);
        EXPECT_THAT(sim.host.lines.at(0), HasSubstr("Non-writable address"));
        // The refused write leaves the bank exactly as it was.
        EXPECT_EQ(sim.flash(configBank), bank);
    }
}

TEST(ConfigWrite, LowerCaseAllowedValueStillAsksAndAnEmptyVorkanFieldLooksAtTheCirvexPage) {
    ConfigSim sim("vorkan-2-svn9000", ActivePage::VorkanConfig);
    ASSERT_TRUE(ReadVorkanConfig(sim.tools));
    // Lower case "0x5a" does not count as the allowed value, so the lock question is asked.
    sim.record.text("edAC_WriteProtect") = "0x5a";
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Declined);
    EXPECT_THAT(sim.dialogs.texts("question"), ElementsAre(LockQuestion));

    sim.dialogs.shown.clear();
    // With the Vorkan field empty, the Cirvex page's write-protect text is the one checked.
    sim.record.text("edAC_WriteProtect") = "";
    sim.record.text("edOC_WriteProtect") = "0x1";
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Declined);
    EXPECT_THAT(sim.dialogs.texts("question"), ElementsAre(LockQuestion));

    sim.dialogs.shown.clear();
    sim.record.text("edOC_WriteProtect") = "";
    sim.record.setChecked("cbWritePowerCycleVorkan", false);
    // With both fields empty there is no question, only the write-protected message, and the write
    // goes ahead.
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Written);
    EXPECT_THAT(sim.dialogs.texts("message"), ElementsAre("Encoder is write protected."));
    EXPECT_THAT(sim.dialogs.texts("question"), IsEmpty());
}

TEST(ConfigWrite, OldFirmwareHasNoWriteProtectQuestion) {
    ConfigSim sim("vorkan-2-svn1400", ActivePage::VorkanConfig);
    ASSERT_TRUE(ReadVorkanConfig(sim.tools));
    // Even a non-allowed value on the Cirvex page shows no dialog on this firmware.
    sim.record.text("edOC_WriteProtect") = "0x1";
    EXPECT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Written);
    EXPECT_THAT(sim.dialogs.shown, IsEmpty());
}

TEST(ConfigRead, OldVorkanReadsItsBankZeroLayout) {
    ConfigSim sim("vorkan-2-old", ActivePage::VorkanConfig);
    // The old Vorkan-2 is identified as its own type, with its own bank 0 layout.
    ASSERT_EQ(sim.s.encoderType, EncoderTypes::Vorkan2Old);
    ASSERT_TRUE(ReadVorkanConfig(sim.tools)) << sim.s.LastError;
    EXPECT_EQ(sim.record.text("edAC_PosFiltVal"), "8");
    EXPECT_EQ(sim.record.text("edAC_VelFiltSpeed"), "500");
    EXPECT_EQ(sim.record.at("lblCkecksumConfigVorkan").tone, LabelTone::Good);
    sim.record.text("edAC_PosFiltVal") = "12";
    ASSERT_EQ(WriteVorkanConfig(sim.tools), WriteOutcome::Written);
    // Byte 7 is the low byte of the position filter value, as in the other Vorkan writes.
    EXPECT_EQ(sim.flash(0)[7], 12);
    EXPECT_EQ(sim.record.text("edAC_PosFiltVal"), "12");
}

// ---- a program without a window -------------------------------------------------------------------

TEST(ConfigByName, FieldNamesOfEachFamilyAreThePageControls) {
    // The names come in the order of the page's controls, including the power-cycle box and the
    // calibration timeout.
    EXPECT_THAT(ConfigFieldNames(ConfigFamily::Strendo),
                ElementsAre("edStrendoZero", "edStrendoVelFilt", "cbStrendoCountDir", "edStrendoLedOffTemp",
                            "edStrendoLedOnTemp", "edStrendoWriteProt", "cbWritePowerCycleStrendo", "edCAL_timeout"));
    EXPECT_THAT(ConfigFieldNames(ConfigFamily::Cirvex),
                ElementsAre("edOC_ZeroOffset", "edOC_PosFiltVal", "edOC_PosFiltSpeed", "edOC_VelFiltVal",
                            "ddBBM4maxAcceleration", "edOC_WriteProtect", "cbWritePowerCycleCirvex", "edOC_multiturn",
                            "edCAL_timeout"));
    EXPECT_THAT(ConfigLabelNames(ConfigFamily::Vorkan),
                ElementsAre("lblAC_MTarc", "lblAC_WriteProtect", "lblCkecksumConfigVorkan"));
    ConfigRecord record;
    // A default ConfigRecord holds every field of every family; at() throws std::out_of_range for
    // an unknown name.
    for (ConfigFamily family : {ConfigFamily::Vorkan, ConfigFamily::Cirvex, ConfigFamily::Strendo})
        for (const std::string& name : ConfigFieldNames(family))
            EXPECT_TRUE(record.has(name)) << name;
    EXPECT_THROW(record.at("edNoSuchField"), std::out_of_range);
}

// One rule set shapes every page: the Cirvex BBM 1 has neither filters nor the acceleration list.
TEST(ConfigByName, FieldRulesEnableTheCirvexFiltersAndAccelerationOnTheBbm4Only) {
    for (const char* encoder : {"cirvex-12", "cirvex-bbm4"}) {
        SCOPED_TRACE(encoder);
        ConfigSim sim(encoder, ActivePage::CirvexConfig);
        // The filters and the acceleration list must be enabled exactly when the type is the BBM
        // 4.
        const bool bbm4 = sim.s.encoderType == EncoderTypes::CirvexBbm4;
        for (const char* name : {"ddBBM4maxAcceleration", "lblBBM4maxAccel", "edOC_PosFiltVal", "edOC_VelFiltVal"})
            EXPECT_EQ(sim.record.enabled(name), bbm4) << name;
        EXPECT_TRUE(sim.record.enabled("edOC_ZeroOffset"));
    }
}

TEST(ConfigByName, SetByNameAndWrittenThroughTheFamilysWrite) {
    struct Case {
        const char* encoder;
        const char* field;
        uint8_t bank, reg;
    };
    for (const Case& c : {Case{"vorkan-4", "edAC_PosFiltVal", 3, 7}, Case{"cirvex-bbm4", "edOC_PosFiltVal", 3, 7},
                          Case{"strendo-rotary", "edStrendoVelFilt", 3, 15}}) {
        SCOPED_TRACE(c.encoder);
        // Built with ActivePage::Other; the test then switches to the family's page through
        // ConfigPageFor before reading and writing by name.
        ConfigSim sim(c.encoder, ActivePage::Other);
        ConfigFamily family;
        ASSERT_TRUE(ConfigFamilyOf(sim.s.encoderType, family));
        sim.host.setActivePage(ConfigPageFor(family));
        ASSERT_TRUE(ReadConfigOfEncoder(sim.tools));
        sim.record.text(c.field) = "42";
        ASSERT_EQ(WriteConfigOfEncoder(sim.tools), WriteOutcome::Written);
        // The typed 42 must land in the case's flash byte and read back as "42".
        EXPECT_EQ(sim.flash(c.bank)[c.reg], 42);
        EXPECT_EQ(sim.record.text(c.field), "42");
    }
    // An encoder with no configuration family: a write is declined and a read fails.
    ConfigSim telvo("telvo", ActivePage::VorkanConfig);
    EXPECT_EQ(WriteConfigOfEncoder(telvo.tools), WriteOutcome::Declined);
    EXPECT_FALSE(ReadConfigOfEncoder(telvo.tools));
}

} // namespace
