#pragma once

#include "sim/Reply.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace k415sim {

class Encoder;
class FaultSet;
class Shaft;

// A catalogue encoder as `k415-sim --list` shows it.
struct CatalogueEntry {
    std::string name;
    std::string description;
};

// One K415-7C interface with an optional encoder behind it. The interface answers its own
// commands (version, serial number, supply, clock divider, write buffer) and turns the others into
// BiSS transactions with the encoder. Everything runs on the caller's thread and on the caller's
// time: each command carries the millisecond at which it arrived.
class Device {
public:
    explicit Device(const std::string& encoderName = "vorkan-4", uint64_t seed = 1);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // One command (its fixed form, no terminator) received at nowMs. The reply's bytes end in a
    // carriage return; delivery faults may delay, split, extend, garble or drop them.
    Reply handle(std::string_view command, uint64_t nowMs);
    // The same, all pieces joined (empty: no reply).
    std::string answer(std::string_view command, uint64_t nowMs) { return handle(command, nowMs).text(); }

    static std::vector<CatalogueEntry> catalogue();
    static bool knows(const std::string& encoderName);

    // The encoder: "none" (or detach) leaves the interface without one. Putting back the encoder
    // that was pulled off keeps what it had stored in flash.
    bool attachEncoder(const std::string& name, std::string* error = nullptr);
    void detachEncoder();
    bool encoderAttached() const;
    std::string encoderName() const; // "none" without an encoder

    // The test bench: shaft speed (rpm; mm/s for a linear encoder), position noise (counts, peak),
    // the gap between readhead and scale in the family's unit (µm, Cirvex mm; 0: nominal).
    // The bench's clock for the controls below (commands bring their own time).
    void setNow(uint64_t nowMs) { lastNowMs_ = nowMs; }
    void setRpm(double rpm);
    double rpm() const;
    void setNoise(uint32_t counts);
    void setAirGap(double gap);

    // Faults (see sim/README.md for their forms): false and a reason for a fault it does not know.
    // Clearing them also ends a lost supply and puts back an encoder the pulled fault took off:
    // the encoder starts afresh.
    bool setFault(const std::string& faultText, std::string* error = nullptr);
    void clearFaults();
    std::vector<std::string> faults() const;

    // The interface's own state.
    bool supplyOn() const;
    int clockDivider() const;
    // The supply a fresh interface starts with: on unless set off here (an interface whose last
    // user switched it off, or one that powers up with it off). Applies at once and at every plug-in.
    void setStartingSupply(bool on);
    // The USB cable: unplugging powers everything down; plugging in starts the interface afresh
    // (the starting supply, divider 04, empty write buffer).
    void unplugPower();
    void plugPower(uint64_t nowMs);
    bool plugged() const { return plugged_; }

    // The encoder behind the interface, for white-box tests (null without one).
    Encoder* encoder();
    const Encoder* encoder() const;

private:
    std::string interfaceReply(std::string_view command, uint64_t nowMs);
    std::string registerRead(std::string_view command, uint64_t nowMs);
    std::string registerWrite(std::string_view command, uint64_t nowMs);
    std::string bufferFill(std::string_view command);
    std::string bufferCommit(std::string_view command, uint64_t nowMs);
    std::string positionFrame(std::string_view command, uint64_t nowMs);
    bool encoderAnswers(std::string_view command);
    Reply deliver(std::string text, std::string_view command);

    uint64_t seed_;
    uint64_t rngState_;
    uint64_t lastNowMs_ = 0;
    bool supply_ = true;
    bool startingSupply_ = true;
    bool supplyTripped_ = false; // the nosupply fault: off until the faults are cleared
    bool pulledByFault_ = false; // the pulled fault: the encoder comes back when they are cleared
    bool plugged_ = true;
    uint32_t noise_ = 0;
    double gap_ = 0;
    int divider_ = 4;
    uint8_t buffer_[64] = {};
    uint64_t bufferFilled_ = 0; // bit i: index i written since the last commit
    std::unique_ptr<Shaft> shaft_;
    std::unique_ptr<FaultSet> faults_;
    std::unique_ptr<Encoder> encoder_;
    std::unique_ptr<Encoder> pulledOff_; // the last encoder detached, for putting it back
};

} // namespace k415sim
