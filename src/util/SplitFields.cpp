#include "util/SplitFields.h"

namespace {

// Blank after trimming: trimming takes blanks and control characters off both ends, so a field of
// nothing else is blank.
bool blankAfterTrim(const std::string& field) {
    for (unsigned char c : field)
        if (c > ' ') return false;
    return true;
}

// The bytes a UTF-8 sequence starting with lead holds; 0 when lead cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool continuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length cap fell where firstDropped was dropped: when that byte continues a UTF-8 character
// whose first bytes end the field, those first bytes go too, so that the field never ends in half a
// character. Bytes that are no UTF-8 at all stay as they are.
void dropCutCharacter(std::string& field, unsigned char firstDropped) {
    if (!continuationByte(firstDropped)) return;
    std::size_t lead = field.size();
    while (lead > 0 && field.size() - lead < 3 && continuationByte(static_cast<unsigned char>(field[lead - 1])))
        --lead;
    if (lead == 0) return;
    --lead;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(field[lead]));
    if (length > field.size() - lead) field.resize(lead);
}

} // namespace

void SplitFields(std::string_view text, char separator, std::vector<std::string>& fields) {
    fields.clear();
    std::string current;
    bool quoted = false;
    bool cut = false; // the current field reached the cap
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c != separator || quoted) {
            if (cut) continue;
            if (current.size() < MaxFieldLength) {
                current.push_back(c);
            } else {
                cut = true;
                dropCutCharacter(current, static_cast<unsigned char>(c));
            }
            continue;
        }
        if (separator != ' ' || !blankAfterTrim(current)) fields.push_back(current);
        current.clear();
        cut = false;
    }
    fields.push_back(std::move(current));
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    SplitFields(text, separator, fields);
    return fields;
}
