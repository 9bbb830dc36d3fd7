#pragma once

// What the benchmarks measure against: the fewest steps one exchange over a terminal can take.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Writes the command, then polls and reads until the carriage return. True when the reply came
// within a second and had replyLength bytes.
inline bool rawExchange(int fd, std::string_view command, std::size_t replyLength) {
    if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
    char reply[64];
    std::size_t length = 0;
    while (std::memchr(reply, '\r', length) == nullptr) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        const ssize_t got = ::read(fd, reply + length, sizeof reply - length);
        if (got <= 0) return false;
        length += static_cast<std::size_t>(got);
    }
    return length == replyLength;
}

// The q-quantile (0 to 1) of values, by the nearest rank.
inline double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// The same for a reply of any length up to 512 bytes (a whole bank read is 134): true when a reply
// ending in a carriage return came within a second.
inline bool rawExchangeAnyReply(int fd, std::string_view command) {
    if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
    char reply[512];
    std::size_t length = 0;
    while (std::memchr(reply, '\r', length) == nullptr) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0 || length == sizeof reply) return false;
        const ssize_t got = ::read(fd, reply + length, sizeof reply - length);
        if (got <= 0) return false;
        length += static_cast<std::size_t>(got);
    }
    return true;
}
