/*
 * Turns each framed host command into the interface's reply text, then into timed reply pieces.
 * handle() first lets the fault set act on the command (vanish, pulled encoder, lost supply). It
 * then dispatches by the command's leading bytes to the interface's own answers, register reads
 * and writes, the write buffer or a position frame. It appends a carriage return and hands the
 * text to deliver() for the delivery faults. Encoder access goes through encoderAnswers(). The
 * bench controls act at lastNowMs_, which commands, plugPower and setNow keep current.
 */
#include "sim/Device.h"

#include "sim/Catalogue.h"
#include "sim/Encoder.h"
#include "sim/Faults.h"
#include "sim/Shaft.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace k415sim {

namespace {

// Shared by appendHex and positionFrame, so every hex reply uses upper-case digits.
constexpr char hexDigits[] = "0123456789ABCDEF";

// High nibble first, so 0x3C becomes "3C" and each byte is always two characters.
void appendHex(std::string& out, uint8_t byte) {
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
}

// Reads `width` decimal digits at text[pos]; -1 unless they are all digits.
int digits(std::string_view text, std::size_t pos, std::size_t width) {
    // The bounds check comes first, so a short command yields -1 instead of reading past its end;
    // digits("M07", 1, 2) gives 7.
    if (pos + width > text.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// "X" NN ":" NNN style forms: the two numbers, or false when the form is wrong.
bool twoNumbers(std::string_view cmd, std::size_t prefix, std::size_t firstWidth, std::size_t secondWidth,
                int& a, int& b) {
    // The exact length check ties each form to the framer's fixed lengths. For example, "R04:064"
    // has prefix 1, widths 2 and 3, so 1+2+1+3 = 7; a missing colon or a non-digit fails the whole
    // form.
    if (cmd.size() != prefix + firstWidth + 1 + secondWidth || cmd[prefix + firstWidth] != ':') return false;
    a = digits(cmd, prefix, firstWidth);
    b = digits(cmd, prefix + firstWidth + 1, secondWidth);
    return a >= 0 && b >= 0;
}

} // namespace

// The seed drives both the encoder's built image and the interface's own random jitter. An unknown
// encoder name makes construction throw instead of leaving a device without one.
Device::Device(const std::string& encoderName, uint64_t seed)
    : seed_(seed), rngState_(seed), shaft_(std::make_unique<Shaft>()), faults_(std::make_unique<FaultSet>()) {
    std::string error;
    if (!attachEncoder(encoderName, &error)) throw std::invalid_argument(error);
}

Device::~Device() = default;

// "none" goes last, after the catalogue entries, in the order the catalogue returns them.
std::vector<CatalogueEntry> Device::catalogue() {
    std::vector<CatalogueEntry> out;
    for (const EncoderModel& m : encoderCatalogue())
        out.push_back({m.name, m.description});
    out.push_back({"none", "no encoder behind the interface"});
    return out;
}

bool Device::knows(const std::string& name) {
    return name == "none" || findEncoder(name) != nullptr;
}

// Detaching first always moves the current encoder into pulledOff_. Re-attaching the model already
// attached therefore gets the same object back, power-cycled: its RAM reloads from flash. Models
// are matched by the address of the catalogue entry.
bool Device::attachEncoder(const std::string& name, std::string* error) {
    if (name == "none") {
        detachEncoder();
        return true;
    }
    const EncoderModel* model = findEncoder(name);
    if (!model) {
        if (error) *error = "unknown encoder \"" + name + "\" (k415-sim --list shows the catalogue)";
        return false;
    }
    detachEncoder();
    // The same encoder put back keeps its flash; another one comes as delivered.
    if (pulledOff_ && &pulledOff_->model() == model)
        encoder_ = std::move(pulledOff_);
    else
        encoder_ = std::make_unique<Encoder>(*model, seed_, *shaft_);
    // Only the most recently detached encoder is ever kept; one of another model is dropped here.
    pulledOff_.reset();
    // Bench settings and corrupted banks are stored on the device, so a newly attached encoder
    // inherits them.
    encoder_->setNoise(noise_);
    encoder_->setAirGap(gap_);
    encoder_->setCorruptedBanks(faults_->corruptedBanks());
    // Without supply the encoder stays unpowered until a later N command or plug-in.
    if (supplyOn()) encoder_->powerOn(lastNowMs_);
    return true;
}

// Powering off before parking the encoder adds its on-time to its runtime counter.
void Device::detachEncoder() {
    if (!encoder_) return;
    encoder_->powerOff(lastNowMs_);
    pulledOff_ = std::move(encoder_);
}

bool Device::encoderAttached() const {
    return encoder_ != nullptr;
}
std::string Device::encoderName() const {
    return encoder_ ? encoder_->model().name : "none";
}
Encoder* Device::encoder() {
    return encoder_.get();
}
const Encoder* Device::encoder() const {
    return encoder_.get();
}

// The speed change is stamped with the bench clock, not with a command's time.
void Device::setRpm(double rpm) {
    shaft_->setRpm(rpm, lastNowMs_);
}
double Device::rpm() const {
    return shaft_->rpm();
}

// Kept on the device so that later attached encoders get the same noise.
void Device::setNoise(uint32_t counts) {
    noise_ = counts;
    if (encoder_) encoder_->setNoise(counts);
}

void Device::setAirGap(double gap) {
    gap_ = gap;
    if (encoder_) encoder_->setAirGap(gap);
}

// Only a parsed fault is added; corrupted banks are pushed to the encoder at once so the next bank
// read shows them.
bool Device::setFault(const std::string& faultText, std::string* error) {
    std::string why;
    auto fault = parseFault(faultText, why);
    if (!fault) {
        if (error) *error = why;
        return false;
    }
    faults_->add(std::move(*fault));
    if (encoder_) encoder_->setCorruptedBanks(faults_->corruptedBanks());
    return true;
}

// Corrupted banks are cleared on the encoder explicitly, because it keeps its own list.
void Device::clearFaults() {
    faults_->clear();
    if (encoder_) encoder_->setCorruptedBanks({});
    // Ending the trip powers the encoder only if the switch is on and the cable is plugged.
    if (supplyTripped_) {
        supplyTripped_ = false;
        if (encoder_ && supplyOn()) encoder_->powerOn(lastNowMs_);
    }
    // Restoring goes through attachEncoder by name, which finds the parked object as the same
    // model and moves it back. If another encoder was attached meanwhile, nothing is put back.
    if (pulledByFault_) {
        pulledByFault_ = false;
        if (!encoder_ && pulledOff_) attachEncoder(pulledOff_->model().name);
    }
}

std::vector<std::string> Device::faults() const {
    return faults_->faultTexts();
}
// All three must hold: switched on, cable plugged and no supply-loss fault tripped.
bool Device::supplyOn() const {
    return supply_ && plugged_ && !supplyTripped_;
}
int Device::clockDivider() const {
    return divider_;
}

void Device::unplugPower() {
    plugged_ = false;
    if (encoder_) encoder_->powerOff(lastNowMs_);
}

// Encoder powerOn and powerOff return early when nothing changes, so only one of the two calls has
// an effect.
void Device::setStartingSupply(bool on) {
    startingSupply_ = on;
    supply_ = on;
    if (encoder_ && !supplyOn()) encoder_->powerOff(lastNowMs_);
    if (encoder_ && supplyOn()) encoder_->powerOn(lastNowMs_);
}

// Plug-in resets the interface's own state: starting supply, divider 4 and an empty write buffer,
// with the trip cleared.
void Device::plugPower(uint64_t nowMs) {
    lastNowMs_ = nowMs;
    plugged_ = true;
    supply_ = startingSupply_;
    supplyTripped_ = false;
    divider_ = 4;
    bufferFilled_ = 0;
    if (encoder_ && supplyOn()) encoder_->powerOn(nowMs);
}

// ---- one command ----------------------------------------------------------------------------

Reply Device::handle(std::string_view command, uint64_t nowMs) {
    // Every command updates the bench clock, so later bench controls act at this command's time.
    lastNowMs_ = nowMs;
    // A vanished command gets no reply at all, and none of the other faults or effects below
    // happen.
    if (faults_->take(Fault::Kind::Vanish, command)) {
        Reply r;
        r.vanish = true;
        return r;
    }
    // Pulling and supply loss act before the dispatch, so this very command already finds the
    // encoder gone or unpowered.
    if (encoder_ && faults_->take(Fault::Kind::Pulled, command)) {
        pulledByFault_ = true;
        detachEncoder();
    }
    if (!supplyTripped_ && faults_->take(Fault::Kind::SupplyLost, command)) {
        supplyTripped_ = true;
        if (encoder_) encoder_->powerOff(nowMs);
    }
    if (encoder_) encoder_->setErrorFault(faults_->active(Fault::Kind::ErrorBit));
    std::string text;
    // Any framed command that matches none of these forms, including bad bytes, falls to
    // interfaceReply and gets "Error".
    if (command.size() == 1 && command[0] == '4')
        text = positionFrame(command, nowMs);
    else if (!command.empty() && command[0] == 'R')
        text = registerRead(command, nowMs);
    else if (command.substr(0, 2) == "Ws")
        text = registerWrite(command, nowMs);
    else if (command.substr(0, 3) == "Wbf")
        text = bufferFill(command);
    else if (command.substr(0, 3) == "Wcn")
        text = bufferCommit(command, nowMs);
    else
        text = interfaceReply(command, nowMs);
    // The terminator is added before deliver(), so garbling, splitting and extra text act on the
    // full reply.
    text += '\r';
    return deliver(std::move(text), command);
}

// The short-circuit means take() runs only when an encoder could answer. Divider 16 counts as no
// answer.
bool Device::encoderAnswers(std::string_view command) {
    // A time-out fault is consumed only when there is an encoder to time out.
    const bool present = supplyOn() && encoder_ && encoder_->powered() && divider_ != 16;
    return present && !faults_->take(Fault::Kind::BissTimeout, command);
}

// Handles the one-byte commands and "M" with two digits; every other form answers "Error".
std::string Device::interfaceReply(std::string_view cmd, uint64_t nowMs) {
    char text[64];
    if (cmd.size() == 1) {
        switch (cmd[0]) {
        case 'v':
            return faults_->take(Fault::Kind::OldVersion, cmd) ? "K415-7C BiSS C interface, FW 0.02"
                                                               : "K415-7C BiSS C interface, FW 1.12";
        case 'r':
            // The serial is derived from the seed: seed 1 gives "K7C-007919".
            std::snprintf(text, sizeof text, "K7C-%06u", static_cast<unsigned>(seed_ * 7919 % 1000000));
            return text;
        case 'e': {
            // The supply sags a little under the encoder's load and falls to a few mV when off.
            const int jitter = static_cast<int>(randomOffset(rngState_, 2));
            // For example, with an encoder attached and jitter 0 this gives 4980 mV, printed as
            // "4.98 V". With the supply off and jitter 0 it gives 8 mV, printed as "0.00 V".
            const int mv = !supplyOn() ? 8 + jitter : (encoder_ ? 4980 : 5060) + 10 * jitter;
            std::snprintf(text, sizeof text, "%d.%02d V", mv / 1000, (mv % 1000) / 10);
            return text;
        }
        case 'i': {
            const bool answering = supplyOn() && encoder_ && divider_ != 16;
            // Divider 16 has its own answer regardless of supply; otherwise the answer tells
            // whether an encoder could respond.
            return divider_ == 16 ? "84:10:00" : (answering ? "84:20:01" : "84:20:00");
        }
        case 'm':
            std::snprintf(text, sizeof text, "MCLK DIV %02d", divider_);
            return text;
        case 'b': {
            // Counts the set bits by clearing the lowest one each pass. With indices 0 and 5
            // buffered, the reply is "WBUF 02".
            int filled = 0;
            for (uint64_t f = bufferFilled_; f; f &= f - 1)
                ++filled;
            std::snprintf(text, sizeof text, "WBUF %02d", filled);
            return text;
        }
        case 't':
            // Only the tenths digit moves, from the seconds: at nowMs 12345 the reply is "T 31.2
            // C".
            std::snprintf(text, sizeof text, "T %d.%d C", 31, static_cast<int>(nowMs / 1000 % 10));
            return text;
        case 's':
            return supplyOn() ? "SUPPLY ON" : "SUPPLY OFF";
        case 'N':
            // While tripped, N sets the switch but supplyOn() stays false until clearFaults.
            if (supplyTripped_) {
                supply_ = true;
                return "Encoder power ON";
            }
            // The multiturn jump is taken only when this N really switches an attached, plugged
            // encoder on from off.
            if (encoder_ && plugged_ && !supplyOn()) {
                supply_ = true;
                encoder_->powerOn(nowMs);
                // A faulty multiturn counter comes up with another count.
                if (const Fault* jump = faults_->take(Fault::Kind::MultiturnJump, cmd))
                    encoder_->jumpMultiturn(jump->value);
            }
            supply_ = true;
            if (encoder_ && plugged_) encoder_->powerOn(nowMs);
            return "Encoder power ON";
        case 'F':
            supply_ = false;
            if (encoder_) encoder_->powerOff(nowMs);
            return "Encoder power OFF";
        default:
            break;
        }
    }
    // A longer "M123" from the framer fails the size check and answers "Error"; codes 32 to 99
    // also fall through to "Error".
    if (cmd.size() == 3 && cmd[0] == 'M') {
        const int code = digits(cmd, 1, 2);
        if (code >= 0 && code <= 31) {
            divider_ = code;
            std::snprintf(text, sizeof text, "MCLK DIV %02d OK", code);
            return text;
        }
    }
    return "Error";
}

// Reply: "0:00:" plus two hex digits per byte. Form errors give "Error", range errors "2", and no
// encoder answer "3".
std::string Device::registerRead(std::string_view cmd, uint64_t nowMs) {
    int count, address;
    if (!twoNumbers(cmd, 1, 2, 3, count, address)) return "Error";
    // The range must stay inside the 128 addresses: address 100 with count 30 reaches 130 and
    // answers "2".
    if (count == 0 || count > 64 || address > 127 || address + count > 128) return "2";
    if (!encoderAnswers(cmd)) return "3";
    uint8_t data[64];
    unsigned delivered = 0;
    const auto result =
        encoder_->read(static_cast<uint8_t>(address), static_cast<unsigned>(count), data, delivered, nowMs);
    if (result == Encoder::Access::NoAnswer) return "3";
    std::string out;
    out.reserve(5 + 2 * static_cast<std::size_t>(count) + 1);
    // A read starting in the bank and running past address 63 stops there. For example, address 60
    // with count 8 gives "1:04:" followed by four real bytes and four zero bytes.
    if (result == Encoder::Access::EndOfBank) {
        char head[8];
        std::snprintf(head, sizeof head, "1:%02u:", delivered);
        out = head;
    } else {
        out = "0:00:";
    }
    for (unsigned i = 0; i < static_cast<unsigned>(count); ++i)
        appendHex(out, i < delivered ? data[i] : 0);
    return out;
}

std::string Device::registerWrite(std::string_view cmd, uint64_t nowMs) {
    int value, address;
    // A value above 255 is a form error. An address above 127 is a range error, "2".
    if (!twoNumbers(cmd, 2, 3, 3, value, address) || value > 255) return "Error";
    if (address > 127) return "2";
    if (!encoderAnswers(cmd)) return "3";
    const auto byte = static_cast<uint8_t>(value);
    switch (encoder_->write(static_cast<uint8_t>(address), &byte, 1, nowMs)) {
    case Encoder::Access::Ok:
        return "0";
    case Encoder::Access::NoAnswer:
        return "3";
    // NotWritable and any other access result answer "1".
    default:
        return "1";
    }
}

// Buffers one byte at an index (0 to 63) and marks that index in bufferFilled_; nothing reaches
// the encoder yet.
std::string Device::bufferFill(std::string_view cmd) {
    int index, value;
    if (!twoNumbers(cmd, 3, 2, 3, index, value)) return "Error";
    if (index > 63 || value > 255) return "1";
    buffer_[index] = static_cast<uint8_t>(value);
    bufferFilled_ |= 1ull << index;
    return "0";
}

std::string Device::bufferCommit(std::string_view cmd, uint64_t nowMs) {
    int count, address;
    if (!twoNumbers(cmd, 3, 2, 3, count, address)) return "Error";
    if (count == 0 || count > 64 || address > 127 || address + count > 128) return "3";
    // Shifting by 64 is undefined, so count 64 uses the full mask. Count 3 gives 0b111, meaning
    // indices 0 to 2 must have been filled.
    const uint64_t needed = count == 64 ? ~0ull : (1ull << count) - 1;
    if ((bufferFilled_ & needed) != needed) return "2"; // fewer bytes buffered than the count
    if (!encoderAnswers(cmd)) return "4";
    // The buffer is cleared only on success, so a failed commit can be retried with the same
    // bytes.
    switch (encoder_->write(static_cast<uint8_t>(address), buffer_, static_cast<unsigned>(count), nowMs)) {
    case Encoder::Access::Ok:
        bufferFilled_ = 0;
        return "0:00";
    case Encoder::Access::NoAnswer:
        return "4";
    default:
        return "1";
    }
}

// Frame faults are applied to the encoder's fields before packing. The 64-bit word is printed as
// 16 hex digits, most significant first.
std::string Device::positionFrame(std::string_view cmd, uint64_t nowMs) {
    if (!encoderAnswers(cmd)) return "TIMEOUT";
    FrameFields f = encoder_->frame(nowMs);
    if (faults_->take(Fault::Kind::Crc, cmd)) f.corruptCrc = true;
    if (faults_->take(Fault::Kind::ErrorBit, cmd)) f.error = true;
    if (faults_->take(Fault::Kind::WarningBit, cmd)) f.warning = true;
    const uint64_t word = frameWord(f);
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i)
        out[static_cast<std::size_t>(i)] = hexDigits[(word >> (60 - 4 * i)) & 15];
    return out;
}

// Faults apply in a fixed order: no reply, garbage, extra text, late and split. A reply with no
// pieces means nothing is sent.
Reply Device::deliver(std::string text, std::string_view cmd) {
    Reply r;
    if (faults_->take(Fault::Kind::NoReply, cmd)) return r;
    if (faults_->take(Fault::Kind::Garbage, cmd)) {
        // Line noise: about every third character before the carriage return is replaced.
        static constexpr char junk[] = "GHJKQXZ#?!~\x01\x7F";
        // The last character, the carriage return, is never replaced, and the first character
        // always is.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (nextRandom(rngState_) % 3 == 0 || i == 0)
                text[i] = junk[nextRandom(rngState_) % (sizeof junk - 1)];
    }
    // Extra text goes after the carriage return.
    if (const Fault* f = faults_->take(Fault::Kind::Extra, cmd)) text += f->text;
    uint32_t delay = 0;
    if (const Fault* f = faults_->take(Fault::Kind::Late, cmd)) delay = f->value;
    if (const Fault* f = faults_->take(Fault::Kind::Split, cmd)) {
        // For example, 10 bytes in 3 pieces gives 3, 3 and 4 bytes; the last piece takes the
        // remainder. Only the first piece carries the late delay, and later pieces wait value2.
        const std::size_t pieces = std::min<std::size_t>(f->value, text.size());
        const std::size_t size = text.size() / pieces;
        for (std::size_t p = 0; p < pieces; ++p) {
            const std::size_t from = p * size, len = p + 1 == pieces ? text.size() - from : size;
            r.pieces.push_back({p == 0 ? delay : f->value2, text.substr(from, len)});
        }
        return r;
    }
    r.pieces.push_back({delay, std::move(text)});
    return r;
}

} // namespace k415sim
