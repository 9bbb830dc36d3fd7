/*
 * Tests encoder identification: first the parsers for checksums, serials, part numbers, firmware
 * and signature blocks, then IdentifyEncoder over a scripted interface. IdentifyEncoder reads the
 * 64 direct registers first. The chip ID, or else the generation byte and part number, then choose
 * the follow-up read: the older firmware layout with an optional extended serial, a bank-2
 * signature block for generations 4 and 1, or the chip's configuration. Each scripted test queues
 * its replies in order and checks the commands sent, the encoder type, and what the session keeps
 * on success and on failure.
 */
#include "biss/Identification.h"

#include "tests/biss/IdentificationFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The defaults give a 16-character serial, firmware 4.1.3.70123 with hash 00C0FFEE, and
// installation values k10 = -716 (read as -71.6) and n = 760.
struct SignatureContent {
    std::string serial = "2301-000123-0042";
    std::string part = "QL21ABC115-X";
    uint32_t major = 4, minor = 1, comm = 3, revision = 70123, hash = 0x00C0FFEE, prodParam = 0;
    int16_t k10 = -716;
    uint16_t n = 760;
};

// A bank-2 signature block as the newer firmware stores it.
TBiSS_bank signatureBlock(const SignatureContent& c, int checksumOffBy = 0) {
    // The serial goes at 0 and the part number at 20, then big-endian firmware words and values
    // from 40 to 61; k10 goes in as its 16-bit two's complement, so -716 becomes 0xFD34.
    TBiSS_bank bank{};
    put(bank, 0, c.serial);
    put(bank, 20, c.part);
    putBigEndian(bank, 40, c.major, 2);
    putBigEndian(bank, 42, c.minor, 2);
    putBigEndian(bank, 44, c.comm, 2);
    putBigEndian(bank, 46, c.revision, 4);
    putBigEndian(bank, 50, c.hash, 4);
    putBigEndian(bank, 54, c.prodParam, 4);
    putBigEndian(bank, 58, static_cast<uint16_t>(c.k10), 2);
    putBigEndian(bank, 60, c.n, 2);
    sealChecksum(bank, checksumOffBy);
    return bank;
}

// ---- pure parsers ------------------------------------------------------------------------------

TEST(BankChecksum, SumsBytesZeroToSixtyTwoModulo256) {
    // An all-zero bank sums to zero and stores zero, so its checksum holds.
    TBiSS_bank bank{};
    EXPECT_TRUE(BankChecksumOk(bank));
    bank.fill(0xFF); // 63 x 255 = 16065 = 0x3EC1
    EXPECT_EQ(BankChecksum(bank), 0xC1);
    EXPECT_FALSE(BankChecksumOk(bank));
    bank[63] = 0xC1;
    EXPECT_TRUE(BankChecksumOk(bank));
    bank[63] = 0xC2;
    EXPECT_FALSE(BankChecksumOk(bank));
}

TEST(SerialBase36, SixDigitsWithLeadingZerosAndWrapAround) {
    const struct {
        uint32_t serial;
        const char* text;
    } cases[] = {{0, "000000"},          {35, "00000Z"},         {36, "000010"},
                 {2176782336, "000000"}, {2176782335, "ZZZZZZ"}, {0xFFFFFFFF, "Z141Z3"},
                 {0x12345678, "51U7I0"}};
    // Six base-36 digits hold values below 36^6 = 2176782336; larger serials wrap, so 36^6 itself
    // prints as 000000.
    for (const auto& c : cases)
        EXPECT_EQ(SerialBase36(c.serial), c.text) << c.serial;
}

TEST(PartNumberDigits, ReadsDecimalFieldsOrFallsBack) {
    // first counts from 1: in "KTV7NQF36Y12ZR51", characters 11 and 12 are "12". A field that is
    // missing, has a letter or has a sign gives the fallback. The loop passes 0 as the fallback
    // except for the empty part number, where 999 shows that the fallback is what comes back.
    const struct {
        const char* pn;
        std::size_t first, count;
        int32_t expected;
    } cases[] = {
        {"KTV7NQF36Y12ZR51", 11, 2, 12}, // Cirvex ring size
        {"KTV7NQF36Y1", 11, 2, 1},       // a short part number gives what is there
        {"KTV7NQF36Y", 11, 2, 0},        // nothing there
        {"KTV7NQF36YX2", 11, 2, 0},      // not a number
        {"KTV7NQF36Y-2", 11, 2, 0},      // a sign is no ring size
        {"QJ1050A050", 7, 3, 0},         // "A05"
        {"QJ1050050", 7, 3, 50},         // leading zero
        {"", 1, 2, 999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartNumberDigits(c.pn, c.first, c.count, c.first == 1 ? 999 : 0), c.expected) << c.pn;
}

TEST(Quendo, DeviceIdMustMatchAllSixBytes) {
    const uint8_t quendo[] = {0x41, 0x4D, 0x31, 0x33, 0xC0, 0xC3};
    EXPECT_TRUE(IsQuendoDeviceId(quendo));
    // Flipping one bit in each byte in turn must fail every time, so none of the six bytes is left
    // out of the comparison.
    for (std::size_t i = 0; i < 6; ++i) {
        uint8_t other[6];
        std::copy(std::begin(quendo), std::end(quendo), other);
        other[i] ^= 0x01;
        EXPECT_FALSE(IsQuendoDeviceId(other)) << i;
    }
}

TEST(Quendo, ConfigurationByteGivesFrameLayout) {
    // In these rows the low five bits set the singleturn length and bits 5 and 6 the multiturn
    // length: 0x03, 0x23, 0x43 and 0x83 all give 13 bits, with 0, 8, 12 and 0 multiturn bits.
    const struct {
        uint8_t config0;
        int mt, st; // -1: unknown resolution
    } cases[] = {
        {0x03, 0, 13},  {0x0D, 0, 3},  {0x08, 0, 8},   {0x02, -1, -1}, {0x0E, -1, -1}, {0x00, -1, -1},
        {0x1F, -1, -1}, {0x23, 8, 13}, {0x43, 12, 13}, {0x6D, 24, 3},  {0x83, 0, 13}, // bit 7 ignored
    };
    for (const auto& c : cases) {
        const auto frame = DecodeQuendoConfig(c.config0);
        if (c.st < 0) {
            EXPECT_FALSE(frame) << int(c.config0);
            continue;
        }
        ASSERT_TRUE(frame) << int(c.config0);
        EXPECT_EQ(frame->MTlen, c.mt) << int(c.config0);
        EXPECT_EQ(frame->STlen, c.st) << int(c.config0);
    }
}

TEST(TypeByPartNumber, EachGenerationHasItsPrefixes) {
    using namespace EncoderTypes;
    // Direct part numbers are typed by how they start (QH, KT, QJ), and "XQH" shows the prefix
    // must begin the text. The FW4 rule knows QL, QN, KTB and the Z families and gives GenericFw4
    // for the rest. The FS1 rule takes QN, or a first "ZYV" at position 6.
    const struct {
        EncoderType (*rule)(std::string_view);
        const char* pn;
        EncoderType type;
    } cases[] = {
        {TypeFromDirectPartNumber, "QH472-115", Vorkan2},
        {TypeFromDirectPartNumber, "KTV7NQF30Y", Cirvex},
        {TypeFromDirectPartNumber, "QJ3050", Telvo},
        {TypeFromDirectPartNumber, "QL21", Unknown},
        {TypeFromDirectPartNumber, "XQH", Unknown},
        {TypeFromDirectPartNumber, "", Unknown},
        {TypeFromFw4PartNumber, "QL21ABC", Vorkan4},
        {TypeFromFw4PartNumber, "QN21ABC", Vorkan4},
        {TypeFromFw4PartNumber, "KTB4", CirvexBbm4},
        {TypeFromFw4PartNumber, "ZWP10", StrendoRotary},
        {TypeFromFw4PartNumber, "ZXP10", StrendoRotary},
        {TypeFromFw4PartNumber, "ZWG10", StrendoRotary},
        {TypeFromFw4PartNumber, "ZXG10", StrendoRotary},
        {TypeFromFw4PartNumber, "ZWM10", StrendoLinear},
        {TypeFromFw4PartNumber, "ZXM10", StrendoLinear},
        {TypeFromFw4PartNumber, "ZWX10", GenericFw4},
        {TypeFromFw4PartNumber, "QH472", GenericFw4},
        {TypeFromFw4PartNumber, "XQL", GenericFw4},
        {TypeFromFs1PartNumber, "QN99", VorkanHighAccuracy},
        {TypeFromFs1PartNumber, "ABCDEZYV", VorkanHighAccuracy}, // "ZYV" at position 6
        {TypeFromFs1PartNumber, "ABCDZYV", GenericFw1},          // at position 5
        {TypeFromFs1PartNumber, "ZYVDEZYV", GenericFw1},         // only the first occurrence counts
        {TypeFromFs1PartNumber, "QL21", GenericFw1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(c.pn), c.type) << c.pn;
}

TEST(SignatureBlock, TakesEveryFieldAndChecksTheSum) {
    // prodParam is set nonzero to show that the identity parse leaves ProdParamVer at 0 while
    // ParseSignatureTail returns it.
    SignatureContent content;
    content.prodParam = 0x01020304;
    TBiSS_bank bank = signatureBlock(content);
    // Byte 16 lies between the 16-character serial and the part number at 20; the dot there, and
    // the blank, NUL and dot after the part number, are all filtered out.
    bank[16] = '.'; // the unused bytes between serial and part number
    put(bank, 20 + content.part.size(), std::string_view(" \0.", 3)); // padding vanishes
    sealChecksum(bank);

    TEncoderSignature sig;
    // A preset ExtendedSerial that survives shows that the identity parse does not write that
    // field.
    sig.ExtendedSerial = "kept";
    TakeSignatureIdentity(bank, sig);
    EXPECT_EQ(sig.SerialNumber, "2301-000123-0042");
    EXPECT_EQ(sig.PartNumber, "QL21ABC115-X");
    EXPECT_EQ(sig.FWverMajor, 4u);
    EXPECT_EQ(sig.FWverMinor, 1u);
    EXPECT_EQ(sig.FWverComm, 3u);
    EXPECT_EQ(sig.FWverSVN, 70123u);
    EXPECT_EQ(sig.FWverHash, 0x00C0FFEEu);
    EXPECT_EQ(sig.FWverStr, "4.1.3.70123.00C0FFEE");
    EXPECT_EQ(sig.ProdParamVer, 0u) << "taken by the caller, for FW FS1 only";
    EXPECT_EQ(sig.ExtendedSerial, "kept");

    const SignatureTail tail = ParseSignatureTail(bank);
    EXPECT_EQ(tail.ProdParamVer, 0x01020304u);
    // -716 tenths gives -71.6; raising byte 63 below turns checksumOk false.
    EXPECT_FLOAT_EQ(tail.InstallK, -71.6f);
    EXPECT_FLOAT_EQ(tail.InstallN, 760.0f);
    EXPECT_TRUE(tail.checksumOk);

    bank[63]++;
    EXPECT_FALSE(ParseSignatureTail(bank).checksumOk);
}

TEST(Firmware, OlderVersionIsFourSixteenBitNumbers) {
    // Four big-endian 16-bit words, with 0x268D = 9869 as the revision. Without a hash the text
    // has four parts; a hash adds a fifth of eight uppercase hex digits.
    const uint8_t bytes[] = {0x00, 0x02, 0x00, 0x09, 0x00, 0x08, 0x26, 0x8D};
    TEncoderSignature sig;
    TakeOlderFirmware(bytes, sig);
    EXPECT_EQ(sig.FWverMajor, 2u);
    EXPECT_EQ(sig.FWverMinor, 9u);
    EXPECT_EQ(sig.FWverComm, 8u);
    EXPECT_EQ(sig.FWverSVN, 9869u);
    EXPECT_EQ(sig.FWverStr, "2.9.8.9869");
    EXPECT_EQ(FirmwareVersionText(1, 0, 0, 0, 0xFFFFFFFF), "1.0.0.0.FFFFFFFF");
}

// ---- IdentifyEncoder over a scripted interface -------------------------------------------------

// The direct registers 0x40-0x7F of one of the maker's encoders.
struct DirectContent {
    uint8_t edsBank = 0x01;
    uint8_t scdLength = 0x2A;
    // 36 prints as 000010 in base 36, which the tests check through SerialDecoded.
    uint32_t bissSerial = 36;
    std::string serialText = "12345678";
    std::string partNumber = "";
    uint8_t generation = 0;
    bool quendo = false;
};

TBiSS_bank directRegisters(const DirectContent& c) {
    // Offsets are within the 64-byte read, so 0x37 here is register 0x77. The part number is cut
    // to 19 characters so that it ends just before the generation byte.
    TBiSS_bank regs{};
    regs[0x01] = c.edsBank;
    regs[0x02] = 0x62;
    regs[0x03] = c.scdLength;
    putBigEndian(regs, 0x04, c.bissSerial, 4);
    put(regs, 0x1C, c.serialText);
    put(regs, 0x24, c.partNumber.substr(0, 19));
    regs[0x37] = c.generation;
    if (c.quendo) put(regs, 0x38, "AM13\xC0\xC3");
    put(regs, 0x3E, "VN");
    return regs;
}

class IdentifyTest : public ::testing::Test, public ScriptedRegisters {};

TEST_F(IdentifyTest, FirstReadFailureLeavesEverythingReset) {
    // Every preset differs from what a reset gives, so each expectation below shows a field reset
    // by the failed first read; Multiturn is the one that stays.
    s.encoderType = EncoderTypes::Cirvex;
    s.Signature.PartNumber = "KT";
    s.Signature.FWverSVN = 7;
    s.Signature.Deze = true;
    s.Signature.Multiturn = true;
    s.Signature.NominalInstallationDistance = 3.5;
    s.EdsBank = 5;
    s.CodeLength = 9;
    s.InstallK = 3.0f;

    EXPECT_FALSE(IdentifyEncoder(s));
    EXPECT_EQ(s.LastError, "Reading direct access registers failed. (0x40, x64)");
    EXPECT_EQ(written(), std::vector<std::string>{"R64:064"});
    EXPECT_EQ(s.encoderType, EncoderTypes::Unknown);
    EXPECT_TRUE(s.Signature.PartNumber.empty());
    EXPECT_EQ(s.Signature.FWverSVN, 0u);
    EXPECT_FALSE(s.Signature.Deze);
    EXPECT_TRUE(s.Signature.Multiturn) << "never written by the identification";
    EXPECT_EQ(s.Signature.NominalInstallationDistance, 0.0);
    EXPECT_EQ(s.EdsBank, 0xFFFF);
    EXPECT_EQ(s.CodeLength, 1);
    EXPECT_EQ(s.InstallK, 0.0f);
}

TEST_F(IdentifyTest, UnknownPartNumberNamesItAndTheGeneration) {
    // "XY 12.3" is filtered to "XY123" and fits no rule. The other direct-register values are
    // still taken, and the generation shows up as FWverMajor.
    replyRead(directRegisters({.partNumber = "XY 12.3", .generation = 7}), 64);
    EXPECT_FALSE(IdentifyEncoder(s));
    EXPECT_EQ(s.LastError, "Unknown BiSS encoder type! Part number: \"XY123\", Firmware ver.: 7");
    EXPECT_EQ(s.encoderType, EncoderTypes::Unknown);
    EXPECT_EQ(s.Signature.FWverMajor, 7u);
    EXPECT_EQ(s.EdsBank, 0x01);
    EXPECT_EQ(s.ScdLength, 0x2A);
    EXPECT_EQ(s.BissSerial, 36u);
    EXPECT_EQ(s.Signature.SerialDecoded, "000010");
}

TEST_F(IdentifyTest, OlderSignatureWithExtendedSerial) {
    // Generation 0 with a KT part number takes the older path: bank 0 for eight firmware bytes,
    // then bank 1 for sixteen extended-serial bytes, which are filtered like register text.
    replyRead(directRegisters({.serialText = "A1 2345.", .partNumber = "KTV7NQF30Y22ZR", .generation = 0}),
              64);
    replyWritten();
    // 0x275E = 10078, so these bytes read as 2.5.8.10078. Minor 5 reads the extended serial here,
    // while minor 4 in the next test does not.
    const uint8_t fw[] = {0, 2, 0, 5, 0, 8, 0x27, 0x5E};
    replyRead(fw);
    replyWritten();
    const std::string ext = "EXT-0001 serial.";
    replyRead(std::span(reinterpret_cast<const uint8_t*>(ext.data()), 16));

    ASSERT_TRUE(IdentifyEncoder(s)) << s.LastError;
    EXPECT_EQ(written(),
              (std::vector<std::string>{"R64:064", "Ws000:064", "R08:047", "Ws001:064", "R16:000"}));
    EXPECT_EQ(s.encoderType, EncoderTypes::Cirvex);
    EXPECT_EQ(s.Signature.SerialNumber, "A12345");
    EXPECT_EQ(s.Signature.PartNumber, "KTV7NQF30Y22ZR");
    EXPECT_EQ(s.Signature.FWverStr, "2.5.8.10078");
    EXPECT_EQ(s.Signature.FWverHash, 0u);
    EXPECT_EQ(s.Signature.ExtendedSerial, "EXT-0001serial");
    // Characters 11 and 12 of "KTV7NQF30Y22ZR" give the ring size 22.
    EXPECT_EQ(s.Signature.RingMagnetSize, 22);
    EXPECT_EQ(s.Signature.SerialDecoded, "000010");
    EXPECT_EQ(s.LastError, "");
}

TEST_F(IdentifyTest, VorkanTwoWithOtherMajorIsTheOldOneAndReadsFourRegistersFurther) {
    replyRead(directRegisters({.partNumber = "QH472-115"}), 64);
    replyWritten();
    // A major other than 2 triggers a second 8-byte read four registers further on; there 0x05F3 =
    // 1523 gives 1.4.2.1523 and the type Vorkan2Old.
    const uint8_t newLayout[] = {0, 3, 0, 0, 0, 0, 0, 0};
    replyRead(newLayout);
    const uint8_t oldLayout[] = {0, 1, 0, 4, 0, 2, 0x05, 0xF3};
    replyRead(oldLayout);

    ASSERT_TRUE(IdentifyEncoder(s)) << s.LastError;
    EXPECT_EQ(written(), (std::vector<std::string>{"R64:064", "Ws000:064", "R08:047", "R08:051"}));
    EXPECT_EQ(s.encoderType, EncoderTypes::Vorkan2Old);
    EXPECT_EQ(s.Signature.FWverStr, "1.4.2.1523");
    EXPECT_EQ(s.Signature.ExtendedSerial, "") << "minor 4 has no extended serial";
    EXPECT_EQ(s.Signature.RingMagnetSize, 0) << "ring size from the part number is the Cirvex's only";
}

TEST_F(IdentifyTest, OlderSignatureFailures) {
    const uint8_t fwMinor5[] = {0, 2, 0, 5, 0, 8, 0, 1};
    const uint8_t fwMajor3[] = {0, 3, 0, 5, 0, 8, 0, 1};
    // result is what IdentifyEncoder returns: the firmware failures return false, while a failed
    // extended-serial read still returns true and leaves its text in LastError.
    const struct {
        const char* name;
        std::function<void(ScriptedRegisters&)> script;
        bool result;
        const char* error;
        EncoderType type;
    } cases[] = {
        {"bank select refused", [](ScriptedRegisters& t) { t.replyRefused(); }, false,
         "Write bank select register failed.", EncoderTypes::Vorkan2},
        {"firmware read times out", [](ScriptedRegisters& t) { t.replyWritten(); }, false,
         "Read FW VER registers failed.", EncoderTypes::Vorkan2},
        {"old firmware read times out",
         [&](ScriptedRegisters& t) {
             t.replyWritten();
             t.replyRead(fwMajor3);
         },
         false, "Read FW VER OLD A2 registers failed.", EncoderTypes::Vorkan2Old},
        {"extended serial bank refused",
         [&](ScriptedRegisters& t) {
             t.replyWritten();
             t.replyRead(fwMinor5);
             t.replyRefused();
         },
         true, "Write bank select register failed.", EncoderTypes::Vorkan2},
        {"extended serial read times out",
         [&](ScriptedRegisters& t) {
             t.replyWritten();
             t.replyRead(fwMinor5);
             t.replyWritten();
         },
         true, "Read Extended Serial registers failed.", EncoderTypes::Vorkan2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRegisters t;
        t.replyRead(directRegisters({.partNumber = "QH472-115"}), 64);
        c.script(t);
        EXPECT_EQ(IdentifyEncoder(t.s), c.result);
        EXPECT_EQ(t.s.LastError, c.error);
        EXPECT_EQ(t.s.encoderType, c.type);
        // The serial text from the direct registers is taken before any follow-up read, so every
        // case keeps it.
        EXPECT_EQ(t.s.Signature.SerialNumber, "12345678");
        EXPECT_EQ(t.s.Signature.FWverStr.empty(), !c.result) << "firmware taken only once read whole";
    }
}

TEST_F(IdentifyTest, Fw4SignatureGivesTypeFirmwareAndCoefficients) {
    SignatureContent content;
    content.part = "KTB4NQF36Y12ZR";
    // k10 = 125 reads as 12.5; a KTB part number gives CirvexBbm4, with ring size 12 from
    // characters 11 and 12.
    content.k10 = 125;
    content.n = 1236;
    replyRead(directRegisters({.generation = 4}), 64);
    replyWritten();
    replyRead(signatureBlock(content), 64);

    ASSERT_TRUE(IdentifyEncoder(s)) << s.LastError;
    // Generation 4 selects bank 2 and reads the whole 64-byte signature block from it.
    EXPECT_EQ(written(), (std::vector<std::string>{"R64:064", "Ws002:064", "R64:000"}));
    EXPECT_EQ(s.encoderType, EncoderTypes::CirvexBbm4);
    EXPECT_EQ(s.Signature.SerialNumber, "2301-000123-0042");
    EXPECT_EQ(s.Signature.PartNumber, "KTB4NQF36Y12ZR");
    EXPECT_EQ(s.Signature.FWverStr, "4.1.3.70123.00C0FFEE");
    EXPECT_EQ(s.Signature.ProdParamVer, 0u) << "FW FS1 only";
    EXPECT_FLOAT_EQ(s.InstallK, 12.5f);
    EXPECT_FLOAT_EQ(s.InstallN, 1236.0f);
    EXPECT_EQ(s.Signature.RingMagnetSize, 12);
    EXPECT_EQ(s.Signature.SerialDecoded, "") << "a 16-character serial has no base-36 form";
}

TEST_F(IdentifyTest, Fw4ChecksumFailsAfterIdentityIsTaken) {
    replyRead(directRegisters({.generation = 4}), 64);
    replyWritten();
    // The checksum is one too high. Serial, part number, type and firmware are taken anyway, the
    // coefficients are not, and the call fails.
    replyRead(signatureBlock({}, +1), 64);

    EXPECT_FALSE(IdentifyEncoder(s));
    EXPECT_EQ(s.LastError, "FW 4: Encoder signature Checksum failed");
    EXPECT_EQ(s.encoderType, EncoderTypes::Vorkan4);
    EXPECT_EQ(s.Signature.SerialNumber, "2301-000123-0042");
    EXPECT_EQ(s.Signature.PartNumber, "QL21ABC115-X");
    EXPECT_EQ(s.Signature.FWverStr, "4.1.3.70123.00C0FFEE");
    EXPECT_EQ(s.InstallK, 0.0f) << "coefficients of an unchecked block are not taken";
    EXPECT_EQ(s.Signature.SerialDecoded, "");
}

TEST_F(IdentifyTest, Fs1SignatureTakesEverythingThenChecksTheSum) {
    // For offBy 0 and -1 alike, the FS1 path takes ProdParamVer and the coefficients before
    // testing the sum; only the result and LastError differ.
    for (const int offBy : {0, -1}) {
        SCOPED_TRACE(offBy);
        ScriptedRegisters t;
        SignatureContent content;
        content.part = "AB123ZYV-9";
        content.prodParam = 0x00010203;
        // "AB123ZYV-9" has ZYV at position 6, so the type is VorkanHighAccuracy.
        t.replyRead(directRegisters({.generation = 1}), 64);
        t.replyWritten();
        t.replyRead(signatureBlock(content, offBy), 64);

        EXPECT_EQ(IdentifyEncoder(t.s), offBy == 0);
        EXPECT_EQ(t.s.LastError, offBy == 0 ? "" : "FW FS1: Encoder signature Checksum failed");
        EXPECT_EQ(t.s.encoderType, EncoderTypes::VorkanHighAccuracy);
        EXPECT_EQ(t.s.Signature.ProdParamVer, 0x00010203u);
        EXPECT_FLOAT_EQ(t.s.InstallK, -71.6f);
        EXPECT_FLOAT_EQ(t.s.InstallN, 760.0f);
    }
}

TEST_F(IdentifyTest, NewerSignatureReadFailures) {
    const struct {
        // With an empty part number, the type is already the generation's generic one when the
        // bank 2 access fails.
        uint8_t generation;
        bool bankRefused;
        const char* error;
    } cases[] = {
        {4, true, "FW 4: Write bank select register failed."},
        {4, false, "FW 4: Read bank 2 failed."},
        {1, true, "FW FS1: Write bank select register failed."},
        {1, false, "FW FS1: Read bank 2 failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptedRegisters t;
        t.replyRead(directRegisters({.generation = c.generation}), 64);
        // A refused bank select fails at the write; an accepted one with no data queued fails at
        // the read.
        c.bankRefused ? t.replyRefused() : t.replyWritten();
        EXPECT_FALSE(IdentifyEncoder(t.s));
        EXPECT_EQ(t.s.LastError, c.error);
        EXPECT_EQ(t.s.encoderType, c.generation == 4 ? EncoderTypes::GenericFw4 : EncoderTypes::GenericFw1);
    }
}

TEST_F(IdentifyTest, QuendoReadsItsChipConfiguration) {
    // The chip ID decides the path: generation 4 and part "QH47" are ignored. After bank 0 is
    // selected, one byte of the bank select register is read back, then four configuration bytes.
    replyRead(directRegisters({.edsBank = 3,
                               .scdLength = 0x25,
                               .bissSerial = 35,
                               .partNumber = "QH47",
                               .generation = 4,
                               .quendo = true}),
              64);
    replyWritten();
    const uint8_t bankSelect[] = {0};
    replyRead(bankSelect);
    // 0x45 gives 12 multiturn and 11 singleturn bits, 23 bits of channel 1 data in all.
    const uint8_t config[] = {0x45, 0x11, 0x22, 0x33};
    replyRead(config);

    ASSERT_TRUE(IdentifyEncoder(s));
    EXPECT_EQ(written(), (std::vector<std::string>{"R64:064", "Ws000:064", "R01:064", "R04:000"}));
    EXPECT_EQ(s.encoderType, EncoderTypes::Quendo);
    EXPECT_EQ(s.MTlen, 12);
    EXPECT_EQ(s.STlen, 11);
    EXPECT_EQ(s.Ch1DataLength, 23u);
    EXPECT_EQ(s.LastError, "Unknown encoder type!");
    // Bank numbers and serial come from the direct registers, not from the configuration bytes.
    EXPECT_EQ(s.EdsBank, 3);
    EXPECT_EQ(s.ScdLength, 0x25);
    EXPECT_EQ(s.BissSerial, 35u);
    EXPECT_EQ(s.Signature.SerialDecoded, "00000Z");
    // Its chip decides the type: generation byte and part number are not looked at.
    EXPECT_EQ(s.Signature.FWverMajor, 0u);
    EXPECT_EQ(s.Signature.PartNumber, "");
}

TEST_F(IdentifyTest, QuendoFailures) {
    const uint8_t zero[] = {0};
    // 0x0E is one of the configuration bytes with no known resolution, as the table test shows.
    const uint8_t badResolution[] = {0x0E, 0, 0, 0};
    const struct {
        const char* error;
        std::function<void(ScriptedRegisters&)> script;
    } cases[] = {
        {"icnq: Write bank select register failed.", [](ScriptedRegisters& t) { t.replyRefused(); }},
        {"icnq: Reading bank select register failed.", [](ScriptedRegisters& t) { t.replyWritten(); }},
        {"icnq: Reading configuration failed.",
         [&](ScriptedRegisters& t) {
             t.replyWritten();
             t.replyRead(zero);
         }},
        {"icnq: Unknown resolution.",
         [&](ScriptedRegisters& t) {
             t.replyWritten();
             t.replyRead(zero);
             t.replyRead(badResolution);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptedRegisters t;
        t.replyRead(directRegisters({.quendo = true}), 64);
        c.script(t);
        EXPECT_FALSE(IdentifyEncoder(t.s));
        EXPECT_EQ(t.s.LastError, c.error);
        EXPECT_EQ(t.s.encoderType, EncoderTypes::Quendo);
        // After every chip failure EdsBank is 0xFFFF, even though the direct registers name bank
        // 1.
        EXPECT_EQ(t.s.EdsBank, 0xFFFF);
    }
}

} // namespace
