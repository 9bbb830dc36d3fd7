/*
 * Builds the starting register image of a simulated encoder from its model: the direct registers,
 * the data-sheet banks, the signature, the configuration and calibration banks, the error map,
 * user banks, and debug and fault banks. buildImage calls the builders in a fixed order, and each
 * addBank replaces whatever slot already held that bank number, so a later builder wins where two
 * use the same number. The configuration builder also fills image.layout, which records where each
 * family keeps its configuration, write protection, preset and calibration registers. At the end,
 * each bank's working copy is copied to flash and factory, so all three start equal.
 */
#include "sim/EncoderImage.h"

#include "sim/Shaft.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace k415sim {

namespace {

using Kind = BankSlot::Kind;

// Families whose serial and part number sit in the direct registers, and which get an extended
// serial in bank 1 when fwMinor is 5 or more.
bool olderSignature(Family f) {
    return f == Family::Vorkan2Old || f == Family::Vorkan2 || f == Family::CirvexBbm1 || f == Family::Telvo;
}
// Families that report signature generation 4 in register 0x77, get signature bank 2 and fill the
// longer timing fields of the data sheet.
bool fw4Signature(Family f) {
    return f == Family::Vorkan4 || f == Family::CirvexBbm4 || f == Family::StrendoRotary ||
           f == Family::StrendoLinear || f == Family::GenericFw4;
}
bool fs1Signature(Family f) {
    return f == Family::VorkanHA || f == Family::GenericFw1;
}

// Mask with bits first through last set, inclusive; for example bits(20, 23) is 0xF00000. Bit i of
// a writable mask stands for register i of a 64-register bank, so last stays within 0 to 63.
uint64_t bits(int first, int last) {
    uint64_t m = 0;
    for (int i = first; i <= last; ++i)
        m |= 1ull << i;
    return m;
}

// Text in registers, padded with blanks.
void putText(uint8_t* p, const std::string& text, int width) {
    // Text longer than width is cut off, and shorter text is padded with blanks; no terminator is
    // written.
    for (int i = 0; i < width; ++i)
        p[i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
}

// A fresh slot drops any earlier bank at this number. In the writable mask, bit i lets register i
// of the bank be written.
BankSlot& addBank(Image& image, int number, Kind kind, bool checksum = false, uint64_t writable = 0) {
    auto& slot = image.banks[static_cast<std::size_t>(number)];
    slot = std::make_unique<BankSlot>();
    slot->kind = kind;
    slot->checksum = checksum;
    slot->writable = writable;
    return *slot;
}

// Four 2-byte big-endian fields, eight registers in all; only the low 16 bits of fwSvn fit here,
// while the signature bank keeps all four bytes.
void putVersion(uint8_t* p, const EncoderModel& m) {
    putBE(p, m.fwMajor, 2);
    putBE(p + 2, m.fwMinor, 2);
    putBE(p + 4, m.fwComm, 2);
    putBE(p + 6, m.fwSvn & 0xFFFF, 2);
}

void buildDirect(const EncoderModel& m, Image& image) {
    uint8_t* d = image.direct.data(); // d[i] is register 0x40 + i
    d[0x01] = m.edsBank;
    d[0x02] = 0x62; // BiSS profile BP3
    d[0x03] = static_cast<uint8_t>(m.mtBits + m.stBits());
    putBE(d + 0x04, m.bissSerial, 4);
    // Quendo gets a fixed six-byte chip id; other families get an id whose fourth byte is 0x10
    // plus the family's enumerator value.
    if (m.family == Family::Quendo) {
        const uint8_t chip[6] = {0x41, 0x4D, 0x31, 0x33, 0xC0, 0xC3};
        std::memcpy(d + 0x38, chip, 6);
    } else {
        const uint8_t id[6] = {0x44, 0x56, 0x4B, static_cast<uint8_t>(0x10 + static_cast<int>(m.family)),
                               0x01, 0x00};
        std::memcpy(d + 0x38, id, 6);
    }
    // Foreign encoders stop here, with no serial number and no signature generation.
    if (m.family == Family::Foreign) {
        putText(d + 0x24, m.partNumber, 20);
        d[0x3E] = 'M';
        d[0x3F] = 'C';
        return;
    }
    d[0x3E] = 0x56; // the maker's identification, "VN"
    d[0x3F] = 0x4E;
    // The part number fills registers 0x64 to 0x77, so for these families register 0x77 holds its
    // last character rather than a generation number.
    if (olderSignature(m.family)) {
        putText(d + 0x1C, m.serialNumber, 8);
        putText(d + 0x24, m.partNumber, 20);
    } else if (fw4Signature(m.family)) {
        d[0x37] = 4; // signature generation
    } else if (fs1Signature(m.family)) {
        d[0x37] = 1;
    }
}

// The common part goes in bank edsBank and the profile in the bank right after it; both are
// checksummed and fixed.
void buildDataSheet(const EncoderModel& m, Image& image) {
    const int common = m.edsBank, profile = m.edsBank + 1;
    const unsigned dataBits = m.mtBits + m.stBits();
    const bool fw4 = fw4Signature(m.family) || fs1Signature(m.family);

    BankSlot& c = addBank(image, common, Kind::Fixed, true);
    uint8_t* e = c.ram.data();
    e[0] = 1; // data sheet version
    e[1] = 2; // common part and profile
    e[2] = m.userFirst;
    e[3] = m.userLast;
    e[4] = 100; // 10 MHz
    e[5] = 4;   // time-outs in 0.25 µs
    e[6] = 80;
    // Registers 7 to 10 are set only for the fw4 and fs1 families.
    if (fw4) {
        e[7] = 10; // 0.25 µs
        e[8] = 200;
        e[9] = 2;
        e[10] = 40;
    }
    e[11] = 40;
    e[12] = 20;
    e[13] = 4;
    putBE(e + 14, m.family == Family::StrendoLinear ? 250 : 200, 2);
    e[16] = m.family == Family::VorkanHA ? 2 : 1;
    e[17] = 1;
    e[18] = 0;
    e[20] = static_cast<uint8_t>(profile);
    e[21] = static_cast<uint8_t>(dataBits);
    e[22] = 0;
    e[23] = 0x21; // x^6 + x + 1, written as (poly - 1) / 2
    e[52] = 0;

    BankSlot& p = addBank(image, profile, Kind::Fixed, true);
    uint8_t* f = p.ram.data();
    f[0] = 1;
    f[1] = 1;
    f[2] = 0x62;
    f[3] = 0x00;
    f[4] = 1; // nE, nW positions in the status bits
    f[5] = 0;
    f[6] = m.family == Family::CirvexBbm4 ? 150 : 50;
    f[8] = m.linear() ? 1 : 0;
    f[9] = 0;
    f[10] = m.mtBits;
    f[12] = m.coarseBits;
    f[14] = m.fineBits;
    // Multiturn range, 2^mtBits, held at 0xFFFFFFFF once mtBits reaches 32 because 2^32 does not
    // fit in four bytes; mtBits 16 gives 65536, and mtBits 0 gives 1.
    putBE(f + 16, m.mtBits >= 32 ? 0xFFFFFFFFu : (1ull << m.mtBits), 4);
    // A zero in the model means one period per coarse step, for example coarseBits 11 gives 2048
    // periods; interpolation falls back the same way on fineBits.
    const uint32_t periods = m.periodsPerRev ? m.periodsPerRev : static_cast<uint32_t>(1ull << m.coarseBits);
    const uint32_t interpolation =
        m.interpolation ? m.interpolation : static_cast<uint32_t>(1ull << m.fineBits);
    putBE(f + 20, periods, 4);
    putBE(f + 24, interpolation, 4);
    putBE(f + 28, 0x21, 4);
    putBE(f + 32, 0, 4);
    putBE(f + 36, 40, 2); // accuracies, in half counts
    putBE(f + 38, 10, 2);
    putBE(f + 40, 20, 2);
    putBE(f + 42, 4, 2);
    putBE(f + 44, m.linear() ? 5000 : (m.family == Family::VorkanHA ? 3000 : 12000), 2);
    putBE(f + 46, 50000, 2);
    // Temperature limits in kelvin: 233 to 378, that is -40 to 105 °C.
    putBE(f + 48, 273 - 40, 2);
    putBE(f + 50, 273 + 105, 2);
    putBE(f + 52, 4500, 2);
    putBE(f + 54, 5500, 2);
    putBE(f + 56, m.family == Family::StrendoRotary || m.linear() ? 180 : 90, 2);
}

// Registers 16 to 19 of bank 2 are not written. signatureK10 goes through uint16_t, so a negative
// value is stored in two's complement.
void buildSignature(const EncoderModel& m, Image& image) {
    BankSlot& s = addBank(image, 2, Kind::Fixed, true);
    uint8_t* b = s.ram.data();
    putText(b, m.serialNumber, 16);
    putText(b + 20, m.partNumber, 20);
    putBE(b + 40, m.fwMajor, 2);
    putBE(b + 42, m.fwMinor, 2);
    putBE(b + 44, m.fwComm, 2);
    putBE(b + 46, m.fwSvn, 4);
    putBE(b + 50, m.fwHash, 4);
    putBE(b + 54, m.prodParam, 4);
    putBE(b + 58, static_cast<uint16_t>(m.signatureK10), 2);
    putBE(b + 60, m.signatureN, 2);
}

// Configuration as delivered: filters on, zero offset 0, writes allowed.
void putDeliveredFilters(uint8_t* c, bool withSpeeds) {
    putBE(c + 4, 8, 4);
    putBE(c + 8, withSpeeds ? 1000 : 0, 4);
    putBE(c + 12, 16, 4);
}

void buildConfiguration(const EncoderModel& m, Image& image) {
    Layout& L = image.layout;
    switch (m.family) {
    case Family::Vorkan2:
    case Family::Vorkan2Old:
    case Family::Telvo: {
        const bool old = m.family == Family::Vorkan2Old;
        const bool vorkan = m.family == Family::Vorkan2;
        // The writable set grows with fwSvn on Vorkan2: registers 0 to 23 always, 24 from 2211, 25
        // and 26 from 2589, 33 from 9568. For example fwSvn 2600 allows 0 to 26.
        uint64_t writable = bits(0, 23);
        if (vorkan && m.fwSvn >= 2211) writable |= bits(24, 24);
        if (vorkan && m.fwSvn >= 2589) writable |= bits(25, 26);
        if (vorkan && m.fwSvn >= 9568) writable |= bits(33, 33);
        // Where protection exists, register 46 starts at 0x5A and is writable, and
        // layout.writeProtect points at it; otherwise writeProtect is -1.
        const bool protects = m.family == Family::Telvo || (vorkan && m.fwSvn >= 1523);
        if (protects) writable |= bits(46, 46);
        BankSlot& b = addBank(image, 0, Kind::Config, true, writable);
        uint8_t* c = b.ram.data();
        putDeliveredFilters(c, true);
        putBE(c + 16, 500, 4);
        if (vorkan && m.fwSvn >= 2211) c[24] = 4; // ±5.6 degrees
        if (vorkan && m.fwSvn >= 2589) putBE(c + 25, 360, 2);
        if (vorkan && m.fwSvn >= 9568) c[33] = 20;
        if (protects) c[46] = 0x5A;
        // The version takes eight registers: 51 to 58 on Vorkan2Old and 47 to 54 on the others.
        putVersion(c + (old ? 51 : 47), m);
        L.configBank = 0;
        L.writeProtect = protects ? 46 : -1;
        L.zeroOffset = 0;
        L.presetBank = 0;
        L.presetRegister = 20;
        L.presetWidth = 4;
        if (vorkan) {
            L.calibrates = true;
            if (m.fwSvn >= 2589) L.calArcBank = 0, L.calArcRegister = 25;
            if (m.fwSvn >= 9568) L.calTimeoutBank = 0, L.calTimeoutRegister = 33;
        }
        break;
    }
    case Family::CirvexBbm1: {
        BankSlot& b = addBank(image, 0, Kind::Config, true, bits(0, 7) | bits(46, 46));
        b.ram[46] = 0x5A;
        putVersion(b.ram.data() + 47, m);
        L.configBank = 0;
        L.writeProtect = 46;
        L.zeroOffset = 0;
        L.presetBank = 0;
        L.presetRegister = 4;
        L.presetWidth = 4;
        L.calibrates = true;
        break;
    }
    case Family::Vorkan4:
    case Family::CirvexBbm4:
    case Family::StrendoRotary:
    case Family::StrendoLinear: {
        const bool strendo = m.family == Family::StrendoRotary || m.family == Family::StrendoLinear;
        // Registers 20 to 23 hold the preset and register 62 holds the protection byte, for each
        // family in this group.
        uint64_t writable = bits(20, 23) | bits(62, 62);
        if (m.family == Family::Vorkan4) writable |= bits(0, 15) | bits(24, 24);
        if (m.family == Family::CirvexBbm4) writable |= bits(0, 16);
        if (strendo) writable |= bits(0, 3) | bits(12, 15) | bits(25, 27);
        BankSlot& b = addBank(image, 3, Kind::Config, true, writable);
        uint8_t* c = b.ram.data();
        if (strendo) {
            putBE(c + 12, 16, 4);
            c[26] = static_cast<uint8_t>(80); // LED off and on temperatures, °C
            c[27] = static_cast<uint8_t>(70);
        } else {
            putDeliveredFilters(c, true);
        }
        if (m.family == Family::Vorkan4) c[24] = 4;
        if (m.family == Family::CirvexBbm4) c[16] = 1; // 1600 rad/s²
        c[62] = 0x5A;
        // Calibration bank 4 is not checksummed; only the arc at registers 4 to 5 (360) and the
        // timeout at register 12 (20) can be written.
        BankSlot& cal = addBank(image, 4, Kind::Calibration, false, bits(4, 5) | bits(12, 12));
        putBE(cal.ram.data() + 4, 360, 2);
        cal.ram[12] = 20;
        L.configBank = 3;
        L.writeProtect = 62;
        L.zeroOffset = 0;
        // Only Strendo keeps a count-direction register, register 25; the others get -1.
        L.countDirection = strendo ? 25 : -1;
        L.presetBank = 3;
        L.presetRegister = 20;
        L.presetWidth = 4;
        L.calibrates = true;
        if (m.family == Family::Vorkan4) L.calArcBank = 4, L.calArcRegister = 4;
        // Every family in this group gets the timeout location, but only Vorkan4 gets the arc
        // location.
        L.calTimeoutBank = 4;
        L.calTimeoutRegister = 12;
        break;
    }
    // No configuration bank: the preset is a 2-byte direct register, 0x5C, and bank 0 is a fixed
    // bank holding no data.
    case Family::VorkanHA:
    case Family::GenericFw1:
        addBank(image, 0, Kind::Fixed);
        L.directPreset = true;
        L.presetRegister = 0x5C;
        L.presetWidth = 2;
        L.twoChannels = m.family == Family::VorkanHA;
        break;
    case Family::Quendo: {
        BankSlot& b = addBank(image, 0, Kind::Fixed);
        b.ram[0] = m.quendoConfig;
        b.ram[1] = m.edsBank;
        b.ram[2] = 0x00;
        b.ram[3] = static_cast<uint8_t>(m.mtBits + m.stBits());
        break;
    }
    case Family::GenericFw4:
    case Family::Foreign:
        addBank(image, 0, Kind::Fixed);
        break;
    }
}

// Only Vorkan2 and Vorkan4 get an error map. Vorkan2 stores one byte per point, 64 points to a
// page: 8 pages in banks 8 to 15 when fwMinor is 3 or more, otherwise 4 pages in banks 12 to 15.
// Vorkan4 stores 16 pages of 32 big-endian 2-byte points in banks 8 to 23, with bank 24 for sums.
void buildErrorMap(const EncoderModel& m, uint64_t seed, Image& image) {
    Layout& L = image.layout;
    if (m.family == Family::Vorkan2) {
        L.errorMapPages = m.fwMinor >= 3 ? 8 : 4;
        L.errorMapFirst = 16 - L.errorMapPages;
    } else if (m.family == Family::Vorkan4) {
        L.errorMapPages = 16;
        L.errorMapFirst = 8;
        L.errorMapWide = true;
        addBank(image, 24, Kind::ErrorMapSums);
    } else {
        return;
    }
    // The seed modulo 360, taken as degrees, shifts the phase of the first harmonic, so different
    // seeds give different maps.
    const double phase = static_cast<double>(seed % 360) * std::numbers::pi / 180.0;
    // Both layouts come to 512 points: 8 × 64 for Vorkan2 with 8 pages, 16 × 32 for Vorkan4.
    const int points = L.errorMapWide ? 32 * L.errorMapPages : 64 * L.errorMapPages;
    for (int page = 0; page < L.errorMapPages; ++page) {
        BankSlot& b = addBank(image, L.errorMapFirst + page, Kind::ErrorMap, false, ~0ull);
        for (int r = 0; r < 64; r += L.errorMapWide ? 2 : 1) {
            const int point = L.errorMapWide ? page * 32 + r / 2 : page * 64 + r;
            const double a = 2 * std::numbers::pi * point / points;
            // The largest value is ±55 for byte maps and ±750 for 2-byte maps, so both fit their
            // width as signed numbers; the casts store negatives in two's complement, so -40
            // becomes 0xD8.
            const double v = std::sin(a + phase) * (L.errorMapWide ? 600 : 40) +
                             std::sin(3 * a) * (L.errorMapWide ? 150 : 15);
            const auto value = static_cast<int>(std::lround(v));
            if (L.errorMapWide)
                putBE(&b.ram[static_cast<std::size_t>(r)], static_cast<uint16_t>(value), 2);
            else
                b.ram[static_cast<std::size_t>(r)] = static_cast<uint8_t>(value);
        }
    }
}

// Banks 224 and 225 each take 16 big-endian words, filling all 64 registers. Two words per bank
// come from nextRandom on a state built from the seed, so equal seeds give equal records, and word
// 12 is 1 for bank 224 and 2 for bank 225.
void buildFaultRecords(uint64_t seed, Image& image) {
    // Two hard-fault records as the firmware leaves them: stacked registers, fault status
    // registers and the fault address.
    uint64_t rng = seed ^ 0xFA17;
    for (int bank = 224; bank <= 225; ++bank) {
        BankSlot& b = addBank(image, bank, Kind::Fault);
        const uint32_t words[16] = {0x20001F40,
                                    0x00000000,
                                    static_cast<uint32_t>(nextRandom(rng)),
                                    0x00000003,
                                    0x0800A1C5,
                                    0x08004F2B,
                                    0x08004F3A,
                                    0x61000000,
                                    0x00008200,
                                    0x40000000,
                                    0xE000ED38,
                                    static_cast<uint32_t>(nextRandom(rng)),
                                    static_cast<uint32_t>(bank - 223),
                                    0x0000C350,
                                    0xDEADBEEF,
                                    0x5A5A0000};
        for (int w = 0; w < 16; ++w)
            putBE(&b.ram[static_cast<std::size_t>(4 * w)], words[w], 4);
    }
}

} // namespace

void buildImage(const EncoderModel& m, uint64_t seed, Image& image) {
    buildDirect(m, image);
    // Configuration is built before the data sheet, so if edsBank or edsBank + 1 matches a
    // configuration bank number, the data-sheet bank replaces it.
    buildConfiguration(m, image);
    buildDataSheet(m, image);
    if (fw4Signature(m.family) || fs1Signature(m.family)) buildSignature(m, image);
    if (olderSignature(m.family) && m.fwMinor >= 5) {
        BankSlot& b = addBank(image, 1, Kind::Fixed);
        putText(b.ram.data(), m.extendedSerial, 16);
    }
    buildErrorMap(m, seed, image);
    // Each user bank from userFirst to userLast is fully writable; none is added when userFirst is
    // greater than userLast.
    if (m.userFirst <= m.userLast)
        for (int bank = m.userFirst; bank <= m.userLast; ++bank)
            addBank(image, bank, Kind::User, false, ~0ull);
    // Only Vorkan2, Vorkan2Old and Vorkan4 get debug bank 223 and the fault records; sensors is 56
    // for Vorkan4 and 53 for the other two.
    if (m.family == Family::Vorkan2 || m.family == Family::Vorkan2Old || m.family == Family::Vorkan4) {
        image.layout.debugBanks = true;
        image.layout.sensors = m.family == Family::Vorkan4 ? 56 : 53;
        addBank(image, 223, Kind::Debug);
        buildFaultRecords(seed, image);
    }
    // This copy runs last so that flash and factory hold every bank exactly as the builders above
    // left it.
    for (auto& slot : image.banks)
        if (slot) slot->flash = slot->factory = slot->ram;
}

} // namespace k415sim
