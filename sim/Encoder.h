#pragma once

#include "sim/EncoderModel.h"
#include "sim/Frame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace k415sim {

class Shaft;
struct Conditions;

// One encoder: its register space (direct registers, banks in working memory and in flash), its
// commands and its view of the shaft. The interface calls it only while the encoder is supplied.
class Encoder {
public:
    using Bank = std::array<uint8_t, 64>;

    enum class Access {
        Ok,
        NoAnswer,    // busy (self-calibration): the BiSS transaction times out
        NotWritable, // read-only register, locked configuration, or past the end of a bank
        EndOfBank,   // a read from the banks ran past register 0x3F
    };

    Encoder(const EncoderModel& model, uint64_t seed, const Shaft& shaft);
    ~Encoder();

    const EncoderModel& model() const { return model_; }

    // Supply: switching on loads working memory from flash and starts the encoder afresh.
    void powerOn(uint64_t nowMs);
    void powerOff(uint64_t nowMs);
    bool powered() const { return powered_; }

    // count registers from address (0 to 127, address + count within 128). A read that runs past
    // the end of the banks delivers what it could and says EndOfBank.
    Access read(uint8_t address, unsigned count, uint8_t* out, unsigned& delivered, uint64_t nowMs);
    // All or nothing: either every register takes its byte or none does.
    Access write(uint8_t address, const uint8_t* data, unsigned count, uint64_t nowMs);

    // The position word's fields for one "4" frame.
    FrameFields frame(uint64_t nowMs);

    // The bench.
    void setNoise(uint32_t counts) { noise_ = counts; }
    void setAirGap(double gap) { gap_ = gap; }
    void setCorruptedBanks(std::vector<uint8_t> banks) { corrupted_ = std::move(banks); }
    // The error fault also shows in the status word of the families that report it there.
    void setErrorFault(bool on) { errorFault_ = on; }
    // A multiturn counter that loses its count at power-up: it reads turns more from now on.
    void jumpMultiturn(int64_t turns);

    // For tests: a bank as a read shows it now (nothing when the encoder has no such bank), and the
    // flash copy of a stored bank.
    bool hasBank(uint8_t bank) const;
    Bank bankNow(uint8_t bank, uint64_t nowMs);
    Bank flashBank(uint8_t bank) const;
    bool configurationLocked() const;
    bool calibrating(uint64_t nowMs);

private:
    Conditions measure(uint64_t nowMs);
    bool inverted() const;
    int64_t zeroOffset() const;
    std::pair<uint32_t, uint32_t> statusWords(const Conditions& c);
    void refreshDirect(uint8_t* registers, uint64_t nowMs);
    void bankView(int bank, uint8_t* out, uint64_t nowMs);
    void debugBank(uint8_t* out, uint64_t nowMs);
    void putCalibrationResults(uint8_t* p) const;
    bool writable(unsigned address) const;
    void selectBank(uint8_t bank);
    bool command(uint8_t code, bool secondKey, uint64_t nowMs);
    void recomputeMapSums();
    void presetMultiturn(uint64_t nowMs);
    bool startCalibration(uint64_t nowMs);
    void finishCalibration(uint64_t nowMs);

    struct Impl;
    std::unique_ptr<Impl> d_;
    const EncoderModel& model_;
    bool powered_ = false;
    uint32_t noise_ = 0;
    double gap_ = 0;
    bool errorFault_ = false;
    std::vector<uint8_t> corrupted_;
};

} // namespace k415sim
