/*
 * Writes one traffic line per event with a seconds.milliseconds stamp relative to the start and
 * the bytes escaped, flushing each line.
 */
#include "sim/Transcript.h"

#include <cstdio>

namespace k415sim {

std::string Transcript::escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 4);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 0x20 || u >= 0x7F) {
            // Five bytes hold the four characters of the escape plus the terminator. For example
            // 0x07 becomes \x07 and 0xB5 becomes \xB5.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else
            out += c;
    }
    return out;
}

void Transcript::line(uint64_t nowMs, char direction, std::string_view bytes) {
    // A time before the start is shown as 0.000. With a start of 1000 and now at 13012, ms is
    // 12012, which prints as 12.012.
    const uint64_t ms = nowMs >= startMs_ ? nowMs - startMs_ : 0;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    out_ << stamp << ' ' << direction << ' ' << escaped(bytes) << '\n';
    // Flushing after every line keeps the file complete even if the program is killed.
    out_.flush();
}

} // namespace k415sim
