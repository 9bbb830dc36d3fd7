#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace k415sim {

// A record of the traffic: one line per command received and per reply piece sent, each with the
// time in seconds since the transcript started. Control bytes are written as \r, \n or \xNN.
//   0.012 > R01:066
//   0.013 < 0:00:62\r
class Transcript {
public:
    explicit Transcript(std::ostream& out, uint64_t startMs = 0) : out_(out), startMs_(startMs) {}

    void command(uint64_t nowMs, std::string_view bytes) { line(nowMs, '>', bytes); }
    void reply(uint64_t nowMs, std::string_view bytes) { line(nowMs, '<', bytes); }
    void note(uint64_t nowMs, std::string_view text) { line(nowMs, '#', text); }

    static std::string escaped(std::string_view bytes);

private:
    void line(uint64_t nowMs, char direction, std::string_view bytes);

    std::ostream& out_;
    uint64_t startMs_;
};

} // namespace k415sim
