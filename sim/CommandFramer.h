#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k415sim {

// Splits the byte stream from the host into commands by their fixed forms (commands carry no
// terminator). Bytes that cannot begin a command, and a command left incomplete for idleMs, are
// handed out as one invalid command so that the interface answers them with an error.
class CommandFramer {
public:
    static constexpr uint32_t idleMs = 50;

    // Adds bytes received at nowMs and returns every command now complete.
    std::vector<std::string> feed(std::string_view bytes, uint64_t nowMs);
    // The incomplete rest, once it has waited idleMs (else nothing).
    std::vector<std::string> expire(uint64_t nowMs);
    // When the incomplete rest expires; UINT64_MAX without one.
    uint64_t expiresAtMs() const;
    void clear() { pending_.clear(); }

private:
    std::string pending_;
    uint64_t since_ = 0;
};

// The length of the fixed form that `bytes` begins with: 0 when more bytes are needed to tell,
// -1 when no command begins like this.
int commandLength(std::string_view bytes);

} // namespace k415sim
