/*
 * Turns CR LF line ends into LF, and splits CR LF text into lines.
 */
#include "util/LineEnds.h"

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // "a\r\r\n" becomes "a\n": each CR before a CR or LF goes.
        const bool beforeLineEnd = k + 1 < text.size() && (text[k + 1] == '\n' || text[k + 1] == '\r');
        if (text[k] != '\r' || !beforeLineEnd) out += text[k];
    }
    return out;
}

std::vector<std::string> crLfLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        // A trailing CR LF adds no empty last line: "a\r\n" gives {"a"}.
        start = end + 2;
    }
    return lines;
}
