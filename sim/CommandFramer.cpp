#include "sim/CommandFramer.h"

#include <cctype>
#include <cstring>

namespace k415sim {

int commandLength(std::string_view b) {
    if (b.empty()) return 0;
    switch (b[0]) {
    case 'v':
    case 'r':
    case 'e':
    case 'i':
    case 'm':
    case 'b':
    case 't':
    case 's':
    case 'N':
    case 'F':
    case '4':
        return 1;
    case 'M':
        return 3;
    case 'R':
        return 7;
    case 'W':
        if (b.size() < 2) return 0;
        if (b[1] == 's') return 9;
        if (b[1] != 'b' && b[1] != 'c') return -1;
        if (b.size() < 3) return 0;
        return (b[1] == 'b' && b[2] == 'f') || (b[1] == 'c' && b[2] == 'n') ? 9 : -1;
    default:
        return -1;
    }
}

std::vector<std::string> CommandFramer::feed(std::string_view bytes, uint64_t nowMs) {
    std::vector<std::string> out;
    if (bytes.empty()) return out;
    pending_.append(bytes);
    since_ = nowMs;
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const int n = commandLength(rest);
        if (n == 0 || (n > 0 && rest.size() < static_cast<std::size_t>(n))) break; // wait for the rest
        if (n < 0) {
            // Nothing the interface knows begins here: everything up to the next byte that could
            // begin a command counts as one bad command.
            std::size_t end = 1;
            while (end < rest.size() && commandLength(rest.substr(end)) < 0)
                ++end;
            out.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end);
            continue;
        }
        std::size_t len = static_cast<std::size_t>(n);
        // "M" takes two digits; more digits typed in the same write belong to the same (bad) command.
        if (rest[0] == 'M')
            while (len < rest.size() && std::isdigit(static_cast<unsigned char>(rest[len])))
                ++len;
        out.emplace_back(rest.substr(0, len));
        rest.remove_prefix(len);
    }
    pending_ = std::string(rest);
    return out;
}

std::vector<std::string> CommandFramer::expire(uint64_t nowMs) {
    std::vector<std::string> out;
    if (!pending_.empty() && nowMs >= since_ + idleMs) {
        out.push_back(std::move(pending_));
        pending_.clear();
    }
    return out;
}

uint64_t CommandFramer::expiresAtMs() const {
    return pending_.empty() ? UINT64_MAX : since_ + idleMs;
}

} // namespace k415sim
