/*
 * Runs identification and the data-sheet reader against every simulated catalogue encoder and
 * checks what they leave in the session. Each test builds a SimulatedEncoder by catalogue name and
 * calls IdentifyEncoder on its session; ReadEds or ReadEdsForDisplay is called only after a
 * successful identification. Faults are injected into the simulator by text before the call. The
 * session's LastError, type, signature fields and link counters are then compared with exact
 * values.
 */
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "link/Transport.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/SimulatedEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One catalogue entry's expected outcome: the type identification must report and, when set, the
// exact firmware version text.
struct Expected {
    EncoderType type;
    const char* fwVersion; // nullptr: not checked
};

// What the identification must make of the catalogue; an encoder added to the catalogue later is
// still identified and its data sheet read by the tests below, only its type is not checked.
const std::map<std::string, Expected>& expectedTypes() {
    using namespace EncoderTypes;
    // Built once on the first call and shared by every later call; it is keyed by catalogue name,
    // so a name missing here only skips the type and firmware checks.
    static const std::map<std::string, Expected> table = {
        {"vorkan-2", {Vorkan2, "2.9.8.9870"}},
        {"vorkan-2-svn1400", {Vorkan2, "2.2.7.1400"}},
        {"vorkan-2-svn2100", {Vorkan2, "2.3.8.2100"}},
        {"vorkan-2-svn2500", {Vorkan2, "2.5.8.2500"}},
        {"vorkan-2-svn9000", {Vorkan2, "2.7.8.9000"}},
        {"vorkan-2-qh472", {Vorkan2, "2.9.8.9700"}},
        {"vorkan-2-old", {Vorkan2Old, "1.7.3.812"}},
        {"vorkan-4", {Vorkan4, nullptr}},
        {"vorkan-4-noinst", {Vorkan4, nullptr}},
        {"vorkan-4-deze", {Vorkan4, nullptr}},
        {"vorkan-4-deze-39", {Vorkan4, nullptr}},
        {"vorkan-ha", {VorkanHighAccuracy, nullptr}},
        {"vorkan-ha-zyv", {VorkanHighAccuracy, nullptr}},
        {"cirvex-12", {Cirvex, nullptr}},
        {"cirvex-16", {Cirvex, nullptr}},
        {"cirvex-22", {Cirvex, nullptr}},
        {"cirvex-30", {Cirvex, nullptr}},
        {"cirvex-bbm1-y", {Cirvex, nullptr}},
        {"cirvex-bbm1-pvl", {Cirvex, nullptr}},
        {"cirvex-bbm4", {CirvexBbm4, nullptr}},
        {"cirvex-bbm4-22", {CirvexBbm4, nullptr}},
        {"cirvex-bbm4-12", {CirvexBbm4, nullptr}},
        {"strendo-rotary", {StrendoRotary, nullptr}},
        {"strendo-rotary-zwg", {StrendoRotary, nullptr}},
        {"strendo-linear", {StrendoLinear, nullptr}},
        {"telvo", {Telvo, nullptr}},
        {"quendo", {Quendo, nullptr}},
        {"generic-fw4", {GenericFw4, "4.0.8.8800.00C0FFEE"}},
        {"generic-fw1", {GenericFw1, "1.2.9.9100.00DDBA11"}},
    };
    return table;
}

// Entries that are no encoder of the maker's: another maker's, and the empty interface.
bool notOurs(const std::string& name) {
    // Matched by exact name; the catalogue loop skips these two because identifying them is meant
    // to fail.
    return name == "foreign" || name == "none";
}

TEST(CatalogueIdentification, EveryEncoderOfTheMakerIsIdentifiedAndItsDataSheetRead) {
    // Walks the simulator's whole catalogue, so a new entry is covered without editing this test.
    for (const auto& entry : k415sim::Device::catalogue()) {
        if (notOurs(entry.name)) continue;
        // Names the current encoder in every failure message raised during this iteration.
        SCOPED_TRACE(entry.name);
        SimulatedEncoder sim(entry.name);
        Session& s = sim.s;
        // A failed identification ends the whole test here, since every check below needs a filled
        // session; LastError tells why it failed.
        ASSERT_TRUE(IdentifyEncoder(s)) << s.LastError;

        const auto expected = expectedTypes().find(entry.name);
        if (expected != expectedTypes().end()) {
            // Types are compared through their text, so a mismatch prints readable names instead
            // of numbers.
            EXPECT_EQ(encoderTypeText(s.encoderType), encoderTypeText(expected->second.type));
            if (expected->second.fwVersion) {
                EXPECT_EQ(s.Signature.FWverStr, expected->second.fwVersion);
            }
        }
        // After a successful identification the data-sheet bank must not be 0xFFFF.
        EXPECT_NE(s.EdsBank, 0xFFFF);
        // Quendo is the only type allowed to leave the part number, serial and firmware text
        // empty.
        if (s.encoderType != EncoderTypes::Quendo) {
            EXPECT_FALSE(s.Signature.PartNumber.empty());
            EXPECT_FALSE(s.Signature.SerialNumber.empty());
            EXPECT_FALSE(s.Signature.FWverStr.empty());
        }
        // The decoded serial exists exactly when the serial number has at most 8 characters. For
        // example, vorkan-2's "21A04417" has 8 and must be decoded, while cirvex-bbm4's
        // 16-character serial must not be.
        EXPECT_EQ(s.Signature.SerialDecoded.empty(), s.Signature.SerialNumber.size() > 8);
        if (!s.Signature.SerialDecoded.empty()) {
            // The decoded text must match SerialBase36 of the session's BissSerial.
            EXPECT_EQ(s.Signature.SerialDecoded, SerialBase36(s.BissSerial));
        }

        // The frame lengths as identification left them are saved before ReadEds can overwrite
        // MTlen and STlen, so the Quendo check below can compare them with the data sheet's.
        const uint8_t quendoMT = s.MTlen, quendoST = s.STlen;
        ASSERT_TRUE(ReadEds(s)) << s.LastError;
        EXPECT_TRUE(s.EdsCommonValid && s.EdsProfileValid);
        // Channel 1's length from the common part must equal the multiturn plus singleturn bits
        // from the profile.
        EXPECT_EQ(s.Ch1DataLength, s.MTlen + s.STlen) << "the common part and the profile agree";
        EXPECT_EQ(s.ScdLength, s.MTlen + s.STlen);
        EXPECT_GT(s.EdsPeriodsPerRev, 0u);
        EXPECT_GT(s.EdsInterpolation, 0u);
        if (s.encoderType == EncoderTypes::Quendo) {
            EXPECT_EQ(quendoMT, s.MTlen) << "the chip's configuration and the data sheet agree";
            EXPECT_EQ(quendoST, s.STlen);
        }
    }
}

// Spot checks of values specific to single catalogue entries, each on a fresh simulator so no
// session state carries over between blocks.
TEST(CatalogueIdentification, FamilyDetails) {
    {
        SimulatedEncoder sim("vorkan-2");
        ASSERT_TRUE(IdentifyEncoder(sim.s)) << sim.s.LastError;
        // The extended serial contains the plain serial number, and this entry's firmware hash
        // reads as zero.
        EXPECT_EQ(sim.s.Signature.ExtendedSerial, "X21A04417-000123");
        EXPECT_EQ(sim.s.Signature.SerialNumber, "21A04417");
        EXPECT_EQ(sim.s.Signature.FWverHash, 0u);
    }
    {
        SimulatedEncoder sim("vorkan-2-svn1400"); // minor 2: no extended serial is read
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.Signature.ExtendedSerial, "");
    }
    {
        SimulatedEncoder sim("cirvex-bbm4");
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.Signature.PartNumber, "KTV7NQF36Y12ZR51");
        EXPECT_EQ(sim.s.Signature.RingMagnetSize, 12);
        EXPECT_EQ(sim.s.Signature.SerialDecoded, "") << "16-character serial number";
    }
    {
        SimulatedEncoder sim("cirvex-30");
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.Signature.RingMagnetSize, 30);
    }
    {
        SimulatedEncoder sim("vorkan-4");
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_FLOAT_EQ(sim.s.InstallK, -83.6f);
        EXPECT_FLOAT_EQ(sim.s.InstallN, 846.0f);
    }
    {
        SimulatedEncoder sim("generic-fw1");
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.Signature.ProdParamVer, 0x102u);
    }
    {
        SimulatedEncoder sim("quendo");
        ASSERT_TRUE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.MTlen, 12);
        EXPECT_EQ(sim.s.STlen, 13);
        // Identification alone fills the frame lengths here, before any data sheet is read: 12 +
        // 13 gives 25 bits for channel 1.
        EXPECT_EQ(sim.s.Ch1DataLength, 25u);
    }
}

// Encoders that identification must reject, each with its exact error text.
TEST(CatalogueIdentification, ForeignAndMissingEncodersAreNotIdentified) {
    {
        SimulatedEncoder sim("foreign");
        EXPECT_FALSE(IdentifyEncoder(sim.s));
        // Its part number text runs into register 0x77: the "generation" is the padding blank.
        EXPECT_EQ(sim.s.LastError,
                  "Unknown BiSS encoder type! Part number: \"MC-ABS-2412\", Firmware ver.: 32");
        // A rejected encoder leaves the type Unknown.
        EXPECT_EQ(sim.s.encoderType, EncoderTypes::Unknown);
    }
    {
        SimulatedEncoder sim("vorkan-4");
        // The interface stays up but the encoder is gone, so the first register read fails without
        // a link error.
        sim.device.detachEncoder();
        EXPECT_FALSE(IdentifyEncoder(sim.s));
        EXPECT_EQ(sim.s.LastError, "Reading direct access registers failed. (0x40, x64)");
        EXPECT_EQ(sim.s.Position.ErrComm, 0) << "the interface answered: the encoder did not";
    }
}

// Each row injects one fault into a fresh simulator and expects both the return value and the
// exact LastError. The extended-serial row shows that a failure there still leaves the encoder
// identified, while its text stays in LastError.
TEST(CatalogueIdentification, FaultsGiveTheirTexts) {
    const struct {
        const char* encoder;
        const char* fault;
        bool identified;
        const char* error;
    } cases[] = {
        {"vorkan-4", "badsum=2", false, "FW 4: Encoder signature Checksum failed"},
        {"vorkan-ha", "badsum=2", false, "FW FS1: Encoder signature Checksum failed"},
        {"vorkan-4", "timeout@R64:000*1", false, "FW 4: Read bank 2 failed."},
        {"vorkan-2", "timeout@R08:047*1", false, "Read FW VER registers failed."},
        {"vorkan-2", "timeout@R16:000*1", true, "Read Extended Serial registers failed."},
        {"quendo", "timeout@R04:000*1", false, "icnq: Reading configuration failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.fault);
        SimulatedEncoder sim(c.encoder);
        // The fault is set before the call so that it takes effect during identification.
        sim.fault(c.fault);
        EXPECT_EQ(IdentifyEncoder(sim.s), c.identified);
        EXPECT_EQ(sim.s.LastError, c.error);
    }
}

// The first error text is the same as for a detached encoder, but here ErrComm must count as a
// lost link, which is what tells the two cases apart.
TEST(CatalogueIdentification, VanishedInterfaceIsALostLink) {
    SimulatedEncoder sim("vorkan-4");
    sim.fault("vanish");
    EXPECT_FALSE(IdentifyEncoder(sim.s));
    EXPECT_EQ(sim.s.LastError, "Reading direct access registers failed. (0x40, x64)");
    EXPECT_TRUE(linkLost(sim.s.Position.ErrComm)) << sim.s.Position.ErrComm;
}

// The checksum fault is aimed at the bank that identification reported for the common part, so
// only that part is corrupted while the profile stays intact.
TEST(CatalogueDataSheet, CorruptPartsFailTheReaderButAreStillShown) {
    SimulatedEncoder sim("cirvex-bbm4");
    ASSERT_TRUE(IdentifyEncoder(sim.s));
    const uint16_t commonBank = sim.s.EdsBank;
    sim.fault("badsum=" + std::to_string(commonBank));

    EXPECT_FALSE(ReadEds(sim.s));
    EXPECT_TRUE(sim.s.LastError.ends_with("; EDS common Checksum failed")) << sim.s.LastError;
    EXPECT_FALSE(sim.s.EdsCommonValid);

    // The display reader still runs after the strict reader failed, and it marks each part's
    // checksum by colour: bad for the corrupted common part, good for the profile.
    const EdsDisplay shown = ReadEdsForDisplay(sim.s, true);
    ASSERT_TRUE(shown.commonChecksum && shown.profileChecksum);
    EXPECT_EQ(shown.commonChecksum->colour, EdsColours::ChecksumBad);
    EXPECT_EQ(shown.profileChecksum->colour, EdsColours::ChecksumGood);
    // The display read still sets the frame lengths despite the bad common checksum, so STlen ends
    // above zero.
    EXPECT_TRUE(shown.frameLengthsSet);
    EXPECT_GT(sim.s.STlen, 0);
}

TEST(CatalogueDataSheet, ReportOfAnEncoderWithUserMemory) {
    // This entry declares user banks 40 to 41; the report text must carry both, followed by the
    // clock line, each ended by CR LF.
    SimulatedEncoder sim("generic-fw4");
    ASSERT_TRUE(IdentifyEncoder(sim.s));
    const EdsDisplay shown = ReadEdsForDisplay(sim.s, true);
    ASSERT_TRUE(shown.commonText && shown.profileText);
    EXPECT_TRUE(shown.userBankRangeSet);
    EXPECT_EQ(sim.s.UserBankFirst, 40);
    EXPECT_EQ(sim.s.UserBankLast, 41);
    EXPECT_NE(
        shown.commonText->find("Bank user start: 40\r\nBank user end: 41\r\nMax CLK freq: 10.00 MHz\r\n"),
        std::string::npos)
        << *shown.commonText;
    EXPECT_NE(shown.commonText->find("Ch 1 data length: 32 bits\r\n"), std::string::npos);
    EXPECT_NE(shown.profileText->find("Multiturn data length: 16 bits\r\n"), std::string::npos);
    // 16 + 16 agrees with the 32-bit channel 1 length in the common text.
    EXPECT_EQ(sim.s.MTlen, 16);
    EXPECT_EQ(sim.s.STlen, 16);
}

} // namespace
