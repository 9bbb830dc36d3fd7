/*
 * Simulates one encoder's registers and position frames on top of a shared shaft. Addresses 0 to
 * 63 show the bank chosen through register 0x40, and addresses 64 to 127 show the direct
 * registers. Both are built per access from RAM plus live measurements, which measure() derives
 * from the shaft, gap and time on. Status bits are latched and survive power-off. Commands need a
 * key write to 0x48 before the code write to 0x49. powerOn reloads RAM from flash, and only
 * commands 99 and 117 store RAM into flash. Calibration runs in the caller's time, and every
 * access first calls finishCalibration to settle it.
 */
#include "sim/Encoder.h"

#include "sim/EncoderImage.h"
#include "sim/Shaft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace k415sim {

namespace {

using Kind = BankSlot::Kind;

// Written to register 0x48: the first arms commands, and the second raises the key level only when
// written after the first.
constexpr uint8_t commandKey = 0xA7;
constexpr uint8_t debugKey = 0x5E;

// Rounds toward negative infinity, unlike `/`: floorDiv(-1, 4096) is -1 where -1 / 4096 is 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The bit of the ring's absolute code at element e (a fixed pseudo-random sequence).
unsigned codeBit(int64_t e) {
    // Only the low 10 bits of e count, so the code repeats every 1024 elements. The bit is the
    // parity of the product's bits above bit 8.
    const auto u = static_cast<uint32_t>(e & 0x3FF) * 2654435761u;
    return static_cast<unsigned>(std::popcount(u >> 9) & 1);
}

bool partNumberHas25At15(const std::string& pn) {
    // Only the first "25" counts: an earlier occurrence makes this false even if another sits at
    // index 14.
    return pn.find("25") == 14;
}

} // namespace

// What the encoder measures at one moment.
struct Conditions {
    // Read from the shaft, with the scale factor applied for a linear model.
    double turns = 0; // revolutions (linear scale: millimetres)
    double speed = 0; // rpm (linear scale: mm/s), counting direction applied
    // Signal amplitudes of the two tracks, judged against the model's thresholds.
    double level1 = 0, level2 = 0;
    int temperature10 = 0; // tenths of °C
    bool low1 = false, lost1 = false, high1 = false;
    bool low2 = false, lost2 = false, high2 = false;
    bool hot = false, overspeed = false;
};

// Per-encoder state outside the model: the image (banks in RAM, flash and factory copies, plus the
// direct registers) and counters that outlive power cycles.
struct Encoder::Impl {
    Image image;
    const Shaft& shaft;
    // The noise and jitter stream. Seeded from the seed, so equal seeds repeat the same values.
    uint64_t rng;
    // The current value of register 0x40; selectBank keeps it on an existing, visible bank or 0.
    uint8_t bankSelect = 0;
    int key = 0; // 0: none, 1: command key, 2: command key and the second (debug) key
    // Set by command 71; until then debug and fault banks cannot be selected. powerOn clears it.
    bool unlocked = false;
    int64_t turnOffset = 0;            // multiturn counter minus whole turns travelled: kept without supply
    uint32_t latch1 = 0, latch2 = 0;   // persistent status, kept without supply until command 98
    std::array<uint8_t, 16> mapSums{}; // stored error-map page checksums
    uint64_t onSinceMs = 0;
    // Accumulates only at powerOff; refreshDirect adds the running session.
    uint64_t runtimeMs = 0;
    uint32_t powerCycles = 0;
    // The start values are inverted, so the first measurement sets both: 24 °C gives min 24 and
    // max 24.
    int minTemp = 40, maxTemp = 20;

    struct Calibration {
        // Two bits, incremented modulo 4 each time a calibration ends.
        uint8_t counter = 0;
        uint32_t status = 0; // the status bits above the 2-bit counter
        uint16_t eccentricity = 0, angle = 0;
        int16_t shift = 0;
        bool running = false;
        uint64_t endMs = 0;
        enum class Outcome { Success, Timeout, BadParameters } outcome = Outcome::Success;
    } cal;

    Impl(const Shaft& s, uint64_t seed) : shaft(s), rng(seed * 0x2545F4914F6CDD1Dull + 7) {}

    // The bank number is masked to a byte. The pointer is null when the image has no bank there.
    BankSlot* slot(int bank) { return image.banks[static_cast<std::size_t>(bank & 0xFF)].get(); }
    const BankSlot* slot(int bank) const { return image.banks[static_cast<std::size_t>(bank & 0xFF)].get(); }
    const Layout& layout() const { return image.layout; }
};

Encoder::Encoder(const EncoderModel& model, uint64_t seed, const Shaft& shaft)
    : d_(std::make_unique<Impl>(shaft, seed)), model_(model) {
    buildImage(model, seed, d_->image);
    // Derived from the seed: seed 1 starts with 101 power cycles and 4001 minutes of runtime.
    d_->powerCycles = 100 + static_cast<uint32_t>(seed % 900);
    d_->runtimeMs = (4000 + seed % 20000) * 60000ull;
    recomputeMapSums();
}

Encoder::~Encoder() = default;

// The early return keeps repeated calls from counting extra power cycles or reloading RAM.
void Encoder::powerOn(uint64_t nowMs) {
    if (powered_) return;
    powered_ = true;
    Impl& d = *d_;
    // Unsaved RAM changes are lost here: every bank reloads from flash.
    for (auto& s : d.image.banks)
        if (s) s->ram = s->flash;
    // The direct preset registers start from zero at each power-on.
    if (d.layout().directPreset) d.image.direct[0x1C] = d.image.direct[0x1D] = 0;
    d.bankSelect = 0;
    d.key = 0;
    d.unlocked = false;
    d.cal.running = false;
    d.onSinceMs = nowMs;
    ++d.powerCycles;
}

void Encoder::jumpMultiturn(int64_t turns) {
    d_->turnOffset += turns;
}

// The guard keeps a clock going backwards from adding a wrapped unsigned difference to the
// runtime.
void Encoder::powerOff(uint64_t nowMs) {
    if (!powered_) return;
    powered_ = false;
    if (nowMs > d_->onSinceMs) d_->runtimeMs += nowMs - d_->onSinceMs;
    d_->cal.running = false;
}

bool Encoder::hasBank(uint8_t bank) const {
    return d_->slot(bank) != nullptr;
}

Encoder::Bank Encoder::flashBank(uint8_t bank) const {
    const BankSlot* s = d_->slot(bank);
    // An absent bank reads as all zeros.
    return s ? s->flash : Bank{};
}

bool Encoder::configurationLocked() const {
    const Layout& L = d_->layout();
    if (L.configBank < 0 || L.writeProtect < 0) return false;
    // The check reads RAM, so a change takes effect at once and survives power-on only if command
    // 99 saved it. Any value but 0x5A counts as locked.
    return d_->slot(L.configBank)->ram[static_cast<std::size_t>(L.writeProtect)] != 0x5A;
}

bool Encoder::calibrating(uint64_t nowMs) {
    // Settles a calibration whose end time has passed before answering.
    finishCalibration(nowMs);
    return d_->cal.running;
}

// ---- measurements ---------------------------------------------------------------------------

Conditions Encoder::measure(uint64_t nowMs) {
    Impl& d = *d_;
    const EncoderModel& m = model_;
    Conditions c;
    // The shaft integrates its bench value per minute. For a scale that value is mm/s, so
    // multiplying by 60 gives millimetres: 10 mm/s for one second gives 10/60 × 60 = 10 mm.
    c.turns = d.shaft.position(nowMs);
    c.speed = d.shaft.rpm();
    if (m.linear()) c.turns *= 60.0; // the bench's speed is mm/s for a scale
    if (inverted()) c.speed = -c.speed;

    // The gap breathes with the ring's run-out over one turn.
    const double nominal = gap_ > 0 ? gap_ : m.gapNominal;
    // For a scale the run-out repeats every 40 mm instead of once a turn.
    const double angle = 2 * std::numbers::pi * (m.linear() ? c.turns / 40.0 : c.turns);
    // The gap swings ±4 % around the nominal (or bench) gap, and the signal falls exponentially
    // with the gap.
    const double gap = nominal * (1.0 + 0.04 * std::sin(angle + 0.7));
    c.level1 = m.levelZero * std::exp(-gap / m.gapLambda);
    c.level2 = c.level1 * 1.06;
    // Low is reported only when the signal is not already lost; high is judged independently.
    auto judge = [&](double level, bool& low, bool& lost, bool& high) {
        lost = level < m.errorLevel;
        low = !lost && level < m.warnLevel;
        high = level > m.highLevel;
    };
    judge(c.level1, c.low1, c.lost1, c.high1);
    judge(c.level2, c.low2, c.lost2, c.high2);

    const double onMinutes = nowMs > d.onSinceMs ? static_cast<double>(nowMs - d.onSinceMs) / 60000.0 : 0.0;
    // The temperature rises from 24 °C by up to 9 °C with a 15-minute time constant, plus 1 °C per
    // 600 rpm. After 30 minutes at rest this gives 31.78 °C, stored as 318.
    const double celsius = 24.0 + 9.0 * (1.0 - std::exp(-onMinutes / 15.0)) + std::fabs(c.speed) / 600.0;
    c.temperature10 = static_cast<int>(std::lround(celsius * 10));
    c.hot = celsius > 85.0;
    c.overspeed = std::fabs(c.speed) > (m.linear() ? 5000.0 : 12000.0);
    // The extremes are kept in whole degrees, truncated from tenths.
    d.minTemp = std::min(d.minTemp, c.temperature10 / 10);
    d.maxTemp = std::max(d.maxTemp, c.temperature10 / 10);
    return c;
}

bool Encoder::inverted() const {
    const Layout& L = d_->layout();
    // A layout without a direction byte never inverts; any non-zero byte in RAM inverts.
    return L.countDirection >= 0 &&
           d_->slot(L.configBank)->ram[static_cast<std::size_t>(L.countDirection)] > 0;
}

// The family's status word(s) for the conditions, latched into the persistent copies.
std::pair<uint32_t, uint32_t> Encoder::statusWords(const Conditions& c) {
    // Each family puts its flags at its own bit positions; families not listed report 0.
    uint32_t s1 = 0, s2 = 0;
    auto bit = [](bool on, int n) { return on ? (1u << n) : 0u; };
    switch (model_.family) {
    case Family::Vorkan2:
    case Family::Vorkan2Old:
    case Family::Telvo:
        s1 = bit(c.high1, 13) | bit(c.low1, 6) | bit(c.lost1, 5) | bit(c.hot, 4);
        s1 |= bit(c.high1 || c.low1 || c.hot, 8) | bit(c.lost1, 9);
        break;
    case Family::Vorkan4:
    case Family::CirvexBbm4:
        s1 = bit(c.hot, 14) | bit(c.low1, 13) | bit(c.high1, 12) | bit(c.overspeed, 10) | bit(c.lost1, 6);
        break;
    case Family::VorkanHA:
        s1 = bit(c.low1, 13) | bit(c.high1, 12) | bit(c.overspeed, 10) | bit(c.lost1, 6);
        s2 = bit(c.low2, 13) | bit(c.high2, 12) | bit(c.overspeed, 10) | bit(c.lost2, 6);
        break;
    case Family::CirvexBbm1:
        s1 = bit(c.high1, 7) | bit(c.low1 || c.lost1, 6) | bit(c.hot, 5) | bit(c.overspeed, 4);
        s1 |= bit(c.high1 || c.low1 || c.hot || c.overspeed, 8) | bit(c.lost1, 9);
        break;
    case Family::StrendoRotary:
    case Family::StrendoLinear:
        s1 = bit(c.hot, 14) | bit(c.low1, 11) | bit(c.lost1, 7);
        break;
    default:
        break;
    }
    // The families that keep an error bit (9) in their status word show the error fault there too.
    const Family f = model_.family;
    if (errorFault_ &&
        (f == Family::Vorkan2 || f == Family::Vorkan2Old || f == Family::Telvo || f == Family::CirvexBbm1))
        s1 |= 1u << 9;
    // Latches only gain bits here; command 98 clears them.
    d_->latch1 |= s1;
    d_->latch2 |= s2;
    return {s1, s2};
}

FrameFields Encoder::frame(uint64_t nowMs) {
    Impl& d = *d_;
    const EncoderModel& m = model_;
    // A calibration due by now is finished first. statusWords runs only to update the latches.
    finishCalibration(nowMs);
    const Conditions c = measure(nowMs);
    statusWords(c);

    FrameFields f;
    f.mtBits = m.mtBits;
    f.stBits = m.stBits();
    const int64_t full = int64_t{1} << f.stBits;
    int64_t raw;
    // A scale counts mm × periods × interpolation, with 0 in either factor treated as 1.
    if (m.linear()) {
        const uint32_t periods = m.periodsPerRev ? m.periodsPerRev : 1u;
        const uint32_t interpolation = m.interpolation ? m.interpolation : 1u;
        raw = static_cast<int64_t>(std::floor(c.turns * periods * interpolation));
    } else {
        // For example, 12 single-turn bits and 2.5 turns give 10240.
        raw = static_cast<int64_t>(std::floor(c.turns * static_cast<double>(full)));
    }
    raw += randomOffset(d.rng, noise_);
    if (inverted()) raw = -raw;
    // With full 4096, raw 10240 and a zero offset of 100: pos 10140, turns 2, singleturn 1948. A
    // negative pos of -1 gives turns -1 and singleturn 4095.
    const int64_t pos = raw - zeroOffset();
    const int64_t turns = floorDiv(pos, full);
    f.singleturn = static_cast<uint64_t>(pos - turns * full);
    // turnOffset carries presets and jumps, so the counter need not equal the turns travelled.
    f.multiturn = static_cast<uint64_t>(turns + d.turnOffset);
    f.error = c.lost1 || c.lost2;
    f.warning = c.low1 || c.high1 || c.low2 || c.high2 || c.hot || c.overspeed;
    return f;
}

int64_t Encoder::zeroOffset() const {
    const Layout& L = d_->layout();
    if (L.zeroOffset < 0) return 0;
    // Four big-endian bytes from the config bank's RAM, masked to the single-turn width: 12 bits
    // turn 0x00012345 into 0x345.
    const uint32_t z = getBE(&d_->slot(L.configBank)->ram[static_cast<std::size_t>(L.zeroOffset)], 4);
    const unsigned st = model_.stBits();
    return st >= 32 ? int64_t{z} : int64_t{z} & ((int64_t{1} << st) - 1);
}

// ---- the direct registers and bank views ----------------------------------------------------

void Encoder::refreshDirect(uint8_t* r, uint64_t nowMs) {
    // r[i] is register 0x40 + i.
    Impl& d = *d_;
    // Each read of the direct registers measures afresh and latches status again.
    const Conditions c = measure(nowMs);
    const auto [s1, s2] = statusWords(c);
    r[0x00] = d.bankSelect;
    // Clamped so a strong signal saturates at 65535 instead of wrapping.
    const auto level16 = static_cast<uint16_t>(std::min(65535.0, std::round(c.level1)));
    const auto temperature = static_cast<int16_t>(std::lround(c.temperature10 / 10.0));
    const auto rpm10 = static_cast<int32_t>(std::lround(c.speed * 10));
    switch (model_.family) {
    case Family::Vorkan2:
    case Family::Vorkan2Old:
    case Family::Telvo:
        putBE(r + 0x0A, s1, 2);
        putBE(r + 0x0C, static_cast<uint16_t>(temperature), 2);
        putBE(r + 0x0E, level16, 2);
        putBE(r + 0x10, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c.speed))), 2);
        // The 2-bit counter and the status bits share one byte.
        r[0x12] = static_cast<uint8_t>(d.cal.counter | d.cal.status);
        break;
    case Family::Vorkan4:
        putBE(r + 0x0A, s1, 4);
        putBE(r + 0x0E, static_cast<uint16_t>(temperature), 2);
        putBE(r + 0x10, static_cast<uint32_t>(std::min(2147483647.0, std::round(c.level1))), 4);
        putBE(r + 0x14, static_cast<uint32_t>(rpm10), 4);
        putBE(r + 0x18, d.latch1, 4);
        break;
    case Family::VorkanHA:
    case Family::GenericFw1:
        if (model_.family == Family::VorkanHA) {
            putBE(r + 0x0A, s1, 2);
            putBE(r + 0x0E, static_cast<uint16_t>(temperature), 2);
            putBE(r + 0x10, level16, 2);
            putBE(r + 0x12, static_cast<uint32_t>(rpm10), 4);
            putBE(r + 0x18, d.latch1, 2);
            putBE(r + 0x1E, static_cast<uint32_t>(static_cast<int32_t>(randomOffset(d.rng, 3))), 4);
            putBE(r + 0x22, s2, 2);
            putBE(r + 0x24, d.latch2, 2);
            putBE(r + 0x26, static_cast<uint16_t>(std::min(65535.0, std::round(c.level2))), 2);
        }
        putBE(r + 0x28, d.powerCycles, 4);
        // Runtime in minutes includes the session since the last power-on.
        putBE(r + 0x2C, static_cast<uint32_t>((d.runtimeMs + (nowMs - d.onSinceMs)) / 60000), 4);
        // A negative minimum reads back as its two's-complement byte.
        r[0x30] = static_cast<uint8_t>(static_cast<int8_t>(d.minTemp));
        r[0x31] = 0;
        putBE(r + 0x32, static_cast<uint16_t>(static_cast<int16_t>(d.maxTemp)), 2);
        break;
    case Family::CirvexBbm1:
        putBE(r + 0x0A, s1, 2);
        putBE(r + 0x0C, static_cast<uint16_t>(static_cast<int16_t>(c.temperature10)), 2);
        // Speed is sent as revolutions per second times 10: 600 rpm gives 100.
        putBE(r + 0x0E, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c.speed / 60.0 * 10))), 2);
        r[0x10] = static_cast<uint8_t>(d.cal.counter | d.cal.status);
        putBE(r + 0x11, level16, 2);
        r[0x13] = 0x00; // BBM multiturn: battery and counter fine
        r[0x14] = 0x00; // PVL status and extended status: active state
        r[0x15] = 0x20;
        break;
    case Family::CirvexBbm4:
        putBE(r + 0x0A, s1, 4);
        putBE(r + 0x0E, static_cast<uint16_t>(temperature), 2);
        // The level is scaled by 4096 and clamped to 32 bits.
        putBE(r + 0x10, static_cast<uint32_t>(std::min(4294967295.0, std::round(c.level1 * 4096))), 4);
        putBE(r + 0x14, static_cast<uint32_t>(rpm10), 4);
        putBE(r + 0x18, d.latch1, 4);
        r[0x1D] = 0x00;
        putBE(r + 0x1E, 3412, 2); // battery, mV
        break;
    case Family::StrendoRotary:
    case Family::StrendoLinear:
        putBE(r + 0x0A, s1, 4);
        putBE(r + 0x0E, static_cast<uint16_t>(temperature), 2);
        putBE(r + 0x14,
              static_cast<uint32_t>(model_.linear() ? static_cast<int32_t>(std::lround(c.speed)) : rpm10), 4);
        putBE(r + 0x18, d.latch1, 4);
        break;
    default:
        break;
    }
}

// Builds what a read of a bank returns: RAM first, then live overlays. The checksum comes after
// the overlays so it covers them, and a corrupted bank's checksum is raised by one last.
void Encoder::bankView(int bank, uint8_t* out, uint64_t nowMs) {
    Impl& d = *d_;
    BankSlot* s = d.slot(bank);
    if (!s) {
        // A missing bank reads as zeros, with no checksum byte.
        std::fill(out, out + 64, uint8_t{0});
        return;
    }
    std::copy(s->ram.begin(), s->ram.end(), out);
    const Layout& L = d.layout();
    if (s->kind == Kind::Debug) debugBank(out, nowMs);
    // Bank 0 of these families also shows the latched status and the error-map checksums.
    // Calibration results appear there only from firmware number 2589 on.
    if (bank == 0 && (model_.family == Family::Vorkan2 || model_.family == Family::Vorkan2Old)) {
        putBE(out + 44, d.latch1, 2);
        if (model_.family == Family::Vorkan2 && model_.fwSvn >= 2589) putCalibrationResults(out + 27);
        for (int p = 0; p < L.errorMapPages; ++p)
            out[47 + L.errorMapFirst + p] = d.mapSums[static_cast<std::size_t>(p)];
    }
    if (s->kind == Kind::ErrorMapSums)
        for (int p = 0; p < L.errorMapPages; ++p)
            out[p] = d.mapSums[static_cast<std::size_t>(p)];
    if (s->kind == Kind::Calibration) {
        putBE(out, d.cal.counter | d.cal.status, 4);
        putCalibrationResults(out + 6);
    }
    // sum8 covers bytes 0 to 62. For a bank listed as corrupted, a sum of 0x3F is shown as 0x40.
    if (s->checksum) out[63] = sum8(out, 63);
    if (std::find(corrupted_.begin(), corrupted_.end(), static_cast<uint8_t>(bank)) != corrupted_.end())
        out[63] = static_cast<uint8_t>(out[63] + 1);
}

void Encoder::putCalibrationResults(uint8_t* p) const {
    putBE(p, d_->cal.eccentricity, 2);
    putBE(p + 2, d_->cal.angle, 2);
    putBE(p + 4, static_cast<uint16_t>(d_->cal.shift), 2);
}

Encoder::Bank Encoder::bankNow(uint8_t bank, uint64_t nowMs) {
    Bank b{};
    bankView(bank, b.data(), nowMs);
    return b;
}

// Fills a debug bank with simulated sensor readings and the code words decoded from them, laid out
// per family and firmware.
void Encoder::debugBank(uint8_t* out, uint64_t nowMs) {
    Impl& d = *d_;
    const EncoderModel& m = model_;
    const Conditions c = measure(nowMs);
    const int step = m.codeStep, length = m.codeLength;
    const int sensors = static_cast<int>(d.layout().sensors);
    // The fraction of the turn, in sensor pitches, with 512 code elements per turn.
    const double along = (c.turns - std::floor(c.turns)) * 512.0 * step; // in sensor pitches
    const int64_t first = static_cast<int64_t>(std::floor(along));
    // Scales with the signal level relative to nominal, kept between 12 and 118 so the values fit
    // a signed byte.
    const double amplitude = std::clamp(
        30.0 + 70.0 * c.level1 / (m.levelZero * std::exp(-m.gapNominal / m.gapLambda)), 12.0, 118.0);
    std::fill(out, out + 64, uint8_t{0});
    for (int n = 0; n < sensors; ++n) {
        const double x = along + n;
        const double phase = x / step - std::floor(x / step);
        const int sign = codeBit(static_cast<int64_t>(std::floor(x / step))) ? 1 : -1;
        // Each sensor sees a half-sine over its code element, signed by that element's code bit,
        // plus noise.
        const double v = sign * amplitude * std::sqrt(std::sin(std::numbers::pi * phase)) +
                         static_cast<double>(randomOffset(d.rng, 3));
        out[n] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::lround(v), -128L, 127L)));
    }
    // Decoding starts at the sensor nearest the middle of the first whole code element under the
    // array, and then takes every step-th sensor.
    const int64_t element = floorDiv(first + step - 1, step);
    // For example, step 4 and first 5 give element 2 and start (8 − 5 + 2) % 4 + 1 = 2.
    const int start = static_cast<int>((element * step - first + step / 2) % step) + 1;
    uint16_t word1 = 0, word2 = 0;
    for (int i = 0; i < length; ++i) {
        // Bit i comes from the element under the i-th decoding sensor; word2 uses the element
        // after it.
        const int64_t e = static_cast<int64_t>(std::floor((along + start - 1 + i * step) / step));
        word1 = static_cast<uint16_t>((word1 << 1) | codeBit(e));
        word2 = static_cast<uint16_t>((word2 << 1) | codeBit(e + 1));
    }
    // The search skips index 0 of the part number.
    const double clockMhz =
        (m.partNumber.find("W48", 1) != std::string::npos || m.partNumber.find("T7", 1) != std::string::npos)
            ? 64.0
            : 72.0;
    const auto cycle = static_cast<uint16_t>(std::lround(clockMhz * 20.0) + randomOffset(d.rng, 12));
    const auto vref = static_cast<uint16_t>(1650 + randomOffset(d.rng, 2));
    const uint8_t resets = 3;
    // Vorkan4 uses its own layout; the others split on fwComm 7, and the newer layout splits again
    // on the part number.
    if (m.family == Family::Vorkan4) {
        putBE(out + 56, word1, 2);
        putBE(out + 58, word2, 2);
        out[60] = 2;  // comparator level
        out[61] = 25; // warning half-width
        out[62] = static_cast<uint8_t>(start - 1);
    } else if (m.fwComm <= 7) {
        putBE(out + 54, word1, 2);
        putBE(out + 56, word2, 2);
        putBE(out + 58, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c.speed))), 2);
        putBE(out + 60, cycle, 2);
        out[62] = resets;
    } else {
        out[53] = static_cast<uint8_t>(start);
        putBE(out + 54, word1, 2);
        putBE(out + 56, word2, 2);
        putBE(out + 58, cycle, 2);
        if (partNumberHas25At15(m.partNumber)) {
            putBE(out + 60, static_cast<uint16_t>(vref - 12), 2);
            putBE(out + 62, static_cast<uint16_t>(vref + 9), 2);
        } else {
            out[60] = resets;
            putBE(out + 61, vref, 2);
        }
    }
}

// ---- register access ------------------------------------------------------------------------

Encoder::Access Encoder::read(uint8_t address, unsigned count, uint8_t* out, unsigned& delivered,
                              uint64_t nowMs) {
    // delivered counts only real bytes, so the caller can pad a short read.
    delivered = 0;
    finishCalibration(nowMs);
    // While calibrating, the encoder does not answer any read.
    if (d_->cal.running) return Access::NoAnswer;
    uint8_t bank[64];
    uint8_t direct[64];
    bool bankDone = false, directDone = false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned a = address + i;
        if (a < 64) {
            // The view is built once per read, so every byte comes from the same snapshot.
            if (!bankDone) bankView(d_->bankSelect, bank, nowMs), bankDone = true;
            out[i] = bank[a];
        } else {
            // A read that starts in the bank stops at 64 rather than running into the direct
            // registers. One that starts at 64 or above never hits this.
            if (address < 64) return Access::EndOfBank; // a read stops at the end of the bank
            if (!directDone) {
                // Stored direct bytes are copied first; refreshDirect then overwrites the live
                // registers.
                std::copy(d_->image.direct.begin(), d_->image.direct.end(), direct);
                refreshDirect(direct, nowMs);
                directDone = true;
            }
            out[i] = direct[a - 64];
        }
        ++delivered;
    }
    return Access::Ok;
}

bool Encoder::writable(unsigned a) const {
    const Impl& d = *d_;
    if (a >= 64) {
        const unsigned r = a - 64;
        // Only 0x40, 0x48 and 0x49 are always writable; 0x5C and 0x5D also are when the preset is
        // direct.
        if (r == 0x00 || r == 0x08 || r == 0x09) return true;
        return d.layout().directPreset && (r == 0x1C || r == 0x1D);
    }
    const BankSlot* s = d.slot(d.bankSelect);
    // Bank bytes follow the bank's 64-bit writable mask, and the config bank is refused while
    // locked.
    if (!s || !(s->writable & (1ull << a))) return false;
    return !(s->kind == Kind::Config && configurationLocked());
}

Encoder::Access Encoder::write(uint8_t address, const uint8_t* data, unsigned count, uint64_t nowMs) {
    finishCalibration(nowMs);
    if (d_->cal.running) return Access::NoAnswer;
    // All addresses are checked first, so a refused write changes nothing. A write crossing from
    // the bank into the direct registers is refused too.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned a = address + i;
        if ((address < 64 && a >= 64) || !writable(a)) return Access::NotWritable;
    }
    Access result = Access::Ok;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned a = address + i;
        const uint8_t v = data[i];
        if (a < 64) {
            d_->slot(d_->bankSelect)->ram[a] = v;
        } else if (a == 0x40) {
            selectBank(v);
        } else if (a == 0x48) {
            // The command key always gives level 1. The second key gives level 2 only after one of
            // them; any other value resets the key to 0.
            d_->key = v == commandKey ? 1 : (v == debugKey && d_->key >= 1 ? 2 : 0);
        } else if (a == 0x49) {
            // Writing 0x49 always uses up the key, so each command needs a fresh key write before
            // it.
            const int key = d_->key;
            d_->key = 0;
            if (key >= 1 && !command(v, key == 2, nowMs)) result = Access::NoAnswer;
        } else {
            // Only the preset registers get here, given the writable() check.
            d_->image.direct[a - 64] = v;
        }
    }
    return result;
}

void Encoder::selectBank(uint8_t bank) {
    const BankSlot* s = d_->slot(bank);
    // Debug and fault banks stay hidden until command 71 unlocks them.
    const bool hidden = s && (s->kind == Kind::Debug || s->kind == Kind::Fault) && !d_->unlocked;
    // A bank the encoder does not have (or does not show yet) leaves bank 0 selected.
    d_->bankSelect = (s && !hidden) ? bank : 0;
}

// Runs an encoder command; false when the encoder stops answering to carry it out.
bool Encoder::command(uint8_t code, bool secondKey, uint64_t nowMs) {
    Impl& d = *d_;
    const Layout& L = d.layout();
    switch (code) {
    case 65:
        // A calibration that starts makes the encoder stop answering, so the write reports
        // NoAnswer.
        return !startCalibration(nowMs);
    case 71:
        // Needs a layout with debug banks. Vorkan4 accepts the command key alone; the others need
        // the second key.
        if (L.debugBanks && (secondKey || model_.family == Family::Vorkan4)) d.unlocked = true;
        return true;
    case 98:
        d.latch1 = d.latch2 = 0;
        return true;
    case 99:
        for (auto& s : d.image.banks)
            if (s && (s->kind == Kind::Config || s->kind == Kind::Calibration || s->kind == Kind::ErrorMap))
                s->flash = s->ram;
        recomputeMapSums();
        return true;
    case 109:
        presetMultiturn(nowMs);
        return true;
    case 114: {
        const bool locked = configurationLocked();
        for (auto& s : d.image.banks) {
            if (!s) continue;
            // A locked configuration keeps its RAM and flash; calibration and error-map banks
            // always return to factory.
            const bool resets = (s->kind == Kind::Config && !locked) || s->kind == Kind::Calibration ||
                                s->kind == Kind::ErrorMap;
            if (resets) s->ram = s->flash = s->factory;
        }
        recomputeMapSums();
        // Results and status are cleared, but the 2-bit counter keeps counting.
        d.cal.status = 0;
        d.cal.eccentricity = d.cal.angle = 0;
        d.cal.shift = 0;
        return true;
    }
    case 117:
        for (auto& s : d.image.banks)
            if (s && s->kind == Kind::User) s->flash = s->ram;
        return true;
    default:
        // Unknown codes still answer, so the write reports Ok.
        return true; // codes it does not know are ignored
    }
}

void Encoder::recomputeMapSums() {
    const Layout& L = d_->layout();
    // Sums are taken from RAM and also refreshed at construction, save and factory reset, so
    // unsaved map edits are not reflected until then.
    for (int p = 0; p < L.errorMapPages; ++p)
        d_->mapSums[static_cast<std::size_t>(p)] = sum8(d_->slot(L.errorMapFirst + p)->ram.data(), 64);
}

void Encoder::presetMultiturn(uint64_t nowMs) {
    Impl& d = *d_;
    const Layout& L = d.layout();
    if (model_.mtBits == 0 || L.presetWidth == 0) return;
    uint32_t value;
    // The direct form takes two bytes from 0x5C; otherwise presetWidth big-endian bytes come from
    // the layout's bank register.
    if (L.directPreset)
        value = getBE(&d.image.direct[0x1C], 2);
    else
        value = getBE(&d.slot(L.presetBank)->ram[static_cast<std::size_t>(L.presetRegister)], L.presetWidth);
    // The counter takes the value now; the turns already travelled are folded into the offset.
    const int64_t full = int64_t{1} << model_.stBits();
    const Conditions c = measure(nowMs);
    // A scale uses raw 0, so only the zero offset sets its turn count.
    int64_t raw = model_.linear() ? 0 : static_cast<int64_t>(std::floor(c.turns * static_cast<double>(full)));
    if (inverted()) raw = -raw;
    const int64_t turns = floorDiv(raw - zeroOffset(), full);
    // With value 5 and 3 turns travelled, the offset becomes 2, so the next frame shows 3 + 2 = 5.
    d.turnOffset = static_cast<int64_t>(value) - turns;
}

// ---- self-calibration -----------------------------------------------------------------------

// Starts a calibration; true when the encoder is now busy with it.
bool Encoder::startCalibration(uint64_t nowMs) {
    Impl& d = *d_;
    const Layout& L = d.layout();
    if (!L.calibrates || d.cal.running) return false;
    // Without arc or timeout registers it assumes a full turn and 10 seconds.
    unsigned arc = 360, timeout = 10;
    if (L.calArcBank >= 0)
        arc = getBE(&d.slot(L.calArcBank)->ram[static_cast<std::size_t>(L.calArcRegister)], 2);
    if (L.calTimeoutBank >= 0)
        timeout = d.slot(L.calTimeoutBank)->ram[static_cast<std::size_t>(L.calTimeoutRegister)];
    d.cal.running = true;
    // Bad parameters still make the encoder busy, for 300 ms, before failing.
    if (arc < 180 || arc > 360 || timeout < 1 || timeout > 40) {
        d.cal.outcome = Impl::Calibration::Outcome::BadParameters;
        d.cal.endMs = nowMs + 300;
        return true;
    }
    // It needs the shaft to turn through the arc, and takes two seconds at least.
    const double revsPerMs = std::fabs(d.shaft.rpm()) / 60000.0;
    const double needMs = revsPerMs > 0 ? (arc / 360.0) / revsPerMs : 1e12;
    const double takesMs = std::max(2000.0, needMs);
    if (takesMs <= timeout * 1000.0) {
        d.cal.outcome = Impl::Calibration::Outcome::Success;
        d.cal.endMs = nowMs + static_cast<uint64_t>(takesMs);
    } else {
        d.cal.outcome = Impl::Calibration::Outcome::Timeout;
        d.cal.endMs = nowMs + timeout * 1000ull;
    }
    return true;
}

void Encoder::finishCalibration(uint64_t nowMs) {
    Impl& d = *d_;
    // Nothing happens before the end time, so an ended calibration is seen only at the next
    // access.
    if (!d.cal.running || nowMs < d.cal.endMs) return;
    d.cal.running = false;
    d.cal.counter = static_cast<uint8_t>((d.cal.counter + 1) & 3);
    // Types with a status byte keep their flags in bits 2 to 7, the others in a 32-bit word.
    const bool byteStatus = model_.family == Family::Vorkan2 || model_.family == Family::CirvexBbm1;
    using Outcome = Impl::Calibration::Outcome;
    // Results are cleared first, so only a success leaves values.
    d.cal.eccentricity = d.cal.angle = 0;
    d.cal.shift = 0;
    switch (d.cal.outcome) {
    case Outcome::Success: {
        // A result below 3 µm sets the flags for a small eccentricity.
        d.cal.eccentricity = static_cast<uint16_t>(model_.eccentricityUm + randomOffset(d.rng, 1));
        d.cal.angle = model_.eccentricityDeg;
        d.cal.shift = model_.radialShiftUm;
        const bool small = d.cal.eccentricity < 3;
        if (byteStatus)
            d.cal.status = small ? (1u << 5) | (1u << 7) : (1u << 7) | (1u << 6);
        else
            d.cal.status = small ? (1u << 5) | (1u << 4) : (1u << 4) | (1u << 20);
        break;
    }
    // The families with a status word also raise their "failed" bit (6) when a calibration fails.
    case Outcome::Timeout:
        d.cal.status = byteStatus ? (1u << 2) : (1u << 8) | (1u << 6);
        break;
    case Outcome::BadParameters:
        d.cal.status = byteStatus ? (1u << 4) : (1u << 13) | (1u << 6);
        break;
    }
}

} // namespace k415sim
