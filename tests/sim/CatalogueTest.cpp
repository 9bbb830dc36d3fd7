// Every catalogue encoder: the identification path it is meant to take, the checksums of its banks,
// and a data sheet whose frame lengths match the frames it sends.
#include "sim/Catalogue.h"
#include "sim/Encoder.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Keeps only the letters, digits and hyphens of the n bytes, so padding, spaces and NULs in a
// fixed-width field drop out; for example the bytes "QH 4-7" followed by NULs give "QH4-7".
std::string text(const uint8_t* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(p[i]);
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') s += c;
    }
    return s;
}

// rfind with a start position of 0 can only match at position 0, so this is true exactly when s
// begins with prefix.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The catalogue type the identification rules give this encoder (-1: not the maker's).
int identify(Bench& b) {
    // Any encoder whose direct registers 0x3E and 0x3F do not hold these two bytes is not the
    // maker's and gets -1 before any other rule is tried.
    const auto d = b.direct();
    if (d[0x3E] != 0x56 || d[0x3F] != 0x4E) return -1;
    const uint8_t quendo[6] = {0x41, 0x4D, 0x31, 0x33, 0xC0, 0xC3};
    // The six-byte signature at 0x38 is checked before byte 0x37, so a matching encoder is type 9
    // whatever its 0x37 value.
    if (std::equal(quendo, quendo + 6, d.begin() + 0x38)) return 9;
    // Byte 0x37 chooses where the part number comes from: for 4 or 1 it is bytes 20 to 39 of bank
    // 2, and for any other value it is direct registers 0x24 onwards.
    const int g = d[0x37];
    if (g == 4 || g == 1) {
        const auto s = b.bank(2);
        const std::string pn = text(s.data() + 20, 20);
        // The conditional binds more loosely than the ||, so either a "QN" prefix or "ZYV"
        // starting at character index 5 gives 12, and anything else gives 11.
        if (g == 1) return startsWith(pn, "QN") || pn.find("ZYV") == 5 ? 12 : 11;
        if (startsWith(pn, "QL") || startsWith(pn, "QN")) return 3;
        if (startsWith(pn, "KT")) return 5;
        // These prefix tests run in order, and any part number that none of them matches falls
        // through to type 10.
        for (const char* p : {"ZWP", "ZXP", "ZWG", "ZXG"})
            if (startsWith(pn, p)) return 6;
        if (startsWith(pn, "ZWM") || startsWith(pn, "ZXM")) return 7;
        return 10;
    }
    const std::string pn = text(d.data() + 0x24, 20);
    if (startsWith(pn, "QH")) {
        const auto bank0 = b.bank(0);
        // Among the "QH" parts, be of the two bytes at 0x2F in bank 0 separates type 2 (the value
        // 2) from type 1 (any other value).
        return be(&bank0[0x2F], 2) == 2 ? 2 : 1;
    }
    if (startsWith(pn, "KT")) return 4;
    if (startsWith(pn, "QJ")) return 8;
    return 0;
}

// Every catalogue encoder except "none" needs a row here; NamesAreUniqueAndListedWithNone checks
// that the catalogue has exactly one more name than this table.
const std::map<std::string, int> expectedType = {
    {"vorkan-2", 2},         {"vorkan-2-svn1400", 2},
    {"vorkan-2-svn2100", 2}, {"vorkan-2-svn2500", 2},
    {"vorkan-2-svn9000", 2}, {"vorkan-2-qh472", 2},
    {"vorkan-2-old", 1},     {"vorkan-4", 3},
    {"vorkan-4-noinst", 3},  {"vorkan-4-deze", 3},
    {"vorkan-4-deze-39", 3}, {"vorkan-ha", 12},
    {"vorkan-ha-zyv", 12},   {"cirvex-12", 4},
    {"cirvex-16", 4},        {"cirvex-22", 4},
    {"cirvex-30", 4},        {"cirvex-bbm1-y", 4},
    {"cirvex-bbm1-pvl", 4},  {"cirvex-bbm4", 5},
    {"cirvex-bbm4-22", 5},   {"cirvex-bbm4-12", 5},
    {"strendo-rotary", 6},   {"strendo-rotary-zwg", 6},
    {"strendo-linear", 7},   {"telvo", 8},
    {"quendo", 9},           {"generic-fw4", 10},
    {"generic-fw1", 11},     {"foreign", -1},
};

class EveryEncoder : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryEncoder, TakesItsIdentificationPath) {
    Bench b(GetParam());
    ASSERT_TRUE(expectedType.count(GetParam())) << "add the new encoder to the table";
    EXPECT_EQ(identify(b), expectedType.at(GetParam()));
}

TEST_P(EveryEncoder, DataSheetChecksumsAndFrameLengthsAgree) {
    Bench b(GetParam());
    const auto d = b.direct();
    EXPECT_NE(b.readByte(0x42), 0); // the program's presence probe
    EXPECT_EQ(d[0x02], 0x62);       // BiSS profile BP3
    // Reading a bank through b.bank leaves it selected in register 0x40, which the next line
    // checks, and byte 63 of each bank must equal sum63 of that bank.
    const auto common = b.bank(d[0x01]);
    EXPECT_EQ(b.readByte(0x40), d[0x01]);
    EXPECT_EQ(common[63], sum63(common));
    const auto profile = b.bank(common[20]);
    EXPECT_EQ(b.readByte(0x40), common[20]);
    EXPECT_EQ(profile[63], sum63(profile));

    // mt is profile byte 10 and st is the sum of profile bytes 12 and 14; the data sheet
    // (common[21]) and direct register 0x03 must both give mt + st, which may be at most 56.
    const unsigned mt = profile[10], st = profile[12] + profile[14];
    EXPECT_EQ(common[21], mt + st);
    EXPECT_EQ(d[0x03], mt + st);
    EXPECT_LE(mt + st, 56u);
    EXPECT_NE(be(&profile[20], 4), 0u);
    EXPECT_NE(be(&profile[24], 4), 0u);
    if (GetParam() != "strendo-linear") {
        // The two 32-bit values are widened to 64 bits before multiplying so that the product
        // cannot wrap; for st = 20 they could be 1024 and 1024.
        EXPECT_EQ(uint64_t{be(&profile[20], 4)} * be(&profile[24], 4), uint64_t{1} << st);
    }

    // Each of the five frames answered to "4" must decode with exactly mt + st data bits, with no
    // bits left unused and a good CRC.
    for (int i = 0; i < 5; ++i) {
        const DecodedFrame f = decodeFrame(b.ask("4", 37), mt, st);
        ASSERT_TRUE(f.ok);
        EXPECT_TRUE(f.crcGood);
        EXPECT_FALSE(f.error);
        EXPECT_EQ(f.unusedBits, 0u);
    }

    // Bytes 2 and 3 of the common bank give the first and last user bank; when the first is above
    // the last the encoder has no user memory and the loop is skipped.
    const bool userMemory = common[2] <= common[3];
    if (userMemory)
        for (int bank = common[2]; bank <= common[3]; ++bank) {
            b.write(0x40, bank);
            EXPECT_EQ(b.readByte(0x40), bank);
        }
}

TEST_P(EveryEncoder, SignatureAndConfigurationBanksCarryTheirChecksums) {
    Bench b(GetParam());
    const int type = expectedType.at(GetParam());
    std::vector<int> checked;
    // Type 9 and type -1 match none of these three conditions, so for them no bank is checked.
    if (type == 3 || (type >= 5 && type != 8 && type != 9)) checked.push_back(2); // bank-2 signature
    if (type == 1 || type == 2 || type == 4 || type == 8) checked.push_back(0);
    if (type == 3 || type == 5 || type == 6 || type == 7) checked.push_back(3);
    for (int bank : checked) {
        const auto bytes = b.bank(bank);
        EXPECT_EQ(b.readByte(0x40), bank);
        EXPECT_EQ(bytes[63], sum63(bytes)) << "bank " << bank;
    }
    if (type == 5 || type == 3 || type == 6 || type == 7 || type == 2 || type == 4) {
        // The write-protect register reads 0x5A as delivered (where the family has one).
        const int wp = (type == 2 || type == 4) ? 46 : 62;
        const auto bytes = b.bank((type == 2 || type == 4) ? 0 : 3);
        const bool hasWp = !(type == 2 && b.device.encoder()->model().fwSvn < 1523);
        if (hasWp) {
            EXPECT_EQ(bytes[static_cast<std::size_t>(wp)], 0x5A);
        }
    }
}

TEST_P(EveryEncoder, ACorruptedChecksumShowsOnlyInItsBank) {
    Bench b(GetParam());
    const int eds = b.direct()[0x01];
    // The badsum fault is aimed at the data sheet bank; the profile bank read next must still
    // carry a correct checksum.
    ASSERT_TRUE(b.device.setFault("badsum=" + std::to_string(eds)));
    const auto common = b.bank(eds);
    EXPECT_NE(common[63], sum63(common));
    const auto profile = b.bank(common[20]);
    EXPECT_EQ(profile[63], sum63(profile));
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& m : k415sim::encoderCatalogue())
        out.push_back(m.name);
    return out;
}

// Test names may contain only letters, digits and underscores, so "vorkan-2-svn1400" is reported
// as "vorkan_2_svn1400".
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryEncoder, ::testing::ValuesIn(names()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
});

TEST(Catalogue, NamesAreUniqueAndListedWithNone) {
    std::set<std::string> seen;
    for (const auto& e : k415sim::Device::catalogue()) {
        EXPECT_TRUE(seen.insert(e.name).second) << e.name;
        EXPECT_FALSE(e.description.empty()) << e.name;
    }
    EXPECT_TRUE(seen.count("none"));
    // The extra name is "none", which Device::catalogue lists but the table leaves out.
    EXPECT_EQ(seen.size(), expectedType.size() + 1);
    EXPECT_THROW(k415sim::Device("no-such-encoder"), std::invalid_argument);
}

// The firmware revisions and part numbers that switch the program's features.
TEST(Catalogue, ReachesTheFeatureThresholdsAndRingRows) {
    auto model = [](const char* n) { return *k415sim::findEncoder(n); };
    EXPECT_LT(model("vorkan-2-svn1400").fwSvn, 1523u);
    EXPECT_LT(model("vorkan-2-svn2100").fwSvn, 2211u);
    EXPECT_LT(model("vorkan-2-svn2500").fwSvn, 2589u);
    EXPECT_LT(model("vorkan-2-svn9000").fwSvn, 9568u);
    EXPECT_GE(model("vorkan-2").fwSvn, 9860u);
    EXPECT_GE(model("vorkan-2").fwMinor, 9u);
    EXPECT_LT(model("vorkan-2-qh472").fwSvn, 9860u);
    EXPECT_TRUE(startsWith(model("vorkan-2-qh472").partNumber, "QH472"));
    EXPECT_TRUE(startsWith(model("telvo").partNumber, "QJ3"));
    EXPECT_EQ(model("cirvex-bbm1-pvl").partNumber.find('Y'), 9u);
    EXPECT_GT(model("cirvex-bbm1-pvl").fwSvn, 10078u);
    EXPECT_EQ(model("cirvex-bbm4").partNumber, "KTV7NQF36Y12ZR51");
    EXPECT_TRUE(startsWith(model("strendo-rotary-zwg").partNumber, "ZWG"));
    // Index 14 is the fifteenth character, which is where the debug test reads the reference
    // voltage digits from.
    EXPECT_EQ(model("vorkan-2").partNumber.find("25"), 14u);
    // Ring sizes (characters 3 to 5) for every row of both code-track tables.
    std::set<int> plain, deze;
    for (const auto& m : k415sim::encoderCatalogue()) {
        if (m.family != k415sim::Family::Vorkan2 && m.family != k415sim::Family::Vorkan4 &&
            m.family != k415sim::Family::VorkanHA)
            continue;
        // Characters at indices 2 to 4 are read as the ring size; the Vorkan families are filtered
        // first so that every part number reaching this line has them.
        const int r = std::stoi(m.partNumber.substr(2, 3));
        // A Vorkan-2 is always counted in the plain table, whatever its character at index 11.
        const bool isDeze = std::string("HKMSTUVWZ").find(m.partNumber[11]) != std::string::npos &&
                            m.family != k415sim::Family::Vorkan2;
        // Each ring size is rounded up to the first row that holds it: 36 falls in row 39 here and
        // in row 49 in the plain table, and anything above 150 falls in row 999.
        if (isDeze)
            deze.insert(r <= 29 ? 29 : r <= 39 ? 39 : r <= 117 ? 117 : r <= 150 ? 150 : 999);
        else
            plain.insert(r <= 29 ? 29 : r <= 49 ? 49 : r <= 80 ? 80 : r <= 150 ? 150 : 999);
    }
    for (int row : {29, 49, 80, 150, 999})
        EXPECT_TRUE(plain.count(row)) << "plain row " << row;

    // The extended air gap table is not required to reach row 999.
    for (int row : {29, 39, 117, 150})
        EXPECT_TRUE(deze.count(row)) << "extended air gap row " << row;
}

} // namespace
