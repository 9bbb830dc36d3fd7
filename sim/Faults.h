#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k415sim {

// One fault switched on by a text "NAME[=VALUE][@PREFIX][*COUNT]": PREFIX limits it to commands
// that begin with those characters, COUNT to the next COUNT commands it applies to.
struct Fault {
    enum class Kind {
        NoReply,     // noreply
        Late,        // late=MS
        Split,       // split=PIECES:MS
        Extra,       // extra=TEXT
        Garbage,     // garbage
        Crc,         // crc
        ErrorBit,    // error
        WarningBit,  // warning
        BissTimeout, // timeout
        OldVersion,  // oldversion
        BadChecksum, // badsum=BANK
        Vanish,      // vanish
        MultiturnJump, // mtjump=TURNS
        SupplyLost,  // nosupply
        Pulled,      // pulled
    };
    Kind kind;
    uint32_t value = 0;
    uint32_t value2 = 0;
    std::string text;
    std::string scope;     // empty: every command
    int remaining = -1;    // -1: until cleared
    std::string faultText; // as given

    bool appliesTo(std::string_view command) const;
};

// Parses a fault text; on failure returns nothing and says why.
std::optional<Fault> parseFault(const std::string& faultText, std::string& error);

// The faults in force. take() finds one that applies to a command and uses up one of its count.
class FaultSet {
public:
    void add(Fault fault) { faults_.push_back(std::move(fault)); }
    void clear() { faults_.clear(); }
    const Fault* take(Fault::Kind kind, std::string_view command);
    bool active(Fault::Kind kind) const;
    std::vector<uint8_t> corruptedBanks() const;
    std::vector<std::string> faultTexts() const;

private:
    std::vector<Fault> faults_;
};

} // namespace k415sim
