#include "util/SplitFields.h"

namespace {

// Blank after trimming: trimming takes blanks and control characters off both ends, so a field of
// nothing else is blank.
bool blankAfterTrim(const std::string& field) {
    for (unsigned char c : field)
        if (c > ' ') return false;
    return true;
}

} // namespace

void SplitFields(std::string_view text, char separator, std::vector<std::string>& fields) {
    fields.clear();
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c != separator || quoted) {
            if (current.size() < MaxFieldLength) current.push_back(c);
            continue;
        }
        if (separator != ' ' || !blankAfterTrim(current)) fields.push_back(current);
        current.clear();
    }
    fields.push_back(std::move(current));
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    SplitFields(text, separator, fields);
    return fields;
}
