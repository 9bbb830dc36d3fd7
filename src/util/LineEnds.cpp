#include "util/LineEnds.h"

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const bool beforeLineEnd = k + 1 < text.size() && (text[k + 1] == '\n' || text[k + 1] == '\r');
        if (text[k] != '\r' || !beforeLineEnd) out += text[k];
    }
    return out;
}
