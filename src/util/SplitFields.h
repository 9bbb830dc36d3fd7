#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a line at a separator character. A double quote toggles the quoted state and stays in the
// field; a quoted separator is an ordinary character. A field keeps at most MaxFieldLength bytes,
// the rest of that field is dropped; a UTF-8 character that the cap would cut in two is dropped
// whole, so a cut field may end up to three bytes short of the cap. Fields are not trimmed, except
// that with a blank as separator a field that is blank after trimming is left out (several blanks
// between words act as one). The field after the last separator is always added: an empty text
// gives one empty field and a text ending in a separator gives an empty last field.
void SplitFields(std::string_view text, char separator, std::vector<std::string>& fields);

// The same, returning the fields.
std::vector<std::string> SplitFields(std::string_view text, char separator);

inline constexpr std::size_t MaxFieldLength = 255;
// A field that lost bytes to the cap still keeps at least this many: only a UTF-8 character of up
// to four bytes goes with the cut.
inline constexpr std::size_t MinCutFieldLength = MaxFieldLength - 3;
