/*
 * Builds register banks for the identification and data-sheet tests, and a session whose interface
 * replays queued replies in order and records each command it is sent.
 */
#pragma once

#include "biss/Identification.h"
#include "tests/support/ScriptedPort.h"
#include "util/NumberFormat.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Register contents and a scripted interface for the identification and data-sheet tests.

inline void put(TBiSS_bank& bank, std::size_t at, std::string_view text) {
    // Writes the characters alone, with no terminator, so a text shorter than its field leaves the
    // zeros after it.
    for (std::size_t i = 0; i < text.size(); ++i)
        bank[at + i] = static_cast<uint8_t>(text[i]);
}

// Most significant byte first: 4096 written as four bytes at 16 puts 00 00 10 00 into bytes 16 to
// 19.
inline void putBigEndian(TBiSS_bank& bank, std::size_t at, uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        bank[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// A nonzero offBy gives a bank whose checksum is wrong by that amount, wrapping modulo 256.
inline void sealChecksum(TBiSS_bank& bank, int offBy = 0) {
    bank[63] = static_cast<uint8_t>(BankChecksum(bank) + offBy);
}

// Two hex digits per byte follow the fixed "0:00:" head, and the reply ends in CR.
inline std::string readReply(std::span<const uint8_t> bytes) {
    std::string reply = "0:00:";
    for (uint8_t b : bytes)
        reply += hexText(b, 2);
    return reply + "\r";
}

// A session on a scripted interface: each reply answers the next command sent.
struct ScriptedRegisters {
    // A short read timeout, so that a command with no queued reply fails quickly.
    ScriptedRegisters() { s.link.ReadTimeoutMs = 20; }

    void replyRead(std::span<const uint8_t> bytes) { port->reply(readReply(bytes)); }
    void replyRead(const TBiSS_bank& bank, std::size_t count) { replyRead(std::span(bank).first(count)); }
    void replyWritten() { port->reply("0\r"); }
    void replyRefused() { port->reply("1\r"); }

    std::vector<std::string> written() const { return port->written(); }

    // The declaration order matters: the clock comes before the session that uses it, and the
    // session before the port attached to its link.
    FakeClock clock;
    Session s{clock};
    ScriptedPort* port = &attachScriptedPort(s.link, clock);
};
