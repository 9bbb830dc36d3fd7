/*
 * Builds a fixed list of simulated encoder models once and lets callers look one up by name.
 * build() starts each model with base(), then small helpers fill in the firmware version, frame
 * widths, code track and a gap-to-level law. Family lambdas set what a whole family shares, and
 * single entries are then adjusted through c.back() right after they are pushed. encoderCatalogue
 * keeps the list in a function-local static, so references and pointers into it stay valid for the
 * rest of the program. findEncoder returns the first model whose name matches exactly, or null
 * when none does.
 */
#include "sim/Catalogue.h"

#include <algorithm>
#include <cmath>

namespace k415sim {

namespace {

// The Vorkan magnetic law: gap (µm) = K ln(level) + N, so level = exp((N - gap) / -K).
void vorkanLaw(EncoderModel& m, double k, double n, double gapUm) {
    // Rewrites the logarithmic law in the exponential form gapLaw uses, level = levelZero ·
    // exp(-gap / gapLambda), with gapLambda = -K and levelZero = exp(N / -K). For example, K =
    // -83.556343 and N = 865 give gapLambda ≈ 83.56, and at 300 µm a level of exp((865 - 300) /
    // 83.56) ≈ 864. Unlike gapLaw, it leaves the warn, error and high levels untouched.
    m.gapLambda = -k;
    m.levelZero = std::exp(n / -k);
    m.gapNominal = gapUm;
}

// The extended-air-gap variants run at a larger gap and a lower level, with their own limits.
void dezeLaw(EncoderModel& m) {
    // With K = -353 and N = 2850, the nominal 600 µm gap gives exp((2850 - 600) / 353) ≈ 586. That
    // lies above the warn (450) and error (390) levels and below the high level (2790).
    vorkanLaw(m, -353.0, 2850.0, 600);
    m.warnLevel = 450;
    m.errorLevel = 390;
    m.highLevel = 2790;
}

// Level falls by e over lambda mm; the limits sit at fixed gap margins around the nominal gap.
void gapLaw(EncoderModel& m, double lambda, double levelZero, double gap) {
    m.gapLambda = lambda;
    m.levelZero = levelZero;
    m.gapNominal = gap;
    // A larger gap gives a lower level, so the error level (gap + 2.2) < warn level (gap + 1.3) <
    // nominal < high level (gap - 1.8). For cirvex-12 (lambda 2.3, levelZero 17600, gap 4.0), that
    // is about 1188 < 1757 < 3092 < 6762.
    auto level = [&](double g) { return levelZero * std::exp(-g / lambda); };
    m.warnLevel = level(gap + 1.3);
    m.errorLevel = level(gap + 2.2);
    m.highLevel = level(gap - 1.8);
}

// The hash defaults to 0, which is what the Vorkan-2, Cirvex BBM 1 and Telvo entries keep, since
// they pass none.
void firmware(EncoderModel& m, uint16_t major, uint16_t minor, uint16_t comm, uint32_t svn,
              uint32_t hash = 0) {
    m.fwMajor = major;
    m.fwMinor = minor;
    m.fwComm = comm;
    m.fwSvn = svn;
    m.fwHash = hash;
}

void frame(EncoderModel& m, uint8_t mt, uint8_t coarse, uint8_t fine) {
    m.mtBits = mt;
    m.coarseBits = coarse;
    m.fineBits = fine;
}

void codeTrack(EncoderModel& m, uint8_t length, uint8_t step) {
    m.codeLength = length;
    m.codeStep = step;
}

// Sets only the identity fields; every other field keeps the EncoderModel default until a helper
// or a later c.back() change sets it.
EncoderModel base(const char* name, const char* description, Family family, const char* part,
                  const char* serial, uint32_t bissSerial) {
    EncoderModel m;
    m.name = name;
    m.description = description;
    m.family = family;
    m.partNumber = part;
    m.serialNumber = serial;
    m.bissSerial = bissSerial;
    return m;
}

// Entry names must stay distinct, since findEncoder stops at the first match and any later entry
// with the same name could never be found.
std::vector<EncoderModel> build() {
    std::vector<EncoderModel> c;

    // Vorkan-2: part number and serial number in the direct registers, version in bank 0.
    auto vorkan2 = [&](const char* name, const char* description, const char* part, uint16_t minor,
                       uint16_t comm, uint32_t svn, double k, double n, double gap, uint8_t length,
                       uint8_t step, uint8_t mt) {
        // All Vorkan-2 variants share one serial text, but their BiSS serial is offset by the
        // firmware revision number, so each variant gets a different one.
        EncoderModel m = base(name, description, Family::Vorkan2, part, "21A04417", 0x0B1C2D3Eu + svn);
        firmware(m, 2, minor, comm, svn);
        // Of the Vorkan-2 entries, only those with a firmware minor of 5 or more get the extended
        // serial; the 2.2 and 2.3 variants have none.
        if (minor >= 5) m.extendedSerial = "X21A04417-000123";
        frame(m, mt, 13, 4);
        vorkanLaw(m, k, n, gap);
        codeTrack(m, length, step);
        return m;
    };
    c.push_back(vorkan2("vorkan-2",
                        "Vorkan-2, firmware 2.9.8.9870, ring 49 mm, extended serial, all features",
                        "QH049AC10BM17S25", 9, 8, 9870, -83.556343, 865.0, 300, 7, 7, 16));
    // Adjusts the entry just pushed: among the Vorkan-2 entries, only "vorkan-2" is given user
    // banks, 32 to 34.
    c.back().userFirst = 32;
    c.back().userLast = 34;
    c.push_back(vorkan2(
        "vorkan-2-svn1400",
        "Vorkan-2, firmware 2.2.7.1400 (no write protect, 4-page error map, too old for this program)",
        "QH075AC10BM17S00", 2, 7, 1400, -71.619728, 682.0, 250, 8, 6, 16));
    c.push_back(vorkan2("vorkan-2-svn2100",
                        "Vorkan-2, firmware 2.3.8.2100 (write protect, no multiturn error arc)",
                        "QH115AC10BM17S00", 3, 8, 2100, -70.293434, 735.0, 300, 9, 6, 16));
    c.push_back(vorkan2("vorkan-2-svn2500",
                        "Vorkan-2, firmware 2.5.8.2500, singleturn, ring 29 mm (no self-calibration arc)",
                        "QH029AC10BM00S00", 5, 8, 2500, -95.492966, 977.1, 350, 6, 8, 0));
    c.push_back(vorkan2("vorkan-2-svn9000",
                        "Vorkan-2, firmware 2.7.8.9000, ring 150 mm, 64 MHz clock (no calibration timeout)",
                        "QH150W48BM17S00", 7, 8, 9000, -70.293434, 735.0, 300, 9, 6, 16));
    c.push_back(vorkan2("vorkan-2-qh472", "Vorkan-2 QH472, firmware 2.9.8.9700 (the QH472 air-gap offset)",
                        "QH472AC10BM17S00", 9, 8, 9700, -83.556343, 846.1, 300, 7, 7, 16));
    {
        // Built directly rather than through the vorkan2 lambda, because it has its own family,
        // serial numbers and firmware major 1.
        EncoderModel m = base("vorkan-2-old", "Vorkan-2 OLD, firmware 1.7.3.812 (version at bank 0, 0x33)",
                              Family::Vorkan2Old, "QH049AC10BM17S00", "19B00731", 0x00A1B2C3u);
        firmware(m, 1, 7, 3, 812);
        m.extendedSerial = "X19B00731-000007";
        frame(m, 16, 13, 4);
        vorkanLaw(m, -83.556343, 846.1, 300);
        c.push_back(m);
    }

    // Vorkan-4: FW 4 signature in bank 2.
    auto vorkan4 = [&](const char* name, const char* description, const char* part, int16_t k10, uint16_t n) {
        EncoderModel m = base(name, description, Family::Vorkan4, part, "QL2104170001234", 0x1F2E3D4Cu);
        // Every Vorkan-4 entry shares this firmware, hash, frame, user banks 40 to 47 and code
        // track. The lambda sets no gap law, so each entry sets one right after it is pushed.
        firmware(m, 4, 2, 8, 10234, 0x5EC0A1F3u);
        m.signatureK10 = k10;
        m.signatureN = n;
        frame(m, 12, 13, 4);
        m.userFirst = 40;
        m.userLast = 47;
        codeTrack(m, 8, 7);
        return m;
    };
    c.push_back(vorkan4("vorkan-4", "Vorkan-4 QL, ring 49 mm, installation coefficients in the signature",
                        "QL049AC10BA17S00", -836, 846));
    // The signature coefficients pushed with this entry (-836, 846) equal ten times K and N here.
    // Likewise vorkan-ha's -3530 and 2850 match the K and N used by dezeLaw.
    vorkanLaw(c.back(), -83.6, 846.0, 300);
    c.push_back(vorkan4("vorkan-4-noinst",
                        "Vorkan-4 QN, ring 115 mm, no installation coefficients in the signature",
                        "QN115AC10BA17S00", 0, 0));
    vorkanLaw(c.back(), -71.619728, 760.0, 300);
    c.push_back(vorkan4("vorkan-4-deze", "Vorkan-4 QN with the extended air gap, ring 117 mm",
                        "QN117AC10BAH7S00", 0, 0));
    dezeLaw(c.back());
    c.push_back(vorkan4("vorkan-4-deze-39", "Vorkan-4 QL with the extended air gap, ring 39 mm",
                        "QL039AC10BAK7S00", 0, 0));
    dezeLaw(c.back());
    // Replaces the lambda's code track of length 8 and step 7 with length 7 and step 8, for this
    // entry only.
    codeTrack(c.back(), 7, 8);

    // Vorkan High Accuracy: FW FS1 signature, two channels.
    auto vorkanHa = [&](const char* name, const char* description, const char* part, int16_t k10,
                        uint16_t n) {
        EncoderModel m = base(name, description, Family::VorkanHA, part, "QN2104170004321", 0x2A3B4C5Du);
        firmware(m, 1, 4, 9, 11873, 0x0BADC0DEu);
        m.prodParam = 0x00010203;
        m.signatureK10 = k10;
        m.signatureN = n;
        // A multiturn width of 0: the High Accuracy entries have only singleturn bits, 18 coarse
        // and 8 fine.
        frame(m, 0, 18, 8);
        m.userFirst = 40;
        m.userLast = 47;
        dezeLaw(m);
        codeTrack(m, 9, 6);
        return m;
    };
    c.push_back(vorkanHa("vorkan-ha", "Vorkan High Accuracy QN, extended air gap, ring 150 mm, two channels",
                         "QN150AC10BAW7S00", -3530, 2850));
    c.push_back(vorkanHa("vorkan-ha-zyv",
                         "Vorkan High Accuracy, ZYV at position 6, extended air gap, ring 25 mm",
                         "XY025ZYV0AAK17S00", 0, 0));
    // Replaces the lambda's code track of length 9 and step 6 with length 6 and step 9.
    codeTrack(c.back(), 6, 9);

    // Cirvex BBM 1: part number in the direct registers; ring size at characters 11 and 12.
    auto cirvex = [&](const char* name, const char* description, const char* part, uint32_t svn,
                      double lambda, double levelZero, double gap) {
        // As with Vorkan-2, the BiSS serial is offset by the firmware revision, so the 10100 entry
        // differs from the 9500 ones.
        EncoderModel m = base(name, description, Family::CirvexBbm1, part, "30C11205", 0x3C4D5E6Fu + svn);
        firmware(m, 3, 6, 8, svn);
        m.extendedSerial = "X30C11205-000042";
        frame(m, 16, 14, 4);
        gapLaw(m, lambda, levelZero, gap);
        return m;
    };
    c.push_back(cirvex("cirvex-12", "Cirvex (BBM 1), ring 12", "KTA1XN0F3A12ZR00", 9500, 2.3, 17600, 4.0));
    c.push_back(cirvex("cirvex-16", "Cirvex (BBM 1), ring 16, 64 MHz clock", "KTA1XT7F3A16ZR00", 9500, 1.77,
                       63000, 5.5));
    c.push_back(cirvex("cirvex-22", "Cirvex (BBM 1), ring 22", "KTA1XN0F3A22ZR00", 9500, 2.345, 43800, 6.5));
    c.push_back(cirvex("cirvex-30", "Cirvex (BBM 1), ring 30", "KTA1XN0F3A30ZR00", 9500, 1.739, 25200, 4.0));
    c.push_back(cirvex("cirvex-bbm1-y", "Cirvex with the BBM 1 multiturn group (Y at 10), ring 12",
                       "KTA1XN0F3Y12ZR00", 9500, 2.3, 17600, 3.5));
    c.push_back(cirvex("cirvex-bbm1-pvl", "Cirvex BBM 1 with PVL status, revision 10100 (Y at 10), ring 22",
                       "KTA1XN0F3Y22ZR00", 10100, 2.345, 43800, 3.5));

    // Cirvex BBM 4: FW 4 signature.
    auto cirvex4 = [&](const char* name, const char* description, const char* part, double lambda,
                       double levelZero, double gap) {
        // This lambda never calls codeTrack, so the BBM 4 entries keep the default code-track
        // fields.
        EncoderModel m = base(name, description, Family::CirvexBbm4, part, "KT2105110000777", 0x4D5E6F70u);
        firmware(m, 4, 3, 8, 10412, 0xC1C1E4A4u);
        frame(m, 24, 16, 4);
        m.userFirst = 40;
        m.userLast = 43;
        gapLaw(m, lambda, levelZero, gap);
        return m;
    };
    c.push_back(cirvex4("cirvex-bbm4", "Cirvex BBM 4 KTV7NQF36Y12ZR51 (its own air-gap curve)",
                        "KTV7NQF36Y12ZR51", 2.15, 19800, 3.5));
    c.push_back(cirvex4("cirvex-bbm4-22", "Cirvex BBM 4, ring 22", "KTV7NQF36A22ZR51", 2.02, 64800, 5.5));
    c.push_back(cirvex4("cirvex-bbm4-12", "Cirvex BBM 4, ring 12", "KTV7NQF36A12ZR52", 2.3, 15500, 3.5));

    // Strendo: FW 4 signature.
    auto strendo = [&](const char* name, const char* description, Family family, const char* part) {
        // This lambda sets no frame, so each Strendo entry calls frame after it is pushed.
        EncoderModel m = base(name, description, family, part, "ZW2106020000555", 0x5E6F7081u);
        firmware(m, 4, 1, 8, 9911, 0x57E4D000u);
        m.userFirst = 40;
        m.userLast = 47;
        gapLaw(m, 0.5, 20000, 1.0);
        return m;
    };
    c.push_back(strendo("strendo-rotary", "Strendo Rotary ZWP, with self-calibration", Family::StrendoRotary,
                        "ZWP20A1R0B19"));
    frame(c.back(), 12, 16, 4);
    c.push_back(strendo("strendo-rotary-zwg", "Strendo Rotary ZWG (no calibration page)",
                        Family::StrendoRotary, "ZWG20A1R0B19"));
    frame(c.back(), 12, 16, 4);
    c.push_back(strendo("strendo-linear", "Strendo Linear ZWM, 32-bit position, 0.1 µm (speed in mm/s)",
                        Family::StrendoLinear, "ZWM05A1L0B32"));
    frame(c.back(), 0, 27, 5);
    // Only the linear Strendo entry sets these two fields.
    c.back().periodsPerRev = 500;
    c.back().interpolation = 20;

    {
        EncoderModel m = base("telvo", "Telvo QJ3, 0.005 mm per count", Family::Telvo, "QJ305A050B1",
                              "41D00917", 0x6F708192u);
        firmware(m, 2, 4, 8, 3120);
        frame(m, 0, 12, 4);
        vorkanLaw(m, -119.36621, 1236.0, 400);
        codeTrack(m, 5, 10);
        c.push_back(m);
    }
    // The rest carry no code track: a plain gap law is enough.
    auto plain = [&](const char* name, const char* description, Family family, const char* part,
                     const char* serial, uint32_t bissSerial, uint8_t mt, uint8_t coarse, uint8_t fine) {
        EncoderModel m = base(name, description, family, part, serial, bissSerial);
        frame(m, mt, coarse, fine);
        // This lambda sets no firmware and no user banks. The generic entries add both after they
        // are pushed, while quendo and foreign keep the defaults.
        gapLaw(m, 0.8, 9000, 1.5);
        return m;
    };
    c.push_back(plain("quendo", "Quendo (interface chip 41 4D 31 33 C0 C3), 12 + 13 bits", Family::Quendo, "",
                      "", 0x708192A3u, 12, 13, 0));
    c.back().quendoConfig = (2 << 5) | 3; // 12 multiturn bits, 16 - 3 = 13 singleturn bits
    // Only quendo and foreign set an EDS bank here; every other entry keeps the default.
    c.back().edsBank = 1;
    c.push_back(plain("generic-fw4", "Generic Dravik FW4 (part number of no family)", Family::GenericFw4,
                      "XA100-0000-0001", "XA2107010000042", 0x8192A3B4u, 16, 12, 4));
    firmware(c.back(), 4, 0, 8, 8800, 0x00C0FFEEu);
    c.back().userFirst = 40;
    c.back().userLast = 41;
    c.push_back(plain("generic-fw1", "Generic Dravik FW1 (FS1 signature, part number of no family)",
                      Family::GenericFw1, "XB200-0000-0001", "XB2107010000043", 0x92A3B4C5u, 0, 19, 4));
    firmware(c.back(), 1, 2, 9, 9100, 0x0DDBA11u);
    c.back().prodParam = 0x00000102;
    c.back().userFirst = 40;
    c.back().userLast = 41;
    c.push_back(plain("foreign", "a BiSS C encoder of another maker (not identified)", Family::Foreign,
                      "MC-ABS-24/12", "", 0xA3B4C5D6u, 12, 20, 4));
    c.back().edsBank = 1;
    return c;
}

} // namespace

const std::vector<EncoderModel>& encoderCatalogue() {
    // A function-local static is initialised once, on first call, and the language makes that
    // initialisation thread-safe. Later calls return the same vector.
    static const std::vector<EncoderModel> catalogue = build();
    return catalogue;
}

const EncoderModel* findEncoder(const std::string& name) {
    const auto& all = encoderCatalogue();
    // A linear, case-sensitive, whole-string comparison, so a name that differs only in case finds
    // nothing.
    auto it = std::find_if(all.begin(), all.end(), [&](const EncoderModel& m) { return m.name == name; });
    // The pointer points into the static vector, which is never changed after it is built, so it
    // stays valid for the rest of the program.
    return it == all.end() ? nullptr : &*it;
}

} // namespace k415sim
